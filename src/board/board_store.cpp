#include "board/board_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "board/board_codec.h"
#include "board/board_view.h"
#include "board/schedule_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "settings/debug_log.h"
#include "settings/local_settings.h"
#include "settings/user_dialogs.h"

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

constexpr std::string_view RestoreReason = "RestoreStaffFile";
constexpr long NoResetNumber = 19901230;
const std::string BlankText = " ";
const std::string InText = "IN";
const std::string FirstVerID = "1"; // the list version of an empty board

std::string shown(const std::string& held) {
    return nativePath(held).value_or(held);
}

// The added last line of a warning: the file and the system's reason.
std::string reasonLine(const std::string& held, int error) {
    return shown(held) + ": " + systemErrorText(error);
}

// A text that dateNumber reads as the date it shows (not the stand-in
// 19901230 of a text that is no number).
bool isDateText(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool hasNonBlank(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// Marks the store as inside a cycle for as long as the cycle runs.
class CycleScope {
  public:
    CycleScope(bool& flag, LockResult& lock, LockResult result) : flag_(flag) {
        flag_ = true;
        lock = result;
    }
    ~CycleScope() { flag_ = false; }
    CycleScope(const CycleScope&) = delete;
    CycleScope& operator=(const CycleScope&) = delete;

  private:
    bool& flag_;
};

} // namespace

std::string lockFileFor(const std::string& linkOrFile) {
    // Beside the file that is really written: a board file that is a link
    // into another folder is locked in that folder, with the copies there.
    const std::string heldFile = realFileOf(linkOrFile);
    auto sep = heldFile.find_last_of("\\/");
    std::string folder = sep == std::string::npos ? std::string() : heldFile.substr(0, sep);
    return folder + "\\staffx.lck";
}

long dateNumber(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return NoResetNumber;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return NoResetNumber;
        value = value * 10 + (c - '0');
    }
    return value;
}

BoardStore::BoardStore(const LocalSettings& settings, UserDialogs& dialogs, const DebugLog& log,
                       const Clock& clock, BoardView& view)
    : settings_(settings), dialogs_(dialogs), log_(log), clock_(clock), view_(view) {}

std::string BoardStore::rowTextOf(int slot) const {
    return rowText(board.slot(slot), settings_.Col1Width, settings_.Col2Width, settings_.Col3Width);
}

std::vector<std::string> BoardStore::allRows() const {
    std::vector<std::string> rows;
    rows.reserve(MaxStaff);
    for (int n = 1; n <= MaxStaff; ++n)
        rows.push_back(rowTextOf(n));
    return rows;
}

const std::vector<std::string>& BoardStore::currentRows() {
    const int widths[3] = {settings_.Col1Width, settings_.Col2Width, settings_.Col3Width};
    const bool sameWidths = std::equal(widths, widths + 3, rowWidths_);
    rows_.resize(MaxStaff);
    for (int n = 1; n <= MaxStaff; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        const StaffRecord& slot = board.slot(n);
        StaffRecord& source = rowSource_[i];
        if (sameWidths && slot.Name == source.Name && slot.Phone == source.Phone &&
            slot.Note == source.Note && slot.Lock == source.Lock && !rows_[i].empty())
            continue;
        rows_[i] = rowTextOf(n);
        source.Name = slot.Name;
        source.Phone = slot.Phone;
        source.Note = slot.Note;
        source.Lock = slot.Lock;
    }
    std::copy(widths, widths + 3, rowWidths_);
    return rows_;
}

bool BoardStore::decodeSlotLine(int n, const std::string& line, StaffRecord& slot) {
    LineMemo& memo = lineMemo_[static_cast<std::size_t>(n - 1)];
    if (!memo.valid || memo.line != line) {
        StaffRecord decoded;
        if (!BreakApartStaffData(line, decoded)) {
            slot.Lock = decoded.Lock;
            return false;
        }
        memo.line = line;
        memo.record = std::move(decoded);
        memo.canonical = encodeSlot(memo.record, true) == line;
        memo.valid = true;
    }
    slot.Name = memo.record.Name;
    slot.Phone = memo.record.Phone;
    slot.Note = memo.record.Note;
    slot.InOut = memo.record.InOut;
    slot.Lock = memo.record.Lock;
    return true;
}

