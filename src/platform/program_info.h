#pragma once
// What the programs say about themselves: the version (the build's project
// version) and the desktop program's --help and --version texts.
#include <optional>
#include <string>
#include <vector>

namespace velmir {

// The version of this build, for example "0.1".
const char* programVersion();

// The text that velmir prints for "--version" or "--help" among its
// arguments (without the program name), before any window or file is
// touched; std::nullopt when neither was asked for.
std::optional<std::string> desktopProgramInfo(const std::vector<std::string>& args);

} // namespace velmir
