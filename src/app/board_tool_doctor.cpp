/*
 * Checks whether a folder is fit to hold the board, and prints one line per check followed by a
 * verdict. examineFolder runs the checks in a fixed order, and each check yields a CheckResult: a
 * name, a status, what was found and what to do. The first checks work on hidden probe files that
 * Probes names and removes: listing the folder, writing and reading back a file, renaming over a
 * file, flushing to disk, and comparing clocks. Later checks try the board's lock in this process
 * and in a forked child, read the mount table to judge locking and caching on the share, and
 * decode the board, backup, options and move-plan files with the program's own decoders.
 */
#include "app/board_tool_doctor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>

#include "app/board_tool.h"
#include "board/board_codec.h"
#include "board/board_folder.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"
#include "platform/whole_number.h"
#include "settings/admin_settings.h"

namespace velmir {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A board file holds 1 + MaxStaff lines of at most 255 characters: a few
// dozen kilobytes. Anything far larger is not read.
constexpr std::int64_t LargestSensibleFile = 16 * 1024 * 1024;
// How far the folder's clock may be from this computer's.
constexpr std::int64_t ClockTolerance = 60;

// Appended to the to-do text of the lock and share results that concern how the share is mounted.
const std::string ShareAdvice = "See \"The board on a shared folder\" in the README.";

CheckResult ok(std::string name, std::string found) {
    return {std::move(name), CheckStatus::Ok, std::move(found), ""};
}
CheckResult warning(std::string name, std::string found, std::string todo = "") {
    return {std::move(name), CheckStatus::Warning, std::move(found), std::move(todo)};
}
CheckResult failure(std::string name, std::string found, std::string todo = "") {
    return {std::move(name), CheckStatus::Failure, std::move(found), std::move(todo)};
}
CheckResult notTried(std::string name, const std::string& because) {
    return failure(std::move(name), "not tried: " + because + ".");
}

// The C library's text for an errno value, used inside the parentheses of the found texts.
std::string systemError(int error) {
    return std::strerror(error);
}

// The probe files of this run: hidden, and named so that no copy of the
// program takes them for one of its own files.
class Probes {
  public:
    // Probes keeps every probe path of one folder, so that the files can be removed even when a
    // check returns early.
    explicit Probes(std::string folder) : folder_(std::move(folder)) {}
    // Catches any probe files still listed, such as those left when a check throws; after an
    // explicit removeAll the list is empty and this does nothing.
    ~Probes() { removeAll(); }
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    // The leading dot hides the files, and the process id keeps two doctor runs on the same folder
    // apart: pid 4242 and tag "write" give ".velmir-doctor.4242.write".
    std::string prefix() const { return ".velmir-doctor." + std::to_string(::getpid()) + "."; }
    // Each path is recorded once, when it is handed out rather than when it is created, so
    // removeAll also visits names whose file was never made.
    std::string path(const std::string& tag) const {
        const std::string p = folder_ + "/" + prefix() + tag;
        if (std::find(made_.begin(), made_.end(), p) == made_.end())
            made_.push_back(p);
        return p;
    }
    // Removes every probe file; false when one of them stays.
    bool removeAll() {
        // A probe that does not exist counts as removed (ENOENT): writeNewFile may have failed, or
        // rename-new may have been renamed away.
        bool all = true;
        for (const std::string& p : made_)
            if (::unlink(p.c_str()) != 0 && errno != ENOENT)
                all = false;
        // The list is cleared so that the destructor's later call does not try the same names
        // again.
        made_.clear();
        return all;
    }

  private:
    std::string folder_;
    mutable std::vector<std::string> made_;
};

// Writes a new file (it must not exist); 0 or the system's error.
int writeNewFile(const std::string& path, std::string_view content, bool flush = false) {
    // O_EXCL refuses any existing name, including a symbolic link, so nothing already in the
    // folder is written through. O_NONBLOCK keeps the open from waiting, and 0600 gives only this
    // user access to the probe.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    const char* p = content.data();
    std::size_t left = content.size();
    // Partial writes advance p and left until everything is written; an EINTR is retried rather
    // than reported.
    while (left > 0 && error == 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // The fsync is attempted only when the caller asked for it and the write succeeded.
    if (error == 0 && flush && ::fsync(fd) != 0)
        error = errno;
    // A close error is kept only when nothing failed before it, so the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Returns 0 on success, so that `if (int error = writeNewFile(...))` means the write failed.
    return error;
}

// The content of a regular file, read without blocking on a FIFO.
std::optional<std::string> readSmallFile(const std::string& path) {
    // O_NONBLOCK makes the open of a FIFO return at once instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes is the end of the file and returns what was gathered, possibly an
        // empty string; a read error returns nothing.
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return std::nullopt;
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        // Reading stops as soon as the content passes LargestSensibleFile, so an endless or huge
        // file gives nullopt rather than filling memory.
        if (content.size() > static_cast<std::size_t>(LargestSensibleFile)) {
            ::close(fd);
            return std::nullopt;
        }
    }
}

// Names a mode for messages. "a symbolic link" can only come from a mode filled by lstat; anything
// not matched, regular files included, falls through to "not a regular file".
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

std::string advice(int error, const std::string& what) {
    switch (error) {
    case EROFS:
        return "The file system is mounted read-only: mount it read-write.";
    case ENOSPC:
    case EDQUOT:
        return "The disk or the quota is full: make room.";
    case EACCES:
    case EPERM:
        return "Give everyone who uses the board " + what + ".";
    default:
        return "";
    }
}

// ---- the folder itself ------------------------------------------------------

CheckResult readCheck(const std::string& folder) {
    // Listing the folder needs read and execute permission on it; a failure here keeps the errno
    // for both the message and the advice.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        const int error = errno;
        return failure("read", "the folder cannot be listed (" + systemError(error) + ").",
                       advice(error, "read and execute permission on the folder"));
    }
    std::size_t count = 0;
    while (::readdir(dir))
        ++count;
    ::closedir(dir);
    // Two is subtracted for the "." and ".." entries. The count includes hidden files, but no
    // probe file yet, since this check runs before writeCheck.
    return ok("read", "the folder can be listed (" + std::to_string(count - 2) + " entries).");
}

