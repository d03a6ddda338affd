/*
 * Tests of the board folder doctor: `examineFolder` runs a fixed, ordered series of checks on a
 * folder and returns one `CheckResult` per check. `reportFolder` prints those results and turns
 * them into an exit code. `shareCheck` and `cacheCheck` judge a folder from a mount table given as
 * text, and `runBoardTool` is the command line in front of it all. Each test builds a folder with
 * `putBoard`, passes `TestOptions` with a one-line mount table and no lock patience, and compares
 * statuses by name through `statusesAre`. Most tests also check that the folder's entries and file
 * contents come out as they went in.
 */
#include "app/board_tool_doctor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>

#include "app/board_tool.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace velmir {
namespace {

namespace fs = std::filesystem;
using testing::entriesOf;
using testing::exitCodeInChild;
using testing::TempFolder;
using testing::testData;

// The names and order of the results `examineFolder` returns. There is no "cache" entry: with the
// tests' ext4 mount table `cacheCheck` yields no result, as the `/home/me/board` case in the cache
// test shows, so the result count matches this list.
const std::vector<std::string> CheckNames = {"read",       "write",      "rename", "fsync",
                                             "clock",      "lock",       "share",  "staffx.dat",
                                             "staffx.bak", "adminx.cfg", "moves"};

// A board folder as the office has it: board, backup and office options.
void putBoard(const TempFolder& dir) {
    // Board and backup get the same valid content, so the backup check finds a board a restore
    // would accept.
    const std::string board = testData("board/example/staffx.dat");
    dir.write("staffx.dat", board);
    dir.write("staffx.bak", board);
    // The first test expects these options to be summed up as "DailyReset=AllToReset, messages
    // on".
    dir.write("adminx.cfg", "[Options]\r\nDailyReset=AllToReset\r\nMessagesEnabled=1\r\n"
                            "ConfirmChanges=0\r\n");
}

// The options of a test: a mount table of one local file system, so that the
// share check does not depend on where the tests run.
struct TestOptions {
    // Holds the mount table file that `options.mountTable` is set from; it lives as long as the
    // options.
    TempFolder tables;
    DoctorOptions options;
    TestOptions() {
        // A single ext4 mount at /, so every folder falls under it and the share check passes
        // wherever the tests run.
        options.mountTable =
            tables.write("mountinfo", "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
        // Zero patience: the lock check gets no time to wait for a lock another copy holds.
        options.lockPatience = std::chrono::milliseconds{0};
    }
};

// A later result with the same name replaces an earlier one; the map then has fewer entries than
// the results, which `statusesAre` catches through its size comparison.
std::map<std::string, CheckResult> byName(const std::vector<CheckResult>& results) {
    std::map<std::string, CheckResult> out;
    for (const CheckResult& r : results)
        out[r.name] = r;
    return out;
}

std::string report(const std::vector<CheckResult>& results) {
    std::string out;
    for (const CheckResult& r : results)
        out += reportLine(r) + "\n";
    return out;
}

// Compares each named check's status; prints the whole report on a mismatch.
bool statusesAre(const std::vector<CheckResult>& results,
                 const std::map<std::string, CheckStatus>& expected) {
    auto found = byName(results);
    // Extra or duplicated results make the sizes differ and fail the comparison before any name is
    // checked.
    bool same = found.size() == CheckNames.size();
    for (const std::string& name : CheckNames) {
        // A check left out of `expected` must be Ok, so a test lists only the checks it expects to
        // differ.
        CheckStatus want = expected.count(name) ? expected.at(name) : CheckStatus::Ok;
        // `found[name]` is read only after `count` has found it, so the lookup never inserts a
        // default result.
        same = same && found.count(name) && found[name].status == want;
    }
    // On a mismatch the full report goes to stderr, so the failing test output shows every check,
    // not just the one that differed.
    if (!same)
        std::cerr << report(results);
    return same;
}

TEST(BoardDoctor, LocalFolderPassesEveryCheckAndIsLeftAsItWas) {
    TempFolder dir;
    putBoard(dir);
    // The lock file is made beforehand so the doctor has nothing to create and the folder listing
    // can be compared exactly.
    dir.write("staffx.lck", "");
    const std::vector<std::string> before = entriesOf(dir.path());
    const std::string board = dir.read("staffx.dat"), backup = dir.read("staffx.bak"),
                      options = dir.read("adminx.cfg");
    TestOptions test;

    const std::vector<CheckResult> results = examineFolder(dir.path(), test.options);
    ASSERT_EQ(results.size(), CheckNames.size());
    // Results must come in `CheckNames` order, not just with the right names.
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].name, CheckNames[i]);
    EXPECT_TRUE(statusesAre(results, {}));
    auto found = byName(results);
    // The example board holds two people; the board check reports the count it decoded.
    EXPECT_NE(found["staffx.dat"].found.find("2 people"), std::string::npos);
    EXPECT_NE(found["adminx.cfg"].found.find("DailyReset=AllToReset, messages on"),
              std::string::npos);

