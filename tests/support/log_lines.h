#pragma once
// The lines of the debug log and other CR LF text files, as tests read them.
#include <string>
#include <vector>

namespace velmir::testing {

// The lines of a CR LF text file, without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The debug log's lines after the "Start" a fixture writes to begin afresh.
inline std::vector<std::string> logLinesAfterStart(const std::string& log) {
    std::vector<std::string> lines = textLines(log);
    if (!lines.empty() && lines.front() == "Start")
        lines.erase(lines.begin());
    return lines;
}

} // namespace velmir::testing
