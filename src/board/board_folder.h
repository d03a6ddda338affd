#pragma once
// The one door to a board folder. Only this class knows the folder's file
// names (the board, its backup, the office options, the lock file, the plan
// of file moves, the web's roll-call, and each person's message, flag and
// schedule files, found
// without regard to case), where the lock file is (beside the real board
// file), how to wait for a busy folder, whether a write may go ahead, and how
// a failed read or write is explained. Every reader and writer of the folder
// goes through it.
//
// Only the board file may be a symbolic link (so that a board can live
// elsewhere); every other file of the folder is opened relative to the
// folder without following a link, and one that is a link is neither read
// nor written.
//
// A person's files belong to the person, not to the slot: they are read or
// written only through a Person, which a Hold gives only for a name that the
// board file, read under that hold, shows in exactly one slot.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>
#include <memory>

#include "board/board_codec.h"
#include "board/staff_record.h"
#include "platform/appended_file.h"
#include "platform/shared_file.h"

namespace velmir {

struct ProfileEntry;

// The per-person files of a slot.
enum class PersonFile { Messages, Flag, Schedule };

// The user-visible texts that name the folder's files.
extern const char* const BackupNotFoundError;
extern const char* const BackupDamagedError;
extern const char* const OfficeOptionsMissingQuestion;

// A name of the folder as the user sees it in a message ("\staffx.bak").
std::string folderFileLabel(std::string_view fileName);

// Why a person's file was not written where a window expected it, naming
// the person (a stored name, shown without its leading blank). Each writer
// adds what it did not do.
std::string personMovedText(std::string_view storedName, int slot);
std::string personGoneText(std::string_view storedName);
std::string personAmbiguousText(std::string_view storedName);

// One move of a person's files: from the slot the person holds on the board
// file now to the slot the new list gives them (from 0: a person new to the
// list), or the files of a person who was taken off (to 0).
struct PersonMove {
    int from = 0;
    int to = 0;
    bool operator==(const PersonMove&) const = default;
};

// The plan of file moves that goes with a new list version, kept in the
// folder from before the board is written until every step is done, so that
// a writer killed half way is finished by the next one.
struct FileMovePlan {
    std::string version;                     // the list version written
    std::array<std::string, MaxStaff> names; // the new list's names (identity)
    int numReg = 0;
    struct Step {
        std::string from; // a name in the folder
        std::string to;   // a name in the folder; empty: delete from
    };
    std::vector<Step> steps;
    std::size_t done = 0; // steps done, in order

    // The plan belongs to this board: same version, same names.
    bool belongsTo(const BoardFile& board) const;
};

std::string encodeFileMovePlan(const FileMovePlan& plan);

// For tests: called after each step of a plan is carried out (marked false)
// and again once it is marked done (marked true), so that a test can stop
// the process there as a kill would.
void setPlanStepHookForTesting(std::function<void(std::size_t step, bool marked)> hook);
std::optional<FileMovePlan> decodeFileMovePlan(std::string_view text);

class BoardFolder {
  public:
    // The names of the folder's files.
    static const char* const BoardName;
    static const char* const BackupName;
    static const char* const OfficeOptionsName;
    static const char* const LockName;
    static const char* const PlanName;
    static const char* const JournalName;
    static const char* const OldJournalName;
    // The size the change journal is kept to: past it, the journal becomes
    // the old journal and a new one begins.
    static constexpr std::size_t JournalSizeLimit = std::size_t{1} << 20;
    static const char* const RollCallName;

    // heldFolder: the folder as the settings hold it ("\" between folders,
    // no trailing one); empty names no folder at all.
    explicit BoardFolder(std::string heldFolder = {});

    const std::string& held() const { return folder_; }
    bool named() const { return !folder_.empty(); }
    bool operator==(const BoardFolder& other) const { return folder_ == other.folder_; }

    // Held paths, for messages and for the few readers that take paths.
    std::string boardPath() const;
    std::string backupPath() const;
    std::string officeOptionsPath() const;
    // Beside the file a linked board names.
    std::string lockPath() const;
    // The change journal: beside the file a linked board names, too.
    std::string journalPath() const;
    // The usual spelling of slot's file ("4.msg", "4.flg", "4.SCH").
    static std::string personFileName(PersonFile kind, int slot);
    std::string personFilePath(PersonFile kind, int slot) const;