// The board file as encodeBoard writes it, at the end of a cycle: a slot not
// marked Changed holds what its line decoded to in this cycle, so a line
// already in the written form is written again as it is.
std::string BoardStore::encodeAfterCycle() const {
    const int numReg = std::clamp(board.NumReg, 0, MaxStaff);
    std::string out =
        encodeHeader(board.FileTag, board.LastResetDate, board.OldVerID, std::to_string(numReg));
    out += "\r\n";
    for (int n = 1; n <= MaxStaff; ++n) {
        const StaffRecord& slot = board.slot(n);
        const LineMemo& memo = lineMemo_[static_cast<std::size_t>(n - 1)];
        if (n > numReg)
            out += FreeSlotLine;
        else if (!slot.Changed && memo.canonical)
            out += memo.line;
        else
            out += encodeSlot(slot, true);
        out += "\r\n";
    }
    return out;
}

void BoardStore::ReadStaffFile() {
    log_.trace("Start ReadStaffFile");
    if (!fileExists(settings_.staffFile)) {
        RestoreStaffFile();
    } else {
        log_.trace("Staff data file exists");
        const int selected = CurrentIndex;
        CurrentIndex = 1;
        // A cycle that took nothing from the file left the list's selection
        // where it was: the buttons go on acting on that row.
        if (UpdateData(settings_.staffFile, "ReadStaffFile") != CycleResult::Ok)
            CurrentIndex = selected;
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

CycleResult BoardStore::UpdateData(const std::string& file, std::string_view reason,
                                   const CycleEdit& edit) {
    view_.stopIconTimer();
    lastBusy_ = false;
    lastWriteOk_ = false;
    lockFailure_.clear();

    CycleResult result = CycleResult::Locked;
    {
        // One cycle, one lock: nobody else may read the board between this
        // cycle's read and its write, or one of the two merges would be lost.
        const std::string lockFile = lockFileFor(settings_.staffFile);
        FolderLock lock(lockFile, realFileOf(settings_.staffFile));
        if (lock.result() == LockResult::Busy) {
            lastBusy_ = true;
            log_.trace(" UPDATEDATA ** ERROR - Locked file");
            heldWarnings_.push_back(ReadLockedWarning);
        } else {
            if (lock.result() == LockResult::Unsupported)
                log_.trace(" UPDATEDATA - File locking not supported here, going on unlocked");
            else if (lock.result() == LockResult::Failed)
                log_.trace(" UPDATEDATA - Lock file cannot be opened, reading without the lock");
            if (lock.result() == LockResult::Failed)
                lockFailure_ = reasonLine(lockFile, lock.error());
            if (lock.held()) {
                // Temporary files of writers that were killed: only a writer
                // that holds the lock writes the board, so they are nobody's.
                auto native = nativePath(lockFile);
                auto slash = native ? native->rfind('/') : std::string::npos;
                if (slash != std::string::npos) {
                    if (int n =
                            removeStaleTemporaryFiles(slash == 0 ? "/" : native->substr(0, slash)))
                        log_.trace(" UPDATEDATA - Removed " + std::to_string(n) +
                                   " leftover temporary files");
                }
            }
            CycleScope scope(inCycle_, cycleLock_, lock.result());
            result = runCycle(file, reason, edit);
        }
    }
    // A message box waits for the user: the other copies must not wait with
    // it, so the cycle's warnings are shown once the folder is free again.
    showHeldWarnings();
    return result;
}

void BoardStore::showHeldWarnings() {
    std::vector<std::string> warnings;
    warnings.swap(heldWarnings_);
    for (const std::string& text : warnings)
        dialogs_.warning(text);
}

CycleResult BoardStore::runCycle(const std::string& requested, std::string_view reason,
                                 const CycleEdit& edit) {
    std::string file = requested;
    // The automatic restore decided that the board file was missing before it
    // asked the user to read its warning; if another copy has restored it
    // meanwhile, its board (and whatever was changed on it since) is the one
    // to read, not the backup.
    if (reason == RestoreReason && file != settings_.staffFile && fileExists(settings_.staffFile))
        file = settings_.staffFile;

    // Only the lines the board has, each to its longest: a huge file takes
    // no more memory than a whole board.
    int readError = 0;
    std::optional<FileHead> head =
        readFileLines(file, 1 + MaxStaff, MaxLineLength, DefaultReadLimit, &readError);
    if (!head) {
        log_.trace(" UPDATEDATA ** ERROR - Locked file");
        const std::string reason = reasonLine(file, readError);
        log_.trace(" UPDATEDATA - " + reason);
        heldWarnings_.push_back(std::string(ReadLockedWarning) + "\r\r" + reason);
        return CycleResult::Locked;
    }
    const std::string* content = &head->text;
    log_.trace(" UPDATEDATA - Reading in FileData");
    log_.trace(" UPDATEDATA - Reading in StaffData");
    std::vector<std::string> lines = splitBoardLines(*content, 1 + MaxStaff);

    auto corrupt = [&](const char* line) {
        log_.trace(line);
        if (reason != RestoreReason) // the restore reports a bad backup itself
            heldWarnings_.push_back(CorruptWarning);
        return CycleResult::Corrupt;
    };

    log_.trace(" UPDATEDATA - Breaking apart file data");
    std::optional<HeaderFields> header = BreakApartFiledata(lines[0]);
    if (!header)
        return corrupt(" UPDATEDATA ** ERROR in BreakApartFiledata - Corrupt string");

    bool readAll = false;
    std::string verId = board.OldVerID;
    if (header->VerID != board.OldVerID || reason == RestoreReason) {
        log_.trace("BreakApartFiledata - Set ReadAllRecords and OldVerID");
        readAll = true;
        verId = header->VerID;
    }
    const int numReg = numRegValue(header->NumRegText);
    log_.trace(" UPDATEDATA - Breaking apart Staff Data");

    // Decode into a scratch copy: a damaged file changes nothing in memory.
    // (The scratch board is kept between cycles so that its texts need no
    // new memory each time.)
    int ownIndex = OwnIndex;
    int currentIndex = CurrentIndex;
    const bool matchOwn = hasNonBlank(settings_.DefaultStaffName);
    for (int n = 1; n <= MaxStaff; ++n) {
        const StaffRecord& mine = board.slot(n);
        StaffRecord& slot = scratch_[static_cast<std::size_t>(n - 1)];
        if (mine.Changed && !readAll) {
            slot = mine; // a local edit not yet written wins, whole
        } else {
            if (!decodeSlotLine(n, lines[static_cast<std::size_t>(n)], slot))
                return corrupt(" UPDATEDATA ** ERROR in locked value");
            // Taken from the file: an edit made here is dropped with its mark,
            // so that it cannot come back at a later cycle.
            slot.Changed = false;
            if (ResetPending && slot.Lock == LockOff && n <= numReg) {
                slot.Note = BlankText;
                slot.InOut = InText;
                slot.Changed = true;
            }
        }
        if (matchOwn && slot.Name == settings_.DefaultStaffName) {
            ownIndex = n;
            currentIndex = n;
        }
    }

    // The whole file has decoded: take it over.
    std::swap(board.slots, scratch_);
    board.FileTag = header->FileTag;
    board.NumReg = numReg;
    board.OldVerID = verId;
    // The reset date never moves back, and the file's text stays unless a
    // later real date is held here (a reset this copy decided, or read
    // before): a held text that is no date at all (the empty one of a copy
    // that found no board at its start) or only the stand-in 19901230 takes
    // the file's, so a date such as "00000000" is not erased.
    std::string fileDate = lastResetDateOf(lines[0]);
    const long held = dateNumber(board.LastResetDate);
    if (!(isDateText(board.LastResetDate) && held > NoResetNumber && held > dateNumber(fileDate)))
        board.LastResetDate = fileDate;
    OwnIndex = ownIndex;
    CurrentIndex = currentIndex;
    ResetPending = false;
    if (edit)
        edit(board);

    view_.showRows(currentRows());
    view_.selectRow(CurrentIndex);

    bool pending = false;
    for (const StaffRecord& slot : board.slots)
        pending = pending || slot.Changed;
    if (cycleLock_ == LockResult::Failed && !pending && file == settings_.staffFile) {
        // The board folder cannot be written by this user: the board is
        // shown, and there is nothing of this copy's to save.
        log_.trace(" UPDATEDATA - Nothing to write");
    } else {
        cycleRead_ = file == settings_.staffFile && head->whole ? content : nullptr;
        WriteData(settings_.staffFile);
        cycleRead_ = nullptr;
    }
    return CycleResult::Ok;
}

bool BoardStore::WriteData(const std::string& file) {
    log_.trace("WRITEDATA - START");
    lastWriteOk_ = false;

    std::optional<FolderLock> own;
    LockResult lock = cycleLock_;
    std::string failure = inCycle_ ? lockFailure_ : std::string();
    if (!inCycle_) {
        lastBusy_ = false;
        const std::string lockFile = lockFileFor(settings_.staffFile);
        own.emplace(lockFile, realFileOf(settings_.staffFile));
        lock = own->result();
        if (lock == LockResult::Failed)
            failure = reasonLine(lockFile, own->error());
        if (lock == LockResult::Unsupported)
            log_.trace("WRITEDATA - File locking not supported here, going on unlocked");
    }

    bool written = false;
    if (lock == LockResult::Acquired || lock == LockResult::Unsupported) {
        std::string content = inCycle_ ? encodeAfterCycle() : encodeBoard(board);
        // Inside a cycle, a board file that already holds these very bytes
        // is left alone.
        const bool same =
            inCycle_ && cycleRead_ && file == settings_.staffFile && *cycleRead_ == content;
        if (same) {
            written = true;
        } else {
            WriteOutcome outcome = writeSharedFile(file, content);
            written = outcome.ok;
            if (outcome.inPlace)
                log_.trace("WRITEDATA - No new file may be made in the folder, " +
                           (written ? std::string("the file was rewritten in place")
                                    : std::string("and the file cannot be rewritten in place")));
            if (!written)
                failure = reasonLine(file, outcome.error);
        }
    } else if (!inCycle_ && lock == LockResult::Busy)
        lastBusy_ = true;

    if (!written) {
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
        lastWriteOk_ = true;
    }
    log_.trace("WRITEDATA - END");
    if (!inCycle_) {
        own.reset(); // the folder is free before the user is told
        showHeldWarnings();
    }
    return written;
}

void BoardStore::RestoreStaffFile() {
    if (fileExists(settings_.backupFile)) {
        dialogs_.warning("The main data file " + shown(settings_.staffFile) +
                         " has become unreadable.\r\r"
                         "The program will attempt to restore it from the backup file.");
        CycleResult result = UpdateData(settings_.backupFile, RestoreReason);
        log_.trace("End Reading in BackupFile");
        if (result == CycleResult::Ok) {
            // The board from the backup is shown either way; it is restored
            // only when it reached the board file.
            if (lastWriteOk_) {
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
    view_.showRows(allRows());
}

bool BoardStore::GetLastResetDate() {
    log_.trace("Start GetLastResetDate");
    if (fileExists(settings_.staffFile)) {
        auto readHeader = [&] { return readFileLines(settings_.staffFile, 1, MaxLineLength); };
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
    if (!GetLastResetDate())
        return false;
    std::string today = DateText(clock_);
    if (dateNumber(today) > dateNumber(board.LastResetDate)) {
        ResetPending = true;
        resetDateRead_ = board.LastResetDate;
        resetDateDecided_ = today;
        board.LastResetDate = today;
    }
    return true;
}

bool BoardStore::AllReset() {
    log_.trace("Start AllReset");
    if (!decideReset())
        return false;
    log_.trace("End AllReset");
    return true;
}

bool BoardStore::AdminReset() {
    log_.trace("Start AdminReset");
    if (!decideReset())
        return false;
    log_.trace("End AdminReset");
    return true;
}

void BoardStore::UpdateSchedules() {
    log_.trace("Updating Schedules - Begin");
    bool applied = false;
    for (int n = 1; n <= MaxStaff; ++n) {
        std::optional<std::string> path = findScheduleFile(settings_.StaffPath, n);
        if (!path)
            continue;
        log_.trace("Updating Schedules for " + *path);
        // The board folder's lock from the read to the rewrite, so that a
        // save of this schedule in another copy's editor cannot fall between
        // the two and be lost. It is let go before the board cycle below,
        // which takes it itself.
        FolderLock lock(lockFileFor(settings_.staffFile), realFileOf(settings_.staffFile));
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
        // The items go to a copy of the slot, taken over only once they are
        // off the schedule file: else they would be applied at every start.
        StaffRecord slot = board.slot(n);
        while (due < lines.size() && ScheduleDue(lines[due], clock_)) {
            const std::string& line = lines[due];
            std::string note = sanitizeField(line.size() > 11 ? line.substr(11) : "", NoteLimit);
            slot.Note = note.empty() ? " " : note;
            slot.InOut = "OUT";
            if (line.compare(8, 3, " > ") == 0)
                slot.Lock = LockOn;
            slot.Changed = true;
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
        board.slot(n) = slot;
        applied = true;
    }
    if (applied)
        UpdateData(settings_.staffFile, "UpdateSchedule");
    log_.trace("Updating Schedules - End");
}

} // namespace velmir
