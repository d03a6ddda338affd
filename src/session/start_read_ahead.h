#pragma once
// The start-up's reads of the board folder, begun before the window is built.
#include <string>
#include <vector>

namespace velmir {

// Starts reading ahead, on other threads, the board folder that the settings
// file named by the command line points at (BoardFolder::readAhead), so that
// on a network folder the start-up's first reads cost no round trips while
// the window is being built. Reads only the local settings file itself;
// without one (or without a folder in it) nothing is read ahead. args
// excludes the program name.
void startReadAhead(const std::vector<std::string>& args, const std::string& defaultIniPath);

} // namespace velmir