    // A held path as the user is shown it (native form).
    static std::string shown(const std::string& heldPath);
    // Why a read or write of a file failed: the file as shown, and the
    // system's reason ("…/4.msg: Permission denied").
    static std::string failureText(const std::string& heldPath, int error);

    bool boardExists() const;
    bool backupExists() const;
    bool officeOptionsExist() const;

    // Reading without the lock. The board file is followed through a link;
    // the backup and the office options are not.
    std::optional<FileHead> readBoard(int* error = nullptr) const;
    // The board file's first line, read twice when the first read fails.
    std::optional<std::string> readBoardHeaderLine(int* error = nullptr) const;
    std::optional<FileHead> readBackup(int* error = nullptr) const;
    std::optional<std::string> readOfficeOptions(int* error = nullptr) const;
    // The roll-call file (the web's fire warden's list), not followed through
    // a link; at most MaxRollCallBytes.
    std::optional<std::string> readRollCall(int* error = nullptr) const;
    static constexpr std::size_t MaxRollCallBytes = std::size_t{1} << 20;

    // The change journal and the old journal, beside the real board file (as
    // the lock file is), read without the lock and never through a link: up
    // to maxBytes from offset from. The writers
    // append whole lines, so a reader may meet the beginning of one only at
    // the end of what it read.
    enum class JournalFile { Current, Old };
    std::optional<FileTail> readJournal(JournalFile which, off_t from, std::size_t maxBytes,
                                        int* error = nullptr) const;

    class Person;
    class Hold;
    // How a hold waits between tries of a busy lock: by default it sleeps;
    // the window keeps painting instead.
    using Pause = std::function<void(std::chrono::milliseconds)>;
    // Takes the folder's lock, trying again after short random pauses for up
    // to wait while another copy holds it. Without a pause of its own, a hold
    // waits as the process has said (setWaiting), else it sleeps.
    Hold hold(std::chrono::milliseconds wait = {}, const Pause& pause = {}) const;

    // How every hold of this process waits for a busy folder: the program
    // keeps its window painting, with a busy cursor and no input taken, and
    // ended runs once a hold that waited has its answer.
    static void setWaiting(Pause pause, std::function<void()> ended);

    // Before the program's start-up: the reads its first steps make of this
    // folder (the office options; under the folder's lock the board file,
    // the folder's names and the schedule files) are made at once on other
    // threads, so that a network folder's round trips pass while the window
    // is built. For keepFor, this process's first officeOptionsExist,
    // readOfficeOptions, boardExists, readBoardHeaderLine and hold of the
    // folder take their answers from there (the hold with the lock taken and
    // what it read), waiting for them when they are not in yet; the office
    // options and the board's first line are then as they stood a moment
    // before the call, as two unlocked reads apart in time may find them.
    // Once the hold is taken, or keepFor has passed, the lock is let go (the
    // hold's when it was not taken) and every call asks the folder again.
    void readAhead(std::chrono::milliseconds keepFor = std::chrono::seconds(1)) const;

  private:
    struct ReadAhead;
    struct ReadAheadSlot;
    static ReadAheadSlot& readAheadSlot();
    static void readAheadWork(const std::shared_ptr<ReadAhead>& work);
    // The read-ahead of this folder that may still answer, or null.
    std::shared_ptr<ReadAhead> readAheadOf() const;

