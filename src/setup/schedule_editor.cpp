#include "setup/schedule_editor.h"

#include <algorithm>
#include <optional>

#include "board/board_files.h"
#include "board/schedule_file.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "setup/whole_number.h"

namespace velmir {

namespace {

constexpr const char* InvalidDate = "Invalid Date";
constexpr const char* ScheduleFull =
    "Your schedule is full (255 items). You will need to delete an old item first.";
constexpr std::size_t MaxItemLength = 255;

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerAscii(x)) <
               static_cast<unsigned char>(lowerAscii(y));
    });
}

bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string shownFile(const std::string& held) {
    return nativePath(held).value_or(held);
}

} // namespace

void ScheduleEditor::insertSorted(std::vector<std::string>& items, std::string line) {
    auto at = std::upper_bound(items.begin(), items.end(), line, lessNoCase);
    items.insert(at, std::move(line));
}

std::string ScheduleEditor::displayForm(const std::string& line) {
    auto part = [&](std::size_t from, std::size_t count) {
        return from < line.size() ? line.substr(from, count) : std::string();
    };
    return part(6, 2) + "/" + part(4, 2) + "/" + part(0, 4) + part(8, std::string::npos);
}

std::vector<std::string> ScheduleEditor::shownItems() const {
    std::vector<std::string> shown;
    shown.reserve(items_.size());
    for (const std::string& line : items_)
        shown.push_back(displayForm(line));
    return shown;
}

void ScheduleEditor::load(int owner, const std::string& folder) {
    if (owner < 1)
        return;
    auto file = findScheduleFile(folder, owner);
    if (!file)
        return;
    auto lines = readScheduleFile(folder, owner);
    if (!lines) {
        dialogs_.generalError("Cannot open file " + *file);
        return;
    }
    items_.clear();
    for (std::string& line : *lines)
        insertSorted(items_, std::move(line));
}

void ScheduleEditor::switchOwner(int owner, const std::string& folder) {
    items_.clear();
    load(owner, folder);
}

void ScheduleEditor::pageShown(int owner, const std::string& ownerText) {
    if (owner < 1) {
        title_ = "The Default User Name must be set first on the Options tab.";
        addEnabled_ = false;
    } else {
        title_ = "Schedule for: " + ownerText;
        addEnabled_ = true;
    }
}

bool ScheduleEditor::add(std::string& day, std::string& month, const std::string& year,
                         const std::string& note, bool lock) {
    // A schedule file holds no more items than this: one more would be
    // dropped when it is written.
    if (items_.size() >= static_cast<std::size_t>(MaxScheduleItems)) {
        dialogs_.warning(ScheduleFull);
        return false;
    }
    if (day.size() < 2)
        day = "0" + day;
    if (month.size() < 2)
        month = "0" + month;
    // Each box in turn: no number is the general error report, a number out
    // of its range "Invalid Date". An empty box (a lone "0" after the padding)
    // and a year that is not four digits give no date either.
    const struct {
        const std::string& text;
        int low, high;
    } boxes[] = {{day, 1, 31}, {month, 1, 12}, {year, 2000, 9999}};
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::string& text = boxes[i].text;
        if (text.empty() || text == "0") {
            dialogs_.information(InvalidDate);
            return false;
        }
        auto value = wholeNumber(text);
        if (!value) {
            dialogs_.generalError(notAnIntegerMessage(text));
            return false;
        }
        if (*value < boxes[i].low || *value > boxes[i].high) {
            dialogs_.information(InvalidDate);
            return false;
        }
        values[i] = static_cast<int>(*value);
    }
    // The line keeps the date at its fixed places: two digits, two digits,
    // four digits, and only days the month has.
    if (day.size() != 2 || month.size() != 2 || year.size() != 4 || !allDigits(day) ||
        !allDigits(month) || !allDigits(year) || values[0] > daysInMonth(values[2], values[1])) {
        dialogs_.information(InvalidDate);
        return false;
    }
    std::string line = year + month + day + (lock ? " > " : "   ") + note;
    if (line.size() > MaxItemLength)
        line.resize(MaxItemLength);
    insertSorted(items_, std::move(line));
    return true;
}

void ScheduleEditor::remove(int row) {
    if (row < 0 || row >= static_cast<int>(items_.size()))
        return;
    items_.erase(items_.begin() + row);
}

void ScheduleEditor::save(int owner, const std::string& folder) {
    if (owner < 1)
        return;
    if (writeScheduleFile(folder, owner, items_) || items_.empty())
        return; // a delete that fails is silent
    const std::string held = BoardFiles{folder}.schedule(owner);
    auto existing = findScheduleFile(folder, owner);
    dialogs_.generalError("Cannot create file " + (existing ? *existing : shownFile(held)));
}

} // namespace velmir
