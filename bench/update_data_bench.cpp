// One read-merge-write cycle on a full board (with and without the change
// journal), against the floor: reading the
// same bytes and writing them back with the same flush and rename, and
// nothing else; and against that floor with the lock and the looks at the
// files that the shared folder's rules add. The board folder is a fresh folder in $VELMIR_BENCH_DIR
// (default: the system's temporary folder), so that the flushes reach the
// storage being measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "board/board_codec.h"
#include "board/board_store.h"
#include "board/record_edits.h"
#include "mainwindow/list_presenter.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "platform/user_dialogs.h"

namespace {

using namespace velmir;

class QuietDialogs : public UserDialogs {
  public:
    void warning(const std::string&) override { ++messages; }
    void error(const std::string&) override { ++messages; }
    void information(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
    bool warningYesNo(const std::string&) override { return false; }
    void generalError(const std::string&) override { ++messages; }
    int messages = 0;
};

class BenchFolder {
  public:
    BenchFolder() {
        const char* base = std::getenv("VELMIR_BENCH_DIR");
        std::filesystem::path root =
            base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        std::string tmpl = (root / "velmir-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed in " + root.string());
        path = tmpl;
        // A full board: every slot in use, with typical texts.
        Board board;
        board.FileTag = "OFFICE";
        board.LastResetDate = "20010305";
        board.OldVerID = "1";
        board.NumReg = MaxStaff;
        for (int n = 1; n <= MaxStaff; ++n)
            board.slot(n) = StaffRecord{" Staff Member Number " + std::to_string(n),
                                        " 555-0" + std::to_string(100 + n),
                                        n % 3 ? "Out to lunch Back by 1:30" : " ",
                                        n % 3 ? "OUT" : "IN", n % 7 ? LockOff : LockOn};
        if (!atomicWriteFile(file(), encodeBoard(board)))
            throw std::runtime_error("cannot write the board");
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file() const { return path + "/staffx.dat"; }
    std::string path;
};

// With journal 1 the office keeps a change journal (every cycle appends its
// lines beside the board, and the journal turns over at its size), with 0 it
// keeps none.
void BM_UpdateDataCycle(benchmark::State& state) {
    BenchFolder folder;
    const bool journal = state.range(0) != 0;
    if (!atomicWriteFile(heldPath(folder.path + "/adminx.cfg"),
                         std::string("[Options]\r\nDailyReset=NoReset\r\n[Journal]\r\nKeepDays=") +
                             (journal ? "30" : "0") + "\r\n"))
        state.SkipWithError("cannot write the office options");
    QuietDialogs dialogs;
    DebugLog log;
    FixedClock clock;
    BoardStore store(BoardFolder{heldPath(folder.path)}, " Staff Member Number 42", dialogs, log,
                     clock);
    // The list's rows are rebuilt as in the program.
    SilentBoardView view;
    ListPresenter list(store, view);
    RowLook look;
    look.nameWidth = 20;
    look.phoneWidth = 10;
    look.noteWidth = 70;
    list.setLook(look);
    store.readBoard();

    int i = 0;
    for (auto _ : state) {
        // One user's edit: a changed note, so that every cycle writes (the
        // record is locked: the edit applies to it as a schedule item does).
        record::Edit edit;
        edit.evenIfLocked = true;
        edit.name = store.board().slot(42).Name;
        edit.note = (i++ & 1) ? "In a meeting" : "Out to lunch Back by 1:30";
        store.addEdit(42, std::move(edit));
        const CycleOutcome outcome = store.update();
        if (outcome.result != CycleResult::Ok || !outcome.written)
            state.SkipWithError("the cycle failed");
    }
    if (dialogs.messages)
        state.SkipWithError("the cycle showed a message");
}

// Reading the bytes and writing them back through a flushed temporary file
// and a rename, with the folder flushed after: what any safe cycle must pay.
void BM_ReadWriteFloor(benchmark::State& state) {
    BenchFolder folder;
    const std::string file = folder.file();
    const std::string temp = folder.path + "/.staffx.dat.tmp";
    std::string content;
    int i = 0;
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        content.clear();
        char buffer[16384];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            content.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        content[content.size() / 2] ^= static_cast<char>(i++ & 1); // a real change, as above

        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) ==
                                 static_cast<ssize_t>(content.size());
        ok = ok && ::fsync(fd) == 0;
        ::close(fd);
        ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
        int dir = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
        if (!ok)
            state.SkipWithError("the write failed");
    }
}

// The floor with what the rules of the shared folder add to it, and nothing
// of the board's own work (no decoding, merging or encoding): the look at
// whether the board file is a link, the folder lock from before the read to
// after the write, the check that the file read and the file written are
// regular files and the new one's owner and group. With lock_opened_each_time
// 1 the lock file is opened, looked at and closed each time, as the store
// does; with 0 it stays open between cycles and its path is looked at once
// the lock is taken (what keeping it open would save).
void BM_SharedFileFloor(benchmark::State& state) {
    const bool openEachTime = state.range(0) != 0;
    BenchFolder folder;
    const std::string file = folder.file();
    const std::string temp = folder.path + "/.staffx.dat.tmp";
    const std::string lockFile = folder.path + "/staffx.lck";
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 1;
    int kept = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    std::string content;
    int i = 0;
    for (auto _ : state) {
        struct stat st {};
        bool ok = ::lstat(file.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
        int lockFd = kept;
        if (openEachTime) {
            lockFd = ::open(lockFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ok = ok && ::fstat(lockFd, &st) == 0 && ::stat(file.c_str(), &st) == 0;
        }
        lock.l_type = F_WRLCK;
        ok = ok && ::fcntl(lockFd, F_OFD_SETLK, &lock) == 0;
        if (!openEachTime)
            ok = ok && ::stat(lockFile.c_str(), &st) == 0;

        int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ok = ok && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        content.clear();
        char buffer[16384];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            content.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        content[content.size() / 2] ^= static_cast<char>(i++ & 1);

        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ok = ok && fd >= 0 &&
             ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        struct stat made {};
        ok = ok && ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
        ok = ok && ::fsync(fd) == 0;
        ::close(fd);
        ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
        int dir = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);

        lock.l_type = F_UNLCK;
        if (openEachTime)
            ::close(lockFd);
        else
            ::fcntl(lockFd, F_OFD_SETLK, &lock);
        if (!ok)
            state.SkipWithError("the write failed");
    }
    ::close(kept);
}

BENCHMARK(BM_UpdateDataCycle)
    ->ArgName("journal")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWriteFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedFileFloor)
    ->ArgName("lock_opened_each_time")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
