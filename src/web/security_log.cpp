/*
 * Builds one line per security event: the event, then key="value" for each field, each value
 * passed through logText with 120. The line is handed to the sink, and the default sink writes and
 * flushes it to standard error.
 */
#include "web/security_log.h"

#include <cstdio>

#include "web/web_text.h"

namespace velmir::web {

SecurityLog::SecurityLog()
    : sink_([](const std::string& line) {
          std::fputs(line.c_str(), stderr);
          std::fflush(stderr);
      }) {}

void SecurityLog::write(
    std::string_view event,
    std::initializer_list<std::pair<std::string_view, std::string_view>> fields) const {
    std::string line = "velmir-web: security: ";
    line += event;
    for (const auto& [key, value] : fields) {
        line += ' ';
        line += key;
        line += "=\"";
        line += logText(value, 120);
        line += '"';
    }
    line += '\n';
    // A sink left empty drops the line.
    if (sink_)
        sink_(line);
}

} // namespace velmir::web
