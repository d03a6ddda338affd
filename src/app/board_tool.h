#pragma once
// velmir-board: the board on the command line, for administrators and scripts.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmir {

// Runs the tool with its arguments (without the program name); returns the
// exit code. Output goes to out, messages to err.
int runBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace velmir