CheckResult writeCheck(const Probes& probes) {
    // The probe is written new and read back whole; a read that fails (nullopt) also compares
    // unequal to the content and reports a faulty share.
    const std::string path = probes.path("write");
    const std::string content = "velmir-board doctor write probe\r\n";
    if (int error = writeNewFile(path, content))
        return failure("write", "no file can be created here (" + systemError(error) + ").",
                       advice(error, "write permission on the folder"));
    if (readSmallFile(path) != content)
        return failure("write", "a file written here reads back different.",
                       "The share or its cache is faulty: try another mount or server.");
    return ok("write", "a new file can be written and read back.");
}

// A folder with the sticky bit lets a user rename or delete only his own
// files: no copy of another user can replace a board (or a lock file) he
// does not own.
std::optional<CheckResult> stickyFolderCheck(const std::string& folder) {
    // With no sticky bit, or when the folder cannot be stat'd, there is nothing to report and
    // renameCheck stays ok.
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return std::nullopt;
    const std::string todo =
        "Take the sticky bit off the folder (chmod o-t) and share it through a group instead "
        "(see \"The board on a shared folder\" in the README).";
    // A board or lock file owned by neither this user nor the folder's owner cannot be replaced by
    // this user in a sticky folder. That makes the result a failure; otherwise it is only a
    // warning.
    for (const char* name : {BoardFolder::BoardName, BoardFolder::LockName}) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && st.st_uid != ::geteuid() &&
            st.st_uid != dir.st_uid)
            return failure("rename",
                           std::string("the folder is sticky (mode ") +
                               (dir.st_mode & S_IWOTH ? "1777" : "+t") + ") and " + name +
                               " belongs to another user, so this user's copy can never replace "
                               "it.",
                           todo);
    }
    // Reached when the folder is sticky but no existing board or lock file belongs to a third
    // user, so nothing is blocked yet.
    return warning("rename",
                   "the folder is sticky: a user may replace only the files he owns, so the "
                   "first user to write the board would be the only one who can.",
                   todo);
}

CheckResult renameCheck(const Probes& probes, const std::string& folder) {
    // Two probes: the rename must carry "newer" over the existing "older" file.
    const std::string from = probes.path("rename-new");
    const std::string to = probes.path("rename-old");
    const std::string newer = "newer\r\n";
    if (int error = writeNewFile(from, newer); error != 0)
        return notTried("rename", "no file can be written (" + systemError(error) + ")");
    if (int error = writeNewFile(to, "older\r\n"); error != 0)
        return notTried("rename", "no file can be written (" + systemError(error) + ")");
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        return failure("rename",
                       "a file cannot be renamed over another (" + systemError(error) + ").",
                       "The board is replaced that way at every change: use a share that allows "
                       "it (on Samba, the user needs the right to delete files).");
    }
    // A rename that succeeds must also leave the target holding the new text and the source name
    // gone; either fault is a failure.
    if (readSmallFile(to) != newer || ::access(from.c_str(), F_OK) == 0)
        return failure("rename", "a rename over a file did not replace it.",
                       "Use another file system or share for the board.");
    // The program's own replace: a temporary file, flushed and renamed.
    if (!atomicWriteFile(heldPath(to), "newest\r\n") || readSmallFile(to) != "newest\r\n")
        return failure("rename", "the program's flushed replace of a file fails here.",
                       "Use another file system or share for the board.");
    // The sticky test runs only after a plain rename is shown to work; it can turn this ok into a
    // warning or a failure.
    if (std::optional<CheckResult> sticky = stickyFolderCheck(folder))
        return *sticky;
    return ok("rename", "a rename replaces a file in one step.");
}