    // The doctor's probes for write, rename and fsync leave no files behind, and the board's own
    // files keep their bytes.
    EXPECT_EQ(entriesOf(dir.path()), before);
    EXPECT_EQ(dir.read("staffx.dat"), board);
    EXPECT_EQ(dir.read("staffx.bak"), backup);
    EXPECT_EQ(dir.read("adminx.cfg"), options);

    std::ostringstream out;
    EXPECT_EQ(reportFolder(dir.path(), test.options, out), ExitOk);
    // The report ends with a verdict line when no check failed.
    EXPECT_NE(out.str().find("is fit to hold the board.\n"), std::string::npos) << out.str();
}

// With no board files, their three checks only warn, and the folder still counts as fit.
TEST(BoardDoctor, EmptyFolderIsFitWithWarningsAndKeepsNothing) {
    TempFolder dir;
    TestOptions test;
    const auto results = examineFolder(dir.path(), test.options);
    EXPECT_TRUE(statusesAre(results, {{"staffx.dat", CheckStatus::Warning},
                                      {"staffx.bak", CheckStatus::Warning},
                                      {"adminx.cfg", CheckStatus::Warning}}));
    // Not even the lock file: the folder held no board.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

// When a board is present, the lock check creates the lock file and leaves it for the copies that
// will use the board.
TEST(BoardDoctor, BoardFolderKeepsTheLockFileItHadToCreate) {
    TempFolder dir;
    putBoard(dir);
    TestOptions test;
    const auto results = examineFolder(dir.path(), test.options);
    EXPECT_TRUE(statusesAre(results, {}));
    EXPECT_NE(byName(results)["lock"].found.find("staffx.lck was created"), std::string::npos);
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"adminx.cfg", "staffx.bak", "staffx.dat", "staffx.lck"}));
}

// The doctor only reads the board's files: an existing lock file keeps its
// bits, whatever they are.
TEST(BoardDoctor, AnExistingLockFileIsLeftAsItIs) {
    TempFolder dir;
    putBoard(dir);
    dir.write("staffx.lck", "");
    // The mask 07777 below also covers the setuid, setgid and sticky bits, so any change to the
    // mode would show.
    ASSERT_EQ(::chmod(dir.file("staffx.lck").c_str(), 0600), 0);
    TestOptions test;
    examineFolder(dir.path(), test.options);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("staffx.lck").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// In a sticky folder a user may replace only his own files: another user's
// board can never be replaced by this user's copy (a failure); the user's
// own is a warning, since the next user's copy will meet the same.
TEST(BoardDoctor, AStickyFolderFailsWhenTheBoardIsAnotherUsers) {
    TempFolder dir;
    putBoard(dir);
    // Mode 01777 sets the sticky bit; with the board owned by the test's own user, rename only
    // warns.
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    TestOptions test;
    auto results = examineFolder(dir.path(), test.options);
    EXPECT_TRUE(statusesAre(results, {{"rename", CheckStatus::Warning}}));
    // Only root can give the board file to another user id, so the failing case runs only as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.file("staffx.dat").c_str(), 40001, 40001), 0);
        results = examineFolder(dir.path(), test.options);
        EXPECT_TRUE(statusesAre(results, {{"rename", CheckStatus::Failure}}));
        EXPECT_NE(byName(results)["rename"].found.find("staffx.dat belongs to another user"),
                  std::string::npos);
        // The advice given is to clear the sticky bit on the folder.
        EXPECT_NE(byName(results)["rename"].todo.find("chmod o-t"), std::string::npos);
    }
}

