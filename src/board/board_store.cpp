#include "board/board_store.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "board/schedule_file.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"

namespace velmir {

const char* const ReadLockedWarning =
    "Update data error while accessing the staff data file.\r"
    "The changes were not updated. Please try again.\r\r"
    "If the problem persists, please see your VELMIR? Administrator.";
const char* const SaveWarning =
    "Error while saving the staff data due to the file being used by someone else.\r"
    "The changes were not updated. Please try again.\r\r"
    "If the problem persists, please see your VELMIR? Administrator.";
const char* const CorruptWarning =
    "The staff data file is damaged and could not be read.\r"
    "The changes were not updated.\r\r"
    "If the problem persists, please see your VELMIR? Administrator.";

namespace {

const std::string FirstVerID = "1"; // the list version of an empty board

std::string shown(const std::string& held) {
    return nativePath(held).value_or(held);
}

// The added last line of a warning: the file and the system's reason.
std::string reasonLine(const std::string& held, int error) {
    return shown(held) + ": " + systemErrorText(error);
}

bool hasNonBlank(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

} // namespace

namespace {

// The lock file beside a board file that is no link (held paths).
std::string lockFileBeside(const std::string& heldFile) {
    auto sep = heldFile.find_last_of("\\/");
    std::string folder = sep == std::string::npos ? std::string() : heldFile.substr(0, sep);
    return folder + "\\staffx.lck";
}

// How often a store looks for the temporary files of writers that are gone,
// after its first cycle: they do no harm meanwhile, and the listing of a
// network folder is not free.
constexpr auto SweepInterval = std::chrono::minutes(5);

} // namespace

std::string lockFileFor(const std::string& linkOrFile) {
    // Beside the file that is really written: a board file that is a link
    // into another folder is locked in that folder, with the copies there.
    return lockFileBeside(realFileOf(linkOrFile));
}

BoardStore::BoardStore(BoardFiles files, std::string ownName, UserDialogs& dialogs,
                       const DebugLog& log, const Clock& clock)
    : files_(std::move(files)), ownName_(std::move(ownName)), dialogs_(dialogs), log_(log),
      clock_(clock) {}

void BoardStore::setFolder(BoardFiles files, std::string ownName) {
    files_ = std::move(files);
    ownName_ = std::move(ownName);
}

void BoardStore::addObserver(BoardObserver& observer) {
    observers_.push_back(&observer);
}

void BoardStore::removeObserver(BoardObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

void BoardStore::notifyCycleStarting() {
    for (BoardObserver* o : std::vector<BoardObserver*>(observers_))
        o->cycleStarting();
}

void BoardStore::notifyChanged(const BoardChange& change) {
    for (BoardObserver* o : std::vector<BoardObserver*>(observers_))
        o->boardChanged(change);
}

bool BoardStore::findOwnSlot() {
    // A name that has left the board leaves no slot behind: the flags and
    // status of whoever holds that slot now are not the user's.
    OwnIndex = 0;
    if (hasNonBlank(ownName_))
        for (int n = 1; n <= MaxStaff; ++n)
            if (board.slot(n).Name == ownName_)
                OwnIndex = n;
    return OwnIndex != 0;
}

void BoardStore::readBoard() {
    log_.trace("Start ReadStaffFile");
    if (!fileExists(files_.board())) {
        restoreFromBackup();
    } else {
        log_.trace("Staff data file exists");
        // The selection starts again from the first row once the board has
        // been read; a cycle that took nothing from the file leaves it where
        // it was, so the buttons go on acting on that row.
        cycle(Source::Board, {}, /*refresh=*/true);
    }
    // A reset that met a locked or damaged file, or no board at all, is not
    // retried by this copy: a later refresh must not reset people mid-day.
    dropPendingReset();
    log_.trace("End ReadStaffFile");
}

void BoardStore::dropPendingReset() {
    if (!ResetPending)
        return;
    ResetPending = false;
    // Not done, so not recorded either: the next copy to start resets.
    if (board.LastResetDate == resetDateDecided_)
        board.LastResetDate = resetDateRead_;
}

CycleOutcome BoardStore::update(const CycleEdit& edit) {
    return cycle(Source::Board, edit);
}

bool BoardStore::addEdit(int n, record::Edit edit) {
    if (n < 1 || n > MaxStaff)
        return false;
    StaffRecord& slot = board.slot(n);
    switch (record::fitOf(edit, slot, recordInUse(n))) {
    case record::Fit::Applies:
        break;
    case record::Fit::Gone:
        log_.trace(" EDIT - Slot " + std::to_string(n) +
                   " holds another record now, change dropped");
        return false;
    case record::Fit::Locked:
        dialogs_.warning(record::LockedWarning);
        return false;
    }
    record::apply(edit, slot);
    pendingEdits_.push_back({n, std::move(edit)});
    return true;
}

// The edits the last merge dropped: off the pending list, traced, and the
// lock warning once for each record that was locked since.
void BoardStore::reportDroppedEdits() {
    bool locked = false;
    for (auto it = droppedEdits_.rbegin(); it != droppedEdits_.rend(); ++it) {
        pendingEdits_.erase(pendingEdits_.begin() + static_cast<std::ptrdiff_t>(it->index));
        const std::string slot = std::to_string(it->slot);
        switch (it->reason) {
        case DropReason::ListChanged:
            log_.trace(" UPDATEDATA - List of names changed, change to slot " + slot + " dropped");
            break;
        case DropReason::Gone:
            log_.trace(" UPDATEDATA - Slot " + slot + " holds another record now, change dropped");
            break;
        case DropReason::Locked:
            log_.trace(" UPDATEDATA - Record " + slot + " was locked, change dropped");
            locked = true;
            break;
        }
    }
    if (locked)
        heldWarnings_.push_back(record::LockedWarning);
    droppedEdits_.clear();
}

CycleOutcome BoardStore::cycle(Source source, const CycleEdit& edit, bool refresh) {
    notifyCycleStarting();
    CycleOutcome outcome;
    lockFailure_.clear();
    {
        // One cycle, one lock: nobody else may read the board between this
        // cycle's read and its write, or one of the two merges would be lost.
        // The link, if the board file is one, is followed once per cycle.
        cycleBoard_ = realFileOf(files_.board());
        const std::string lockFile = lockFileBeside(cycleBoard_);
        // The lock file is opened at each cycle, never kept open between
        // cycles: a lock file removed or replaced meanwhile (on a network
        // folder, perhaps unseen for a while) must not leave two copies each
        // holding a lock on a different file.
        FolderLock lock(lockFile, cycleBoard_);
        const auto now = std::chrono::steady_clock::now();
        const bool sweepDue = !swept_ || now - lastSweep_ >= SweepInterval;
        if (lock.result() == LockResult::Busy) {
            outcome.busy = true;
            log_.trace(" UPDATEDATA ** ERROR - Locked file");
            heldWarnings_.push_back(ReadLockedWarning);
        } else {
            if (lock.result() == LockResult::Unsupported)
                log_.trace(" UPDATEDATA - File locking not supported here, going on unlocked");
            else if (lock.result() == LockResult::Failed)
                log_.trace(" UPDATEDATA - Lock file cannot be opened, reading without the lock");
            if (lock.result() == LockResult::Failed)
                lockFailure_ = reasonLine(lockFile, lock.error());
            if (lock.held() && sweepDue) {
                // Temporary files of writers that were killed: only a writer
                // that holds the lock writes the board, so they are nobody's.
                // Looked for at the first cycle, then every few minutes.
                swept_ = true;
                lastSweep_ = now;
                auto native = nativePath(lockFile);
                auto slash = native ? native->rfind('/') : std::string::npos;
                if (slash != std::string::npos) {
                    if (int n =
                            removeStaleTemporaryFiles(slash == 0 ? "/" : native->substr(0, slash)))
                        log_.trace(" UPDATEDATA - Removed " + std::to_string(n) +
                                   " leftover temporary files");
                }
            }
            cycleLock_ = lock.result();
            outcome = runCycle(source, edit, refresh);
        }
    }
    // A message box waits for the user: the other copies must not wait with
    // it, so the cycle's warnings are shown once the folder is free again.
    showHeldWarnings();
    return outcome;
}

void BoardStore::showHeldWarnings() {
    std::vector<std::string> warnings;
    warnings.swap(heldWarnings_);
    for (const std::string& text : warnings)
        dialogs_.warning(text);
}

CycleOutcome BoardStore::runCycle(Source source, const CycleEdit& edit, bool refresh) {
    // The automatic restore decided that the board file was missing before it
    // asked the user to read its warning; if another copy has restored it
    // meanwhile, its board (and whatever was changed on it since) is the one
    // to read, not the backup.
    const bool restoring = source == Source::Backup;
    const bool fromBoard = !restoring || fileExists(files_.board());
    const std::string file = fromBoard ? files_.board() : files_.backup();

    CycleOutcome outcome;
    int readError = 0;
    // The board is read where the cycle found it (a linked board: the file
    // the link named when the lock was taken), and written there.
    std::optional<FileHead> head = readBoardFile(fromBoard ? cycleBoard_ : file, &readError);
    if (!head) {
        log_.trace(" UPDATEDATA ** ERROR - Locked file");
        const std::string reason = reasonLine(file, readError);
        log_.trace(" UPDATEDATA - " + reason);
        heldWarnings_.push_back(std::string(ReadLockedWarning) + "\r\r" + reason);
        return outcome;
    }
    const std::string* content = &head->text;
    log_.trace(" UPDATEDATA - Reading in FileData");
    log_.trace(" UPDATEDATA - Reading in StaffData");
    log_.trace(" UPDATEDATA - Breaking apart file data");

    // Decode into a scratch copy: a damaged file changes nothing in memory.
    std::optional<CorruptBoardLine> corrupt = decodeBoardFile(*content, scratchFile_, &lineMemo_);
    if (corrupt && corrupt->line == 1 && corrupt->missingMarker != 0) {
        log_.trace(" UPDATEDATA ** ERROR in BreakApartFiledata - Corrupt string");
    } else {
        if (scratchFile_.header.VerID != board.OldVerID || restoring)
            log_.trace("BreakApartFiledata - Set ReadAllRecords and OldVerID");
        log_.trace(" UPDATEDATA - Breaking apart Staff Data");
        if (corrupt)
            log_.trace(" UPDATEDATA ** ERROR in locked value");
    }
    if (corrupt) {
        if (!restoring) // the restore reports a bad backup itself
            heldWarnings_.push_back(CorruptWarning);
        outcome.result = CycleResult::Corrupt;
        return outcome;
    }

    // The whole file has decoded: merge and take it over.
    BoardChange change;
    change.read = true;
    change.refresh = refresh;
    droppedEdits_.clear();
    mergeBoards(board, scratchFile_, MergeRules{restoring, ResetPending}, pendingEdits_, board,
                &droppedEdits_, &change.slots);
    reportDroppedEdits();
    boardRead_ = true;
    ResetPending = false;
    change.ownFound = findOwnSlot();
    if (edit) {
        edit(board);
        for (int n = 1; n <= MaxStaff; ++n)
            if (board.slot(n).Changed)
                change.slots.set(static_cast<std::size_t>(n - 1));
    }
    notifyChanged(change);

    outcome.result = CycleResult::Ok;
    bool pending = false;
    for (const StaffRecord& slot : board.slots)
        pending = pending || slot.Changed;
    if (cycleLock_ == LockResult::Failed && !pending && fromBoard) {
        // The board folder cannot be written by this user: the board is
        // shown, and there is nothing of this copy's to save.
        log_.trace(" UPDATEDATA - Nothing to write");
    } else {
        outcome.written = writeLocked(fromBoard && head->whole ? content : nullptr, lockFailure_,
                                      &head->attributes)
                              .written;
    }
    return outcome;
}

bool BoardStore::takeWriteLock(const FolderLock& lock) {
    cycleLock_ = lock.result();
    if (lock.result() == LockResult::Unsupported)
        log_.trace("WRITEDATA - File locking not supported here, going on unlocked");
    return lock.result() == LockResult::Busy;
}

LookResult BoardStore::showFileNow() {
    if (ResetPending || !pendingEdits_.empty())
        return LookResult::Pending;
    for (const StaffRecord& slot : board.slots)
        if (slot.Changed)
            return LookResult::Pending;
    std::optional<FileHead> head;
    {
        const std::string realBoard = realFileOf(files_.board());
        FolderLock lock(lockFileBeside(realBoard), realBoard);
        if (lock.result() == LockResult::Busy)
            return LookResult::Busy;
        head = readBoardFile(files_.board());
    } // the lock is let go before anything else happens
    if (!head || decodeBoardFile(head->text, scratchFile_, &lineMemo_))
        return LookResult::Unreadable;

    BoardChange change;
    change.read = true;
    change.look = true;
    mergeBoards(board, scratchFile_, MergeRules{}, {}, board, nullptr, &change.slots);
    change.ownFound = findOwnSlot();
    notifyChanged(change);
    return LookResult::Shown;
}

CycleOutcome BoardStore::write() {
    CycleOutcome outcome;
    {
        const std::string realBoard = realFileOf(files_.board());
        const std::string lockFile = lockFileBeside(realBoard);
        FolderLock lock(lockFile, realBoard);
        outcome.busy = takeWriteLock(lock);
        outcome.written = writeLocked(nullptr, lock.result() == LockResult::Failed
                                                   ? reasonLine(lockFile, lock.error())
                                                   : std::string())
                              .written;
        outcome.result = outcome.written ? CycleResult::Ok : CycleResult::Locked;
    } // the folder is free before the user is told
    showHeldWarnings();
    return outcome;
}

CycleOutcome BoardStore::writeNewList(Board next, const NewListCheck& check,
                                      const std::function<void()>& afterWrite) {
    CycleOutcome outcome;
    {
        const std::string realBoard = realFileOf(files_.board());
        const std::string lockFile = lockFileBeside(realBoard);
        FolderLock lock(lockFile, realBoard);
        outcome.busy = takeWriteLock(lock);
        if (lock.held() || lock.result() == LockResult::Unsupported) {
            BoardFile file;
            const BoardFile* seen = nullptr;
            if (std::optional<FileHead> head = readBoardFile(files_.board()))
                if (!decodeBoardFile(head->text, file))
                    seen = &file;
            if (seen && dateNumber(seen->header.LastResetDate) > dateNumber(next.LastResetDate))
                next.LastResetDate = seen->header.LastResetDate;
            if (check && !check(seen, next))
                return outcome; // declined: nothing written, nothing to tell
        }
        std::swap(board, next);
        outcome.written = writeLocked(nullptr, lock.result() == LockResult::Failed
                                                   ? reasonLine(lockFile, lock.error())
                                                   : std::string())
                              .written;
        if (!outcome.written)
            std::swap(board, next); // the board as it was
        else if (afterWrite)
            afterWrite();
    } // the folder is free before the user is told
    if (outcome.written) {
        outcome.result = CycleResult::Ok;
        findOwnSlot();
        // A new list: the selection starts again from the first row.
        BoardChange change;
        change.slots.set();
        change.read = true;
        change.refresh = true;
        notifyChanged(change);
    }
    showHeldWarnings();
    return outcome;
}

// The write at the end of a cycle (readBytes: what the cycle read from the
// board file, or null) or of write(), under the lock in cycleLock_.
CycleOutcome BoardStore::writeLocked(const std::string* readBytes, std::string failure,
                                     const FileAttributes* readAttributes) {
    log_.trace("WRITEDATA - START");
    CycleOutcome outcome;
    if (cycleLock_ == LockResult::Acquired || cycleLock_ == LockResult::Unsupported) {
        // After a cycle, a slot not marked Changed holds what its line decoded
        // to, so a line already in the written form is written again as it is.
        std::string content = encodeBoard(board, readBytes ? &lineMemo_ : nullptr);
        // A board file that already holds these very bytes is left alone.
        if (readBytes && *readBytes == content) {
            outcome.written = true;
        } else {
            // What the cycle read is the file it replaces, as it found it.
            const WriteOutcome written = readBytes
                                             ? writeSharedFile(cycleBoard_, content, readAttributes)
                                             : writeSharedFile(files_.board(), content);
            outcome.written = written.ok;
            if (written.inPlace)
                log_.trace("WRITEDATA - No new file may be made in the folder, " +
                           (written.ok ? std::string("the file was rewritten in place")
                                       : std::string("and the file cannot be rewritten in place")));
            if (!written.ok)
                failure = reasonLine(files_.board(), written.error);
        }
    }
    if (!outcome.written) {
        log_.trace("Error in WRITEDATA - Locked file");
        if (failure.empty()) {
            heldWarnings_.push_back(SaveWarning);
        } else {
            log_.trace("WRITEDATA - " + failure);
            heldWarnings_.push_back(std::string(SaveWarning) + "\r\r" + failure);
        }
    } else {
        for (StaffRecord& slot : board.slots)
            slot.Changed = false;
        pendingEdits_.clear();
        outcome.result = CycleResult::Ok;
    }
    log_.trace("WRITEDATA - END");
    return outcome;
}

void BoardStore::restoreFromBackup() {
    if (fileExists(files_.backup())) {
        dialogs_.warning("The main data file " + shown(files_.board()) +
                         " has become unreadable.\r\r"
                         "The program will attempt to restore it from the backup file.");
        const CycleOutcome outcome = cycle(Source::Backup, {});
        log_.trace("End Reading in BackupFile");
        if (outcome.result == CycleResult::Ok) {
            // The board from the backup is shown either way; it is restored
            // only when it reached the board file.
            if (outcome.written) {
                log_.trace("Backup OK");
                dialogs_.information("The data file has been restored.\rPlease proceed as normal.");
            }
            return;
        }
    }
    log_.trace("Staff file and Backup file corrupt");
    dialogs_.error("The main data file and backup are unreadable.\r\r"
                   "Click [OK] to start VELMIR?, then click [Setup] to check the file locations.\r"
                   "If you are on a network, try logging on again.\r"
                   "If the problem persists, your VELMIR? Administrator may need to recreate the "
                   "files.");
    board.FileTag = adminFileTag;
    board.LastResetDate = NoResetDate;
    board.OldVerID = FirstVerID;
    board.NumReg = 0;
    for (StaffRecord& slot : board.slots)
        slot = StaffRecord{};
    findOwnSlot();
    BoardChange change;
    change.slots.set();
    notifyChanged(change);
}

bool BoardStore::readLastResetDate() {
    log_.trace("Start GetLastResetDate");
    if (fileExists(files_.board())) {
        auto readHeader = [&] { return readFileLines(files_.board(), 1, MaxLineLength); };
        std::optional<FileHead> content = readHeader();
        if (!content)
            content = readHeader();
        if (!content) {
            log_.trace("Error in GetLastResetDate - Locked file");
            dialogs_.warning("Error in GetLastResetDate due to a locked file.\r"
                             "The staff data file was not accessible. Please try again.\r\r"
                             "If the problem persists, please see your VELMIR? Administrator.");
            return false;
        }
        board.LastResetDate = lastResetDateOf(splitBoardLines(content->text, 1)[0]);
    }
    log_.trace("End GetLastResetDate as " + board.LastResetDate);
    return true;
}

bool BoardStore::decideReset() {
    if (!readLastResetDate())
        return false;
    std::string today = dateText(clock_);
    if (dateNumber(today) > dateNumber(board.LastResetDate)) {
        ResetPending = true;
        resetDateRead_ = board.LastResetDate;
        resetDateDecided_ = today;
        board.LastResetDate = today;
    }
    return true;
}

bool BoardStore::prepareDailyReset(ResetPolicy policy) {
    if (policy == ResetPolicy::None)
        return readLastResetDate();
    // The two policies differ in who may start the program, not here; the
    // log names the one in force.
    const std::string name = policy == ResetPolicy::AdminToReset ? "AdminReset" : "AllReset";
    log_.trace("Start " + name);
    if (!decideReset())
        return false;
    log_.trace("End " + name);
    return true;
}

void BoardStore::applySchedules() {
    log_.trace("Updating Schedules - Begin");
    bool applied = false;
    // Items are applied to the records as read: with no board read (the file
    // was busy, damaged or missing at the start), they wait in their files
    // for a later start rather than being taken off for nobody.
    for (int n = 1; n <= MaxStaff && boardRead_; ++n) {
        std::optional<std::string> path = findScheduleFile(files_.folder, n);
        if (!path)
            continue;
        log_.trace("Updating Schedules for " + *path);
        // The board folder's lock from the read to the rewrite, so that a
        // save of this schedule in another copy's editor cannot fall between
        // the two and be lost. It is let go before the board cycle below,
        // which takes it itself.
        FolderLock lock(lockFileFor(files_.board()), realFileOf(files_.board()));
        if (!lock.held() && lock.result() != LockResult::Unsupported) {
            log_.trace("Updating Schedules - Board folder cannot be locked, the schedule waits");
            continue;
        }
        // Unreadable, or no regular file (a FIFO would hang the start while
        // the folder is locked): skipped.
        std::optional<std::vector<std::string>> read = readScheduleLines(heldPath(*path));
        if (!read)
            continue;
        std::vector<std::string>& lines = *read;
        std::size_t due = 0;
        // The items become one edit of the record, made once they are off the
        // schedule file: else they would be applied at every start. A
        // schedule overrides a locked record.
        record::Edit edit;
        edit.name = board.slot(n).Name;
        edit.evenIfLocked = true;
        while (due < lines.size() && scheduleDue(lines[due], clock_)) {
            const std::string& line = lines[due];
            std::string note = sanitizeField(line.size() > 11 ? line.substr(11) : "", NoteLimit);
            edit.note = note.empty() ? " " : note;
            edit.inOut = "OUT";
            if (line.compare(8, 3, " > ") == 0)
                edit.lock = LockOn;
            ++due;
        }
        if (due == 0) {
            if (lines.empty())
                removeFile(heldPath(*path)); // nothing to apply, ever
            continue;
        }
        const bool rewritten =
            due == lines.size() ? removeFile(heldPath(*path))
                                : atomicWriteFile(heldPath(*path), joinScheduleLines(lines, due));
        if (!rewritten) {
            log_.trace("Updating Schedules - Schedule file cannot be rewritten, its items wait");
            continue;
        }
        applied = addEdit(n, std::move(edit)) || applied;
    }
    if (applied)
        update();
    log_.trace("Updating Schedules - End");
}

} // namespace velmir