CheckResult fsyncCheck(const Probes& probes, const std::string& folder) {
    const std::string path = probes.path("fsync");
    // 4096 bytes are written and flushed. When the write fails, whether the file exists separates
    // an open that failed (not tried) from a write, fsync or close that failed on a file that was
    // created (failure).
    if (int error = writeNewFile(path, std::string(4096, 'x'), true); error != 0) {
        if (::access(path.c_str(), F_OK) != 0)
            return notTried("fsync", "no file can be written (" + systemError(error) + ")");
        return failure("fsync",
                       "a file cannot be flushed to the disk (" + systemError(error) + ").",
                       "Changes could be lost at a power cut or a crash of the server: use a "
                       "file system or share that supports fsync.");
    }
    // The folder itself is flushed through a descriptor opened on it; this is what makes a rename
    // survive a crash.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderFlushed = fd >= 0 && ::fsync(fd) == 0;
    // errno is captured before close can change it. It is used only when the open or the fsync
    // failed.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!folderFlushed)
        return warning("fsync",
                       "files can be flushed, the folder cannot (" + systemError(error) + ").",
                       "The program goes on without it, but a power cut may undo its last "
                       "change.");
    return ok("fsync", "files and the folder can be flushed to the disk.");
}

CheckResult clockCheck(const Probes& probes, const DoctorOptions& options) {
    // options.now and options.fileTime let a caller supply the clock and the file time; when
    // unset, the system clock (in whole seconds) and fileModificationTime are used.
    auto now = [&] {
        return options.now ? options.now()
                           : static_cast<std::int64_t>(
                                 std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
    };
    const std::string path = probes.path("clock");
    // before and after bracket the write and the stat, so the file's stamp counts as right
    // anywhere in [before, after].
    const std::int64_t before = now();
    if (int error = writeNewFile(path, "clock\r\n"); error != 0)
        return notTried("clock", "no file can be written (" + systemError(error) + ")");
    const std::optional<std::int64_t> stamp =
        options.fileTime ? options.fileTime(path) : fileModificationTime(path);
    const std::int64_t after = now();
    if (!stamp)
        return failure("clock", "the time of a file just written cannot be read.");
    // apart is how far the stamp lies outside that window, negative when it is earlier. With
    // before=1000, after=1001 and stamp 1090, apart=89, which exceeds the 60-second tolerance, so
    // the folder is 89 seconds ahead.
    const std::int64_t apart = *stamp < before  ? *stamp - before
                               : *stamp > after ? *stamp - after
                                                : 0;
    if (apart < -ClockTolerance || apart > ClockTolerance) {
        const std::int64_t distance = apart < 0 ? -apart : apart;
        // 120 seconds or more is shown in whole minutes: 150 gives "2 minutes".
        std::string amount = distance >= 120 ? std::to_string(distance / 60) + " minutes"
                                             : std::to_string(distance) + " seconds";
        return failure("clock",
                       "the folder's clock is " + amount + (apart > 0 ? " ahead of" : " behind") +
                           " this computer's.",
                       "Copies decide the daily reset and the schedules by their own date: set "
                       "the server and every computer by the same time source (NTP).");
    }
    return ok("clock", "the folder's clock agrees with this computer's (" +
                           std::to_string(apart < 0 ? -apart : apart) + " s apart).");
}

// ---- the lock ---------------------------------------------------------------

// Tries the lock in a second process; its result, or nothing when the process
// could not be started or did not answer in time.
std::optional<LockResult> lockInChildProcess(const BoardFolder& board) {
    // The lock is tried in a child process because a lock held by this process would not refuse a
    // second attempt made from the same process.
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0)
        ::_exit(static_cast<int>(board.hold().lock()));
    int status = 0;
    milliseconds pause{1};
    // The child is polled without blocking, with pauses that double from 1 ms up to a 100 ms cap.
    // The sum of the pauses is limited to 10 s; the time spent in waitpid is not counted.
    for (milliseconds waited{0}; waited < milliseconds{10000}; waited += pause) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child killed by a signal, or an exit status above LockResult::Failed, is not taken
            // as a lock result.
            if (!WIFEXITED(status) || WEXITSTATUS(status) > static_cast<int>(LockResult::Failed))
                return std::nullopt;
            return static_cast<LockResult>(WEXITSTATUS(status));
        }
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds{100});
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