TEST(BoardDoctor, ReadOnlyFolderFailsEveryCheckThatWrites) {
    TempFolder dir;
    const std::string board = dir.file("board");
    fs::create_directory(board);
    TempFolder source;
    putBoard(source);
    for (const char* name : {"staffx.dat", "staffx.bak", "adminx.cfg"})
        fs::copy_file(source.file(name), board + "/" + name);
    // The parent stays writable while the board folder itself becomes read-only (0555), so every
    // check that creates or replaces a file there must fail.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(board.c_str(), 0555), 0);
    TestOptions test;
    ASSERT_EQ(::chmod(test.tables.path().c_str(), 0755), 0);

    // The checks and the report run in a child process, and its exit code carries the outcome: 0
    // only when the statuses, both messages and `reportFolder`'s exit code all match.
    const int rc = exitCodeInChild([&] {
        const auto results = examineFolder(board, test.options);
        const bool asExpected =
            statusesAre(results, {{"write", CheckStatus::Failure},
                                  {"rename", CheckStatus::Failure},
                                  {"fsync", CheckStatus::Failure},
                                  {"clock", CheckStatus::Failure},
                                  {"lock", CheckStatus::Failure}}) &&
            byName(results)["write"].found.find("Permission denied") != std::string::npos &&
            byName(results)["lock"].found.find("cannot be created") != std::string::npos;
        std::ostringstream out;
        return asExpected && reportFolder(board, test.options, out) == ExitCheckFailed ? 0 : 1;
    });
    ::chmod(board.c_str(), 0755);
    EXPECT_EQ(rc, 0);
    // The failed checks left nothing behind, not even a lock file.
    EXPECT_EQ(entriesOf(board),
              (std::vector<std::string>{"adminx.cfg", "staffx.bak", "staffx.dat"}));
}