    // What this copy has learnt of the folder, shared by the copies of this
    // object (and so by every hold the board store takes).
    struct Memory;
    std::string folder_;
    std::shared_ptr<Memory> memory_;
};

// A look at the board file without the folder's lock, for readers that show
// the board and write nothing (the live board, the web server). Every copy
// replaces the board file by a rename, so a look sees the old file or the
// new one; it never makes a writer wait. The file is opened (a network
// folder's client asks the server at an open, where a look at the name alone
// may be answered from attributes cached for seconds), its stamp taken from
// the open descriptor, and it is read and decoded only when the stamp
// differs from the last board shown. A file that does not hold a whole
// board (another copy rewriting it in place, a file system without locks)
// shows nothing new and is read again at the next look.
class BoardLook {
  public:
    enum class Result {
        Same,       // nothing new since the last look
        Board,      // the file holds another board than the last one shown: decoded into the
                    // board given
        Unreadable, // the file cannot be opened or read: error()
        Damaged,    // the file does not hold a whole board: corrupt() when it does not decode
    };
    // A damaged file is read again at every look for this long, then only
    // once it changes (a file rewritten in place is whole again by then).
    static constexpr std::int64_t RetryForMs = 2000;

    // One look at the board file at nowMs (any steady count of milliseconds).
    // into is changed only by a look that reads the file.
    Result look(const BoardFolder& folder, std::int64_t nowMs, BoardFile& into,
                BoardLineMemo* memo = nullptr);

    // The last look found a board, and it is the one shown.
    bool showsBoard() const { return state_ == State::Board; }
    int error() const { return error_; }
    const std::optional<CorruptBoardLine>& corrupt() const { return corrupt_; }
    // When the file as it stands was first found damaged.
    std::int64_t damagedSinceMs() const { return failingSinceMs_; }

  private:
    Result unreadable(int error);

    enum class State { None, Board, Unreadable, Damaged };
    State state_ = State::None;
    FileStamp shown_;  // the file last decoded (State::Board)
    FileStamp failed_; // the damaged file (State::Damaged)
    std::int64_t failingSinceMs_ = 0;
    bool settled_ = false; // damaged for RetryForMs, and said so
    int error_ = 0;
    std::optional<CorruptBoardLine> corrupt_;
};

// A person of the board as a hold found them: their slot and stored name.
class BoardFolder::Person {
  public:
    int slot() const { return slot_; }
    const std::string& name() const { return name_; }

  private:
    friend class BoardFolder::Hold;
    Person(int slot, std::string name) : slot_(slot), name_(std::move(name)) {}
    int slot_ = 0;
    std::string name_;
};

// Where a hold found a person.
struct PersonPlace {
    enum class Result {
        Found,      // in the slot expected
        Moved,      // in another slot now: the files of that slot are theirs
        Gone,       // in no slot of the board
        Ambiguous,  // in more than one slot
        Unreadable, // the board file cannot be read or decoded
    };
    Result result = Result::Unreadable;
    std::optional<BoardFolder::Person> person; // Found and Moved
    int error = 0;                             // Unreadable: why
};

// What a read of a person's file found.
struct PersonFileRead {
    enum class Result { Absent, Read, Unreadable };
    Result result = Result::Absent;
    std::string content; // Read
    std::string file;    // held path of the file looked at
    int error = 0;       // Unreadable: why (EFBIG above the limit)
};

// How the making of a new board went (Hold::makeBoard).
struct NewBoardOutcome {
    enum class Result {
        Made,
        HoldsBoard,   // a board file or a backup is there (or something in its place)
        PeoplesFiles, // files of people of an earlier board are there (leftFiles)
        Failed,       // a file could not be read or written (failure): no board made
    };
    Result result = Result::Failed;
    // The office options file was there: its values were kept, and only the
    // keys it lacked were added.
    bool officeOptionsKept = false;
    std::vector<std::string> leftFiles; // their names, as the folder spells them
    std::string failure;                // failureText of the file, or why the lock failed
};

// The folder's lock, held (or not) for one piece of work. Released when the
// object goes.
class BoardFolder::Hold {
  public:
    Hold(Hold&&) noexcept;
    Hold& operator=(Hold&&) noexcept;
    ~Hold();

    LockResult lock() const { return lock_; }
    // Another copy held the lock for the whole wait.
    bool busy() const { return lock_ == LockResult::Busy; }
    // A write may go ahead: the lock is held, or the file system cannot lock
    // at all (the writes are still atomic).
    bool mayWrite() const {
        return lock_ == LockResult::Acquired || lock_ == LockResult::Unsupported;
    }
    // Why the lock could not be taken (failureText of the lock file or the
    // folder); empty when it was taken or another copy held it.
    const std::string& lockFailure() const { return lockFailure_; }

