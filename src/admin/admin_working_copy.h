#pragma once
// The administration dialog's working copy of the board, and the two
// operations of its "File Maintenance" tab that work on it: making the backup
// from it, and loading the backup into it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "board/staff_record.h"

namespace velmir {

class UserDialogs;
class DebugLog;

struct AdminWorkingCopy {
    // The five stored fields of every slot (Changed is not used here).
    std::array<StaffRecord, MaxStaff> slots;
    std::string FileTag;
    std::string LastResetDate;
    std::string NumRegText;

    StaffRecord& slot(int n) { return slots[static_cast<std::size_t>(n - 1)]; }
    const StaffRecord& slot(int n) const { return slots[static_cast<std::size_t>(n - 1)]; }

    // The copy the dialog takes when it opens.
    static AdminWorkingCopy fromBoard(const Board& board);
};

// BackupBtn: after a Yes to the confirmation, writes the whole working copy
// (every slot from its contents, VerID "1") to the backup file in dataFolder,
// atomically and under the board folder's lock. The bytes written when the
// backup was made.
std::optional<std::string> backUpWorkingCopy(const AdminWorkingCopy& work,
                                             const std::string& dataFolder, UserDialogs& dialogs,
                                             const DebugLog& log);

struct RestoreOutcome {
    bool restored = false; // the whole backup is in the working copy now
    std::string content;   // the backup's bytes, when restored
};

// RestoreBtn: after a Yes to the confirmation, loads the backup file of
// dataFolder into the working copy, whole or not at all: a backup that
// does not decode strictly in every line is reported and changes nothing.
RestoreOutcome restoreWorkingCopy(AdminWorkingCopy& work, const std::string& dataFolder,
                                  UserDialogs& dialogs, const DebugLog& log);

} // namespace velmir