TEST(BoardDoctor, FileSystemWithoutLocksFailsTheLockCheck) {
    TempFolder dir;
    putBoard(dir);
    TestOptions test;
    // Makes locking fail with ENOLCK, as on a file system without locks. It is reset before any
    // assertion below, so no failing check can skip the reset and affect later tests.
    simulateLockErrorForTesting(ENOLCK);
    const auto results = examineFolder(dir.path(), test.options);
    std::ostringstream out;
    const int rc = reportFolder(dir.path(), test.options, out);
    simulateLockErrorForTesting(0);

    EXPECT_TRUE(statusesAre(results, {{"lock", CheckStatus::Failure}}));
    EXPECT_NE(byName(results)["lock"].found.find("refuses locks"), std::string::npos);
    EXPECT_EQ(rc, ExitCheckFailed);
    EXPECT_NE(out.str().find("failure  lock"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("not fit to hold the board: 1 check failed."), std::string::npos);
}

TEST(BoardDoctor, LockHeldByAnotherCopyIsAWarning) {
    TempFolder dir;
    putBoard(dir);
    TestOptions test;
    // This test holds the board's lock itself while the doctor runs; a held lock is only a warning
    // and the exit code stays `ExitOk`.
    FolderLock held(heldPath(dir.file("staffx.lck")));
    ASSERT_TRUE(held.held());
    std::ostringstream out;
    EXPECT_EQ(reportFolder(dir.path(), test.options, out), ExitOk);
    EXPECT_NE(out.str().find("warning  lock"), std::string::npos) << out.str();
}

TEST(BoardDoctor, FolderClockFarFromThisComputersFails) {
    // The folder's clock: the file just written is given a modification time
    // that far from now, as a server with a wrong clock would stamp it.
    struct Case {
        std::int64_t offset; // seconds
        CheckStatus status;
        const char* says;
    };
    // -45 s still agrees while -90 s fails, so the tolerance lies between those two. A two-hour
    // lead is reported in minutes, as "120 minutes ahead of".
    const Case cases[] = {
        {0, CheckStatus::Ok, "agrees"},
        {-45, CheckStatus::Ok, "agrees"},
        {2 * 3600, CheckStatus::Failure, "120 minutes ahead of"},
        {-90, CheckStatus::Failure, "90 seconds behind"},
    };
    TempFolder dir;
    putBoard(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TestOptions test;
        // Stands in for the folder's clock: it stamps the file the doctor just wrote with now plus
        // the offset through `utimensat`, then reads that time back. It gives `nullopt` when the
        // stamp cannot be set.
        test.options.fileTime = [&](const std::string& file) -> std::optional<std::int64_t> {
            auto now = std::chrono::system_clock::now() + std::chrono::seconds(c.offset);
            const timespec stamp{std::chrono::system_clock::to_time_t(now), 0};
            const timespec times[2] = {stamp, stamp};
            if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
                return std::nullopt;
            return fileModificationTime(file);
        };
        const auto results = examineFolder(dir.path(), test.options);
        EXPECT_TRUE(statusesAre(results, {{"clock", c.status}}));
        EXPECT_NE(byName(results)["clock"].found.find(c.says), std::string::npos)
            << byName(results)["clock"].found;
        std::ostringstream out;
        EXPECT_EQ(reportFolder(dir.path(), test.options, out),
                  c.status == CheckStatus::Ok ? ExitOk : ExitCheckFailed);
    }
    // Across all four cases the doctor left only the lock file it had to create.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"adminx.cfg", "staffx.bak", "staffx.dat", "staffx.lck"}));
}

TEST(BoardDoctor, DamagedOrOddFilesFailTheirCheckWithoutHanging) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> spoil;
        const char* check;
        CheckStatus status;
        const char* says;
    };
    const Case cases[] = {
        {"corrupt board",
         [](const TempFolder& d) { d.write("staffx.dat", testData("board/bad_lock/staffx.dat")); },
         "staffx.dat", CheckStatus::Failure, "does not decode: line "},
        {"FIFO as board", [](const TempFolder& d) { ::mkfifo(d.file("staffx.dat").c_str(), 0644); },
         "staffx.dat", CheckStatus::Failure, "a FIFO"},
        {"folder as backup",
         [](const TempFolder& d) { fs::create_directory(d.file("staffx.bak")); }, "staffx.bak",
         CheckStatus::Failure, "a folder"},
        {"corrupt backup",
         [](const TempFolder& d) {
             // A backup that fails to decode fails its own check, worded as what a restore would
             // do.
             d.write("staffx.bak", testData("board/corrupt_header/staffx.dat"));
         },
         "staffx.bak", CheckStatus::Failure, "a restore would refuse it: line 1: lacks the marker"},
        {"backup cut short",
         [](const TempFolder& d) {
             const std::string full = testData("board/example/staffx.dat");
             std::size_t cut = 0;
             for (int i = 0; i < 4; ++i)
                 cut = full.find('\n', cut) + 1;
             d.write("staffx.bak", full.substr(0, cut));
         },
         "staffx.bak", CheckStatus::Failure, "line 5: lacks the marker |1"},
        {"a link as lock file",
         [](const TempFolder& d) { fs::create_symlink("elsewhere", d.file("staffx.lck")); }, "lock",
         CheckStatus::Failure, "staffx.lck is a symbolic link"},
        {"folder as lock file",
         [](const TempFolder& d) { fs::create_directory(d.file("staffx.lck")); }, "lock",
         CheckStatus::Failure, "staffx.lck is a folder"},
        {"unknown daily reset",
         [](const TempFolder& d) { d.write("adminx.cfg", "[Options]\r\nDailyReset=Daily\r\n"); },
         "adminx.cfg", CheckStatus::Warning, "acts as NoReset"},
        {"binary settings",
         [](const TempFolder& d) { d.write("adminx.cfg", std::string("\0\xff\x01[", 4)); },
         "adminx.cfg", CheckStatus::Ok, "DailyReset=,"},
    };
    // Each case gets a fresh folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        putBoard(dir);
        // The intact file goes first so that `spoil` can put a FIFO, folder or link in its place;
        // the "lock" check's file is `staffx.lck`.
        fs::remove(dir.file(c.check == std::string("lock") ? "staffx.lck" : c.check));
        // The FIFO case checks that the board check reports the FIFO instead of blocking on
        // opening it.
        c.spoil(dir);
        TestOptions test;
        const auto results = examineFolder(dir.path(), test.options);
        auto found = byName(results);
        EXPECT_TRUE(statusesAre(results, {{c.check, c.status}}));
        // Besides the status, each case's message must name what was wrong.
        EXPECT_NE(found[c.check].found.find(c.says), std::string::npos) << found[c.check].found;
    }
}