CheckResult lockCheck(const std::string& folder, const DoctorOptions& options,
                      bool folderHoldsNoBoard) {
    const std::string lockName = BoardFolder::LockName;
    // The lock path comes from BoardFolder, as every copy computes it. When nativePath gives no
    // native form, folder/LockName is used for the stat, unlink and access calls below.
    const std::string lockFile = BoardFolder(heldPath(folder)).lockPath();
    const std::string lockNative = nativePath(lockFile).value_or(folder + "/" + lockName);
    struct stat st {};
    // lstat, so a link in the lock file's place is itself seen and refused rather than followed.
    const bool existed = ::lstat(lockNative.c_str(), &st) == 0;
    // The lock file is never followed through a link, and must have one
    // name only: another member of the folder's group could otherwise point
    // every copy at a file of a user's.
    if (existed && !S_ISREG(st.st_mode))
        return failure("lock", lockName + " is " + kindOf(st.st_mode) + ".",
                       "Remove it while no copy runs; the program creates the lock file.");
    // A single name is required; with st_nlink 2 the same file is also reachable under another
    // name.
    if (existed && st.st_nlink > 1)
        return failure("lock", lockName + " has " + std::to_string(st.st_nlink) + " hard links.",
                       "Remove it while no copy runs; the program creates the lock file.");

    // first starts at Busy; the hold's lock() always overwrites it before the switch reads it.
    LockResult first = LockResult::Busy;
    std::optional<LockResult> second;
    // The inner block limits the hold's lifetime to the two attempts, so the lock is no longer
    // held by this process during the reporting below.
    bool removed = false;
    {
        // The lock as every copy takes it, waiting for a busy folder as they
        // do.
        const BoardFolder board(heldPath(folder));
        // options.lockPatience is how long this attempt waits for a folder that another copy is
        // busy with.
        BoardFolder::Hold hold = board.hold(options.lockPatience);
        first = hold.lock();
        if (first == LockResult::Acquired) {
            // The child's attempt happens while this process still holds the lock, so a Busy
            // answer is the correct outcome.
            second = lockInChildProcess(board);
            // A lock file made for a folder that holds no board yet goes again,
            // removed while it is still locked.
            if (!existed && folderHoldsNoBoard)
                removed = ::unlink(lockNative.c_str()) == 0;
        }
    }

    switch (first) {
    case LockResult::Busy:
        return warning("lock",
                       "another copy held the board's lock (" + lockName + ") the whole time.",
                       "Run the check again.");
    case LockResult::Unsupported:
        return failure("lock", "the file system refuses locks (no locks available).",
                       "Copies saving at the same moment may undo each other's changes: mount "
                       "the share with byte-range locks enabled. " +
                           ShareAdvice);
    case LockResult::Failed: {
        // A second access call recovers an errno for the message. An existing file is tested for
        // read and write, and a missing one only for existence; when access succeeds, no reason is
        // added.
        const int error =
            ::access(lockNative.c_str(), existed ? (R_OK | W_OK) : F_OK) == 0 ? 0 : errno;
        return failure("lock",
                       (existed ? "the lock file " + lockName + " cannot be opened for writing"
                                : "the lock file " + lockName + " cannot be created") +
                           (error ? " (" + systemError(error) + ")." : "."),
                       existed
                           ? "Give everyone who uses the board read and write permission on " +
                                 lockName + "."
                           : "Give everyone who uses the board write permission on the folder.");
    }
    case LockResult::Acquired:
        break;
    }
    // The note appears only when this check created the lock file and did not remove it.
    const std::string kept =
        existed || removed ? ""
                           : " (" + lockName + " was created and stays, as the program leaves it)";
    if (!second)
        return failure("lock", "a second process could not try the lock" + kept + ".");
    // Each second result is reported with the kept note. Busy is the only ok outcome; Acquired
    // means the locks do not exclude each other.
    switch (*second) {
    case LockResult::Busy:
        return ok("lock", "the board's lock is held and a second process is refused" + kept + ".");
    case LockResult::Acquired:
        return failure("lock",
                       "a second process took the board's lock while it was held" + kept + ".",
                       "Copies saving at the same moment may undo each other's changes: mount "
                       "the share with byte-range locks enabled. " +
                           ShareAdvice);
    case LockResult::Unsupported:
    case LockResult::Failed:
        return failure("lock", "a second process could not open or lock " + lockName + kept + ".");
    }
    // Reached only for a value outside the enum's named cases.
    return failure("lock", "unexpected lock result.");
}

// ---- how the folder is mounted ----------------------------------------------

