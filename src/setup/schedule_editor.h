#pragma once
// The Schedule page of the setup dialog: the planned absences of the user's
// own name, kept sorted (SortedListBox), shown as dd/mm/yyyy (ListBox1),
// loaded from and saved to the owner's schedule file in the board folder
// typed on the File Locations page. Qt-free.
#include <string>
#include <vector>

namespace velmir {

class UserDialogs;

inline constexpr int SchedulePage = 5;

class ScheduleEditor {
  public:
    explicit ScheduleEditor(UserDialogs& dialogs) : dialogs_(dialogs) {}

    // The items of owner's schedule file (owner: 1-based slot, 0 for none) in
    // the held folder, replacing those held. Nothing changes when there is no
    // owner or no file; a file that cannot be read shows "Cannot open file %s".
    void load(int owner, const std::string& folder);
    // Another own name: the items held are dropped, then the new owner's
    // are loaded.
    void switchOwner(int owner, const std::string& folder);
    // A page of the notebook is shown: the title and the Add button follow
    // the own name (ownerText: the name list's item, with its leading blank).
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
    // Writes the items into owner's schedule file in the held folder (an
    // empty list deletes it); nothing without an owner. A file that cannot
    // be written shows "Cannot create file %s".
    void save(int owner, const std::string& folder);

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
    std::string title_;
    bool addEnabled_ = false;
};

} // namespace velmir
