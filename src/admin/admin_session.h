#pragma once
// The administration dialog's logic: the staff list, the office options and
// the file maintenance, all on a working copy that only OK applies. Each
// person of the working list remembers where they came from, and the people
// taken off are remembered too: OK hands the new list to the store as data,
// and the store moves each person's files with them once the list is
// written. Qt-free.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_ports.h"
#include "admin/admin_working_copy.h"
#include "board/board_merge.h"
#include "settings/admin_settings.h"

namespace velmir {

class Session;
class UserDialogs;
struct BoardFile;

// The question asked before the dialog opens; Yes goes on.
extern const char* const AdminOpeningWarning;
extern const char* const AdminListFullWarning;
// Asked at OK when another administrator's list was written since this copy
// last read the board.
extern const char* const AdminOverwriteQuestion;

class AdminSession {
  public:
    // The working copy of the board as this copy holds it, and the options
    // as in force. The dialog fills its list from lines().
    AdminSession(Session& session, AdminView& view, StaffDialogLauncher& staffDialog);

    // AdminDB's first step: the warning with Yes and No; true for Yes.
    static bool confirmOpening(UserDialogs& dialogs);

    // The options page: 1 "NoReset", 2 "AdminToReset", 3 "AllToReset" (also
    // for any other DailyReset value).
    int resetChoice = 3;
    bool messagesEnabled = false;
    bool confirmChanges = false;

    // The NameList lines: the working Name of every slot.
    std::vector<std::string> lines() const;
    const AdminWorkingCopy& working() const { return work_; }
    // Where the person on each working slot came from (slot 0: new, or from
    // a backup written elsewhere), and the people taken off the list.
    PersonOrigin originOf(int n) const;
    const std::vector<PersonOrigin>& removed() const { return removed_; }

    // The buttons. line is the selected NameList line, 0 when none. Edit,
    // Delete and the moves act only on names (lines 1..NumReg) and keep them
    // there; on any other line they do nothing.
    void add();
    void edit(int line);
    void remove(int line);
    void moveUp(int line);
    void moveDown(int line);
    void backUp();
    void restore();

    // OK. Saves the options, then writes the working list as the new list
    // version and moves the per-person files. True when everything was
    // applied and the dialog may close; false leaves the dialog open with
    // its working list (the failure was shown).
    bool accept();

  private:
    void trace(const std::string& line) const;
    void swapRecords(int a, int b);
    AdminSettings chosenOptions() const;
    std::optional<int> numRegForEdit();

    Session& session_;
    AdminView& view_;
    StaffDialogLauncher& staffDialog_;
    AdminWorkingCopy work_;
    // The board slot each working record was copied from when the dialog
    // opened; 0 for a new or vacated record or one loaded from a backup this
    // dialog did not write.
    std::array<int, MaxStaff> origin_{};
    // The names of the board's slots when the dialog opened.
    std::array<std::string, MaxStaff> namesAtOpen_;
    std::vector<PersonOrigin> removed_;
    // The last backup this dialog wrote, and the origins and removals that
    // went with the list in it: restoring that very backup keeps them.
    struct BackupMade {
        std::string content;
        std::array<int, MaxStaff> origin{};
        std::vector<PersonOrigin> removed;
    };
    std::optional<BackupMade> backupMade_;
};

} // namespace velmir
