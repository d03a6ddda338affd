#pragma once
// The one road between the board in memory and the board file: the read,
// merge and write cycle, the automatic restore, the daily reset decision and
// the schedules. Every cycle holds the board folder's lock from
// before the read until after the write.
#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "board/board_merge.h"
#include "board/change_journal.h"
#include "board/record_edits.h"
#include "board/staff_record.h"
#include "platform/profile_file.h"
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
    Busy,       // (the write of a pending edit) another copy holds the folder's lock
    Unreadable, // the file could not be read, or held no whole board: nothing changed
    Unchanged   // the file is as last seen: nothing read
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
    // A cycle, a write or the administrator's list has ended, and the folder
    // is free again: what it wrote (the change journal's lines too) is in the
    // files.
    virtual void cycleEnded() {}
};

// Who resets the board each morning (the office option DailyReset).
enum class ResetPolicy { None, AdminToReset, AllToReset };

// The warnings of the board cycle, "\r" for line breaks.
extern const char* const ReadLockedWarning;
extern const char* const SaveWarning;
extern const char* const CorruptWarning;
// Told when a new list version took away a person's pending change.
std::string changeNotKeptText(std::string_view storedName);

// The administrator's new list, handed to the store as data.
struct NewList {
    // The list: names, phone numbers, NumReg, and the fields of new people.
    Board board;
    // For each slot of the new list, where its person came from.
    std::array<PersonOrigin, MaxStaff> origins;
    // The people taken off the list (their files go with them).
    std::vector<PersonOrigin> removed;
    // Another administrator's list version that the user agreed to write
    // over.
    std::optional<std::string> overwriteVersion;
    // The office options, written in the same hold of the folder's lock,
    // before the list.
    std::vector<ProfileEntry> officeOptions;
};

struct NewListOutcome {
    bool written = false;
    bool busy = false;
    // Another administrator's list version stands in the file: nothing was
    // written (ask, then hand the list over again with overwriteVersion).
    std::optional<std::string> foreignVersion;
    // The office options could not be written: nothing was written. The
    // file, as shown.
    std::optional<std::string> officeOptionsFailure;
};

// The schedule items due today that a cycle applied, and the lines left of
// each file, written once the board with the items is.
struct DueSchedules;

class BoardStore {
  public:
    // folder: the board folder; ownName: the user's name as stored (with its
    // leading blank), whose row the list selects after a read.
    BoardStore(BoardFolder folder, std::string ownName, UserDialogs& dialogs, const DebugLog& log,
               const Clock& clock);
    ~BoardStore();

    const BoardFolder& folder() const { return folder_; }
    const Clock& clock() const { return clock_; }
    const Board& board() const { return board_; }
    const std::string& ownName() const { return ownName_; }
    // The user's own slot, 0 when the own name is not on the board.
    int ownIndex() const { return ownIndex_; }
    // A daily reset waits for the next cycle.
    bool resetPending() const { return resetPending_; }
    // 1 <= n <= NumReg
    bool recordInUse(int n) const { return n >= 1 && n <= board_.NumReg; }

    // A cycle or a write is running (it may be waiting for a busy folder,
    // the window painting meanwhile): nothing may start another.
    bool operating() const { return operating_; }

    void addObserver(BoardObserver& observer);
    void removeObserver(BoardObserver& observer);

    // How long a cycle or write waits for a folder that another copy has
    // locked, and how it waits meanwhile (the window keeps painting).
    void setLockWait(std::chrono::milliseconds wait, BoardFolder::Pause pause = {});

    // Who the change journal names for the changes written from now on (by
    // default this process, as the program velmir). A caller that acts for
    // others (the web server, for each request) sets it before the change.
    void setJournalActor(JournalActor actor) { journalActor_ = std::move(actor); }
    const JournalActor& journalActor() const { return journalActor_; }
    // The user's back-by words, which split a note into the words and the
    // back-by time that the journal records apart.
    void setBackByText(std::string text) { backByText_ = std::move(text); }

    // New settings. Another board folder is another board: nothing of the
    // old one is merged into it (pending edits and marks dropped, and the
    // next cycle that reads the new file takes all of it). Nothing is read
    // here.
    void changeFolder(BoardFolder folder, std::string ownName);
    // Another own name on the same board: the own slot is looked for again.
    void changeOwnName(std::string ownName);

    // Refresh from the board file (start-up, Refresh, restore from minimised),
    // restoring it from the backup when it is missing; at start-up the
    // schedule items due today are applied in the same cycle.
    void readBoard(bool withSchedules = false);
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
    // The live board's try at this copy's unwritten edits: a cycle that does
    // not wait for a busy folder and shows nothing (its warnings go to the
    // debug log only), so that a look that cannot write stays silent.
    CycleOutcome writePendingQuietly();
    // Shows what the board file holds now, as a cycle with nothing pending
    // would (a new list version replaces every record), and writes nothing.
    // A look without the folder's lock (BoardLook, at nowMs on a steady
    // clock): the file is read only when it changed, a writer never waits
    // for it, and a file caught half rewritten shows nothing new and is read
    // again at the next look. It stops no icon flashing and tells the user
    // nothing; the observers hear of the slots that changed, with the
    // selection left where it is.
    LookResult showFileNow(std::int64_t nowMs);
    // Write the whole board, under the folder's lock.
    CycleOutcome write();
    // Restore a missing board file from the backup.
    void restoreFromBackup();