    // ---- the board file ----------------------------------------------
    // Held path of the file this hold reads and writes: the file a linked
    // board named when the hold was taken.
    const std::string& boardFile() const { return boardFile_; }
    std::optional<FileHead> readBoard(int* error = nullptr);
    // Replaces the board file. read: what a read in this hold found of it
    // (it is then not looked at again).
    WriteOutcome writeBoard(std::string_view content, const FileAttributes* read = nullptr);
    WriteOutcome writeBackup(std::string_view content);
    std::optional<FileHead> readBackup(int* error = nullptr);
    // The office options file with entries set, every other line kept; false
    // with error when it could not be read or written (a file that cannot be
    // read is not replaced).
    bool updateOfficeOptions(const std::vector<ProfileEntry>& entries, int& error);
    // Puts back the office options as they were before an update (nullopt:
    // there was no such file).
    void restoreOfficeOptions(const std::optional<std::string>& before);
    // The office options file as it stands (std::nullopt: none, or it cannot
    // be read), and a stamp of it that changes whenever it does (one look,
    // for a reader that keeps what it read).
    std::optional<std::string> officeOptionsText();
    std::optional<FileStamp> officeOptionsStamp() const;

    // ---- the change journal --------------------------------------------
    struct JournalUpkeep {
        std::int64_t now = 0; // seconds since the epoch, UTC
        int keepDays = 30;    // lines older than this many days are dropped
        std::size_t sizeLimit = JournalSizeLimit;
    };
    // Appends whole lines (the change journal's, "\n" ended) to the journal,
    // in one write, after the board's write that they record; nothing is
    // flushed. The journal lies beside the real board file, as the lock file
    // does. Lines that would take the journal past the size limit, or
    // meet a journal whose first line is older than keepDays, go into a new
    // journal: the journal becomes the old journal first (the old one goes),
    // and the old journal keeps only its lines of the last keepDays (so does
    // an old journal whose first line has expired, looked for once a day by
    // each folder object). A new journal takes the
    // board file's owner, group and read and write bits. Returns 0, or why
    // nothing was appended.
    int appendJournal(std::string_view lines, const JournalUpkeep& upkeep);

    // The roll-call file, read and replaced under this hold (never through a
    // link in its place).
    std::optional<std::string> readRollCall(int* error = nullptr);
    WriteOutcome writeRollCall(std::string_view content);

    // ---- people ------------------------------------------------------
    // The board as this hold read it, for finding people; a cycle that has
    // decoded the board under this hold hands it over instead of a second
    // read.
    void knowBoard(const BoardFile& board);
    // The person with this stored name, expected in slot expected (0: no
    // expectation).
    PersonPlace locatePerson(std::string_view storedName, int expected);
    // The person in slot n of the board read under this hold (1..NumReg).
    std::optional<Person> personAt(int n);
    // The names of slots 1..NumReg of the board read under this hold;
    // std::nullopt when it cannot be read.
    std::optional<std::vector<std::string>> namesOnBoard();
    // Why the board could not be read for its people: the board file is
    // damaged (it does not decode), or the system's error (ENOENT: none).
    bool boardDamaged() const { return boardError_ == DamagedBoard; }
    int boardError() const { return boardError_; }

    PersonFileRead readPersonFile(const Person& person, PersonFile kind,
                                  std::size_t maxBytes = DefaultReadLimit);
    // Replaces a person's file. A file this user may not write, and a link
    // in its place, are left alone (EACCES, LinkError).
    WriteOutcome writePersonFile(const Person& person, PersonFile kind, std::string_view content);
    // Whether this user may replace the person's file (true when there is
    // none).
    bool mayReplacePersonFile(const Person& person, PersonFile kind);
    // 0 when the file is gone (or was not there), else the error number.
    int removePersonFile(const Person& person, PersonFile kind);
    // Held path of the person's file (the existing spelling, else the usual).
    std::string personFilePath(const Person& person, PersonFile kind);
    // The slots that have a file of this kind (one listing of the folder).
    std::vector<int> slotsWithFile(PersonFile kind);

