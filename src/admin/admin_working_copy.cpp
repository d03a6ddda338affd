#include "admin/admin_working_copy.h"

#include <optional>

#include "board/board_codec.h"
#include "board/board_files.h"
#include "board/board_store.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

const char* const BackupErrorText = "The backup file \\staffx.bak has an error.\r\r"
                                    "The main staff file cannot be restored";

} // namespace

AdminWorkingCopy AdminWorkingCopy::fromBoard(const Board& board) {
    AdminWorkingCopy work;
    for (int n = 1; n <= MaxStaff; ++n) {
        work.slot(n) = board.slot(n);
        work.slot(n).Changed = false;
    }
    work.FileTag = board.FileTag;
    work.LastResetDate = board.LastResetDate;
    work.NumRegText = std::to_string(board.NumReg);
    return work;
}

bool backUpWorkingCopy(const AdminWorkingCopy& work, const std::string& dataFolder,
                       UserDialogs& dialogs, const DebugLog& log) {
    if (!dialogs.confirm("Do you want make a copy the main staff file?\r\r"
                         "This will over-write the previous backup file."))
        return false;

    // Every slot from its contents, free slots included; the backup's list
    // version is always "1".
    const std::string content = encodeBoardFile(
        {work.FileTag, work.LastResetDate, "1", work.NumRegText}, work.slots, MaxStaff);

    const BoardFiles files{dataFolder};
    const std::string file = files.backup();
    bool written = false;
    std::string reason; // the file and the system's text, when known
    {
        // The lock is let go before a message box waits for the user.
        const std::string lockFile = lockFileFor(file);
        FolderLock lock(lockFile, realFileOf(file));
        if (lock.result() == LockResult::Unsupported)
            log.trace("BACKUPDATA - File locking not supported here, going on unlocked");
        if (lock.held() || lock.result() == LockResult::Unsupported) {
            WriteOutcome outcome = writeSharedFile(file, content);
            written = outcome.ok;
            if (!written)
                reason = nativePath(file).value_or(file) + ": " + systemErrorText(outcome.error);
        } else if (lock.result() == LockResult::Failed) {
            reason = nativePath(lockFile).value_or(lockFile) + ": " + systemErrorText(lock.error());
        }
    }
    if (!written) {
        log.trace("Error in BACKUPDATA - Locked file");
        if (!reason.empty())
            log.trace("BACKUPDATA - " + reason);
        dialogs.warning(
            "Error while accessing the staff data due to the file being used by someone else.\r"
            "The changes were not updated. Please try again.\r\r"
            "If the problem persists, please see your VELMIR? Administrator." +
            (reason.empty() ? std::string() : "\r\r" + reason));
        return false;
    }
    dialogs.information("The main staff file has been backed up.");
    return true;
}

RestoreOutcome restoreWorkingCopy(AdminWorkingCopy& work, const std::string& dataFolder,
                                  UserDialogs& dialogs, const DebugLog& log) {
    RestoreOutcome outcome;
    if (!dialogs.confirm("Do you want to restore the main staff file?\r\r"
                         "This will over-write the current data with the previous backup copy."))
        return outcome;

    const std::string file = BoardFiles{dataFolder}.backup();
    std::optional<std::string> content;
    if (fileExists(file)) {
        if (auto head = readBoardFile(file))
            content = std::move(head->text);
        else
            log.trace(" RESTORESTAFFFILE - Error - Locked file");
    }
    if (!content) {
        dialogs.error("The backup file \\staffx.bak was not found.\r\r"
                      "The main staff file cannot be restored");
        return outcome;
    }

    log.trace(" RESTORESTAFFFILE - Reading in FileData");
    log.trace(" RESTORESTAFFFILE - Reading in StaffData");
    std::vector<std::string> lines = splitBoardLines(*content, 1 + MaxStaff);

    log.trace(" RESTORESTAFFFILE - Breaking apart file data");
    std::optional<HeaderFields> header = decodeHeader(lines[0]);
    if (!header) {
        // The working copy stays as it was: blanking its number of names here
        // would empty the board at the dialog's OK.
        log.trace("RESTORESTAFFFILE - Error in BreakApartFiledata - Corrupt string");
        dialogs.error(BackupErrorText);
        return outcome;
    }
    work.NumRegText = header->NumRegText;

    log.trace(" RESTORESTAFFFILE - Breaking apart Staff Data");
    for (int n = 1; n <= MaxStaff; ++n) {
        StaffRecord decoded = work.slot(n);
        StrictDecode result = decodeStaffStrict(lines[static_cast<std::size_t>(n)], decoded);
        if (result == StrictDecode::InvalidLock) {
            log.trace(" RESTORESTAFFFILE - Error in locked value");
            dialogs.error(BackupErrorText);
            return outcome;
        }
        work.slot(n) = decoded; // a line lacking a marker gives a blank slot
        outcome.replacedSlots.push_back(n);
        if (result == StrictDecode::MissingMarker) {
            log.trace(" RESTORESTAFFFILE - Error in breaking apart Staff Data");
            break;
        }
    }
    dialogs.information("The main staff file has been restored.");
    outcome.restored = true;
    return outcome;
}

} // namespace velmir
