/*
 * Reads, checks, orders and merges the lines of a person's schedule file. readSchedule fetches the
 * file through the folder's hold, and scheduleDue decides from an item's leading date whether it
 * has begun. mergedSchedule combines what the editor loaded and saved with what the file holds now
 * and sorts the result with scheduleLess. joinScheduleLines writes lines back with CR LF endings.
 */
#include "board/schedule_file.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "board/board_codec.h"
#include "platform/clock.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"

namespace velmir {

namespace {

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every fourth year is a leap year except centuries not divisible by 400: 2000 gives February
    // 29 days, 1900 gives 28.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::vector<std::string> splitScheduleLines(std::string_view content) {
    return splitLines(content);
}

std::string joinScheduleLines(const std::vector<std::string>& lines, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        // One item, one line.
        for (char c : lines[i])
            out += c == '\r' || c == '\n' ? ' ' : c;
        out += "\r\n";
    }
    return out;
}

std::optional<ScheduleLines> readSchedule(BoardFolder::Hold& hold,
                                          const BoardFolder::Person& person, int* error,
                                          bool askWritable) {
    PersonFileRead read = hold.readPersonFile(person, PersonFile::Schedule, MaxScheduleFileBytes);
    if (read.result == PersonFileRead::Result::Unreadable) {
        if (error)
            *error = read.error;
        return std::nullopt;
    }
    ScheduleLines lines;
    // A missing file is neither Read nor Unreadable, so it yields exists false, no items and
    // writable true.
    if (read.result == PersonFileRead::Result::Read) {
        lines.exists = true;
        lines.items = splitScheduleLines(read.content);
        if (askWritable)
            lines.writable = hold.mayReplacePersonFile(person, PersonFile::Schedule);
    }
    return lines;
}

bool scheduleDue(std::string_view line, const Clock& clock) {
    if (line.size() < 8)
        return false;
    auto year = digitsNumber(line.substr(0, 4));
    auto month = digitsNumber(line.substr(4, 2));
    auto day = digitsNumber(line.substr(6, 2));
    if (!year || !month || !day)
        return false;
    // The range checks come first, so daysInMonth indexes its table only with months 1..12.
    if (*day < 1 || *day > 31 || *month < 1 || *month > 12 || *year < 2000)
        return false;
    if (*day > daysInMonth(*year, *month))
        return false;
    LocalTime now = clock.now();
    // The item is due from its own date on: today's year, month and day, compared in that order,
    // must equal or pass it.
    return std::tie(now.year, now.month, now.day) >= std::tie(*year, *month, *day);
}

bool scheduleLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Only ASCII letters fold. Bytes from 0x80 up compare as unsigned, after all ASCII.
        return static_cast<unsigned char>(lowerAscii(x)) <
               static_cast<unsigned char>(lowerAscii(y));
    });
}

std::vector<std::string> mergedSchedule(const std::vector<std::string>& inFile,
                                        const std::vector<std::string>& loaded,
                                        const std::vector<std::string>& edited) {
    // What the user did, line by line, with counts: loaded - edited were
    // deleted, edited - loaded added.
    std::map<std::string, long> change;
    for (const std::string& line : edited)
        ++change[line];
    for (const std::string& line : loaded)
        --change[line];
    std::vector<std::string> out;
    out.reserve(inFile.size() + edited.size());
    for (const std::string& line : inFile) {
        auto it = change.find(line);
        if (it != change.end() && it->second < 0) {
            // For example, loaded {A, B} and edited {B, C} give A -1 and C +1. With inFile {A, B,
            // D}, this loop drops A and keeps B and D, and the next loop adds C.
            ++it->second; // one of the user's deletions
            continue;
        }
        out.push_back(line);
    }
    // Counts still negative are deletions the file no longer holds, and they add nothing.
    for (const auto& [line, count] : change)
        for (long i = 0; i < count; ++i)
            out.push_back(line);
    // stable_sort keeps lines that differ only in letter case in the order they came.
    std::stable_sort(out.begin(), out.end(), scheduleLess);
    return out;
}

} // namespace velmir
