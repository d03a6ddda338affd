#pragma once
// The personal setup dialog's logic (TSetupFormDB): its six pages, the checks
// and operations that run while it is open, and its Accept button, which
// refuses a width it cannot take and saves the schedule before the dialog
// closes. Qt-free; the dialog copies between its widgets and this.
#include <string>
#include <vector>

#include "setup/schedule_editor.h"
#include "setup/setup_pages.h"

namespace velmir {

class UserDialogs;

// The warning for a folder that cannot be the board folder, from the problem
// that folderIsUsable or typedFolderIsUsable (platform/paths.h) gives.
std::string unusableFolderMessage(const std::string& problem);

// The board a folder holds (held form), as a copy pointed at it would read
// it: the board file, or when there is none, the backup it would be
// restored from. Read without the folder's lock (the board is replaced by
// rename, so a read sees a whole file).
struct FolderBoard {
    bool readable = false;
    std::vector<std::string> names; // Name of records 1..MaxStaff; empty when not readable
    std::string problem;            // when not readable: why, as the user is told
};
FolderBoard boardInFolder(const std::string& heldFolder);

class SetupForm {
  public:
    explicit SetupForm(UserDialogs& dialogs) : schedule(dialogs), dialogs_(dialogs) {}

    ColoursPage colours;
    ColumnsPage columns;
    NotesPage notes;
    OptionsPage options;
    LocationsPage locations;
    ScheduleEditor schedule;

    // Loads every page from what the dialog opens with.
    void load(const SetupSource& source);
    // The dialog's first showing loads the own name's schedule. Later
    // activations of the dialog (after a message box) load nothing, so that
    // items not yet saved stay.
    void firstShown();
    // The own name (1-based item of the name list, 0 for none): the
    // schedule switches to it.
    void chooseOwner(int index);
    // "Clear the name".
    void clearName();
    // The board folder typed on File Locations has been settled (the box
    // left, a folder picked, another page shown): when it is another folder
    // than the one the name list shows, the list shows that folder's board
    // (the board in use for the folder in use), the own name is selected
    // where it shows, and the schedule is that folder's. True when the list
    // changed.
    bool folderSettled();
    // A page of the notebook is shown (0..5); the folder typed is settled
    // first. True when the name list changed.
    bool pageShown(int page);
    int page() const { return page_; }

    // "Accept all changes": false, with the check's message shown, while a
    // width box holds what cannot be taken, or StaffFileBox a folder that
    // cannot be a board folder or another folder than the one in use whose
    // board cannot be read (the dialog stays open on refusedPage() and
    // nothing changes); otherwise saves the schedule of the own name into the
    // folder typed in StaffFileBox and returns true (the dialog closes).
    bool acceptAll();
    int refusedPage() const { return refusedPage_; }

    // The settings the pages give, over base (the settings in use).
    SetupDraft draft(const LocalSettings& base) const;

  private:
    UserDialogs& dialogs_;
    int page_ = 0;
    int refusedPage_ = -1;
    // The board folder in use and the names of its board (from memory).
    std::string folderInUse_;
    std::vector<std::string> namesInUse_;
    // The folder whose board the name list and the schedule show.
    std::string shownFolder_;
};

} // namespace velmir