std::string unescapeMountField(std::string_view field) {
    // mountinfo writes spaces and other special bytes as a backslash and three octal digits:
    // "/mnt/a\040b" becomes "/mnt/a b". Anything else is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The i + 3 < size test guarantees that three characters follow the backslash before they
        // are checked as octal digits.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1,
                        field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// True when mountPoint is path or one of its ancestors at a component boundary: "/mnt/share"
// contains "/mnt/share" and "/mnt/share/x", but not "/mnt/sharex". "/" contains every path.
bool isUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Matches a whole comma-separated item, so "nolock" does not match "nolockd" or "lock=nolock".
bool hasOption(const std::string& options, std::string_view option) {
    std::size_t start = 0;
    // `<=` lets an empty last item after a trailing comma be compared too; start passing the size
    // ends the loop.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        if (std::string_view(options).substr(start, end - start) == option)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Follows links (stat) and keeps whole seconds only, which is the precision clockCheck compares.
std::optional<std::int64_t> fileModificationTime(const std::string& nativeFile) {
    struct stat st {};
    if (::stat(nativeFile.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

namespace {

// How the folder is mounted: the mount point above it, the file system's
// type and its options (the mount's and the file system's).
struct Mount {
    std::string point, type, options;
};

// Returns empty fields when no line's mount point lies above realFolder, for example when the
// table could not be read.
Mount mountOf(const std::string& realFolder, std::string_view mountinfo) {
    // Fields: id parent major:minor root mount-point options [optional...] -
    // type source super-options.
    std::string bestPoint, type, options;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // The "-" field separates the variable optional fields from the type, source and super
        // options; lines without it or too short are skipped.
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 3)
            continue;
        const std::string point = unescapeMountField(f[4]);
        // The longest mount point above the folder; of equal ones the last
        // (mounted on top).
        if (!isUnder(realFolder, point) || point.size() < bestPoint.size())
            continue;
        bestPoint = point;
        type = dash[1];
        // The mount's own options and the super options are joined into one comma list, so
        // hasOption and optionValue search both.
        options = f[5] + "," + dash[3];
    }
    return {bestPoint, type, options};
}

// The value of option=N, or std::nullopt when the option is not given.
std::optional<long> optionValue(const std::string& options, std::string_view option) {
    // For example, with "rw,actimeo=30,acregmax=5" and option "actimeo" the result is 30. A bare
    // "actimeo", or "actimeox=3", does not count, because the name must be followed directly by
    // '='.
    std::optional<long> found;
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        const std::string_view item = std::string_view(options).substr(start, end - start);
        if (item.size() > option.size() && item.substr(0, option.size()) == option &&
            item[option.size()] == '=')
            if (auto n = digitsNumber(item.substr(option.size() + 1)))
                found = static_cast<long>(*n); // the last one given counts
        start = end + 1;
    }
    return found;
}

} // namespace

// mountOf is given the resolved folder path, since the table lists real mount points.
CheckResult shareCheck(const std::string& realFolder, std::string_view mountinfo) {
    const Mount mount = mountOf(realFolder, mountinfo);
    const std::string& bestPoint = mount.point;
    const std::string& type = mount.type;
    const std::string& options = mount.options;
    // An empty type means no mount was found, so nothing can be said about locking.
    if (type.empty())
        return warning("share", "how the folder is mounted cannot be told.");
    const std::string where = " (" + type + " at " + bestPoint + ")";
    const std::string localOnly = "locks taken here do not reach the other computers" + where;
    // For NFS, nolock and the local_lock values all and posix keep byte-range locks on this
    // computer, which is what the lock check depends on.
    if (type == "nfs" || type == "nfs4") {
        for (const char* option : {"nolock", "local_lock=all", "local_lock=posix"})
            if (hasOption(options, option))
                return failure("share",
                               std::string("mounted with ") + option + ": " + localOnly + ".",
                               "Mount the share without nolock and with local_lock=none "
                               "(the default). " +
                                   ShareAdvice);
        return ok("share", "an NFS share whose locks go to the server" + where + ".");
    }
    // For SMB, nobrl keeps byte-range locks on the client.
    if (type == "cifs" || type == "smb3") {
        if (hasOption(options, "nobrl"))
            return failure("share", "mounted with nobrl: " + localOnly + ".",
                           "Mount the share without nobrl. " + ShareAdvice);
        return ok("share", "an SMB share whose byte-range locks go to the server" + where + ".");
    }
    if (type == "fuse.sshfs")
        return warning("share", "sshfs keeps " + localOnly + ".",
                       "Use Samba or NFS if copies on several computers share the board. " +
                           ShareAdvice);
    // Any other type starting with "fuse" (rfind at 0 is a prefix test) is only a warning, because
    // its locking cannot be judged here.
    if (type.rfind("fuse", 0) == 0)
        return warning("share",
                       "a FUSE file system: whether its locks reach other computers "
                       "depends on it" +
                           where + ".",
                       ShareAdvice);
    // Every other type, such as a local disk file system, is ok.
    return ok("share", "file system " + type + ", mounted at " + bestPoint + ".");
}

// Returns nothing unless the folder is on NFS or SMB, and examineFolder then adds no cache line.
std::optional<CheckResult> cacheCheck(const std::string& realFolder, std::string_view mountinfo) {
    const Mount mount = mountOf(realFolder, mountinfo);
    const bool nfs = mount.type == "nfs" || mount.type == "nfs4";
    const bool smb = mount.type == "cifs" || mount.type == "smb3";
    if (!nfs && !smb)
        return std::nullopt;
    const std::string where = " (" + mount.type + " at " + mount.point + ")";
    // The options that keep a file's attributes (its size and time) in the
    // client for more than a second, as given.
    std::string given;
    long longest = 0;
    // Only attribute-cache options set above one second are collected. With
    // "actimeo=30,acregmax=1", given is "actimeo=30" and longest is 30.
    for (const char* option : {"actimeo", "acregmin", "acregmax", "acdirmin", "acdirmax"}) {
        const std::optional<long> value = optionValue(mount.options, option);
        if (!value || *value <= 1)
            continue;
        given += (given.empty() ? "" : ", ") + std::string(option) + "=" + std::to_string(*value);
        longest = std::max(longest, *value);
    }
    // nocto takes precedence over the other cache findings. The stated wait is the longest
    // collected option, or 60 s when none was given.
    if (nfs && hasOption(mount.options, "nocto")) {
        // Without close-to-open, an open no longer asks the server either:
        // the attribute cache decides (acregmax, 60 s unless given).
        const long wait = longest ? longest : 60;
        return warning("cache",
                       "mounted with nocto" + (given.empty() ? "" : ", " + given) +
                           ": opening the board file does not ask the server whether it "
                           "changed, so another computer's change may show only after up to " +
                           std::to_string(wait) + " s" + where + ".",
                       "Mount without nocto (and with actimeo=1 if other programs read the "
                       "board).");
    }
    // These SMB cache modes assume this client is the only writer, so other computers' changes may
    // not show.
    if (smb) {
        for (const char* mode : {"cache=singleclient", "cache=ro"})
            if (hasOption(mount.options, mode))
                return warning("cache",
                               std::string("mounted with ") + mode +
                                   ": the client takes it that no other computer changes the "
                                   "files, so another computer's change may not show" +
                                   where + ".",
                               "Mount with cache=strict (the default).");
    }
    // Long attribute timeouts alone are a warning only for programs that look at the file's time;
    // the board opens the file itself.
    if (!given.empty())
        return warning("cache",
                       "mounted with " + given + ": attributes are kept for up to " +
                           std::to_string(longest) +
                           " s. The board's own looks open the file and see another "
                           "computer's change at once; a program that only looks at the file's "
                           "time may not" +
                           where + ".",
                       "Mount with actimeo=1 (or without these options) if such programs read "
                       "the board.");
    return ok("cache", "the board's looks open the file, so the client asks the server each "
                       "time" +
                           where + ".");
}

namespace {

// ---- the board's files ------------------------------------------------------

// A board file that may be read: a regular file of sensible size. An empty
// optional when it can be decoded, otherwise the result to report.
std::optional<CheckResult> unusableFile(const std::string& name, const std::string& path,
                                        bool& missing, const std::string& whenMissing,
                                        const std::string& todoWhenMissing) {
    // stat follows links, so a link to a regular file passes. missing is set only when the file
    // does not exist at all (ENOENT); the caller's flag is otherwise left as it was.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            missing = true;
            return warning(name, whenMissing, todoWhenMissing);
        }
        return failure(name, "cannot be looked at (" + systemError(error) + ").");
    }
    if (!S_ISREG(st.st_mode))
        return failure(name, name + " is " + kindOf(st.st_mode) + ".",
                       "Remove it and put the file in its place.");
    // A board-sized file is a few dozen kilobytes (see LargestSensibleFile); anything larger is
    // refused before it is read.
    if (st.st_size > LargestSensibleFile)
        return failure(name,
                       name + " is " + std::to_string(st.st_size) +
                           " bytes, far too large for this file.",
                       "Restore it from a good copy.");
    // The open only tests that the file can be read; it is closed at once. O_NONBLOCK keeps it
    // from waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return failure(name, name + " cannot be read (" + systemError(error) + ").",
                       advice(error, "read and write permission on " + name));
    }
    ::close(fd);
    return std::nullopt;
}

