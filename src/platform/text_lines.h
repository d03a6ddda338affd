#pragma once
// Splitting a text file into lines: CR LF or LF ended, the last line with or
// without its line end.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

inline constexpr std::size_t AnyNumber = static_cast<std::size_t>(-1);

// At most maxLines lines, each cut to maxLength.
std::vector<std::string> splitLines(std::string_view content, std::size_t maxLines = AnyNumber,
                                    std::size_t maxLength = AnyNumber);

// The number of lines splitLines would find without a limit.
std::size_t countLines(std::string_view content);

} // namespace velmir
