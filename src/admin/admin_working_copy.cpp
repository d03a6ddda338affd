/*
 * These functions copy the board into the dialog's working copy and move that copy to and from the
 * backup file. backUpWorkingCopy encodes every slot and writes it while holding the folder.
 * restoreWorkingCopy reads and strictly decodes the backup before it changes anything, and returns
 * the bytes it read. AdminSession compares those bytes with the ones it wrote.
 */
#include "admin/admin_working_copy.h"

#include <optional>
#include <variant>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "platform/debug_log.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace velmir {

AdminWorkingCopy AdminWorkingCopy::fromBoard(const Board& board) {
    AdminWorkingCopy work;
    for (int n = 1; n <= MaxStaff; ++n) {
        work.slot(n) = board.slot(n);
        // The working copy starts with no slot marked as changed.
        work.slot(n).Changed = false;
    }
    work.FileTag = board.FileTag;
    work.LastResetDate = board.LastResetDate;
    // NumReg is kept as text because a restore takes the backup header's text as it stands. It is
    // only parsed when a button uses it.
    work.NumRegText = std::to_string(board.NumReg);
    return work;
}

std::optional<std::string> backUpWorkingCopy(const AdminWorkingCopy& work,
                                             const std::string& dataFolder, UserDialogs& dialogs,
                                             const DebugLog& log) {
    // No returns std::nullopt and writes nothing.
    if (!dialogs.confirm("Do you want make a copy the main staff file?\r\r"
                         "This will over-write the previous backup file."))
        return std::nullopt;

    // Every slot from its contents, free slots included; the backup's list
    // version is always "1".
    const std::string content = encodeBoardFile(
        {work.FileTag, work.LastResetDate, "1", work.NumRegText}, work.slots, MaxStaff);

    const BoardFolder folder(dataFolder);
    bool written = false;
    std::string reason; // the file and the system's text, when known
    {
        // The lock is let go before a message box waits for the user.
        BoardFolder::Hold hold = folder.hold(std::chrono::milliseconds(2000));
        // If locking is not supported, this is only logged; the write still goes ahead if mayWrite
        // allows it.
        if (hold.lock() == LockResult::Unsupported)
            log.trace("BACKUPDATA - File locking not supported here, going on unlocked");
        if (hold.mayWrite()) {
            WriteOutcome outcome = hold.writeBackup(content);
            written = outcome.ok;
            if (!written)
                reason = BoardFolder::failureText(folder.backupPath(), outcome.error);
        } else {
            // If the folder could not be held, the reason is the lock failure rather than a write
            // error.
            reason = hold.lockFailure();
        }
    }
    // A lock failure and a write failure both give the same warning. The reason is added only when
    // it is known.
    if (!written) {
        log.trace("Error in BACKUPDATA - Locked file");
        if (!reason.empty())
            log.trace("BACKUPDATA - " + reason);
        dialogs.warning(
            "Error while accessing the staff data due to the file being used by someone else.\r"
            "The changes were not updated. Please try again.\r\r"
            "If the problem persists, please see your VELMIR? Administrator." +
            (reason.empty() ? std::string() : "\r\r" + reason));
        return std::nullopt;
    }
    dialogs.information("The main staff file has been backed up.");
    // These exact bytes are what AdminSession later compares with a restored backup.
    return content;
}

RestoreOutcome restoreWorkingCopy(AdminWorkingCopy& work, const std::string& dataFolder,
                                  UserDialogs& dialogs, const DebugLog& log) {
    RestoreOutcome outcome;
    if (!dialogs.confirm("Do you want to restore the main staff file?\r\r"
                         "This will over-write the current data with the previous backup copy."))
        return outcome;

    const BoardFolder folder(dataFolder);
    std::optional<std::string> content;
    // A missing backup and one that cannot be read both end in BackupNotFoundError. Only the
    // unreadable case is logged.
    if (folder.backupExists()) {
        if (auto head = folder.readBackup())
            content = std::move(head->text);
        else
            log.trace(" RESTORESTAFFFILE - Error - Locked file");
    }
    if (!content) {
        dialogs.error(BackupNotFoundError);
        return outcome;
    }

    log.trace(" RESTORESTAFFFILE - Reading in FileData");
    log.trace(" RESTORESTAFFFILE - Reading in StaffData");
    log.trace(" RESTORESTAFFFILE - Breaking apart file data");
    // Decoded whole before anything of it is taken: a damaged backup leaves
    // the working list as it was, and nothing of it reaches the board.
    std::variant<BoardFile, BackupProblem> decoded = decodeBackupFile(*content);
    // Each kind of problem logs its own trace lines, and all of them then show the same
    // BackupDamagedError.
    if (const BackupProblem* problem = std::get_if<BackupProblem>(&decoded)) {
        switch (problem->kind) {
        case BackupProblem::Kind::HeaderMarker:
            log.trace("RESTORESTAFFFILE - Error in BreakApartFiledata - Corrupt string");
            break;
        case BackupProblem::Kind::Count:
            log.trace(" RESTORESTAFFFILE - Error in the number of names");
            break;
        case BackupProblem::Kind::SlotMarker:
            log.trace(" RESTORESTAFFFILE - Breaking apart Staff Data");
            log.trace(" RESTORESTAFFFILE - Error in breaking apart Staff Data");
            break;
        case BackupProblem::Kind::Lock:
            log.trace(" RESTORESTAFFFILE - Breaking apart Staff Data");
            log.trace(" RESTORESTAFFFILE - Error in locked value");
            break;
        }
        dialogs.error(BackupDamagedError);
        return outcome;
    }
    log.trace(" RESTORESTAFFFILE - Breaking apart Staff Data");
    const BoardFile& backup = std::get<BoardFile>(decoded);
    // Only NumRegText and the slots are replaced; FileTag and LastResetDate stay as they were in
    // the working copy.
    work.NumRegText = backup.header.NumRegText;
    for (int n = 1; n <= MaxStaff; ++n)
        work.slot(n) = backup.slot(n);
    dialogs.information("The main staff file has been restored.");
    outcome.restored = true;
    // The bytes are returned so the caller can tell whether this is the backup it wrote itself.
    outcome.content = std::move(*content);
    return outcome;
}

} // namespace velmir
