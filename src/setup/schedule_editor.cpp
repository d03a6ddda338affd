#include "setup/schedule_editor.h"

#include <algorithm>
#include <optional>

#include "board/board_folder.h"
#include "board/schedule_file.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "platform/whole_number.h"

namespace velmir {

namespace {

constexpr const char* InvalidDate = "Invalid Date";
constexpr const char* ScheduleFull =
    "Your schedule is full (255 items). You will need to delete an old item first.";
constexpr std::size_t MaxItemLength = 255;

bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

void ScheduleEditor::insertSorted(std::vector<std::string>& items, std::string line) {
    auto at = std::upper_bound(items.begin(), items.end(), line, scheduleLess);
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

void ScheduleEditor::load(int owner, const std::string& ownerName, const std::string& folder) {
    if (folder_ && *folder_ != folder) {
        // Another folder's items are not this one's.
        items_.clear();
        loaded_.clear();
        unreadable_ = false;
    }
    folder_ = folder;
    if (owner < 1)
        return;
    BoardFolder::Hold hold = BoardFolder(folder).hold(lockWait_);
    const PersonPlace found = hold.locatePerson(ownerName, owner);
    // The owner's own file, wherever the board has them now; a name the
    // board does not show once has none to show.
    if (!found.person)
        return;
    const std::string file = hold.personFilePath(*found.person, PersonFile::Schedule);
    int error = 0;
    std::optional<ScheduleLines> lines =
        hold.busy() ? std::nullopt : readSchedule(hold, *found.person, &error);
    if (!lines) {
        unreadable_ = true;
        dialogs_.generalError("Cannot open file " + BoardFolder::shown(file));
        return;
    }
    unreadable_ = false;
    if (!lines->exists)
        return; // no file: the list stays as it is
    items_.clear();
    for (std::string& line : lines->items)
        if (items_.size() < static_cast<std::size_t>(MaxScheduleItems))
            insertSorted(items_, std::move(line));
    loaded_ = items_;
}

void ScheduleEditor::switchOwner(int owner, const std::string& ownerName,
                                 const std::string& folder) {
    items_.clear();
    loaded_.clear();
    unreadable_ = false;
    load(owner, ownerName, folder);
}

void ScheduleEditor::pageShown(int owner, const std::string& ownerText) {
    if (owner < 1 && ownerText.find_first_not_of(' ') != std::string::npos) {
        // A name kept although the board of the folder does not hold it.
        title_ = "The Default User Name is not on the board of this folder.";
        addEnabled_ = false;
    } else if (owner < 1) {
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

void ScheduleEditor::save(int owner, const std::string& ownerName, const std::string& folder) {
    if (owner < 1 || unreadable_ || items_ == loaded_ || (folder_ && folder != *folder_))
        return;
    BoardFolder::Hold hold = BoardFolder(folder).hold(lockWait_);
    const PersonPlace found = hold.locatePerson(ownerName, owner);
    const std::string notSaved = "\rYour schedule was not saved.";
    switch (found.result) {
    case PersonPlace::Result::Found:
    case PersonPlace::Result::Moved:
        break;
    case PersonPlace::Result::Gone:
        dialogs_.warning(personGoneText(ownerName) + notSaved);
        return;
    case PersonPlace::Result::Ambiguous:
        dialogs_.warning(personAmbiguousText(ownerName) + notSaved);
        return;
    case PersonPlace::Result::Unreadable: {
        dialogs_.generalError(
            "Cannot create file " +
            BoardFolder::shown(BoardFolder(folder).personFilePath(PersonFile::Schedule, owner)));
        return;
    }
    }
    const BoardFolder::Person& person = *found.person;
    const std::string file = BoardFolder::shown(hold.personFilePath(person, PersonFile::Schedule));
    auto cannotCreate = [&] { dialogs_.generalError("Cannot create file " + file); };
    if (!hold.mayWrite())
        return cannotCreate();
    // The file as it is now, under the lock: another copy may have applied
    // an item of it since it was loaded.
    std::optional<ScheduleLines> now = readSchedule(hold, person);
    if (!now) {
        dialogs_.generalError("Cannot open file " + file);
        return;
    }
    if (!now->writable)
        return cannotCreate();
    const std::vector<std::string> merged = mergedSchedule(now->items, loaded_, items_);
    const int error =
        merged.empty()
            ? hold.removePersonFile(person, PersonFile::Schedule)
            : hold.writePersonFile(person, PersonFile::Schedule, joinScheduleLines(merged)).error;
    if (error != 0 && !merged.empty())
        return cannotCreate(); // a delete that fails is silent
    loaded_ = items_;
    if (found.result == PersonPlace::Result::Moved)
        dialogs_.information(personMovedText(ownerName, person.slot()) +
                             "\rYour schedule was saved with your other files there.");
}

} // namespace velmir