// A message box text on one line.
std::string oneLine(const std::string& text) {
    // Each run of CR and LF becomes a single space, never at the start, and trailing spaces are
    // trimmed: "a\r\nb\n" becomes "a b".
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

CheckResult boardFileCheck(const std::string& folder, bool& missing) {
    const std::string name = BoardFolder::BoardName;
    if (auto unusable = unusableFile(name, folder + "/" + name, missing, "no board file yet.",
                                     "Put the board file here before the copies start."))
        return *unusable;
    std::ostringstream out, err;
    // The tool's own check command is run on the folder, and its output and errors are captured as
    // the findings.
    const int rc = boardCheck({folder}, out, err);
    std::string said = out.str();
    // Only one final newline is dropped; the text inside is kept as printed.
    if (!said.empty() && said.back() == '\n')
        said.pop_back();
    if (rc == ExitOk) {
        std::string warnings = err.str();
        const std::string prefix = "velmir-board: warning: ";
        // The tool's "velmir-board: warning: " prefixes are removed, so only the warnings' own
        // words go into the line.
        for (std::size_t at; (at = warnings.find(prefix)) != std::string::npos;)
            warnings.erase(at, prefix.size());
        // A leading "ok " from the check command is dropped, and the rest follows "decodes: ".
        std::string found = "decodes: " + said.substr(said.rfind("ok ", 0) == 0 ? 3 : 0) + ".";
        if (!warnings.empty())
            return warning(name, found + " " + oneLine(warnings) + ".");
        return ok(name, found);
    }
    if (rc == ExitCorrupt)
        return failure(
            name, "does not decode: " + said.substr(said.rfind("corrupt: ", 0) == 0 ? 9 : 0) + ".",
            "Restore the board from " + std::string(BoardFolder::BackupName) +
                " in the administration dialog, or mend that line.");
    return failure(name, oneLine(err.str()));
}

CheckResult backupFileCheck(const std::string& folder) {
    const std::string name = BoardFolder::BackupName;
    bool missing = false;
    if (auto unusable = unusableFile(name, folder + "/" + name, missing, "no backup yet.",
                                     "Make one with Backup in the administration dialog."))
        return *unusable;
    int error = 0;
    // The backup is read through BoardFolder as the program reads it; error receives the reason
    // when it cannot be read.
    std::optional<FileHead> head = BoardFolder(heldPath(folder)).readBackup(&error);
    if (!head)
        return failure(name, name + " cannot be read (" + systemErrorText(error) + ").");
    // The restore's own decoder: what it refuses, a restore would refuse.
    const std::variant<BoardFile, BackupProblem> decoded = decodeBackupFile(head->text);
    if (const BackupProblem* problem = std::get_if<BackupProblem>(&decoded)) {
        // Each refusal names the backup's line; the message then says why it was refused.
        std::string what = "line " + std::to_string(problem->line) + ": ";
        switch (problem->kind) {
        case BackupProblem::Kind::HeaderMarker:
        case BackupProblem::Kind::SlotMarker:
            what += "lacks the marker " + problem->text;
            break;
        case BackupProblem::Kind::Count:
            what += "the number of people \"" + problem->text + "\" is no number from 0 to " +
                    std::to_string(MaxStaff);
            break;
        case BackupProblem::Kind::Lock:
            // The two accepted codes are stated as the decoder checks them.
            what += "lock code \"" + problem->text + "\" is neither 187 nor 32";
            break;
        }
        return failure(name, "a restore would refuse it: " + what + ".",
                       "Make a new backup with Backup in the administration dialog.");
    }
    // A decodable backup reports how many people it lists.
    return ok(name, "a restore would take it (" +
                        std::to_string(std::get<BoardFile>(decoded).numReg()) + " people).");
}

// A plan of file moves that an administrator's OK left unfinished, and files
// that a plan parked.
CheckResult movesCheck(const std::string& folder) {
    const std::string planName = BoardFolder::PlanName;
    std::vector<std::string> parked;
    // Parked files are hidden names containing ".moving." or ".left."; a folder that cannot be
    // listed yields none.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 1 && n[0] == '.' &&
                (n.find(".moving.") != std::string::npos || n.find(".left.") != std::string::npos))
                parked.push_back(n);
        }
        ::closedir(d);
    }
    // Sorted so the listing does not depend on the order of readdir.
    std::sort(parked.begin(), parked.end());
    struct stat st {};
    // lstat, so a plan name that is a link also counts as present.
    const bool planThere = ::lstat((folder + "/" + planName).c_str(), &st) == 0;
    std::string found;
    if (planThere) {
        std::optional<FileMovePlan> plan;
        if (auto text = readSmallFile(folder + "/" + planName))
            plan = decodeFileMovePlan(*text);
        BoardFile board;
        std::optional<FileHead> head = BoardFolder(heldPath(folder)).readBoard();
        // Whether the plan is carried out is judged against the current board. A board that cannot
        // be read or decoded sends the plan to the "not the board's" report.
        const bool boardRead = head && !decodeBoardFile(head->text, board);
        if (!plan)
            found = planName + " (a plan of file moves) cannot be read.";
        else if (boardRead && plan->belongsTo(board))
            found = planName + " holds file moves of the list of names not yet finished (" +
                    std::to_string(plan->steps.size() - plan->done) +
                    " steps); the next copy that saves finishes them.";
        else
            found = planName + " holds file moves for list version " + plan->version +
                    ", not the board's: they are not carried out.";
    }
    if (!parked.empty()) {
        if (!found.empty())
            found += " ";
        found += "Files put aside while people's files moved: ";
        for (std::size_t i = 0; i < parked.size(); ++i)
            found += (i ? ", " : "") + parked[i];
        found += ".";
    }
    // Only the absence of both a plan and parked files is ok; either one alone gives a warning.
    if (found.empty())
        return ok("moves", "no file moves of the list of names are waiting.");
    return warning("moves", found,
                   "Look at what they hold, and give each to its person (their slot number, "
                   "and the parked file's own ending) or remove it.");
}

