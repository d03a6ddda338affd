#pragma once
// The one road between the board in memory and the board file: the read,
// merge and write cycle, the automatic restore, the daily reset decision and
// the schedules. Every cycle holds the board folder's lock (staffx.lck) from
// before the read until after the write.
#include <bitset>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "board/board_codec.h"
#include "board/board_files.h"
#include "board/board_merge.h"
#include "board/record_edits.h"
#include "board/staff_record.h"
#include "platform/shared_file.h"

namespace velmir {

class UserDialogs;
class DebugLog;
class Clock;

enum class CycleResult { Ok, Locked, Corrupt };

// How one cycle (or one write) went.
struct CycleOutcome {
    CycleResult result = CycleResult::Locked;
    bool busy = false;    // another copy held the board folder's lock
    bool written = false; // the board file now holds this copy's board
};

// What a cycle (or the restore) changed in the board in memory.
struct BoardChange {
    // Bit n - 1 for slot n: its record may differ from what the observers
    // were last told.
    std::bitset<MaxStaff> slots;
    // The board was read from a file (a cycle, not the emptying of a board
    // whose file and backup could not be read).
    bool read = false;
    // The read found the user's own name; OwnIndex is its slot.
    bool ownFound = false;
    // A refresh from the board file (readBoard): the selection starts again
    // from the first row.
    bool refresh = false;
    // A look at the board file that wrote nothing (showFileNow): the
    // selection stays where the user put it.
    bool look = false;
};

// What a look at the board file did.
enum class LookResult {
    Shown,      // the board in memory is what the file holds
    Pending,    // an edit of this copy (or the daily reset) waits for its cycle: nothing read
    Busy,       // another copy holds the board folder's lock: nothing read
    Unreadable, // the file could not be read or decoded: nothing changed
    Unchanged   // (the live board) the file is as last seen: nothing read
};

// Told what the store does to the board in memory; the list's presenter is
// one.
class BoardObserver {
  public:
    virtual ~BoardObserver() = default;
    // A read-merge-write cycle starts (every cycle ends the flashing of the
    // taskbar icon).
    virtual void cycleStarting() {}
    // The board in memory has changed; told before the cycle's write.
    virtual void boardChanged(const BoardChange& change) = 0;
};

// The lock file beside a board file: its folder + "\\staffx.lck" (held paths).
// A board file that is a symbolic link is locked beside the file it names.
std::string lockFileFor(const std::string& heldFile);

// Who resets the board each morning (the office option DailyReset).
enum class ResetPolicy { None, AdminToReset, AllToReset };

// The warnings of the board cycle, "\r" for line breaks.
extern const char* const ReadLockedWarning;
extern const char* const SaveWarning;
extern const char* const CorruptWarning;

class BoardStore {
  public:
    // files: the board folder; ownName: the user's name as stored (with its
    // leading blank), whose row the list selects after a read.
    BoardStore(BoardFiles files, std::string ownName, UserDialogs& dialogs, const DebugLog& log,
               const Clock& clock);

    // A new board folder or own name (new settings).
    void setFolder(BoardFiles files, std::string ownName);
    const BoardFiles& files() const { return files_; }

    void addObserver(BoardObserver& observer);
    void removeObserver(BoardObserver& observer);

    Board board;
    int OwnIndex = 0; // 0 when the user's own name is not on the board
    bool ResetPending = false;
    // FileTag last copied into the administration dialog's working header.
    std::string adminFileTag;

    // Refresh from the board file (start-up, Refresh, restore from minimised),
    // restoring it from the backup when it is missing.
    void readBoard();
    // A change made on the board as a cycle has just read and merged it,
    // under the cycle's lock and before its write; it marks the slots it
    // changes Changed. A decision taken on what it sees (a record's lock)
    // therefore holds for what is written.
    using CycleEdit = std::function<void(Board&)>;

    // The read-merge-write cycle on the board file; edit, when given, runs
    // once the file has been read and merged.
    CycleOutcome update(const CycleEdit& edit = {});

