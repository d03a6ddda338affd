#pragma once
// The Schedule page of the setup dialog: the planned absences of the user's
// own name, kept sorted (SortedListBox), shown as dd/mm/yyyy (ListBox1),
// loaded from and saved to the owner's schedule file in the board folder
// typed on the File Locations page. The file is the person's: it is found
// under the folder's lock by the owner's name. Qt-free.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmir {

class UserDialogs;

inline constexpr int SchedulePage = 5;

class ScheduleEditor {
  public:
    explicit ScheduleEditor(UserDialogs& dialogs) : dialogs_(dialogs) {}

    // The items of owner's schedule file (owner: 1-based slot, 0 for none;
    // ownerName: the name it shows, stored form) in the held folder,
    // replacing those held. Nothing changes when there is no owner or no
    // file; a file that cannot be read shows "Cannot open file %s", and is
    // never rewritten. The schedule held belongs to that folder from then on.
    void load(int owner, const std::string& ownerName, const std::string& folder);
    // Another own name, or another board folder: the items held are dropped,
    // then the new owner's (of that folder) are loaded.
    void switchOwner(int owner, const std::string& ownerName, const std::string& folder);
    // A page of the notebook is shown: the title and the Add button follow
    // the own name (ownerText: the name list's item, with its leading blank;
    // or, without an owner, a name kept that the board does not hold).
    void pageShown(int owner, const std::string& ownerText);

    // Adds an item from the date boxes, the note and the lock choice. A day
    // or month of one character gets a "0" in front (the boxes show it). An
    // impossible date, a year of other than four digits or an empty box shows
    // "Invalid Date"; a box that holds no number shows the general error
    // report. Returns whether the item was added.
    bool add(std::string& day, std::string& month, const std::string& year, const std::string& note,
             bool lock);
    // Removes the item shown on row (0-based); nothing for -1.
    void remove(int row);
    // Stores the user's changes into the owner's schedule file in the held
    // folder, under the folder's lock: the lines the file holds now, less
    // the user's deletions, plus the user's additions (an empty result
    // deletes it); nothing without an owner, without changes, or when the
    // file could not be read at load. A file that cannot be written (a
    // read-only one too) shows "Cannot create file %s" and is left alone. The
    // owner is found by name: moved in the list, their own file is written
    // and the user told so; gone from it (or on it twice), nothing is. Only
    // the folder the items were loaded from takes them.
    void save(int owner, const std::string& ownerName, const std::string& folder);
    // How long save and load wait for a folder that another copy has locked.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // SortedListBox: the items as stored, in their order.
    const std::vector<std::string>& items() const { return items_; }
    // ListBox1: the items as shown.
    std::vector<std::string> shownItems() const;
    const std::string& title() const { return title_; }
    bool addEnabled() const { return addEnabled_; }

    // The item as shown: dd/mm/yyyy followed by the rest of the line.
    static std::string displayForm(const std::string& line);
    // Puts line into items at its sorted place (text order, letter case
    // ignored; after equal lines).
    static void insertSorted(std::vector<std::string>& items, std::string line);

  private:
    UserDialogs& dialogs_;
    std::vector<std::string> items_;
    // The items as loaded from the file, to tell the user's changes.
    std::vector<std::string> loaded_;
    // The file could not be read at load: it is never rewritten.
    bool unreadable_ = false;
    // The held folder the items belong to, once they were loaded.
    std::optional<std::string> folder_;
    std::chrono::milliseconds lockWait_{2000};
    std::string title_;
    bool addEnabled_ = false;
};

} // namespace velmir
