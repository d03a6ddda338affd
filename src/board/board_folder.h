#pragma once
// The one door to a board folder. Only this class knows the folder's file
// names (the board, its backup, the office options, the lock file, the plan
// of file moves, and each person's message, flag and schedule files, found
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

#include "board/staff_record.h"
#include "platform/shared_file.h"

namespace velmir {

struct BoardFile;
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

  private:
    std::string folder_;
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
    explicit Hold(const BoardFolder& folder);
    void close();
    FileAt at(const std::string& name, bool followLink = false) const;
    std::optional<std::string> existingName(const std::string& usual);
    std::string boardFolderHeld() const;
    void listFolder();
    std::string heldName(const std::string& name) const;
    bool decodeBoardNames();

    std::string folder_;    // held
    int dir_ = -1;          // the folder, open
    int boardDir_ = -1;     // the real board file's folder (dir_ unless linked)
    std::string boardName_; // in boardDir_
    std::string boardFile_; // held
    FolderLock lockFile_{FileAt{}, FileAt{}};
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
