#pragma once
// velmir-board --help and --version.
#include <optional>
#include <string>
#include <vector>

namespace velmir {

// The text to print when the first argument is --help, -h or --version;
// std::nullopt otherwise.
std::optional<std::string> boardToolInfo(const std::vector<std::string>& args);

} // namespace velmir
