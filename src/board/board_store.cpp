#include "board/board_store.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "board/board_export.h"
#include "board/schedule_file.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "settings/admin_settings.h"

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

std::string changeNotKeptText(std::string_view storedName) {
    if (!storedName.empty() && storedName.front() == ' ')
        storedName.remove_prefix(1);
    return "Your change to " + std::string(storedName) +
           " could not be kept: the administrator changed the list of names. Please make it "
           "again.";
}

namespace {

const std::string FirstVerID = "1"; // the list version of an empty board

bool hasNonBlank(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// How often a store looks for the temporary files of writers that are gone,
// after its first cycle: they do no harm meanwhile, and the listing of a
// network folder is not free.
constexpr auto SweepInterval = std::chrono::minutes(5);

} // namespace

class BoardStore::Operation {
  public:
    explicit Operation(BoardStore& store) : store_(store), outer_(store.operating_) {
        store_.operating_ = true;
    }
    ~Operation() { store_.operating_ = outer_; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    BoardStore& store_;
    bool outer_;
};

struct DueSchedules {
    struct File {
        BoardFolder::Person person;
        std::string rest; // the lines left, as file content
        bool remove = false;
    };
    std::vector<File> files;
};

BoardStore::BoardStore(BoardFolder folder, std::string ownName, UserDialogs& dialogs,
                       const DebugLog& log, const Clock& clock)
    : journalActor_(JournalActor::ofThisProcess("velmir")), backByText_(DefaultBackByText),
      folder_(std::move(folder)), ownName_(std::move(ownName)), dialogs_(dialogs), log_(log),
      clock_(clock) {}

BoardStore::~BoardStore() = default;

void BoardStore::setLockWait(std::chrono::milliseconds wait, BoardFolder::Pause pause) {
    lockWait_ = wait;
    pause_ = std::move(pause);
}

BoardFolder::Hold BoardStore::holdFolder() const {
    return folder_.hold(lockWait_, pause_);
}

void BoardStore::changeFolder(BoardFolder folder, std::string ownName) {
    ownName_ = std::move(ownName);
    if (folder == folder_) {
        findOwnSlot();
        return;
    }
    // Another folder's board: nothing of the old one may be merged into it
    // (slot n there is someone else). Pending edits are dropped, and the
    // next cycle that reads the new file takes all of it, its reset date
    // included.
    folder_ = std::move(folder);
    pendingEdits_.clear();
    for (StaffRecord& slot : board_.slots)
        slot.Changed = false;
    look_ = BoardLook();
    board_.OldVerID.clear();
    board_.LastResetDate.clear();
    resetPending_ = false;
    findOwnSlot();
}

void BoardStore::changeOwnName(std::string ownName) {
    ownName_ = std::move(ownName);
    findOwnSlot();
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

void BoardStore::notifyCycleEnded() {
    for (BoardObserver* o : std::vector<BoardObserver*>(observers_))
        o->cycleEnded();
}

bool BoardStore::findOwnSlot() {
    // A name that has left the board leaves no slot behind: the flags and
    // status of whoever holds that slot now are not the user's.
    ownIndex_ = 0;
    if (hasNonBlank(ownName_))
        for (int n = 1; n <= MaxStaff; ++n)
            if (board_.slot(n).Name == ownName_)
                ownIndex_ = n;
    return ownIndex_ != 0;
}

void BoardStore::readBoard(bool withSchedules) {
    log_.trace("Start ReadStaffFile");
    if (!folder_.boardExists()) {
        restoreFromBackup();
        if (withSchedules)
            applySchedules();
    } else {
        log_.trace("Staff data file exists");
        // The selection starts again from the first row once the board has
        // been read; a cycle that took nothing from the file leaves it where
        // it was, so the buttons go on acting on that row.
        cycle(Source::Board, {}, /*refresh=*/true, withSchedules);
    }
    // A reset that met a locked or damaged file, or no board at all, is not
    // retried by this copy: a later refresh must not reset people mid-day.
    dropPendingReset();
    log_.trace("End ReadStaffFile");
}

void BoardStore::dropPendingReset() {
    if (!resetPending_)
        return;
    resetPending_ = false;
    // Not done, so not recorded either: the next copy to start resets.
    if (board_.LastResetDate == resetDateDecided_)
        board_.LastResetDate = resetDateRead_;
}

CycleOutcome BoardStore::update(const CycleEdit& edit) {
    return cycle(Source::Board, edit);
}

bool BoardStore::addEdit(int n, record::Edit edit) {
    if (n < 1 || n > MaxStaff)
        return false;
    StaffRecord& slot = board_.slot(n);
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
    std::vector<std::string> lost; // the people whose change went with the old list
    for (auto it = droppedEdits_.rbegin(); it != droppedEdits_.rend(); ++it) {
        const std::string name = pendingEdits_[it->index].edit.name;
        pendingEdits_.erase(pendingEdits_.begin() + static_cast<std::ptrdiff_t>(it->index));
        const std::string slot = std::to_string(it->slot);
        switch (it->reason) {
        case DropReason::ListChanged:
            log_.trace(" UPDATEDATA - List of names changed, change to slot " + slot + " dropped");
            if (std::find(lost.begin(), lost.end(), name) == lost.end())
                lost.insert(lost.begin(), name);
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
    // Once for each person: the change is not made silently undone.
    for (const std::string& name : lost)
        heldWarnings_.push_back(changeNotKeptText(name));
    droppedEdits_.clear();
}

CycleOutcome BoardStore::cycle(Source source, const CycleEdit& edit, bool refresh, bool schedules) {
    const Operation running(*this);
    notifyCycleStarting();
    CycleOutcome outcome;
    {
        // One cycle, one lock: nobody else may read the board between this
        // cycle's read and its write, or one of the two merges would be lost.
        // The lock file is opened at each cycle, never kept open between
        // cycles: a lock file removed or replaced meanwhile (on a network
        // folder, perhaps unseen for a while) must not leave two copies each
        // holding a lock on a different file.
        if (schedules)
            log_.trace("Updating Schedules - Begin");
        BoardFolder::Hold hold = holdFolder();
        const auto now = std::chrono::steady_clock::now();
        const bool sweepDue = !swept_ || now - lastSweep_ >= SweepInterval;
        if (hold.busy() && schedules && !refresh) {
            // The schedules on their own wait for a later start, silently.
            outcome.busy = true;
            log_.trace("Updating Schedules - Board folder cannot be locked, the schedule waits");
        } else if (hold.busy()) {
            outcome.busy = true;
            log_.trace(" UPDATEDATA ** ERROR - Locked file");
            heldWarnings_.push_back(ReadLockedWarning);
        } else {
            if (hold.lock() == LockResult::Unsupported)
                log_.trace(" UPDATEDATA - File locking not supported here, going on unlocked");
            else if (hold.lock() == LockResult::Failed)
                log_.trace(" UPDATEDATA - Lock file cannot be opened, reading without the lock");
            if (hold.lock() == LockResult::Acquired && sweepDue) {
                // Temporary files of writers that were killed: only a writer
                // that holds the lock writes the board, so they are nobody's.
                // Looked for at the first cycle, then every few minutes.
                swept_ = true;
                lastSweep_ = now;
                if (int n = hold.removeStaleTemporaryFiles())
                    log_.trace(" UPDATEDATA - Removed " + std::to_string(n) +
                               " leftover temporary files");
            }
            cycleLock_ = hold.lock();
            outcome = runCycle(hold, source, edit, refresh, schedules);
        }
        if (schedules)
            log_.trace("Updating Schedules - End");
    }
    notifyCycleEnded();
    // A message box waits for the user: the other copies must not wait with
    // it, so the cycle's warnings are shown once the folder is free again.
    showHeldWarnings();
    return outcome;
}

void BoardStore::showHeldWarnings() {
    std::vector<std::string> warnings;
    warnings.swap(heldWarnings_);
    for (const std::string& text : warnings) {
        if (quiet_)
            log_.trace(" UPDATEDATA - Not shown: " + text.substr(0, text.find('\r')));
        else
            dialogs_.warning(text);
    }
}

CycleOutcome BoardStore::writePendingQuietly() {
    const bool wasQuiet = quiet_;
    const std::chrono::milliseconds wait = lockWait_;
    quiet_ = true;
    lockWait_ = std::chrono::milliseconds(0);
    const CycleOutcome outcome = cycle(Source::Board, {});
    lockWait_ = wait;
    quiet_ = wasQuiet;
    return outcome;
}

CycleOutcome BoardStore::runCycle(BoardFolder::Hold& hold, Source source, const CycleEdit& edit,
                                  bool refresh, bool schedules) {
    // The automatic restore decided that the board file was missing before it
    // asked the user to read its warning; if another copy has restored it
    // meanwhile, its board (and whatever was changed on it since) is the one
    // to read, not the backup.
    const bool restoring = source == Source::Backup;
    const bool fromBoard = !restoring || folder_.boardExists();
    const std::string file = fromBoard ? hold.boardFile() : folder_.backupPath();

    CycleOutcome outcome;
    int readError = 0;
    // The board is read where the hold found it (a linked board: the file
    // the link named when the lock was taken), and written there.
    std::optional<FileHead> head =
        fromBoard ? hold.readBoard(&readError) : hold.readBackup(&readError);
    if (!head) {
        log_.trace(" UPDATEDATA ** ERROR - Locked file");
        const std::string reason = BoardFolder::failureText(file, readError);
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
        if (scratchFile_.header.VerID != board_.OldVerID || restoring)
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
    if (fromBoard) {
        // The people of the board as read under this hold, for the files of
        // each; a plan of file moves that a stopped administrator left for
        // this list is finished first.
        hold.knowBoard(scratchFile_);
        if (hold.mayWrite() && hold.finishLeftPlan(scratchFile_))
            log_.trace(" UPDATEDATA - Finished the file moves of the list of names");
    }

    // The whole file has decoded: merge and take it over. The records this
    // cycle may change are kept as the file holds them, for the journal.
    journalEntries_.clear();
    if (resetPending_ || schedules || edit) {
        for (int n = 1; n <= MaxStaff; ++n)
            journalBase_[static_cast<std::size_t>(n - 1)] = scratchFile_.slot(n);
    } else {
        for (const PendingEdit& p : pendingEdits_)
            if (p.slot >= 1 && p.slot <= MaxStaff)
                journalBase_[static_cast<std::size_t>(p.slot - 1)] = scratchFile_.slot(p.slot);
    }
    BoardChange change;
    change.read = true;
    change.refresh = refresh;
    droppedEdits_.clear();
    // The daily reset only where the file does not record it already: two
    // copies that start together reset the board once.
    const bool resetDue = resetPending_ && dateNumber(scratchFile_.header.LastResetDate) <
                                               dateNumber(resetDateDecided_);
    if (resetPending_ && !resetDue)
        log_.trace(" UPDATEDATA - Today's reset is done already");
    mergeBoards(board_, scratchFile_, MergeRules{restoring, resetDue}, pendingEdits_, board_,
                &droppedEdits_, &change.slots);
    reportDroppedEdits();
    // What the merge changed of the file's records: this copy's edits, and
    // the daily reset of every record that no edit changed.
    for (int n = 1; n <= MaxStaff; ++n) {
        if (!board_.slot(n).Changed)
            continue;
        const bool edited = std::any_of(pendingEdits_.begin(), pendingEdits_.end(),
                                        [n](const PendingEdit& p) { return p.slot == n; });
        journalChanges(n, edited || !resetDue ? JournalCause::Edit : JournalCause::Reset);
    }
    boardRead_ = true;
    resetPending_ = false;
    change.ownFound = findOwnSlot();
    DueSchedules due;
    if (schedules) {
        if (fromBoard && hold.mayWrite())
            applyDueSchedules(hold, due);
        else
            log_.trace("Updating Schedules - Board folder cannot be locked, the schedule waits");
    }
    if (edit) {
        for (int n = 1; n <= MaxStaff; ++n)
            journalBase_[static_cast<std::size_t>(n - 1)] = board_.slot(n);
        edit(board_);
        for (int n = 1; n <= MaxStaff; ++n)
            if (board_.slot(n).Changed)
                journalChanges(n, JournalCause::Edit);
    }
    if (edit || !due.files.empty())
        for (int n = 1; n <= MaxStaff; ++n)
            if (board_.slot(n).Changed)
                change.slots.set(static_cast<std::size_t>(n - 1));
    notifyChanged(change);

    outcome.result = CycleResult::Ok;
    bool pending = false;
    for (const StaffRecord& slot : board_.slots)
        pending = pending || slot.Changed;
    if (cycleLock_ == LockResult::Failed && !pending && fromBoard) {
        // The board folder cannot be written by this user: the board is
        // shown, and there is nothing of this copy's to save.
        log_.trace(" UPDATEDATA - Nothing to write");
    } else if (schedules && !refresh && !pending) {
        // Schedules on their own, and none was due: the board file is not
        // touched (empty schedule files still go).
        outcome.written = true;
    } else {
        outcome.written = writeLocked(hold, fromBoard && head->whole ? content : nullptr,
                                      hold.lockFailure(), &head->attributes)
                              .written;
    }
    if (outcome.written)
        appendJournal(hold);
    journalEntries_.clear();
    if (schedules) {
        // The items leave their files only now that the board holds them,
        // in the same hold of the lock: a busy, damaged or unwritable board
        // leaves them where they were, for the next start.
        if (outcome.written)
            writeDueSchedules(hold, due);
    }
    return outcome;
}

void BoardStore::applyDueSchedules(BoardFolder::Hold& hold, DueSchedules& due) {
    for (int n : hold.slotsWithFile(PersonFile::Schedule)) {
        // A free slot's schedule belongs to nobody on the board.
        if (!recordInUse(n))
            continue;
        std::optional<BoardFolder::Person> person = hold.personAt(n);
        if (!person)
            continue;
        log_.trace("Updating Schedules for " +
                   BoardFolder::shown(hold.personFilePath(*person, PersonFile::Schedule)));
        // Whether this user may rewrite the file is asked only of a file
        // that is to be rewritten (one look less per file on a network
        // folder).
        std::optional<ScheduleLines> lines =
            readSchedule(hold, *person, nullptr, /*askWritable=*/false);
        // Unreadable or no regular file: skipped, its items wait.
        if (!lines)
            continue;
        std::size_t count = 0;
        // The items become one edit of the record; a schedule overrides a
        // locked record.
        record::Edit edit;
        edit.name = board_.slot(n).Name;
        edit.evenIfLocked = true;
        while (count < lines->items.size() && count < std::size_t{MaxScheduleItems} &&
               scheduleDue(lines->items[count], clock_)) {
            const std::string& line = lines->items[count];
            std::string note = sanitizeField(line.size() > 11 ? line.substr(11) : "", NoteLimit);
            edit.note = note.empty() ? " " : note;
            edit.inOut = "OUT";
            if (line.compare(8, 3, " > ") == 0)
                edit.lock = LockOn;
            ++count;
        }
        if (count == 0 && !lines->items.empty())
            continue;
        // One this user may not rewrite is skipped too (applied now, its
        // items would be applied again at every start).
        if (!hold.mayReplacePersonFile(*person, PersonFile::Schedule))
            continue;
        if (count > 0) {
            journalBase_[static_cast<std::size_t>(n - 1)] = board_.slot(n);
            record::apply(edit, board_.slot(n));
            journalChanges(n, JournalCause::Schedule);
        }
        // An empty file has nothing to apply, ever: it goes too.
        due.files.push_back(
            {*person, joinScheduleLines(lines->items, count), count == lines->items.size()});
    }
}

void BoardStore::writeDueSchedules(BoardFolder::Hold& hold, const DueSchedules& due) {
    for (const DueSchedules::File& f : due.files) {
        const int error = f.remove
                              ? hold.removePersonFile(f.person, PersonFile::Schedule)
                              : hold.writePersonFile(f.person, PersonFile::Schedule, f.rest).error;
        if (error != 0)
            log_.trace("Updating Schedules - Schedule file cannot be rewritten: " +
                       BoardFolder::failureText(hold.personFilePath(f.person, PersonFile::Schedule),
                                                error));
    }
}

void BoardStore::journalChanges(int n, JournalCause cause) {
    StaffRecord& before = journalBase_[static_cast<std::size_t>(n - 1)];
    const StaffRecord& after = board_.slot(n);
    if (!recordInUse(n) || before.Name != after.Name)
        return; // free slots are written as free lines; edits keep their person
    recordChanges(n, before, after, cause, backByText_, journalEntries_);
    before = after;
}

void BoardStore::appendJournal(BoardFolder::Hold& hold) {
    if (journalEntries_.empty())
        return;
    // The office's choice as it stands now, so that switching the journal
    // off holds at once for every copy (the file is read again only when it
    // has changed).
    const std::optional<FileStamp> stamp = hold.officeOptionsStamp();
    if (!keepDaysRead_ || !(keepDaysRead_->first == stamp)) {
        const std::optional<std::string> options = hold.officeOptionsText();
        keepDaysRead_.emplace(
            stamp, journalKeepDays(options ? ProfileFile::parse(*options) : ProfileFile{}));
    }
    const int keepDays = keepDaysRead_->second;
    if (keepDays <= 0) {
        journalEntries_.clear();
        return;
    }
    const std::int64_t now = clock_.unixSeconds();
    std::string lines;
    for (JournalEntry& e : journalEntries_) {
        e.time = now;
        e.computer = journalActor_.computer;
        e.login = journalActor_.login;
        e.program = journalActor_.program;
        lines += encodeJournalLine(e);
    }
    journalEntries_.clear();
    BoardFolder::Hold::JournalUpkeep upkeep;
    upkeep.now = now;
    upkeep.keepDays = keepDays;
    if (const int error = hold.appendJournal(lines, upkeep)) {
        // Never a reason to fail the write it records; said once.
        if (!journalFailureSaid_)
            log_.trace(" JOURNAL - The change journal cannot be written: " +
                       BoardFolder::failureText(folder_.journalPath(), error));
        journalFailureSaid_ = true;
    } else {
        journalFailureSaid_ = false;
    }
}

bool BoardStore::takeWriteLock(const BoardFolder::Hold& hold) {
    cycleLock_ = hold.lock();
    if (hold.lock() == LockResult::Unsupported)
        log_.trace("WRITEDATA - File locking not supported here, going on unlocked");
    return hold.busy();
}

LookResult BoardStore::showFileNow(std::int64_t nowMs) {
    if (resetPending_ || !pendingEdits_.empty())
        return LookResult::Pending;
    for (const StaffRecord& slot : board_.slots)
        if (slot.Changed)
            return LookResult::Pending;
    switch (look_.look(folder_, nowMs, scratchFile_, &lineMemo_)) {
    case BoardLook::Result::Same:
        return LookResult::Unchanged;
    case BoardLook::Result::Unreadable:
    case BoardLook::Result::Damaged:
        return LookResult::Unreadable;
    case BoardLook::Result::Board:
        break;
    }

    BoardChange change;
    change.read = true;
    change.look = true;
    mergeBoards(board_, scratchFile_, MergeRules{}, {}, board_, nullptr, &change.slots);
    change.ownFound = findOwnSlot();
    notifyChanged(change);
    return LookResult::Shown;
}

CycleOutcome BoardStore::write() {
    const Operation running(*this);
    CycleOutcome outcome;
    {
        BoardFolder::Hold hold = holdFolder();
        outcome.busy = takeWriteLock(hold);
        outcome.written = writeLocked(hold, nullptr, hold.lockFailure()).written;
        outcome.result = outcome.written ? CycleResult::Ok : CycleResult::Locked;
    } // the folder is free before the user is told
    notifyCycleEnded();
    showHeldWarnings();
    return outcome;
}

namespace {

// The slot a person of the administrator's list holds on the board file:
// the slot they came from when it still holds their name, else the one slot
// that does; 0 when none (or several) does.
int slotOnFile(const BoardFile& file, const PersonOrigin& origin) {
    if (origin.slot < 1 || origin.slot > MaxStaff)
        return 0;
    const int numReg = file.numReg();
    if (origin.slot <= numReg && file.slot(origin.slot).Name == origin.name)
        return origin.slot;
    int found = 0;
    for (int n = 1; n <= numReg; ++n) {
        if (file.slot(n).Name != origin.name)
            continue;
        if (found != 0)
            return 0;
        found = n;
    }
    return found;
}

} // namespace

NewListOutcome BoardStore::writeNewList(const NewList& list) {
    const Operation running(*this);
    NewListOutcome outcome;
    const std::string ownVersion = board_.OldVerID;
    Board next = list.board;
    for (StaffRecord& r : next.slots)
        r.Changed = false;
    bool written = false;
    std::vector<int> fromSlots; // where each slot's person stands on the file read
    {
        BoardFolder::Hold hold = holdFolder();
        outcome.busy = takeWriteLock(hold);
        std::optional<FileMovePlan> plan;
        BoardFile file;
        const BoardFile* seen = nullptr;
        bool optionsWritten = false;
        std::optional<std::string> optionsBefore;
        if (hold.mayWrite()) {
            if (std::optional<FileHead> head = hold.readBoard())
                if (!decodeBoardFile(head->text, file))
                    seen = &file;
            if (seen) {
                hold.knowBoard(file);
                hold.finishLeftPlan(file);
                if (dateNumber(seen->header.LastResetDate) > dateNumber(next.LastResetDate))
                    next.LastResetDate = seen->header.LastResetDate;
            }
            // What stands in the file must be what this copy read, or the
            // other administrator's list that the user agreed to overwrite.
            std::string version = nextVerID(ownVersion);
            if (seen && seen->header.VerID != ownVersion) {
                if (seen->header.VerID != list.overwriteVersion) {
                    outcome.foreignVersion = seen->header.VerID;
                    return outcome; // nothing written, nothing to tell
                }
                // Another version than both lists': every copy re-reads all.
                version = nextVerID(seen->header.VerID);
                if (version == ownVersion)
                    version = nextVerID(version);
            }
            next.OldVerID = version;
            log_.trace("AdminDB - New VerID = " + version);

            // Each person's files move from the slot the file shows them in
            // to their new one; their status, note and lock come with them.
            std::vector<PersonMove> moves;
            fromSlots.assign(MaxStaff + 1, 0);
            for (int j = 1; j <= MaxStaff; ++j) {
                const PersonOrigin& origin = list.origins[static_cast<std::size_t>(j - 1)];
                if (origin.slot == 0 || j > next.NumReg)
                    continue;
                const int from = seen ? slotOnFile(*seen, origin) : origin.slot;
                fromSlots[static_cast<std::size_t>(j)] = from;
                if (from == 0) {
                    log_.trace("AdminDB - " + origin.name +
                               " is not on the board file, their files stay");
                    continue;
                }
                moves.push_back({from, j});
                if (seen)
                    carryOverStatus(*seen, from, origin, pendingEdits_, board_, next.slot(j));
            }
            for (const PersonOrigin& gone : list.removed) {
                const int from = seen ? slotOnFile(*seen, gone) : gone.slot;
                if (from != 0)
                    moves.push_back({from, 0});
            }

            // The office options, before anything else: when they cannot be
            // written, nothing is.
            if (!list.officeOptions.empty()) {
                optionsBefore = folder_.readOfficeOptions();
                int error = 0;
                if (!hold.updateOfficeOptions(list.officeOptions, error)) {
                    outcome.officeOptionsFailure = BoardFolder::shown(folder_.officeOptionsPath());
                    log_.trace("AdminDB - " +
                               BoardFolder::failureText(folder_.officeOptionsPath(), error));
                    return outcome;
                }
                optionsWritten = true;
            }
            hold.dropStalePlan();
            std::array<std::string, MaxStaff> names;
            for (int n = 1; n <= next.NumReg; ++n)
                names[static_cast<std::size_t>(n - 1)] = next.slot(n).Name;
            plan = hold.planMoves(moves, version, names, next.NumReg);
            int error = 0;
            if (plan->steps.empty()) {
                plan.reset();
            } else if (!hold.writePlan(*plan, error)) {
                heldWarnings_.push_back(std::string(SaveWarning) + "\r\r" +
                                        BoardFolder::failureText(folder_.held(), error));
                plan.reset();
                cycleLock_ = LockResult::Failed; // nothing written below
            }
        }
        std::swap(board_, next);
        written = writeLocked(hold, nullptr, hold.lockFailure()).written;
        if (written) {
            journalNewList(list, seen, next, fromSlots);
            appendJournal(hold);
        }
        if (!written) {
            std::swap(board_, next); // the board as it was
            // Nothing of the new list was written: the options go back, and
            // the plan, which no copy may carry out now.
            if (optionsWritten)
                hold.restoreOfficeOptions(optionsBefore);
            if (plan)
                hold.dropStalePlan();
        } else if (plan) {
            if (!hold.carryOut(*plan))
                log_.trace("AdminDB - The file moves could not all be marked; the next copy "
                           "finishes them");
        }
    } // the folder is free before the user is told
    if (written) {
        outcome.written = true;
        findOwnSlot();
        // A new list: the selection starts again from the first row.
        BoardChange change;
        change.slots.set();
        change.read = true;
        change.refresh = true;
        notifyChanged(change);
    }
    notifyCycleEnded();
    showHeldWarnings();
    return outcome;
}

// The lines of the administrator's new list (now board_), against the file
// as read (seen; null when it could not be read, then against before, this
// copy's board): people added, renamed, given another phone number, moved
// and removed, and what this copy's unwritten edits changed of them.
void BoardStore::journalNewList(const NewList& list, const BoardFile* seen, const Board& before,
                                const std::vector<int>& fromSlots) {
    journalEntries_.clear();
    const auto add = [&](JournalCause cause, int slot, std::string name, std::string_view field,
                         std::string oldValue, std::string newValue) {
        JournalEntry e;
        e.cause = journalCauseName(cause);
        e.slot = slot;
        e.name = std::move(name);
        e.field = field;
        e.oldValue = std::move(oldValue);
        e.newValue = std::move(newValue);
        journalEntries_.push_back(std::move(e));
    };
    const auto phoneOf = [](const StaffRecord& r) {
        StaffRecord phone;
        phone.Name = r.Phone;
        return journalName(phone); // without its leading blank, like a name
    };
    const auto recordOn = [&](int from, const PersonOrigin& origin) -> const StaffRecord* {
        if (seen)
            return from >= 1 && from <= MaxStaff ? &seen->slot(from) : nullptr;
        return origin.slot >= 1 && origin.slot <= MaxStaff ? &before.slot(origin.slot) : nullptr;
    };
    for (int j = 1; j <= board_.NumReg; ++j) {
        const StaffRecord& now = board_.slot(j);
        const PersonOrigin& origin = list.origins[static_cast<std::size_t>(j - 1)];
        const int from = static_cast<std::size_t>(j) < fromSlots.size()
                             ? fromSlots[static_cast<std::size_t>(j)]
                             : 0;
        const StaffRecord* was = origin.slot == 0 ? nullptr : recordOn(from, origin);
        if (!was || (seen && from == 0)) {
            add(JournalCause::Admin, j, journalName(now), journal_field::Name, "",
                journalName(now));
            if (!phoneOf(now).empty())
                add(JournalCause::Admin, j, journalName(now), journal_field::Phone, "",
                    phoneOf(now));
            continue;
        }
        if (was->Name != now.Name)
            add(JournalCause::Admin, j, journalName(now), journal_field::Name, journalName(*was),
                journalName(now));
        if (was->Phone != now.Phone)
            add(JournalCause::Admin, j, journalName(now), journal_field::Phone, phoneOf(*was),
                phoneOf(now));
        const int wasSlot = seen ? from : origin.slot;
        if (wasSlot != j)
            add(JournalCause::Admin, j, journalName(now), journal_field::Slot,
                std::to_string(wasSlot), std::to_string(j));
        // The status, note and lock the file held, with this copy's edits on
        // top.
        if (seen) {
            StaffRecord base = *was;
            base.Name = now.Name;
            recordChanges(j, base, now, JournalCause::Edit, backByText_, journalEntries_);
        }
    }
    for (const PersonOrigin& gone : list.removed) {
        const int from = seen ? slotOnFile(*seen, gone) : gone.slot;
        StaffRecord named;
        named.Name = gone.name;
        add(JournalCause::Admin, from, journalName(named), journal_field::Name, journalName(named),
            "");
    }
}

// The write at the end of a cycle (readBytes: what the cycle read from the
// board file, or null) or of write(), under the lock in cycleLock_.
CycleOutcome BoardStore::writeLocked(BoardFolder::Hold& hold, const std::string* readBytes,
                                     std::string failure, const FileAttributes* readAttributes) {
    log_.trace("WRITEDATA - START");
    CycleOutcome outcome;
    if (cycleLock_ == LockResult::Acquired || cycleLock_ == LockResult::Unsupported) {
        // After a cycle, a slot not marked Changed holds what its line decoded
        // to, so a line already in the written form is written again as it is.
        std::string content = encodeBoard(board_, readBytes ? &lineMemo_ : nullptr);
        // A board file that already holds these very bytes is left alone.
        if (readBytes && *readBytes == content) {
            outcome.written = true;
        } else {
            // What the cycle read is the file it replaces, as it found it.
            const WriteOutcome written =
                hold.writeBoard(content, readBytes ? readAttributes : nullptr);
            outcome.written = written.ok;
            if (written.inPlace)
                log_.trace("WRITEDATA - No new file may be made in the folder, " +
                           (written.ok ? std::string("the file was rewritten in place")
                                       : std::string("and the file cannot be rewritten in place")));
            if (!written.ok)
                failure = BoardFolder::failureText(hold.boardFile(), written.error);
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
        for (StaffRecord& slot : board_.slots)
            slot.Changed = false;
        pendingEdits_.clear();
        outcome.result = CycleResult::Ok;
    }
    log_.trace("WRITEDATA - END");
    return outcome;
}

void BoardStore::restoreFromBackup() {
    if (folder_.backupExists()) {
        dialogs_.warning("The main data file " + BoardFolder::shown(folder_.boardPath()) +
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
    board_.FileTag = adminFileTag_;
    board_.LastResetDate = NoResetDate;
    board_.OldVerID = FirstVerID;
    board_.NumReg = 0;
    for (StaffRecord& slot : board_.slots)
        slot = StaffRecord{};
    pendingEdits_.clear();
    findOwnSlot();
    BoardChange change;
    change.slots.set();
    notifyChanged(change);
}

bool BoardStore::readLastResetDate() {
    log_.trace("Start GetLastResetDate");
    if (folder_.boardExists()) {
        std::optional<std::string> header = folder_.readBoardHeaderLine();
        if (!header) {
            log_.trace("Error in GetLastResetDate - Locked file");
            dialogs_.warning("Error in GetLastResetDate due to a locked file.\r"
                             "The staff data file was not accessible. Please try again.\r\r"
                             "If the problem persists, please see your VELMIR? Administrator.");
            return false;
        }
        board_.LastResetDate = lastResetDateOf(*header);
    }
    log_.trace("End GetLastResetDate as " + board_.LastResetDate);
    return true;
}

bool BoardStore::decideReset() {
    if (!readLastResetDate())
        return false;
    std::string today = dateText(clock_);
    if (dateNumber(today) > dateNumber(board_.LastResetDate)) {
        resetPending_ = true;
        resetDateRead_ = board_.LastResetDate;
        resetDateDecided_ = today;
        board_.LastResetDate = today;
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
    // Items are applied to the records as read: with no board read (the file
    // was busy, damaged or missing at the start), they wait in their files
    // for a later start rather than being taken off for nobody.
    if (!boardRead_) {
        log_.trace("Updating Schedules - Begin");
        log_.trace("Updating Schedules - End");
        return;
    }
    cycle(Source::Board, {}, false, /*schedules=*/true);
}

} // namespace velmir