TEST(BoardDoctor, ShareCheckReadsHowTheFolderIsMounted) {
    const std::string table =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /srv/nfs rw - nfs4 srv:/b rw,vers=4.2,local_lock=none\n"
        "41 22 0:51 / /srv/nolock rw - nfs srv:/b rw,nolock,local_lock=all\n"
        "42 22 0:52 / /srv/posix rw - nfs4 srv:/b rw,local_lock=posix\n"
        "43 22 0:53 / /mnt/smb rw - cifs //srv/b rw,vers=3.1.1\n"
        "44 22 0:54 / /mnt/smb\\040nobrl rw - cifs //srv/b rw,nobrl\n"
        "45 22 0:55 / /home/me/ssh rw,nosuid - fuse.sshfs me@srv: rw\n"
        "46 43 0:56 / /mnt/smb/inner rw - tmpfs tmpfs rw\n"
        "47 22 0:57 / /srv/nfs rw - nfs4 srv:/c rw,local_lock=all\n"; // on top
    struct Case {
        const char* folder;
        CheckStatus status;
        const char* says;
    };
    // `/srv/nfsx` shares a prefix with `/srv/nfs` but is not under it, so it falls back to the
    // ext4 root. The `\040` escape in the table is a space, matching `/mnt/smb nobrl/board`.
    // `/mnt/smb/inner` is judged by the tmpfs mounted inside the share.
    const Case cases[] = {
        {"/home/me/board", CheckStatus::Ok, "ext4, mounted at /"},
        {"/srv/nfsx/board", CheckStatus::Ok, "ext4"}, // not under /srv/nfs
        {"/srv/nfs/board", CheckStatus::Failure, "local_lock=all"},
        {"/srv/nolock", CheckStatus::Failure, "mounted with nolock"},
        {"/srv/posix/b", CheckStatus::Failure, "local_lock=posix"},
        {"/mnt/smb/board", CheckStatus::Ok, "SMB share"},
        {"/mnt/smb nobrl/board", CheckStatus::Failure, "nobrl"},
        {"/mnt/smb/inner/x", CheckStatus::Ok, "tmpfs"},
        {"/home/me/ssh/board", CheckStatus::Warning, "sshfs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        CheckResult r = shareCheck(c.folder, table);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.found.find(c.says), std::string::npos) << r.found;
    }
    // With an empty mount table nothing can be judged, and the check only warns.
    EXPECT_EQ(shareCheck("/x", "").status, CheckStatus::Warning);
}

// Whether another computer's change reaches this one within a second: the
// looks open the board file, so only a mount that stops an open from asking
// the server (nocto, an SMB cache for one client) or that keeps attributes
// longer for other readers is warned of, naming the option.
TEST(BoardDoctor, CacheCheckNamesTheOptionsThatKeepAttributes) {
    // Attribute times of a second or less, and `noac`, count as asking the server. `acregmin=10`,
    // `actimeo=30`, `nocto` and `cache=singleclient` are warned of, and the warning names the
    // option.
    const std::string table =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /srv/nfs rw - nfs4 srv:/b rw,vers=4.2,timeo=600,local_lock=none\n"
        "41 22 0:51 / /srv/slow rw - nfs srv:/b rw,acregmin=10,acdirmin=30\n"
        "42 22 0:52 / /srv/second rw - nfs4 srv:/b rw,actimeo=1\n"
        "43 22 0:53 / /srv/nocto rw - nfs4 srv:/b rw,nocto\n"
        "44 22 0:54 / /srv/noctolong rw - nfs4 srv:/b rw,nocto,actimeo=5\n"
        "45 22 0:55 / /srv/noac rw - nfs srv:/b rw,noac,acregmin=0,acregmax=0,acdirmin=0\n"
        "46 22 0:56 / /mnt/smb rw - cifs //srv/b rw,cache=strict,actimeo=1\n"
        "47 22 0:57 / /mnt/smblong rw - cifs //srv/b rw,actimeo=30\n"
        "48 22 0:58 / /mnt/single rw - smb3 //srv/b rw,cache=singleclient\n";
    struct Case {
        const char* folder;
        CheckStatus status;
        const char* says; // empty: no cache check at all
    };
    const Case cases[] = {
        {"/home/me/board", CheckStatus::Ok, ""},
        {"/srv/nfs/board", CheckStatus::Ok, "asks the server"},
        {"/srv/slow/board", CheckStatus::Warning, "acregmin=10, acdirmin=30"},
        {"/srv/second/board", CheckStatus::Ok, "asks the server"},
        {"/srv/nocto/board", CheckStatus::Warning, "nocto: opening the board file"},
        {"/srv/noctolong/board", CheckStatus::Warning, "up to 5 s"},
        {"/srv/noac/board", CheckStatus::Ok, "asks the server"},
        {"/mnt/smb/board", CheckStatus::Ok, "asks the server"},
        {"/mnt/smblong/board", CheckStatus::Warning, "actimeo=30"},
        {"/mnt/single/board", CheckStatus::Warning, "cache=singleclient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::optional<CheckResult> r = cacheCheck(c.folder, table);
        // An empty expectation means the mount is local and `cacheCheck` returns no result at all.
        if (std::string(c.says).empty()) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->name, "cache");
        EXPECT_EQ(r->status, c.status);
        EXPECT_NE(r->found.find(c.says), std::string::npos) << r->found;
    }
}

TEST(BoardDoctor, CommandLineExitCodes) {
    TempFolder dir;
    putBoard(dir);
    const std::string missing = dir.file("no-such-folder");
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string outHas;
        std::string errHas;
    };
    // Argument mistakes give `ExitUsage` with a message on stderr. A missing folder or a plain
    // file runs the checks and fails them, giving `ExitCheckFailed` with the report on stdout.
    const Case cases[] = {
        {{"doctor"}, ExitUsage, "", "doctor: FOLDER is required"},
        {{"doctor", dir.path(), dir.path()}, ExitUsage, "", "not expected"},
        {{"doctor", missing}, ExitCheckFailed, "failure  read", ""},
        {{"doctor", dir.file("staffx.dat")}, ExitCheckFailed, "not a folder", ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runBoardTool(c.args, out, err), c.rc) << out.str() << err.str();
        EXPECT_NE(out.str().find(c.outHas), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.errHas), std::string::npos) << err.str();
    }
}

} // namespace
} // namespace velmir