    // The administration dialog has opened with this FileTag in its working
    // header: an empty board made later (no board and no backup) takes it.
    void adminDialogOpened(std::string fileTag) { adminFileTag_ = std::move(fileTag); }

    // The administrator's new list: under one hold of the folder's lock, the
    // board file is read; when it holds another administrator's list version
    // (not the one agreed to), nothing is written. Otherwise every person
    // keeps the status, note and lock that the file holds for them (found by
    // name), with this copy's unwritten edits on top; the office options are
    // written, then the plan of file moves, then the new list version
    // (OldVerID + 1, or past the other administrator's), then each person's
    // message, flag and schedule files follow them and the plan is removed.
    // Once written the list is this copy's board, with no Changed marks: the
    // own row is found again and the whole list rebuilt. A write that fails
    // leaves memory and the office options as they were and is reported with
    // its warning once the folder is free again.
    NewListOutcome writeNewList(const NewList& list);

    // The daily reset decision. Returns false when the board file could not
    // be opened twice to read its reset date: the program must end.
    bool prepareDailyReset(ResetPolicy policy);
    bool readLastResetDate();

    // Apply the schedule items due today, in one cycle: each item is taken
    // off its file in the same hold of the folder's lock in which the board
    // with that item applied is written, so an item is neither lost nor
    // applied twice.
    void applySchedules();

  private:
    enum class Source { Board, Backup };
    CycleOutcome cycle(Source source, const CycleEdit& edit, bool refresh = false,
                       bool schedules = false);
    CycleOutcome runCycle(BoardFolder::Hold& hold, Source source, const CycleEdit& edit,
                          bool refresh, bool schedules);
    BoardFolder::Hold holdFolder() const;
    void notifyCycleStarting();
    void notifyChanged(const BoardChange& change);
    void notifyCycleEnded();
    // failure: why the lock could not be taken, for the warning of a write
    // that fails for it.
    // readAttributes: what the cycle's read found of the board file.
    CycleOutcome writeLocked(BoardFolder::Hold& hold, const std::string* readBytes,
                             std::string failure, const FileAttributes* readAttributes = nullptr);
    // Notes how a write outside the cycle took the folder lock (logging a
    // file system without locks); true when another copy holds it.
    bool takeWriteLock(const BoardFolder::Hold& hold);
    // The reset decision, and the date held before it chose today's: a reset
    // dropped without being done puts that date back, so that no write
    // records a reset that did not happen.
    bool decideReset();
    void dropPendingReset();
    // Due schedule items of the people on the merged board, applied to it.
    void applyDueSchedules(BoardFolder::Hold& hold, DueSchedules& due);
    void writeDueSchedules(BoardFolder::Hold& hold, const DueSchedules& due);

    // The change journal: the lines of what this copy changes, gathered as a
    // cycle merges and edits (each record's fields as they stood before, in
    // journalBase_), and appended in the same hold once the board's write
    // has succeeded, when the office keeps a journal.
    void journalChanges(int n, JournalCause cause);
    void journalNewList(const NewList& list, const BoardFile* seen, const Board& before,
                        const std::vector<int>& fromSlots);
    void appendJournal(BoardFolder::Hold& hold);
    JournalActor journalActor_;
    std::string backByText_;
    std::array<StaffRecord, MaxStaff> journalBase_;
    std::vector<JournalEntry> journalEntries_;
    bool journalFailureSaid_ = false;
    // The office's KeepDays as last read, and the stamp of the file it was
    // read from: read again only when the file has changed.
    std::optional<std::pair<std::optional<FileStamp>, int>> keepDaysRead_;
    std::string resetDateRead_;
    std::string resetDateDecided_;

    // Marks the store operating while it lives.
    class Operation;
    bool operating_ = false;

    Board board_;
    int ownIndex_ = 0;
    bool resetPending_ = false;
    // FileTag last copied into the administration dialog's working header.
    std::string adminFileTag_;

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

    // Warnings met while the folder lock is held, shown after it is released
    // (only logged while quiet_).
    std::vector<std::string> heldWarnings_;
    bool quiet_ = false;
    void showHeldWarnings();

    // The lock the running cycle holds (or could not take).
    LockResult cycleLock_ = LockResult::Failed;
    // The file being decoded by a cycle, kept between cycles so that its
    // texts need no new memory each time.
    BoardFile scratchFile_;
    BoardLineMemo lineMemo_;
    // The live board's looks at the board file.
    BoardLook look_;

    BoardFolder folder_;
    std::string ownName_;
    std::chrono::milliseconds lockWait_{0};
    BoardFolder::Pause pause_;
    UserDialogs& dialogs_;
    const DebugLog& log_;
    const Clock& clock_;
    std::vector<BoardObserver*> observers_;
};

} // namespace velmir