CheckResult settingsFileCheck(const std::string& folder) {
    const std::string name = BoardFolder::OfficeOptionsName;
    bool missing = false;
    // A missing options file is a warning, not a failure: the copies still run, asking at start-up
    // whether to go on.
    if (auto unusable =
            unusableFile(name, folder + "/" + name, missing,
                         "no office options file: every copy asks at start-up whether to go on.",
                         "Save the options once in the administration dialog."))
        return *unusable;
    const BoardFolder board(heldPath(folder));
    const std::optional<std::string> text = board.readOfficeOptions();
    if (!text)
        return failure(name, name + " cannot be read.");
    // The text is parsed as a profile file and turned into AdminSettings the way the program reads
    // it, so the values shown are the ones the copies use.
    const AdminSettings admin = adminSettingsFrom(ProfileFile::parse(*text));
    std::string found = "DailyReset=" + admin.DailyReset + ", messages " +
                        (admin.MessagesEnabled ? "on" : "off") + ", confirm changes " +
                        (admin.ConfirmChanges ? "on" : "off") + ".";
    const std::string& reset = admin.DailyReset;
    // An empty DailyReset, or one of the three named values, is accepted; anything else is a
    // warning.
    if (!reset.empty() && reset != "NoReset" && reset != "AdminToReset" && reset != "AllToReset")
        return warning(name,
                       found + " That DailyReset is none of NoReset, AdminToReset, AllToReset "
                               "and acts as NoReset.",
                       "Choose the daily reset again in the administration dialog.");
    return ok(name, found);
}

