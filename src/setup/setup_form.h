#pragma once
// The personal setup dialog's logic (TSetupFormDB): its six pages, the checks
// and operations that run while it is open, and its Accept button, which
// refuses a width it cannot take and saves the schedule before the dialog
// closes. Qt-free; the dialog copies between its widgets and this.
#include <string>

#include "setup/schedule_editor.h"
#include "setup/setup_pages.h"

namespace velmir {

class UserDialogs;

// The warning for a folder that cannot be the board folder, from the problem
// that folderIsUsable or typedFolderIsUsable (platform/paths.h) gives.
std::string unusableFolderMessage(const std::string& problem);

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
    // A page of the notebook is shown (0..5).
    void pageShown(int page);
    int page() const { return page_; }

    // "Accept all changes": false, with the check's message shown, while a
    // width box holds what cannot be taken or StaffFileBox a folder that
    // cannot be a board folder (the dialog stays open on refusedPage() and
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
};

} // namespace velmir