    // ---- the plan of file moves --------------------------------------
    // A plan of steps for moves (from the board file's slots as read under
    // this hold to the new list's), for the new list with version and names.
    FileMovePlan planMoves(const std::vector<PersonMove>& moves, const std::string& version,
                           const std::array<std::string, MaxStaff>& names, int numReg);
    // Writes the plan into the folder (flushed) before the board is written.
    bool writePlan(const FileMovePlan& plan, int& error);
    // Carries out the plan's steps not yet done, marking each, then removes
    // the plan. False when a step could not be marked (the plan stays).
    bool carryOut(FileMovePlan& plan);
    // A plan left by a writer that was stopped, when the board file (as read
    // under this hold) is the list it belongs to, is finished; true when one
    // was. A plan for another list is left for the doctor to report.
    bool finishLeftPlan(const BoardFile& board);
    // Removes a plan left for another list than the board file's (one that
    // was never written, or was written over since); the files it parked keep
    // their names.
    void dropStalePlan();

    // The temporary files of writers that were killed, in the board's folder.
    int removeStaleTemporaryFiles();

    // ---- a new board -------------------------------------------------
    // Makes a new board in a folder that holds none, under this hold's lock:
    // the office options (a file already there keeps its values and gets
    // only the keys it lacks), then the board file. Each new file gets the
    // folder's owner (where the process may set it), group and read/write
    // bits, as a new lock file does, so that whoever may write the folder
    // may write the board. Nothing is written into a folder that holds a
    // board file or a backup, or the files of people of an earlier board
    // (the new board's people would take them over by their slots); a
    // failed write leaves the office options as they were and no board.
    NewBoardOutcome makeBoard(std::string_view board, const std::vector<ProfileEntry>& options);

  private:
    friend class BoardFolder;
    // usualOnly: the lock is taken only as in the usual case (a lock file
    // there, beside a board file that is no link, and free); otherwise the
    // hold holds nothing (no folder open) and nothing is created.
    explicit Hold(const BoardFolder& folder, bool usualOnly = false);
    void close();
    // Where the lock file lives: beside the file a linked board names.
    void followBoardLink();
    void takeLock(bool create);
    // The board file, opened right after the lock is taken (a read in this
    // hold takes it from there).
    void openBoard();
    FileAt at(const std::string& name, bool followLink = false) const;
    std::optional<std::string> existingName(const std::string& usual);
    std::string boardFolderHeld() const;
    void listFolder();
    // Whether the folder holds name, spelt so (from its listing when there is
    // one).
    bool listed(const std::string& name);
    std::string heldName(const std::string& name) const;
    bool decodeBoardNames();
    void pruneOldJournal(std::int64_t cutoff, std::size_t sizeLimit, bool always);

    std::string folder_;    // held
    int dir_ = -1;          // the folder, open
    int boardDir_ = -1;     // the real board file's folder (dir_ unless linked)
    std::string boardName_; // in boardDir_
    std::string boardFile_; // held
    std::shared_ptr<Memory> memory_;
    ReadableFile board_;       // opened under the lock, not yet read
    bool boardOpened_ = false; // board_ is the open (or its failure) to read from
    bool listed_ = false;      // dir_ has been read to its end once
    // What a read-ahead read under this hold: the board, and files of the
    // folder by name (with the limit they were read to).
    struct ReadAheadFile {
        std::optional<FileHead> head;
        int error = 0;
        std::size_t limit = 0;
    };
    std::optional<ReadAheadFile> readAheadBoard_;
    std::map<std::string, ReadAheadFile> readAheadFiles_;
    FolderLock lockFile_;
    LockResult lock_ = LockResult::Failed;
    std::string lockFailure_;
    // The folder's names, once listed: lowered name -> the names of that
    // spelling without regard to case.
    std::optional<std::map<std::string, std::vector<std::string>>> listing_;
    static constexpr int DamagedBoard = -100;
    bool boardKnown_ = false;
    int boardError_ = 0;
    int numReg_ = 0;
    std::array<std::string, MaxStaff> names_;
};

} // namespace velmir
