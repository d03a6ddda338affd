#include "board/schedule_file.h"

#include <tuple>

#include "board/board_codec.h"
#include "board/board_files.h"
#include "board/board_store.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/text_lines.h"

namespace velmir {

namespace {

// The decimal value of a run of digits; std::nullopt for anything else.
std::optional<int> digitsValue(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::string scheduleFileName(int slot) {
    return std::to_string(slot) + ".SCH";
}

std::optional<std::string> findScheduleFile(const std::string& staffPath, int slot) {
    auto folder = nativePath(staffPath);
    if (!folder)
        return std::nullopt;
    return findFileNoCase(*folder, scheduleFileName(slot));
}

std::vector<std::string> splitScheduleLines(std::string_view content) {
    return splitLines(content);
}

std::string joinScheduleLines(const std::vector<std::string>& lines, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        out += lines[i];
        out += "\r\n";
    }
    return out;
}

std::optional<std::vector<std::string>> readScheduleLines(const std::string& heldPath) {
    auto head = readFileLines(heldPath, MaxScheduleItems, MaxLineLength);
    if (!head)
        return std::nullopt;
    std::vector<std::string> lines = splitScheduleLines(head->text);
    for (std::string& line : lines)
        if (line.size() > MaxLineLength)
            line.resize(MaxLineLength);
    return lines;
}

std::optional<std::vector<std::string>> readScheduleFile(const std::string& staffPath, int slot) {
    auto path = findScheduleFile(staffPath, slot);
    if (!path)
        return std::vector<std::string>{};
    return readScheduleLines(heldPath(*path));
}

bool writeScheduleFile(const std::string& staffPath, int slot,
                       const std::vector<std::string>& items) {
    // Under the board folder's lock, as the applying of due items reads and
    // rewrites the file under it.
    const std::string boardFile = BoardFiles{staffPath}.board();
    FolderLock lock(lockFileFor(boardFile), realFileOf(boardFile));
    if (!lock.held() && lock.result() != LockResult::Unsupported)
        return false;
    auto existing = findScheduleFile(staffPath, slot);
    if (items.empty())
        return !existing || removeFile(heldPath(*existing));
    std::string target = existing ? heldPath(*existing) : staffPath + "\\" + scheduleFileName(slot);
    std::vector<std::string> kept(items.begin(), items.size() > MaxScheduleItems
                                                     ? items.begin() + MaxScheduleItems
                                                     : items.end());
    for (std::string& item : kept)
        for (char& c : item)
            if (c == '\r' || c == '\n')
                c = ' '; // one item, one line
    return atomicWriteFile(target, joinScheduleLines(kept));
}

bool scheduleDue(std::string_view line, const Clock& clock) {
    if (line.size() < 8)
        return false;
    auto year = digitsValue(line.substr(0, 4));
    auto month = digitsValue(line.substr(4, 2));
    auto day = digitsValue(line.substr(6, 2));
    if (!year || !month || !day)
        return false;
    if (*day < 1 || *day > 31 || *month < 1 || *month > 12 || *year < 2000)
        return false;
    if (*day > daysInMonth(*year, *month))
        return false;
    LocalTime now = clock.now();
    return std::tie(now.year, now.month, now.day) >= std::tie(*year, *month, *day);
}

} // namespace velmir
