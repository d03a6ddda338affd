/*
 * Cuts text into lines at each "\n", drops one CR before it, and keeps each line to a length;
 * countLines gives the count the same split finds, without building the lines.
 */
#include "platform/text_lines.h"

#include <algorithm>

namespace velmir {

std::vector<std::string> splitLines(std::string_view content, std::size_t maxLines,
                                    std::size_t maxLength) {
    std::vector<std::string> lines;
    // Reserving only for a real limit: AnyNumber would ask for an impossible allocation.
    if (maxLines != AnyNumber)
        lines.reserve(maxLines);
    std::size_t pos = 0;
    while (lines.size() < maxLines && pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        std::string_view line =
            content.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line.substr(0, maxLength));
        // Content that ends in "\n" leaves pos at its size, so no empty last line follows:
        // "a\r\nb\n" gives "a" and "b".
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return lines;
}

std::size_t countLines(std::string_view content) {
    auto count = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    // An unended last line still counts: "a\nb" has one "\n" and gives 2; empty text gives 0.
    if (!content.empty() && content.back() != '\n')
        ++count;
    return count;
}

} // namespace velmir
