#include "board/board_folder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "board/board_codec.h"
#include "board/change_journal.h"
#include "board/schedule_file.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"

namespace velmir {

// Joined to the held folder with a backslash, the separator of every held path in this code.
const char* const BoardFolder::BoardName = "staffx.dat";
const char* const BoardFolder::BackupName = "staffx.bak";
const char* const BoardFolder::OfficeOptionsName = "adminx.cfg";
const char* const BoardFolder::LockName = "staffx.lck";
const char* const BoardFolder::PlanName = "staffx.mov";
const char* const BoardFolder::JournalName = "staffx.jnl";
const char* const BoardFolder::OldJournalName = "staffx.jnl.1";
const char* const BoardFolder::RollCallName = "rollcall.dat";

const char* const BackupNotFoundError = "The backup file \\staffx.bak was not found.\r\r"
                                        "The main staff file cannot be restored";
const char* const BackupDamagedError = "The backup file \\staffx.bak has an error.\r\r"
                                       "The main staff file cannot be restored";
const char* const OfficeOptionsMissingQuestion =
    "The setup file: \\adminx.cfg was not accessible.\r\r"
    "If you are on a network, try logging on again.\r"
    "If the problem persists, please see your VELMIR? Administrator.\r\r"
    "Do you want to continue?";

// "staffx.dat" gives "\staffx.dat", the form the messages above use.
std::string folderFileLabel(std::string_view fileName) {
    return "\\" + std::string(fileName);
}

namespace {

// Only one leading blank is dropped, matching how names are stored.
std::string shownName(std::string_view storedName) {
    if (!storedName.empty() && storedName.front() == ' ')
        storedName.remove_prefix(1);
    return std::string(storedName);
}

} // namespace

std::string personMovedText(std::string_view storedName, int slot) {
    return "The list of names has changed: " + shownName(storedName) + " is now number " +
           std::to_string(slot) + " in the list.";
}

std::string personGoneText(std::string_view storedName) {
    return shownName(storedName) + " is no longer on the board: the list of names has changed.";
}

std::string personAmbiguousText(std::string_view storedName) {
    return shownName(storedName) +
           " is on the board more than once, so their files cannot be told apart.";
}

namespace {

// ASCII letters only: bytes above 0x7F keep their case, so names that differ only in such letters
// stay under distinct keys.
std::string lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The schedule extension is upper case here; every lookup goes through lowered names, so a file of
// any case is found.
const char* extensionOf(PersonFile kind) {
    switch (kind) {
    case PersonFile::Messages:
        return ".msg";
    case PersonFile::Flag:
        return ".flg";
    case PersonFile::Schedule:
        return ".SCH";
    }
    return "";
}

// "/srv/board/staffx.dat" gives "/srv/board", "/staffx.dat" gives "/", and a name without a slash
// gives ".".
std::string nativeFolderOf(const std::string& native) {
    const auto slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

bool existsAt(int dir, const std::string& name) {
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link counts as there even when what it names is gone.
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int openFolder(const std::string& native) {
    // O_DIRECTORY makes the open fail on anything but a folder; O_CLOEXEC keeps the descriptor
    // from child processes.
    return ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A file of the folder, not followed through a link, by its held folder.
std::optional<FileAt> fileInFolder(const std::string& heldFolder, const char* name) {
    // A held folder without a native form gives nothing, which callers report as ENOENT; the
    // native path is resolved from the working directory, not from a held descriptor.
    auto native = nativePath(heldFolder + "\\" + name);
    if (!native)
        return std::nullopt;
    return FileAt{AT_FDCWD, std::move(*native), false};
}

// The slot of a person's file name ("12.msg", "3.SCH" in any case), or 0.
int slotOfName(std::string_view name, PersonFile kind) {
    // For a schedule, "3.sch" and "3.SCH" both give 3. A leading zero ("03.msg", "0.msg") gives 0,
    // so each slot has one spelling of its digits, and a number above MaxStaff also gives 0.
    const std::string ext = lowered(extensionOf(kind));
    // The extension alone, such as ".msg", has no digits and is rejected here.
    if (name.size() <= ext.size() || lowered(name.substr(name.size() - ext.size())) != ext)
        return 0;
    const std::string_view digits = name.substr(0, name.size() - ext.size());
    if (digits.empty() || digits[0] == '0')
        return 0;
    const long n = digitsNumber(digits).value_or(0);
    return n >= 1 && n <= MaxStaff ? static_cast<int>(n) : 0;
}

constexpr std::string_view PlanTag = "VELMIR file moves 1";

// A plan's names hold no line break or tab: they are the folder's names and
// the board's stored names, which are made safe before they are stored.
std::string planField(std::string_view text) {
    // A tab separates a line's fields and a line break ends it, so either inside a name would
    // split a record when it is read back.
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return out;
}

} // namespace

// ---- the plan of file moves --------------------------------------------

bool FileMovePlan::belongsTo(const BoardFile& board) const {
    // A plan belongs only when the version, the count of people and every slot's stored name
    // (leading blank included) match exactly.
    if (board.header.VerID != version || board.numReg() != numReg)
        return false;
    for (int n = 1; n <= numReg; ++n)
        if (board.slot(n).Name != names[static_cast<std::size_t>(n - 1)])
            return false;
    return true;
}

// Lines in order: the tag, version, people count, one name per slot, the steps, the count of
// steps, then one "done" per finished step. carryOut appends further "done" lines to the file,
// which is why the count comes before them; two steps with one done end "steps\t2\ndone\n".
std::string encodeFileMovePlan(const FileMovePlan& plan) {
    std::string out;
    out += PlanTag;
    out += "\nversion\t" + planField(plan.version) + "\n";
    out += "people\t" + std::to_string(plan.numReg) + "\n";
    for (int n = 1; n <= plan.numReg; ++n)
        out += "name\t" + planField(plan.names[static_cast<std::size_t>(n - 1)]) + "\n";
    for (const FileMovePlan::Step& step : plan.steps) {
        if (step.to.empty())
            out += "delete\t" + planField(step.from) + "\n";
        else
            out += "rename\t" + planField(step.from) + "\t" + planField(step.to) + "\n";
    }
    out += "steps\t" + std::to_string(plan.steps.size()) + "\n";
    for (std::size_t i = 0; i < plan.done; ++i)
        out += "done\n";
    return out;
}

std::optional<FileMovePlan> decodeFileMovePlan(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    // The tag must be the whole first line.
    if (lines.empty() || lines[0] != PlanTag)
        return std::nullopt;
    FileMovePlan plan;
    std::size_t names = 0;
    bool counted = false;
    auto number = [](std::string_view digits) { return digitsNumber(digits); };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        // A line without a tab has an empty rest, and the whole line is its key.
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (key == "version") {
            plan.version = rest;
        } else if (key == "people") {
            auto n = number(rest);
            // A count above MaxStaff rejects the plan; the names are checked against the count at
            // the end.
            if (!n || *n > MaxStaff)
                return std::nullopt;
            plan.numReg = static_cast<int>(*n);
        } else if (key == "name") {
            // Refused before a name would be stored past the array.
            if (names >= MaxStaff)
                return std::nullopt;
            plan.names[names++] = rest;
        } else if (key == "delete" && !counted) {
            plan.steps.push_back({rest, {}});
        } else if (key == "rename" && !counted) {
            const auto second = rest.find('\t');
            if (second == std::string::npos)
                return std::nullopt;
            plan.steps.push_back({rest.substr(0, second), rest.substr(second + 1)});
        } else if (key == "steps") {
            auto n = number(rest);
            // The count must equal the steps read so far, so a plan that lost a step line fails.
            if (!n || static_cast<std::size_t>(*n) != plan.steps.size())
                return std::nullopt;
            counted = true;
        } else if (key == "done" && counted) {
            // Clamped: extra "done" lines never carry done past the number of steps. A "done"
            // before the count rejects the plan.
            plan.done = std::min(plan.done + 1, plan.steps.size());
        } else if (!line.empty()) {
            return std::nullopt;
        }
    }
    // A plan cut short before its count of steps is no plan: its writer was
    // stopped before it was flushed, so none of it was carried out.
    if (!counted || names != static_cast<std::size_t>(plan.numReg))
        return std::nullopt;
    return plan;
}

// ---- the folder ----------------------------------------------------------

struct BoardFolder::Memory {
    // Guards both fields below; the holds of one folder object may use them from several threads.
    std::mutex mutex;
    // The list version under whose board no plan of file moves was left (a
    // plan is written before the board of its version, under one hold, so a
    // board first read without one never gets one).
    std::optional<std::string> versionWithoutPlan;
    // The day (UTC, days since the epoch) this object last looked for expired
    // lines in the old journal: lines expire by the day, so once a day will do.
    std::int64_t oldJournalLookedAtDay = -1;
};

// The Memory made here is shared with every Hold this object makes.
BoardFolder::BoardFolder(std::string heldFolder)
    : folder_(std::move(heldFolder)), memory_(std::make_shared<Memory>()) {}

std::string BoardFolder::boardPath() const {
    // No folder gives an empty path, which callers test before use.
    return folder_.empty() ? folder_ : folder_ + "\\" + BoardName;
}

std::string BoardFolder::backupPath() const {
    return folder_.empty() ? folder_ : folder_ + "\\" + BackupName;
}

std::string BoardFolder::officeOptionsPath() const {
    return folder_ + "\\" + OfficeOptionsName;
}

std::string BoardFolder::lockPath() const {
    // The lock lives beside the board's real file as realFileOf gives it, so copies that reach the
    // board through a link share one lock; without a separator the result is "\staffx.lck".
    const std::string real = realFileOf(boardPath());
    const auto sep = real.find_last_of('\\');
    return (sep == std::string::npos ? std::string() : real.substr(0, sep)) + "\\" + LockName;
}

std::string BoardFolder::journalPath() const {
    const std::string lock = lockPath();
    // The journal sits in the lock's folder.
    return lock.substr(0, lock.find_last_of('\\')) + "\\" + JournalName;
}

// Messages of slot 12 give "12.msg"; the schedule of slot 3 gives "3.SCH".
std::string BoardFolder::personFileName(PersonFile kind, int slot) {
    return std::to_string(slot) + extensionOf(kind);
}

std::string BoardFolder::personFilePath(PersonFile kind, int slot) const {
    return folder_ + "\\" + personFileName(kind, slot);
}

std::string BoardFolder::shown(const std::string& heldPath) {
    // A held path without a native form is shown as it is.
    return nativePath(heldPath).value_or(heldPath);
}

std::string BoardFolder::failureText(const std::string& heldPath, int error) {
    return shown(heldPath) + ": " + systemErrorText(error);
}

// ---- reading ahead of the start-up -------------------------------------------

struct BoardFolder::ReadAhead {
    // Every field is guarded by mutex, and arrived is notified each time one is published.
    std::string folder;
    std::chrono::steady_clock::time_point until;
    std::mutex mutex;
    std::condition_variable arrived;
    bool over = false; // the hold was taken, or the time is up: ask the folder
    // The office options, read without the lock.
    bool optionsIn = false;
    bool optionsTaken = false;
    std::optional<FileHead> options;
    int optionsError = 0;
    std::optional<bool> optionsExist; // unknown: ask the folder
    // The board file as read under the lock (nothing when it was busy).
    bool boardIn = false;
    std::optional<FileHead> board;
    std::optional<bool> boardExists;
    // The hold, with what it read.
    bool holdIn = false;
    std::optional<Hold> hold;
};

struct BoardFolder::ReadAheadSlot {
    std::mutex mutex;
    std::shared_ptr<ReadAhead> now;
};

BoardFolder::ReadAheadSlot& BoardFolder::readAheadSlot() {
    // Never destroyed: a read-ahead still waiting when the process ends may
    // come to it after the static objects are gone.
    static ReadAheadSlot* const slot = new ReadAheadSlot;
    return *slot;
}

// Only a read-ahead of this same held folder answers; for any other the caller reads the files
// itself.
std::shared_ptr<BoardFolder::ReadAhead> BoardFolder::readAheadOf() const {
    ReadAheadSlot& slot = readAheadSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.now || slot.now->folder != folder_)
        return nullptr;
    return slot.now;
}

namespace {

// What an open of a file tells of whether a regular file stands there (as a
// stat of it would say): yes, no, or std::nullopt when only a stat can tell
// (no permission to search the folder, a link).
std::optional<bool> regularFileByOpen(bool opened, int error) {
    if (opened)
        return true;
    if (error == ENOENT || error == ENOTDIR || error == EISDIR || error == NotRegularFileError)
        return false;
    return std::nullopt;
}

} // namespace

void BoardFolder::readAhead(std::chrono::milliseconds keepFor) const {
    // No folder: nothing is read and the slot is left as it was.
    if (folder_.empty())
        return;
    auto work = std::make_shared<ReadAhead>();
    work->folder = folder_;
    work->until = std::chrono::steady_clock::now() + keepFor;
    {
        ReadAheadSlot& slot = readAheadSlot();
        std::lock_guard lock(slot.mutex);
        // Replaces any earlier read-ahead; the earlier worker still runs to its end and clears the
        // slot only if it still holds its own.
        slot.now = work;
    }
    // Detached: a process that ends meanwhile leaves nothing behind (the
    // lock goes with it).
    std::thread([work] { readAheadWork(work); }).detach();
}

void BoardFolder::readAheadWork(const std::shared_ptr<ReadAhead>& work) {
    // Each publish sets fields under the mutex, then wakes every waiter, each of which checks its
    // own condition.
    auto publish = [&](auto&& put) {
        {
            std::lock_guard lock(work->mutex);
            put(*work);
        }
        work->arrived.notify_all();
    };
    // A folder object of its own with a fresh Memory; hold() gives a taken hold the taker's Memory
    // instead.
    const BoardFolder folder(work->folder);
    // The office options beside the rest: they need no lock.
    std::thread options([&] {
        int error = ENOENT;
        std::optional<FileHead> head;
        if (std::optional<FileAt> file = fileInFolder(folder.folder_, OfficeOptionsName))
            head = readFileHead(*file, MaxProfileFileBytes, &error);
        publish([&](ReadAhead& w) {
            w.optionsIn = true;
            w.optionsExist = regularFileByOpen(head.has_value(), error);
            w.options = std::move(head);
            w.optionsError = error;
        });
    });

    // Only the usual case is read ahead: nothing is created or waited for.
    std::optional<Hold> hold{Hold(folder, /*usualOnly=*/true)};
    // No folder descriptor (the usual case was not found) or a busy lock: the board and the hold
    // are marked in with nothing in them, so waiters go to the folder and start-up waits for the
    // lock itself.
    if (hold->dir_ < 0 || hold->busy()) {
        // The start-up takes its own hold, and waits for the lock as it does.
        hold.reset();
        publish([](ReadAhead& w) { w.boardIn = w.holdIn = true; });
    } else {
        // The folder's names and the schedule files, while the board is read.
        std::vector<std::string> names;
        std::map<std::string, Hold::ReadAheadFile> files;
        bool listed = false;
        // The folder descriptor is captured by value; names and files are written only by this
        // thread and read only after it is joined.
        std::thread listing([&, dir = hold->dir_] {
            int error = 0;
            listed = listFolderNames(dir, false, names, error);
            std::vector<std::string> schedules;
            for (const std::string& name : names)
                if (slotOfName(name, PersonFile::Schedule) != 0)
                    schedules.push_back(name);
            // One result slot per schedule file, so the readers write disjoint entries without a
            // lock.
            std::vector<Hold::ReadAheadFile> read(schedules.size());
            // At most this many at once: each waits for the server.
            constexpr std::size_t AtOnce = 16;
            // With 40 schedule files the reads run in batches of 16, 16 and 8, each batch joined
            // before the next starts.
            for (std::size_t from = 0; from < schedules.size(); from += AtOnce) {
                std::vector<std::thread> readers;
                for (std::size_t i = from; i < std::min(from + AtOnce, schedules.size()); ++i)
                    readers.emplace_back([&, i] {
                        // The limit is recorded so readPersonFile uses this read only when asked
                        // for the same maximum.
                        read[i].limit = MaxScheduleFileBytes;
                        read[i].head = readFileHead(FileAt{dir, schedules[i], false},
                                                    MaxScheduleFileBytes, &read[i].error);
                    });
                for (std::thread& t : readers)
                    t.join();
            }
            for (std::size_t i = 0; i < schedules.size(); ++i)
                files.emplace(schedules[i], std::move(read[i]));
        });
        Hold::ReadAheadFile board;
        // Read on this thread while the listing thread runs.
        board.head = hold->readBoard(&board.error);
        const std::optional<bool> exists = regularFileByOpen(board.head.has_value(), board.error);
        // Published before the listing is joined, so boardExists and readBoardHeaderLine need not
        // wait for the schedule files.
        publish([&](ReadAhead& w) {
            w.boardIn = true;
            w.board = board.head;
            w.boardExists = exists;
        });
        listing.join();
        // The hold keeps the board as read, for its own readBoard, and the lowered-name listing,
        // so existingName needs no further look at the folder.
        hold->readAheadBoard_ = std::move(board);
        if (listed) {
            hold->listing_.emplace();
            for (std::string& name : names)
                (*hold->listing_)[lowered(name)].push_back(std::move(name));
            hold->listed_ = true;
        }
        hold->readAheadFiles_ = std::move(files);
        // The hold is published last; hold() waits for holdIn.
        publish([&](ReadAhead& w) {
            w.holdIn = true;
            w.hold = std::move(hold);
        });
    }
    options.join();

    // Kept for the start-up until the time is up; then the lock is let go.
    std::optional<Hold> unused;
    {
        std::unique_lock lock(work->mutex);
        // Waits until the deadline or until a taker sets over; either way over is then true, so
        // later questions go to the folder.
        work->arrived.wait_until(lock, work->until, [&] { return work->over; });
        work->over = true;
        // A hold nobody took is moved out and destroyed when this function returns, which lets the
        // lock go.
        unused = std::move(work->hold);
        work->hold.reset();
    }
    work->arrived.notify_all();
    ReadAheadSlot& slot = readAheadSlot();
    std::lock_guard lock(slot.mutex);
    // Cleared only if no later readAhead has replaced this one.
    if (slot.now == work)
        slot.now.reset();
}

bool BoardFolder::boardExists() const {
    if (std::shared_ptr<ReadAhead> ahead = readAheadOf()) {
        std::unique_lock lock(ahead->mutex);
        // Waits for the board's result or for over; once over is set the read-ahead's answers are
        // no longer used.
        ahead->arrived.wait(lock, [&] { return ahead->over || ahead->boardIn; });
        // An unknown answer (only a stat can tell) also falls through to fileExists.
        if (!ahead->over && ahead->boardExists)
            return *ahead->boardExists;
    }
    return !folder_.empty() && fileExists(boardPath());
}

bool BoardFolder::backupExists() const {
    return !folder_.empty() && fileExists(backupPath());
}

bool BoardFolder::officeOptionsExist() const {
    if (std::shared_ptr<ReadAhead> ahead = readAheadOf()) {
        std::unique_lock lock(ahead->mutex);
        ahead->arrived.wait(lock, [&] { return ahead->over || ahead->optionsIn; });
        // Once readOfficeOptions has taken the text, the existence answer is not reused either.
        if (!ahead->over && !ahead->optionsTaken && ahead->optionsExist)
            return *ahead->optionsExist;
    }
    return fileExists(officeOptionsPath());
}

std::optional<FileHead> BoardFolder::readBoard(int* error) const {
    if (folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(boardPath(), error);
}

std::optional<std::string> BoardFolder::readBoardHeaderLine(int* error) const {
    if (std::shared_ptr<ReadAhead> ahead = readAheadOf()) {
        std::unique_lock lock(ahead->mutex);
        ahead->arrived.wait(lock, [&] { return ahead->over || ahead->boardIn; });
        if (!ahead->over && ahead->board) {
            // Only the first line of the text the read-ahead read.
            std::vector<std::string> first = splitLines(ahead->board->text, 1, MaxLineLength);
            return first.empty() ? std::string() : first[0];
        }
    }
    auto read = [&] {
        return readFileLines(boardPath(), 1, MaxLineLength, DefaultReadLimit, error);
    };
    // A failed read is tried once more before giving up.
    std::optional<FileHead> head = read();
    if (!head)
        head = read();
    if (!head)
        return std::nullopt;
    // Text without a line gives an empty header line, not a failure.
    return splitLines(head->text, 1, MaxLineLength).empty()
               ? std::string()
               : splitLines(head->text, 1, MaxLineLength)[0];
}

std::optional<FileHead> BoardFolder::readBackup(int* error) const {
    std::optional<FileAt> file = fileInFolder(folder_, BackupName);
    // No folder gives ENOENT whatever fileInFolder returned.
    if (!file || folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(*file, error);
}

std::optional<std::string> BoardFolder::readOfficeOptions(int* error) const {
    if (std::shared_ptr<ReadAhead> ahead = readAheadOf()) {
        std::unique_lock lock(ahead->mutex);
        ahead->arrived.wait(lock, [&] { return ahead->over || ahead->optionsIn; });
        // The read-ahead's text is given out once; optionsTaken sends later calls to the file.
        if (!ahead->over && !ahead->optionsTaken) {
            ahead->optionsTaken = true;
            if (!ahead->options) {
                if (error)
                    *error = ahead->optionsError;
                return std::nullopt;
            }
            return std::move(ahead->options->text);
        }
    }
    std::optional<FileAt> file = fileInFolder(folder_, OfficeOptionsName);
    if (!file) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    // A settings file's keys fit in far less: a huge file costs no more.
    std::optional<FileHead> head = readFileHead(*file, MaxProfileFileBytes, error);
    if (!head)
        return std::nullopt;
    return std::move(head->text);
}

std::optional<FileTail> BoardFolder::readJournal(JournalFile which, off_t from,
                                                 std::size_t maxBytes, int* error) const {
    // Beside the real board file, as the lock is: every writer of the board
    // writes one journal.
    const std::string journal = journalPath();
    // The journal's folder comes from journalPath; which picks the current file or the rotated
    // one.
    std::optional<FileAt> file =
        fileInFolder(journal.substr(0, journal.find_last_of('\\')),
                     which == JournalFile::Current ? JournalName : OldJournalName);
    if (!file || folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readFileFrom(*file, from, maxBytes, error);
}

std::optional<std::string> BoardFolder::readRollCall(int* error) const {
    std::optional<FileAt> file = fileInFolder(folder_, RollCallName);
    if (!file || folder_.empty()) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    std::optional<FileHead> head = readFileHead(*file, MaxRollCallBytes, error);
    if (!head)
        return std::nullopt;
    // A roll call longer than MaxRollCallBytes fails with EFBIG rather than yielding its
    // beginning.
    if (!head->whole) {
        if (error)
            *error = EFBIG;
        return std::nullopt;
    }
    return std::move(head->text);
}

namespace {

// The process-wide pause and end hook set by setWaiting; hold() uses them when its caller gives no
// pause of its own.
struct ProcessWaiting {
    BoardFolder::Pause pause;
    std::function<void()> ended;
};

ProcessWaiting& processWaiting() {
    static ProcessWaiting waiting;
    return waiting;
}

} // namespace

void BoardFolder::setWaiting(Pause pause, std::function<void()> ended) {
    processWaiting() = {std::move(pause), std::move(ended)};
}

BoardFolder::Hold BoardFolder::hold(std::chrono::milliseconds wait, const Pause& ownPause) const {
    if (std::shared_ptr<ReadAhead> ahead = readAheadOf()) {
        std::optional<Hold> taken;
        {
            std::unique_lock lock(ahead->mutex);
            // Waits for the read-ahead's hold or its expiry; setting over stops every other
            // read-ahead answer too, and the notify lets its worker end before its deadline.
            ahead->arrived.wait(lock, [&] { return ahead->over || ahead->holdIn; });
            if (!ahead->over)
                taken = std::move(ahead->hold);
            ahead->hold.reset();
            ahead->over = true; // whatever it read, the start-up asks the folder from now on
        }
        ahead->arrived.notify_all();
        if (taken) {
            // The taken hold was made with the worker's own Memory; with this object's memory_,
            // what it learns about plans and the journal day stays with this folder.
            taken->memory_ = memory_; // what the hold learns is this object's
            return std::move(*taken);
        }
    }
    Hold held(*this);
    // Not busy, or no time to wait: the hold is returned as it is, locked or failed.
    if (held.lock_ != LockResult::Busy || wait.count() <= 0)
        return held;
    const Pause& pause = ownPause ? ownPause : processWaiting().pause;
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + wait;
    // Naps of 5 to 20 ms drawn per thread, so copies waiting on one lock do not retry in step.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> step(5, 20);
    while (held.lock_ == LockResult::Busy) {
        const auto now = Steady::now();
        if (now >= deadline)
            break;
        // A nap never runs past the deadline by more than 1 ms: with 7 ms left and a draw of 15,
        // the nap is 8 ms.
        auto nap = std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(step(random)),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                std::chrono::milliseconds(1));
        if (pause)
            pause(nap);
        else
            std::this_thread::sleep_for(nap);
        // The same FolderLock is tried again; once it is no longer busy the board is opened as the
        // constructor does.
        held.lock_ = held.lockFile_.tryAgain();
        if (held.lock_ != LockResult::Busy)
            held.openBoard();
    }
    // Called whenever the caller gave no pause and the wait loop was entered, whether or not the
    // lock was got.
    if (!ownPause && processWaiting().ended)
        processWaiting().ended();
    // A failure found while retrying gets a text naming the lock file, as one found in the
    // constructor does.
    if (held.lock_ == LockResult::Failed && held.lockFailure_.empty())
        held.lockFailure_ =
            failureText(held.boardFolderHeld() + "\\" + LockName, held.lockFile_.error());
    return held;
}

// ---- the look without the lock ----------------------------------------------

namespace {

// The most lines a look takes: one more than a board has, which tells a file
// with a stale end (a rewrite in place caught before it was cut) from a
// whole board.
constexpr std::size_t LookLines = 2 + MaxStaff;
// The largest board file a copy writes: a damaged file larger than this is
// no board caught half rewritten, and is not read again until it changes.
constexpr long long LargestBoardBytes =
    static_cast<long long>((1 + MaxStaff) * (MaxLineLength + 2));

} // namespace

BoardLook::Result BoardLook::unreadable(int error) {
    // The same error as the last look gives Same, so a caller reports it once.
    if (state_ == State::Unreadable && error_ == error)
        return Result::Same;
    state_ = State::Unreadable;
    error_ = error;
    // The corrupt line and the settled flag belong only to a damaged look.
    corrupt_.reset();
    settled_ = false;
    return Result::Unreadable;
}

BoardLook::Result BoardLook::look(const BoardFolder& folder, std::int64_t nowMs, BoardFile& into,
                                  BoardLineMemo* memo) {
    // An unnamed folder or a board path without a native form gives ENOENT.
    std::optional<std::string> native =
        folder.named() ? nativePath(folder.boardPath()) : std::nullopt;
    if (!native)
        return unreadable(ENOENT);
    // The board file may be a link: it is followed, as every copy does.
    ReadableFile file(FileAt{AT_FDCWD, *native, true});
    if (!file.isOpen())
        return unreadable(file.error());
    const FileStamp& stamp = file.attributes().stamp;
    // The stamp of the board last shown: nothing is read.
    if (state_ == State::Board && stamp == shown_)
        return Result::Same;
    // A damaged file whose stamp has not changed is read again only while RetryForMs has not
    // passed since it first failed and it is no larger than any board a copy writes.
    if (state_ == State::Damaged && stamp == failed_) {
        const bool retrying = nowMs - failingSinceMs_ < RetryForMs;
        if (!retrying || stamp.size > LargestBoardBytes) {
            // Said once more when the retries are over.
            if (retrying || settled_)
                return Result::Same;
            settled_ = true;
            return Result::Damaged;
        }
    }
    int error = 0;
    std::optional<FileHead> head =
        file.readLines(LookLines, MaxLineLength, DefaultReadLimit, &error);
    if (!head)
        return unreadable(error);
    std::optional<CorruptBoardLine> corrupt = decodeBoardFile(head->text, into, memo);
    // Every copy writes the header and all the people's lines, each ended:
    // anything less (or more) is a file caught while it was rewritten in place.
    const bool whole = !corrupt && !head->text.empty() && head->text.back() == '\n' &&
                       into.lineCount >= 1 + static_cast<std::size_t>(into.numReg()) &&
                       into.lineCount <= 1 + MaxStaff;
    if (!whole) {
        // A new damaged stamp restarts the retry clock; the same one keeps its first failure time.
        if (state_ != State::Damaged || !(stamp == failed_)) {
            failed_ = stamp;
            failingSinceMs_ = nowMs;
            settled_ = false;
        }
        // Past the retry time the damage is settled, and the check above stops reading the file.
        if (nowMs - failingSinceMs_ >= RetryForMs)
            settled_ = true;
        state_ = State::Damaged;
        corrupt_ = corrupt;
        error_ = 0;
        return Result::Damaged;
    }
    // A whole board resets every trace of damage.
    state_ = State::Board;
    shown_ = stamp;
    corrupt_.reset();
    error_ = 0;
    settled_ = false;
    return Result::Board;
}

// ---- the hold ----------------------------------------------------------

BoardFolder::Hold::Hold(const BoardFolder& folder, bool usualOnly)
    : folder_(folder.held()), memory_(folder.memory_) {
    // No folder, or one without a native form, fails with ENOENT; an empty folder is named "\" in
    // the text.
    std::optional<std::string> native = folder_.empty() ? std::nullopt : nativePath(folder_);
    if (!native) {
        lockFailure_ = failureText(folder_.empty() ? std::string("\\") : folder_, ENOENT);
        return;
    }
    // An empty native path stands for the root folder.
    if (native->empty())
        *native = "/";
    // Every file of the hold is opened relative to this descriptor or to boardDir_, so later
    // changes to the folder's path do not move the hold's files.
    dir_ = openFolder(*native);
    if (dir_ < 0) {
        lockFailure_ = failureText(folder_, errno);
        return;
    }
    // Until a link is followed, the board and the lock are in the held folder itself.
    boardDir_ = dir_;
    boardName_ = BoardName;
    boardFile_ = folder_ + "\\" + BoardName;
    // The usual case first, in as few calls as a network folder allows: the
    // lock file is there, beside a board file that is no link. The board is
    // opened without following a link; one that is a link is locked and read
    // in the folder of the file it names instead.
    takeLock(/*create=*/false);
    // Done here when the lock file existed, was not busy, and the board opened is no link; a lock
    // that failed for another reason also ends here.
    if (lock_ != LockResult::Busy && lockFile_.error() != ENOENT) {
        openBoard();
        if (board_.error() != LinkError)
            return;
    }
    // The read-ahead takes only the usual case; anything else leaves a closed, failed hold and
    // start-up takes its own.
    if (usualOnly) {
        close();
        lock_ = LockResult::Failed;
        return;
    }
    // No lock file yet, another copy holds it, or the board is a link: the
    // board file's own folder decides where the lock is.
    board_ = ReadableFile();
    boardOpened_ = false;
    lockFile_ = FolderLock();
    followBoardLink();
    // A missing lock file is created now.
    takeLock(/*create=*/true);
    if (lock_ != LockResult::Busy)
        openBoard();
}

void BoardFolder::Hold::followBoardLink() {
    // A board file that is a link is read, written and locked in the folder
    // of the file it names, with the copies there: followed once per hold.
    struct stat st {};
    // Only a link at the board's name is followed; a failed stat or a file that is no link leaves
    // the held folder in place.
    if (::fstatat(dir_, BoardName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return;
    // Resolving through /proc/self/fd starts from the held descriptor, not from the path the
    // folder was opened by.
    const std::string viaFd = "/proc/self/fd/" + std::to_string(dir_) + "/" + BoardName;
    // Given no buffer, realpath allocates the result with malloc; it is freed below.
    char* real = ::realpath(viaFd.c_str(), nullptr);
    if (!real)
        return;
    const std::string realPath(real);
    std::free(real);
    // For "/srv/real/staffx.dat" the folder "/srv/real" is opened and the board's name becomes
    // "staffx.dat".
    const int other = openFolder(nativeFolderOf(realPath));
    // A real folder that cannot be opened leaves the board as the link in the held folder.
    if (other < 0)
        return;
    boardDir_ = other;
    boardName_ = realPath.substr(realPath.rfind('/') + 1);
    boardFile_ = heldPath(realPath);
}

void BoardFolder::Hold::takeLock(bool create) {
    // Lock and board in boardDir_: copies that reach a linked board share the lock in its real
    // folder.
    lockFile_ = FolderLock(FileAt{boardDir_, LockName, false}, FileAt{boardDir_, boardName_, false},
                           create);
    lock_ = lockFile_.result();
    lockFailure_.clear();
    if (lock_ == LockResult::Failed)
        lockFailure_ = failureText(boardFolderHeld() + "\\" + LockName, lockFile_.error());
}

void BoardFolder::Hold::openBoard() {
    // In the folder itself no link is followed (the board was found to be
    // none); a linked board's file was named by following it.
    board_ = ReadableFile(FileAt{boardDir_, boardName_, boardDir_ != dir_});
    boardOpened_ = true;
}

std::string BoardFolder::Hold::boardFolderHeld() const {
    const auto sep = boardFile_.find_last_of('\\');
    // A board file name without a separator gives the held folder.
    return sep == std::string::npos ? folder_ : boardFile_.substr(0, sep);
}

BoardFolder::Hold::Hold(Hold&& other) noexcept
    : folder_(std::move(other.folder_)), dir_(other.dir_), boardDir_(other.boardDir_),
      boardName_(std::move(other.boardName_)), boardFile_(std::move(other.boardFile_)),
      memory_(std::move(other.memory_)), board_(std::move(other.board_)),
      boardOpened_(other.boardOpened_), listed_(other.listed_),
      readAheadBoard_(std::move(other.readAheadBoard_)),
      readAheadFiles_(std::move(other.readAheadFiles_)), lockFile_(std::move(other.lockFile_)),
      lock_(other.lock_), lockFailure_(std::move(other.lockFailure_)),
      listing_(std::move(other.listing_)), boardKnown_(other.boardKnown_),
      boardError_(other.boardError_), numReg_(other.numReg_), names_(std::move(other.names_)) {
    // The moved-from hold is left without descriptors and with a failed lock, so its destructor
    // closes nothing the new hold owns.
    other.dir_ = -1;
    other.boardDir_ = -1;
    other.lock_ = LockResult::Failed;
}

BoardFolder::Hold& BoardFolder::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // This hold's own files and lock are let go before the other's are taken.
        close();
        folder_ = std::move(other.folder_);
        dir_ = other.dir_;
        boardDir_ = other.boardDir_;
        boardName_ = std::move(other.boardName_);
        boardFile_ = std::move(other.boardFile_);
        memory_ = std::move(other.memory_);
        board_ = std::move(other.board_);
        boardOpened_ = other.boardOpened_;
        listed_ = other.listed_;
        readAheadBoard_ = std::move(other.readAheadBoard_);
        readAheadFiles_ = std::move(other.readAheadFiles_);
        lockFile_ = std::move(other.lockFile_);
        lock_ = other.lock_;
        lockFailure_ = std::move(other.lockFailure_);
        listing_ = std::move(other.listing_);
        boardKnown_ = other.boardKnown_;
        boardError_ = other.boardError_;
        numReg_ = other.numReg_;
        names_ = std::move(other.names_);
        other.dir_ = -1;
        other.boardDir_ = -1;
        other.lock_ = LockResult::Failed;
    }
    return *this;
}

BoardFolder::Hold::~Hold() {
    close();
}

void BoardFolder::Hold::close() {
    // The board file and the lock first, then the folders they live in.
    board_.close();
    lockFile_ = FolderLock();
    // boardDir_ is the same descriptor as dir_ unless a link was followed; it is closed separately
    // only then, so neither is closed twice.
    if (boardDir_ >= 0 && boardDir_ != dir_)
        ::close(boardDir_);
    if (dir_ >= 0)
        ::close(dir_);
    dir_ = boardDir_ = -1;
}

FileAt BoardFolder::Hold::at(const std::string& name, bool followLink) const {
    return FileAt{dir_, name, followLink};
}

std::string BoardFolder::Hold::heldName(const std::string& name) const {
    return folder_ + "\\" + name;
}

std::optional<FileHead> BoardFolder::Hold::readBoard(int* error) {
    if (boardDir_ < 0) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    // A board the read-ahead read is given out once; later calls read the file.
    if (readAheadBoard_) {
        ReadAheadFile read = std::move(*readAheadBoard_);
        readAheadBoard_.reset();
        if (!read.head && error)
            *error = read.error;
        return std::move(read.head);
    }
    // Each read uses up the open file; a second readBoard in one hold opens the board again, so it
    // sees its content as it is now.
    if (!boardOpened_)
        openBoard(); // read once more in this hold
    boardOpened_ = false;
    return readBoardFile(board_, error);
}

WriteOutcome BoardFolder::Hold::writeBoard(std::string_view content, const FileAttributes* read) {
    if (boardDir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    // Not replaced while this process holds it open: a network client would
    // keep the old file under another name until it is closed.
    board_.close();
    boardOpened_ = false;
    return writeSharedFile(FileAt{boardDir_, boardName_, true}, content, read);
}

WriteOutcome BoardFolder::Hold::writeBackup(std::string_view content) {
    if (dir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    // The backup stays in the held folder even when the board is linked elsewhere.
    return writeSharedFile(at(BackupName), content);
}

std::optional<FileHead> BoardFolder::Hold::readBackup(int* error) {
    if (dir_ < 0) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    return readBoardFile(at(BackupName), error);
}

// Read, change, write: entries already in the file are kept and the given ones set; a missing file
// starts empty.
bool BoardFolder::Hold::updateOfficeOptions(const std::vector<ProfileEntry>& entries, int& error) {
    if (dir_ < 0) {
        error = ENOENT;
        return false;
    }
    ProfileFile file;
    int readError = 0;
    if (std::optional<FileHead> head =
            readFileHead(at(OfficeOptionsName), MaxProfileFileBytes, &readError)) {
        // A file too long to be read back whole is not replaced by its
        // beginning.
        if (!head->whole) {
            error = EFBIG;
            return false;
        }
        file = ProfileFile::parse(head->text);
    } else if (readError != ENOENT) {
        error = readError;
        return false;
    }
    for (const ProfileEntry& e : entries)
        file.set(e.section, e.key, e.value);
    WriteRules rules;
    rules.respectReadOnly = true;
    const WriteOutcome written =
        writeSharedFile(at(OfficeOptionsName), file.text(), nullptr, rules);
    error = written.error;
    return written.ok;
}

void BoardFolder::Hold::restoreOfficeOptions(const std::optional<std::string>& before) {
    // Writes back the text saved before a change, or removes the file when there was none.
    if (dir_ < 0)
        return;
    if (before)
        writeSharedFile(at(OfficeOptionsName), *before);
    else
        removeFileAt(at(OfficeOptionsName));
}

std::optional<std::string> BoardFolder::Hold::officeOptionsText() {
    if (dir_ < 0)
        return std::nullopt;
    // A missing file and a read error both give nothing.
    std::optional<FileHead> head = readFileHead(at(OfficeOptionsName), MaxProfileFileBytes);
    if (!head)
        return std::nullopt;
    return std::move(head->text);
}

std::optional<FileStamp> BoardFolder::Hold::officeOptionsStamp() const {
    struct stat st {};
    if (dir_ < 0 || ::fstatat(dir_, OfficeOptionsName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return stampOf(st);
}

// ---- the change journal ----------------------------------------------------

namespace {

// The time of a journal file's first line, from the beginning of the file.
std::optional<std::int64_t> firstLineTime(std::string_view head) {
    // Up to the first LF, or the whole head when it holds none.
    return journalLineTime(head.substr(0, head.find('\n')));
}

// Long enough for a line's time and the tab after it.
constexpr std::size_t TimeBytes = 21;

} // namespace

// Rewrites the rotated journal without lines older than cutoff. Unless always, its first TimeBytes
// decide first: a first line not older than cutoff, or a file that cannot be read, leaves it
// alone.
void BoardFolder::Hold::pruneOldJournal(std::int64_t cutoff, std::size_t sizeLimit, bool always) {
    const FileAt old{boardDir_, OldJournalName, false};
    if (!always) {
        std::optional<FileHead> head = readFileHead(old, TimeBytes);
        if (!head)
            return;
        const std::optional<std::int64_t> first = firstLineTime(head->text);
        if (first && *first >= cutoff)
            return;
    }
    // Its end, when it grew past twice the size the journal is kept to.
    std::optional<FileTail> tail = readFileFrom(old, 0, 2 * sizeLimit);
    if (!tail)
        return;
    off_t from = 0;
    // A file larger than twice sizeLimit keeps only its last twice-sizeLimit bytes: with sizeLimit
    // 1000 and size 2500, reading starts at 1500 and takes 1000 bytes.
    if (tail->size > static_cast<off_t>(2 * sizeLimit)) {
        from = tail->size - static_cast<off_t>(2 * sizeLimit);
        tail = readFileFrom(old, from, 2 * sizeLimit);
        if (!tail)
            return;
    }
    std::string kept;
    kept.reserve(tail->bytes.size());
    std::string_view bytes = tail->bytes;
    // A cut start counts as a drop, so the file is rewritten even when every remaining line is
    // current; the part-line at the cut is skipped.
    bool dropped = from > 0;
    if (from > 0) {
        const std::size_t end = bytes.find('\n');
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        // A last line without LF is kept, with an LF added, when its time is current.
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        const std::optional<std::int64_t> time = journalLineTime(line);
        // A line whose time cannot be read is dropped with the expired ones.
        if (time && *time >= cutoff) {
            kept += line;
            kept += '\n';
        } else {
            dropped = true;
        }
        start = end + 1;
    }
    // Nothing dropped: the file is not touched.
    if (!dropped)
        return;
    // Every line dropped: the file is removed rather than left empty.
    if (kept.empty())
        removeFileAt(old);
    else
        writeSharedFile(old, kept);
}

int BoardFolder::Hold::appendJournal(std::string_view lines, const JournalUpkeep& upkeep) {
    if (boardDir_ < 0)
        return ENOENT;
    // With keepDays 30, cutoff is now minus 2,592,000 seconds.
    const std::int64_t cutoff = upkeep.now - std::int64_t{upkeep.keepDays} * 86400;
    // Beside the real board file, with the lock: one journal of the board
    // whatever folder its writers name it by.
    const FileAt file{boardDir_, JournalName, false};
    const FileAt model{boardDir_, boardName_, true};
    std::optional<LineAppender> journal;
    // Asked to keep the first TimeBytes of the file, which head() returns below.
    journal.emplace(file, model, TimeBytes);
    if (journal->error())
        return journal->error(); // a link, a folder, a FIFO in its place, or unwritable
    bool renew = false;
    if (journal->size() > 0) {
        const std::optional<std::int64_t> first = firstLineTime(journal->head());
        // Renewed when the append would carry it past sizeLimit, or its first line is older than
        // cutoff: at 900 bytes with 200 to add and a limit of 1000 it is renewed.
        renew = static_cast<std::size_t>(journal->size()) + lines.size() > upkeep.sizeLimit ||
                (first && *first < cutoff);
    }
    if (renew) {
        journal.reset();
        // The current journal replaces any earlier rotated one.
        if (::renameat(boardDir_, JournalName, boardDir_, OldJournalName) != 0)
            return errno;
        listing_.reset(); // the names have changed
        journal.emplace(file, model);
        if (journal->error())
            return journal->error();
    }
    // After a renewal, or without Memory, the old journal is looked at every time; otherwise at
    // most once per UTC day per folder object, so at now 172800 (day 2) a second append that day
    // skips it.
    bool lookAtOld = renew || !memory_;
    if (!lookAtOld) {
        std::lock_guard lock(memory_->mutex);
        const std::int64_t day = upkeep.now / 86400;
        lookAtOld = memory_->oldJournalLookedAtDay != day;
        memory_->oldJournalLookedAtDay = day;
    }
    if (lookAtOld)
        pruneOldJournal(cutoff, upkeep.sizeLimit, renew);
    return journal->append(lines);
}

std::optional<std::string> BoardFolder::Hold::readRollCall(int* error) {
    if (dir_ < 0) {
        if (error)
            *error = ENOENT;
        return std::nullopt;
    }
    std::optional<FileHead> head = readFileHead(at(RollCallName), MaxRollCallBytes, error);
    if (!head)
        return std::nullopt;
    if (!head->whole) {
        if (error)
            *error = EFBIG;
        return std::nullopt;
    }
    return std::move(head->text);
}

WriteOutcome BoardFolder::Hold::writeRollCall(std::string_view content) {
    if (dir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    return writeSharedFile(at(RollCallName), content);
}

// ---- people ----------------------------------------------------------------

void BoardFolder::Hold::knowBoard(const BoardFile& board) {
    // Names of slots 1..numReg are kept and the rest cleared, so lookups see only current slots;
    // the board counts as known and is not read again in this hold.
    boardKnown_ = true;
    boardError_ = 0;
    numReg_ = board.numReg();
    for (int n = 1; n <= MaxStaff; ++n)
        names_[static_cast<std::size_t>(n - 1)] = n <= numReg_ ? board.slot(n).Name : std::string();
}

bool BoardFolder::Hold::decodeBoardNames() {
    // Decoded at most once per hold; a failure is kept in boardError_ and returned each time.
    if (boardKnown_)
        return boardError_ == 0;
    boardKnown_ = true;
    int error = 0;
    std::optional<FileHead> head = readBoard(&error);
    if (!head) {
        // A failed read reporting no error still gives ENOENT.
        boardError_ = error ? error : ENOENT;
        return false;
    }
    BoardFile board;
    // Any corrupt line makes the whole board DamagedBoard.
    if (decodeBoardFile(head->text, board)) {
        boardError_ = DamagedBoard;
        return false;
    }
    knowBoard(board);
    return true;
}

PersonPlace BoardFolder::Hold::locatePerson(std::string_view storedName, int expected) {
    PersonPlace found;
    if (!decodeBoardNames()) {
        found.result = PersonPlace::Result::Unreadable;
        found.error = boardError_;
        return found;
    }
    std::vector<int> slots;
    // An exact match of stored names, leading blank included.
    for (int n = 1; n <= numReg_; ++n)
        if (names_[static_cast<std::size_t>(n - 1)] == storedName)
            slots.push_back(n);
    if (slots.empty()) {
        found.result = PersonPlace::Result::Gone;
    } else if (slots.size() > 1) {
        found.result = PersonPlace::Result::Ambiguous;
    } else {
        // expected 0 takes any slot; otherwise one match at another slot is Moved, with the person
        // given at the new slot: stored at 5 and expected at 3 gives Moved and slot 5.
        found.result = expected == 0 || slots[0] == expected ? PersonPlace::Result::Found
                                                             : PersonPlace::Result::Moved;
        found.person = Person(slots[0], std::string(storedName));
    }
    return found;
}

std::optional<BoardFolder::Person> BoardFolder::Hold::personAt(int n) {
    // An unreadable board or a slot outside 1..numReg gives nothing.
    if (!decodeBoardNames() || n < 1 || n > numReg_)
        return std::nullopt;
    return Person(n, names_[static_cast<std::size_t>(n - 1)]);
}

std::optional<std::vector<std::string>> BoardFolder::Hold::namesOnBoard() {
    if (!decodeBoardNames())
        return std::nullopt;
    return std::vector<std::string>(names_.begin(), names_.begin() + numReg_);
}

void BoardFolder::Hold::listFolder() {
    // The listing is set, possibly empty, before dir_ is checked, so callers may always use it
    // after this call.
    listing_.emplace();
    if (dir_ < 0)
        return;
    // Read on the folder's own descriptor: no other one is opened.
    std::vector<std::string> names;
    int error = 0;
    const bool read = listFolderNames(dir_, listed_, names, error);
    listed_ = true;
    if (!read)
        return;
    // Names are grouped under their lowered form, each spelling kept.
    for (std::string& name : names)
        (*listing_)[lowered(name)].push_back(std::move(name));
}

bool BoardFolder::Hold::listed(const std::string& name) {
    // Without a listing, one stat of the exact name; with one, that exact spelling must be listed.
    if (!listing_)
        return existsAt(dir_, name);
    auto it = listing_->find(lowered(name));
    return it != listing_->end() &&
           std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

std::optional<std::string> BoardFolder::Hold::existingName(const std::string& usual) {
    if (!listing_) {
        // The usual spelling first: one look, and no listing of a network
        // folder, in the usual case.
        struct stat st {};
        // The exact spelling found by one stat needs no listing; only otherwise is the folder
        // listed to find other cases.
        if (dir_ >= 0 && ::fstatat(dir_, usual.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return usual;
        listFolder();
    }
    auto it = listing_->find(lowered(usual));
    if (it == listing_->end() || it->second.empty())
        return std::nullopt;
    for (const std::string& spelling : it->second)
        if (spelling == usual)
            return spelling;
    // No exact spelling: the first listed spelling of any case, so "3.SCH" finds "3.sch".
    return it->second.front();
}

std::string BoardFolder::Hold::personFilePath(const Person& person, PersonFile kind) {
    const std::string usual = personFileName(kind, person.slot());
    // The existing spelling, or the usual name when there is no file yet.
    return heldName(existingName(usual).value_or(usual));
}

PersonFileRead BoardFolder::Hold::readPersonFile(const Person& person, PersonFile kind,
                                                 std::size_t maxBytes) {
    PersonFileRead read;
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> name = existingName(usual);
    read.file = heldName(name.value_or(usual));
    // The result stays absent, with file naming where it would be.
    if (!name)
        return read; // absent
    int error = 0;
    std::optional<FileHead> head;
    if (auto ahead = readAheadFiles_.find(*name);
        ahead != readAheadFiles_.end() && ahead->second.limit == maxBytes) {
        head = std::move(ahead->second.head);
        error = ahead->second.error;
        readAheadFiles_.erase(ahead);
    } else {
        head = readFileHead(at(*name), maxBytes, &error);
    }
    if (!head) {
        // A file gone since it was listed counts as absent.
        if (error == ENOENT)
            return read;
        read.result = PersonFileRead::Result::Unreadable;
        read.error = error;
        return read;
    }
    // A file too long to read whole is unreadable (EFBIG), never given cut short.
    if (!head->whole) {
        read.result = PersonFileRead::Result::Unreadable;
        read.error = EFBIG;
        return read;
    }
    read.result = PersonFileRead::Result::Read;
    read.content = std::move(head->text);
    return read;
}

WriteOutcome BoardFolder::Hold::writePersonFile(const Person& person, PersonFile kind,
                                                std::string_view content) {
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> existing = existingName(usual);
    // Written under the existing spelling, so no second file of another case appears.
    const std::string name = existing.value_or(usual);
    if (dir_ < 0) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    // Any read-ahead copy is now out of date.
    readAheadFiles_.erase(name);
    WriteRules rules;
    rules.respectReadOnly = true;
    WriteOutcome outcome = writeSharedFile(at(name), content, nullptr, rules);
    // A new file is added to the listing, so later lookups see it without listing again.
    if (outcome.ok && !existing && listing_)
        (*listing_)[lowered(name)].push_back(name);
    return outcome;
}

bool BoardFolder::Hold::mayReplacePersonFile(const Person& person, PersonFile kind) {
    const std::optional<std::string> name = existingName(personFileName(kind, person.slot()));
    // A missing file, or one that cannot be looked at, may be made.
    if (!name || dir_ < 0)
        return true;
    struct stat st {};
    if (::fstatat(dir_, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    // 0222 is any write bit for owner, group or others; a file that is no regular file, or has
    // none of them, is not replaced.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
        return false;
    return ::faccessat(dir_, name->c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

int BoardFolder::Hold::removePersonFile(const Person& person, PersonFile kind) {
    const std::string usual = personFileName(kind, person.slot());
    const std::optional<std::string> existing = existingName(usual);
    // Nothing to remove counts as success, as does a file gone meanwhile.
    if (!existing)
        return 0;
    const std::string name = *existing;
    readAheadFiles_.erase(name);
    const int error = removeFileAt(at(name));
    if (error == 0 || error == ENOENT) {
        if (listing_) {
            auto& spellings = (*listing_)[lowered(name)];
            spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
        }
        return 0;
    }
    return error;
}

// Slots that have a file of this kind in any spelling, in ascending order.
std::vector<int> BoardFolder::Hold::slotsWithFile(PersonFile kind) {
    if (!listing_)
        listFolder();
    std::vector<int> slots;
    for (const auto& [key, spellings] : *listing_)
        if (!spellings.empty())
            if (int n = slotOfName(key, kind))
                slots.push_back(n);
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

// ---- the plan ------------------------------------------------------------

FileMovePlan BoardFolder::Hold::planMoves(const std::vector<PersonMove>& moves,
                                          const std::string& version,
                                          const std::array<std::string, MaxStaff>& names,
                                          int numReg) {
    FileMovePlan plan;
    plan.version = version;
    plan.names = names;
    plan.numReg = numReg;
    listFolder(); // afresh: the plan names the files as they are
    // Names taken by the plan, so that no two steps park on one name.
    std::vector<std::string> taken;
    // A name counts as taken when listed in any case or already given as a park name by this plan.
    auto exists = [&](const std::string& name) {
        auto it = listing_->find(lowered(name));
        return (it != listing_->end() && !it->second.empty()) ||
               std::find(taken.begin(), taken.end(), lowered(name)) != taken.end();
    };
    auto found = [&](const std::string& usual) { return existingName(usual); };
    auto parkName = [&](const std::string& file, const char* why) {
        // Park names start with a dot and carry the reason and the version: "3.msg" moving under
        // version v7 becomes ".3.msg.moving.v7", then ".3.msg.moving.v7.2" if that is taken.
        std::string base = "." + file + "." + why + "." + version;
        std::string name = base;
        for (int i = 2; exists(name); ++i)
            name = base + "." + std::to_string(i);
        taken.push_back(lowered(name));
        return name;
    };

    std::vector<FileMovePlan::Step> deletes, parks, places;
    // Indexed by slot 1..MaxStaff. A move from slot 0 (a new person) makes no slot arriving, and a
    // move to the same slot changes nothing.
    std::vector<bool> leaving(MaxStaff + 1, false), arriving(MaxStaff + 1, false);
    for (const PersonMove& m : moves) {
        if (m.from >= 1 && m.from <= MaxStaff && m.from != m.to)
            leaving[static_cast<std::size_t>(m.from)] = true;
        if (m.to >= 1 && m.to <= MaxStaff && m.from != m.to && m.from != 0)
            arriving[static_cast<std::size_t>(m.to)] = true;
    }
    for (PersonFile kind : {PersonFile::Messages, PersonFile::Flag, PersonFile::Schedule}) {
        for (const PersonMove& m : moves) {
            if (m.from < 1 || m.from > MaxStaff || m.from == m.to)
                continue;
            std::optional<std::string> source = found(personFileName(kind, m.from));
            if (!source)
                continue;
            // A person moved to 0 leaves the board, and their files are deleted.
            if (m.to == 0) {
                deletes.push_back({*source, {}});
                continue;
            }
            // Every move goes through a park name, so a swap never overwrites: 3.msg and 5.msg are
            // parked first, then each parked file takes the other slot's name.
            const std::string parked = parkName(*source, "moving");
            parks.push_back({*source, parked});
            places.push_back({parked, personFileName(kind, m.to)});
        }
        // A file of a slot that receives someone's files and whose own file
        // goes nowhere (a slot that was free): parked, never overwritten or
        // deleted.
        for (int n = 1; n <= MaxStaff; ++n) {
            // Only slots that receive files but send none of their own.
            if (!arriving[static_cast<std::size_t>(n)] || leaving[static_cast<std::size_t>(n)])
                continue;
            if (std::optional<std::string> stale = found(personFileName(kind, n)))
                parks.push_back({*stale, parkName(*stale, "left")});
        }
    }
    // All deletes, then all parks, then all placings: each target's earlier file has been deleted
    // or parked before a parked file takes its name.
    for (auto* steps : {&deletes, &parks, &places})
        plan.steps.insert(plan.steps.end(), steps->begin(), steps->end());
    return plan;
}

bool BoardFolder::Hold::writePlan(const FileMovePlan& plan, int& error) {
    if (dir_ < 0) {
        error = ENOENT;
        return false;
    }
    // The whole plan is written; carryOut then appends its "done" marks to this file.
    const WriteOutcome written = writeSharedFile(at(PlanName), encodeFileMovePlan(plan));
    error = written.error;
    return written.ok;
}

namespace {

// Renames without replacing what is there.
bool renameNoReplace(int dir, const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE an existing target fails the call; file systems without it report
    // EINVAL, and older kernels ENOSYS.
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Any other error, an existing target among them: nothing is renamed.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: the look stands.
    return !existsAt(dir, to) && ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

} // namespace

namespace {
// Called with the step index before and after each step's mark; empty unless a test sets it.
std::function<void(std::size_t, bool)>& planStepHook() {
    static std::function<void(std::size_t, bool)> hook;
    return hook;
}
} // namespace

void setPlanStepHookForTesting(std::function<void(std::size_t, bool)> hook) {
    planStepHook() = std::move(hook);
}

bool BoardFolder::Hold::carryOut(FileMovePlan& plan) {
    if (dir_ < 0)
        return false;
    // O_APPEND puts each mark at the end; O_NOFOLLOW refuses a link in the plan's place, and
    // O_NONBLOCK keeps a FIFO there from blocking the open.
    const int marks =
        ::openat(dir_, PlanName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (marks < 0)
        return false;
    bool ok = true;
    // Starts at plan.done: steps a stopped writer marked are skipped.
    for (; plan.done < plan.steps.size(); ++plan.done) {
        const FileMovePlan::Step& step = plan.steps[plan.done];
        // Each step may have been done already by a writer stopped before it
        // marked it: a source that is gone was moved, and a target that is
        // there is never replaced.
        if (existsAt(dir_, step.from)) {
            if (step.to.empty())
                ::unlinkat(dir_, step.from.c_str(), 0);
            else
                renameNoReplace(dir_, step.from, step.to);
        }
        if (planStepHook())
            planStepHook()(plan.done, false);
        // Only the mark decides success; on failure the plan file stays for a later hold to resume
        // from this step.
        if (::write(marks, "done\n", 5) != 5) {
            ok = false;
            break;
        }
        if (planStepHook())
            planStepHook()(plan.done, true);
    }
    ::close(marks);
    // Renames and deletes have made both the listing and the read-ahead copies stale.
    listing_.reset(); // the names have changed
    readAheadFiles_.clear();
    if (!ok)
        return false;
    ::fsync(dir_);
    removeFileAt(at(PlanName));
    return true;
}

bool BoardFolder::Hold::finishLeftPlan(const BoardFile& board) {
    if (dir_ < 0)
        return false;
    const std::string& version = board.header.VerID;
    {
        std::lock_guard lock(memory_->mutex);
        // A version already known to have no plan needs no look.
        if (memory_->versionWithoutPlan == version)
            return false;
    }
    // Records the version as having no plan, and reports that nothing was done.
    auto noPlanLeft = [&] {
        std::lock_guard lock(memory_->mutex);
        memory_->versionWithoutPlan = version;
        return false;
    };
    if (!listed(PlanName))
        return noPlanLeft();
    // Up to 1 MiB; an unreadable or longer plan gives false without recording the version, so it
    // is looked at again next time.
    std::optional<FileHead> head = readFileHead(at(PlanName), std::size_t{1} << 20);
    if (!head || !head->whole)
        return false;
    std::optional<FileMovePlan> plan = decodeFileMovePlan(head->text);
    // A plan for another list is left for the doctor to report.
    if (!plan || !plan->belongsTo(board))
        return noPlanLeft();
    // A plan that could not be finished is not recorded either.
    if (!carryOut(*plan))
        return false;
    // The plan file was removed, so this version now has none.
    noPlanLeft();
    return true;
}

void BoardFolder::Hold::dropStalePlan() {
    // Called once a plan that belongs to the board file has been finished:
    // one still there belongs to a list that was never written (or was
    // written over since), and must not be carried out when a later list
    // happens to match it. Files it parked keep their names.
    if (dir_ >= 0 && existsAt(dir_, PlanName))
        removeFileAt(at(PlanName));
}

int BoardFolder::Hold::removeStaleTemporaryFiles() {
    // Only when the board is in the held folder: the listing is used, and updated with the names
    // removed.
    if (dir_ >= 0 && boardDir_ == dir_) {
        // From the folder's listing, which the rest of the hold uses too.
        if (!listing_)
            listFolder();
        std::vector<std::string> names;
        for (const auto& [key, spellings] : *listing_)
            names.insert(names.end(), spellings.begin(), spellings.end());
        std::vector<std::string> removed;
        const int count = velmir::removeStaleTemporaryFiles(dir_, names, &removed);
        for (const std::string& name : removed) {
            auto& spellings = (*listing_)[lowered(name)];
            spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
        }
        return count;
    }
    // A linked board: stale temporary files are removed in its real folder, by path.
    auto native = nativePath(boardFile_);
    if (!native)
        return 0;
    return velmir::removeStaleTemporaryFiles(nativeFolderOf(*native));
}

// ---- a new board -------------------------------------------------------

NewBoardOutcome BoardFolder::Hold::makeBoard(std::string_view board,
                                             const std::vector<ProfileEntry>& options) {
    NewBoardOutcome outcome;
    auto failed = [&](const std::string& name, int error) {
        outcome.result = NewBoardOutcome::Result::Failed;
        outcome.failure = failureText(heldName(name), error);
        return outcome;
    };
    // No folder or no right to write: the failure is the lock's text, or ENOENT, and the result
    // stays at its default.
    if (dir_ < 0 || !mayWrite()) {
        outcome.failure = lockFailure_.empty() ? failureText(folder_, ENOENT) : lockFailure_;
        return outcome;
    }
    // A board or backup already there, even as a link, gives HoldsBoard and nothing is written; a
    // stat error other than ENOENT fails.
    for (const char* name : {BoardName, BackupName}) {
        struct stat st {};
        if (::fstatat(dir_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            outcome.result = NewBoardOutcome::Result::HoldsBoard;
            return outcome;
        }
        if (errno != ENOENT)
            return failed(name, errno);
    }
    listFolder();
    // Any person file of any kind in any spelling stops it: those files are named by slot and
    // would go to the new board's people.
    for (const auto& entry : *listing_)
        for (const std::string& name : entry.second)
            for (PersonFile kind : {PersonFile::Messages, PersonFile::Flag, PersonFile::Schedule})
                if (slotOfName(name, kind) != 0)
                    outcome.leftFiles.push_back(name);
    if (!outcome.leftFiles.empty()) {
        outcome.result = NewBoardOutcome::Result::PeoplesFiles;
        return outcome;
    }

    // A new file is made as if it replaced one of the folder's owner, group
    // and read/write bits.
    FileAttributes likeFolder;
    if (struct stat folder{}; ::fstat(dir_, &folder) == 0) {
        likeFolder.known = true;
        // A folder of mode 0755 gives files of 0644, 0700 gives 0600, and 0777 gives 0666.
        likeFolder.mode = S_IFREG | (folder.st_mode & 0666) | 0600;
        likeFolder.uid = folder.st_uid;
        likeFolder.gid = folder.st_gid;
    }
    // A folder that cannot be looked at gives no attributes.
    const FileAttributes* newFile = likeFolder.known ? &likeFolder : nullptr;

    std::optional<std::string> optionsBefore;
    bool optionsMade = false;
    int error = 0;
    if (std::optional<FileHead> head =
            readFileHead(at(OfficeOptionsName), MaxProfileFileBytes, &error)) {
        // An options file too long to read whole is not rewritten.
        if (!head->whole)
            return failed(OfficeOptionsName, EFBIG);
        const ProfileFile file = ProfileFile::parse(head->text);
        std::vector<ProfileEntry> missing;
        // Only keys absent from the file are added; values already set are kept.
        for (const ProfileEntry& e : options)
            if (!file.value(e.section, e.key))
                missing.push_back(e);
        outcome.officeOptionsKept = true;
        if (!missing.empty()) {
            // The old text is saved so a failed board write can put it back.
            optionsBefore = std::move(head->text);
            if (!updateOfficeOptions(missing, error))
                return failed(OfficeOptionsName, error);
        }
    } else if (error == ENOENT) {
        ProfileFile file;
        for (const ProfileEntry& e : options)
            file.set(e.section, e.key, e.value);
        const WriteOutcome written = writeSharedFile(at(OfficeOptionsName), file.text(), newFile);
        if (!written.ok)
            return failed(OfficeOptionsName, written.error);
        optionsMade = true;
    } else {
        return failed(OfficeOptionsName, error);
    }

    const WriteOutcome written = writeSharedFile(at(BoardName), board, newFile);
    // The board could not be written: the options file is removed if made here, or restored if
    // changed, leaving the folder as before.
    if (!written.ok) {
        if (optionsMade)
            restoreOfficeOptions(std::nullopt);
        else if (optionsBefore)
            restoreOfficeOptions(optionsBefore);
        return failed(BoardName, written.error);
    }
    outcome.result = NewBoardOutcome::Result::Made;
    return outcome;
}

} // namespace velmir