    // An edit of slot n, decided on its record as shown. It is applied at
    // once to the board in memory (so that the list can show it) and kept
    // pending; every cycle applies the pending edits, field by field, to the
    // records it has just read, until one writes them. False when the
    // record in memory no longer takes it: the slot is free or holds another
    // name (nothing said), or the record is locked (the lock warning shown).
    // A cycle drops an edit likewise, with the same warning for a record
    // locked since, and drops every pending edit when the list version has
    // changed.
    bool addEdit(int n, record::Edit edit);
    bool hasPendingEdits() const { return !pendingEdits_.empty(); }
    const std::vector<PendingEdit>& pendingEdits() const { return pendingEdits_; }
    // Shows what the board file holds now, as a cycle with nothing pending
    // would (a new list version replaces every record), and writes nothing.
    // It takes the board folder's lock only for the read, stops no icon
    // flashing and tells the user nothing; the observers hear of the slots
    // that changed, with the selection left where it is.
    LookResult showFileNow();
    // Write the whole board, under the folder's lock.
    CycleOutcome write();
    // Restore a missing board file from the backup.
    void restoreFromBackup();

    // The administrator's new list. check sees the board file as it is read
    // under the folder's lock (null when it is missing, unreadable or
    // damaged) and may adjust the board to write, or decline (false: nothing
    // is written). afterWrite runs once the file holds the new list, still
    // under the lock.
    using NewListCheck = std::function<bool(const BoardFile* fileRead, Board& next)>;
    // Writes next whole, without merging, as the new list version (its
    // OldVerID is the version written; its reset date never goes back before
    // the file's). Once written it is this copy's board, with no Changed
    // marks: the own row is found again, the whole list rebuilt and row 1
    // selected. A write that fails leaves memory as it was and is reported
    // with its warning once the folder is free again.
    CycleOutcome writeNewList(Board next, const NewListCheck& check,
                              const std::function<void()>& afterWrite);

    // The daily reset decision. Returns false when the board file could not
    // be opened twice to read its reset date: the program must end.
    bool prepareDailyReset(ResetPolicy policy);
    bool readLastResetDate();

    // Apply the schedule items due today.
    void applySchedules();

    // 1 <= n <= NumReg
    bool recordInUse(int n) const { return n >= 1 && n <= board.NumReg; }

  private:
    enum class Source { Board, Backup };
    CycleOutcome cycle(Source source, const CycleEdit& edit, bool refresh = false);
    CycleOutcome runCycle(Source source, const CycleEdit& edit, bool refresh);
    void notifyCycleStarting();
    void notifyChanged(const BoardChange& change);
    // failure: why the lock could not be taken, for the warning of a write
    // that fails for it.
    // readAttributes: what the cycle's read found of the board file.
    CycleOutcome writeLocked(const std::string* readBytes, std::string failure,
                             const FileAttributes* readAttributes = nullptr);
    // Notes how a write outside the cycle took the folder lock (logging a
    // file system without locks); true when another copy holds it.
    bool takeWriteLock(const FolderLock& lock);
    // The reset decision, and the date held before it chose today's: a reset
    // dropped without being done puts that date back, so that no write
    // records a reset that did not happen.
    bool decideReset();
    void dropPendingReset();
    std::string resetDateRead_;
    std::string resetDateDecided_;

    // This copy's edits not yet written, in the order made.
    std::vector<PendingEdit> pendingEdits_;
    std::vector<DroppedEdit> droppedEdits_;
    void reportDroppedEdits();
    // OwnIndex from the board in memory; true when the own name is on it.
    bool findOwnSlot();
    // A cycle has read and merged a board file.
    bool boardRead_ = false;
    // When this store last looked for stale temporary files.
    bool swept_ = false;
    std::chrono::steady_clock::time_point lastSweep_;

    // Warnings met while the folder lock is held, shown after it is released.
    std::vector<std::string> heldWarnings_;
    void showHeldWarnings();

    // The lock the running cycle holds (or could not take).
    LockResult cycleLock_ = LockResult::Failed;
    // The board file the running cycle reads and writes: the file a linked
    // board names.
    std::string cycleBoard_;
    // Why the cycle's lock could not be taken (file and system text), for
    // the warning of a write that fails for it.
    std::string lockFailure_;
    // The file being decoded by a cycle, kept between cycles so that its
    // texts need no new memory each time.
    BoardFile scratchFile_;
    BoardLineMemo lineMemo_;

    BoardFiles files_;
    std::string ownName_;
    UserDialogs& dialogs_;
    const DebugLog& log_;
    const Clock& clock_;
    std::vector<BoardObserver*> observers_;
};

} // namespace velmir