std::string realPathOf(const std::string& folder) {
    std::error_code ec;
    // canonical resolves links, so the folder is matched against the real mount points. When it
    // fails, the absolute, normalized path is used instead, with links left unresolved.
    fs::path real = fs::canonical(folder, ec);
    return ec ? fs::absolute(folder, ec).lexically_normal().string() : real.string();
}

} // namespace

std::vector<CheckResult> examineFolder(const std::string& folderArgument,
                                       const DoctorOptions& options) {
    std::vector<CheckResult> results;
    // Redundant "." components and repeated slashes are removed, so "/srv/board/./" becomes
    // "/srv/board/".
    const std::string folder = fs::path(folderArgument).lexically_normal().string();
    struct stat st {};
    // A folder that cannot be reached or is not a folder gives a single result, and none of the
    // other checks run.
    if (::stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        results.push_back(failure("read",
                                  folder + " cannot be reached (" + systemError(error) + ").",
                                  "Give the board folder's path, or mount the share first."));
        return results;
    }
    if (!S_ISDIR(st.st_mode)) {
        results.push_back(
            failure("read", folder + " is " + kindOf(st.st_mode) + ", not a folder."));
        return results;
    }

    // lstat, so even a dangling link among the four names marks the folder as holding a board.
    // This flag decides whether lockCheck removes a lock file it created.
    bool holdsNoBoard = true;
    for (const char* file : {BoardFolder::BoardName, BoardFolder::BackupName,
                             BoardFolder::OfficeOptionsName, BoardFolder::LockName}) {
        struct stat f {};
        if (::lstat((folder + "/" + file).c_str(), &f) == 0)
            holdsNoBoard = false;
    }

    Probes probes(folder);
    results.push_back(readCheck(folder));
    CheckResult write = writeCheck(probes);
    // Only an ok write check lets the rename, fsync and clock checks run; otherwise each is
    // reported as not tried.
    const bool writable = write.status == CheckStatus::Ok;
    results.push_back(std::move(write));
    const std::string cannotWrite = "nothing can be written in the folder";
    results.push_back(writable ? renameCheck(probes, folder) : notTried("rename", cannotWrite));
    results.push_back(writable ? fsyncCheck(probes, folder) : notTried("fsync", cannotWrite));
    results.push_back(writable ? clockCheck(probes, options) : notTried("clock", cannotWrite));
    // The probes are removed before the lock check, so the folder is left as it was found. Any
    // that remain are reported as a separate "tidy" failure.
    if (!probes.removeAll())
        results.push_back(failure("tidy",
                                  "a probe file " + probes.prefix() + "* could not be removed.",
                                  "Remove it by hand."));
    results.push_back(lockCheck(folder, options, holdsNoBoard));

    std::string mounts;
    // An unreadable mount table leaves mounts empty: the share check then warns, and the cache
    // check adds nothing.
    if (auto table = readSmallFile(options.mountTable))
        mounts = *table;
    // realPathOf is called separately for each of the two checks.
    results.push_back(shareCheck(realPathOf(folder), mounts));
    if (std::optional<CheckResult> cache = cacheCheck(realPathOf(folder), mounts))
        results.push_back(std::move(*cache));

    bool noBoard = false;
    // The file checks come last and run even when earlier checks failed, since each opens its
    // files by itself.
    results.push_back(boardFileCheck(folder, noBoard));
    results.push_back(backupFileCheck(folder));
    results.push_back(settingsFileCheck(folder));
    results.push_back(movesCheck(folder));
    return results;
}

std::string reportLine(const CheckResult& result) {
    // The status word is padded to 9 columns and the name to column 21; a longer name is followed
    // by one space. For example, "ok" and "lock" give "ok       lock" padded to 21 columns, then
    // the found text.
    std::string status = result.status == CheckStatus::Ok        ? "ok"
                         : result.status == CheckStatus::Warning ? "warning"
                                                                 : "failure";
    std::string line = status;
    line.resize(9, ' ');
    line += result.name;
    if (line.size() < 21)
        line.resize(21, ' ');
    else
        line += ' ';
    line += result.found;
    if (!result.todo.empty())
        line += " " + result.todo;
    return line;
}

int reportFolder(const std::string& folder, const DoctorOptions& options, std::ostream& out) {
    int warnings = 0, failures = 0;
    for (const CheckResult& result : examineFolder(folder, options)) {
        out << reportLine(result) << '\n';
        warnings += result.status == CheckStatus::Warning;
        failures += result.status == CheckStatus::Failure;
    }
    // Plurals by count: 1 gives "1 check", 2 gives "2 checks".
    auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    if (failures > 0)
        out << folder << " is not fit to hold the board: " << count(failures, "check")
            << " failed.\n";
    else
        out << folder << " is fit to hold the board"
            << (warnings ? ", with " + count(warnings, "warning") : std::string()) << ".\n";
    // Only failures change the exit code; warnings still give ExitOk.
    return failures > 0 ? ExitCheckFailed : ExitOk;
}

int boardDoctor(const DoctorRequest& req, std::ostream& out, std::ostream&) {
    // Runs the same checks and report as reportFolder, with default-constructed DoctorOptions.
    return reportFolder(req.folder, DoctorOptions{}, out);
}

} // namespace velmir
