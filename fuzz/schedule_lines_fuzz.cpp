// Feeds arbitrary bytes to the schedule file reader as a schedule file: the
// lines it splits join back to a file that splits into the same lines, and
// whether an item is due agrees with the date it carries, for clocks around
// its date.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "board/schedule_file.h"
#include "platform/clock.h"

using namespace velmir;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "schedule property failed: %s\n", what);
        std::abort();
    }
}

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = splitScheduleLines(content);
    for (const std::string& line : lines)
        require(line.find('\n') == std::string::npos, "a line holds no line end");

    // Written back (CR LF) and read again, the items are the same, with any
    // CR of their own written as a space: one item stays one line.
    std::vector<std::string> written = lines;
    for (std::string& line : written)
        for (char& c : line)
            if (c == '\r')
                c = ' ';
    for (std::size_t from = 0; from <= lines.size() && from < 4; ++from)
        require(splitScheduleLines(joinScheduleLines(lines, from)) ==
                    std::vector<std::string>(written.begin() + static_cast<std::ptrdiff_t>(from),
                                             written.end()),
                "lines back");

    // Due: only a line that starts with a real date of 2000 or later, and
    // then exactly from that day on.
    FixedClock early(LocalTime{1999, 12, 31});
    FixedClock late(LocalTime{9999, 12, 31});
    for (const std::string& line : lines) {
        const bool dueLate = scheduleDue(line, late);
        require(!scheduleDue(line, early), "nothing is due before 2000");
        if (!dueLate)
            continue;
        require(line.size() >= 8 && allDigits(std::string_view(line).substr(0, 8)),
                "a due item starts with a date");
        const int year = std::atoi(line.substr(0, 4).c_str());
        const int month = std::atoi(line.substr(4, 2).c_str());
        const int day = std::atoi(line.substr(6, 2).c_str());
        require(scheduleDue(line, FixedClock(LocalTime{year, month, day})), "due on its day");
        LocalTime before{year, month, day - 1};
        if (day == 1)
            before = LocalTime{year, month - 1, 31};
        if (day == 1 && month == 1)
            before = LocalTime{year - 1, 12, 31};
        require(!scheduleDue(line, FixedClock(before)), "not due the day before");
    }
    return 0;
}
