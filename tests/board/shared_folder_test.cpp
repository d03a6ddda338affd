// The board on shared folders as they really are: folders shared through a
// group, linked boards, huge and odd files, full disks, folders that take no
// new files, and what killed writers leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/store_fixture.h"
#include "platform/profile_file.h"
#include "platform/shared_file.h"
#include "support/child_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::entriesOf;
using testing::exitCodeAsUser;
using testing::exitCodeInChild;
using testing::exitCodeWithin;
using testing::fixture;
using testing::passesInChild;
using testing::Shown;
using testing::TempFolder;
namespace fs = std::filesystem;

// Exit code a child returns when this machine cannot give it what the test needs; the caller turns
// it into a skipped test instead of a failure.
constexpr int Skip = 77; // a child that may not do what the test needs

// Uses lstat, so a symbolic link is described itself rather than its target; a failing call is
// recorded as a test failure and the zeroed stat is returned.
struct stat statOf(const std::string& native) {
    struct stat st {};
    EXPECT_EQ(::lstat(native.c_str(), &st), 0) << native;
    return st;
}

TEST(SharedFolder, MembersOfTheFolderGroupKeepReadingWritingAndLockingTheBoard) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users who share a group";
    // The group that both test users are given, and the only way either of them can reach the
    // folder and the board.
    constexpr gid_t Staff = 40100;
    BoardDir folder;
    folder.put("board.dat");
    // root:staff 775, no set-group-ID bit; the board root:staff 660.
    ASSERT_EQ(::chown(folder.dir.path().c_str(), 0, Staff), 0);
    ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0775), 0);
    ASSERT_EQ(::chown(folder.dir.file("staffx.dat").c_str(), 0, Staff), 0);
    ASSERT_EQ(::chmod(folder.dir.file("staffx.dat").c_str(), 0660), 0);

    // Each member's own primary group differs from the folder's.
    auto editAs = [&](uid_t user, int slot) {
        // The child exits 0 only when its edit was written and no dialog was shown; any other
        // outcome is 1.
        return exitCodeAsUser(
            [&] {
                Copy a(folder);
                a.store.readBoard();
                a.edit(slot, "Saved by " + std::to_string(user));
                return a.last.written && a.dialogs.shown.empty() ? 0 : 1;
            },
            user, user, {Staff});
    };
    // The first save also creates the lock file, so both it and the rewritten board must come out
    // with group Staff and mode 0660, or the other user's save below could not open them.
    ASSERT_EQ(editAs(40001, 1), 0);
    for (const char* name : {"staffx.dat", "staffx.lck"}) {
        struct stat st = statOf(folder.dir.file(name));
        EXPECT_EQ(st.st_gid, Staff) << name;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
    }
    // Alternating users shows that each user's rewrite leaves the files usable by the other, not
    // just the first save.
    EXPECT_EQ(editAs(40002, 2), 0);
    EXPECT_EQ(editAs(40001, 3), 0);
    EXPECT_EQ(folder.slot(1).Note, "Saved by 40001");
    EXPECT_EQ(folder.slot(2).Note, "Saved by 40002");
    EXPECT_EQ(folder.slot(3).Note, "Saved by 40001");
}

TEST(SharedFolder, ALinkedBoardIsLockedBesideTheFileItNames) {
    TempFolder root;
    fs::create_directory(root.file("real"));
    fs::create_directory(root.file("linked"));
    root.write("real/staffx.dat", fixture("board.dat"));
    fs::create_symlink("../real/staffx.dat", root.file("linked/staffx.dat"));

    BoardDir linked; // settings only: the copy works in root/linked
    Copy a(linked);
    // Points the copy at the folder that holds only the link, so the lock file must be found by
    // following the link to the real board.
    a.settings.StaffPath = heldPath(root.file("linked"));
    a.store.changeFolder(a.settings.boardFolder(), a.settings.DefaultStaffName);
    EXPECT_EQ(a.settings.boardFolder().lockPath(), heldPath(root.file("real/staffx.lck")));
    {
        // A copy of the real folder is in its cycle.
        FolderLock other(heldPath(root.file("real/staffx.lck")));
        ASSERT_TRUE(other.held());
        EXPECT_EQ(a.edit(2, "Through the link"), CycleResult::Locked);
        EXPECT_TRUE(a.last.busy);
    }
    EXPECT_EQ(a.edit(2, "Through the link"), CycleResult::Ok);
    // After a successful save the link is still a link and nothing new appears beside it, so both
    // the rewrite and the lock went to the real folder.
    EXPECT_TRUE(fs::is_symlink(root.file("linked/staffx.dat")));
    EXPECT_EQ(entriesOf(root.file("linked")), std::vector<std::string>{"staffx.dat"});
    EXPECT_EQ(entriesOf(root.file("real")), (std::vector<std::string>{"staffx.dat", "staffx.lck"}));
}

// A sparse file of 64 GB after the given content.
void makeHuge(const std::string& native, const std::string& content) {
    // Only the content is written; ftruncate to 64 GiB adds a hole, so the file takes little disk
    // space but reports a huge size.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
    ::close(fd);
}

TEST(SharedFolder, HugeFilesAreReadWithBoundedMemory) {
    BoardDir folder;
    makeHuge(folder.dir.file("staffx.dat"), fixture("board.dat"));
    makeHuge(folder.dir.file("1.SCH"), "20010305   Away\r\n");
    makeHuge(folder.dir.file("VELMIR.INI"), "[Personal]\r\nCol1Width=33\r\n");
    // Each failing step returns its own code, so the assertion on rc tells which of the four
    // checks broke.
    const int rc = exitCodeInChild(
        [&] {
#if !defined(__SANITIZE_ADDRESS__)
            // A limit far below what reading any of them whole would take.
            rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};
            ::setrlimit(RLIMIT_AS, &limit);
#endif
            Copy a(folder);
            a.store.readBoard();
            // Three registered people and no warning show that the board's content was read
            // although the file is far larger than the address-space limit allows.
            if (a.store.board().NumReg != 3 || !a.dialogs.shown.empty())
                return 1;
            // A schedule file far too long to be read whole is never
            // rewritten, so none of its items is applied.
            a.store.applySchedules();
            if (a.store.board().slot(1).Note == "Away")
                return 2;
            auto ini = ProfileFile::load(heldPath(folder.dir.file("VELMIR.INI")));
            if (!ini || ini->getInt("Personal", "Col1Width", 0) != 33)
                return 3;
            // Not read whole, so not rewritten: the file stays as it is.
            if (writeProfileString(heldPath(folder.dir.file("VELMIR.INI")), "Personal", "A", "1"))
                return 4;
            return 0;
        },
        false);
    ASSERT_EQ(rc, 0); // else the files are still huge
    // The board was rewritten by the cycles as a board.
    EXPECT_EQ(folder.slot(1).Note, "Out to lunch");
    // The schedule file keeps its full size, confirming that it was neither truncated nor
    // rewritten.
    EXPECT_EQ(fs::file_size(folder.dir.file("1.SCH")), std::uintmax_t{64} << 30);
    // The header equals the fixture's first line, up to its first carriage return.
    EXPECT_EQ(folder.lines()[0], fixture("board.dat").substr(0, fixture("board.dat").find('\r')));
}

TEST(SharedFolder, FifosAndFoldersInTheFilesPlacesNeitherHangNorMislead) {
    BoardDir folder;
    folder.put("board.dat");
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened it would
    // hang; exitCodeWithin bounds the child's run to catch that.
    ASSERT_EQ(::mkfifo(folder.dir.file("1.SCH").c_str(), 0666), 0);
    folder.dir.write("2.SCH", "20010305   Away\r\n");
    // A directory where a schedule file is expected must be skipped like the FIFO, while slot 2's
    // ordinary file is still applied.
    fs::create_directory(folder.dir.file("3.SCH"));
    const int rc = exitCodeWithin(10, [&] {
        Copy a(folder);
        a.store.readBoard();
        a.store.applySchedules(); // the FIFO and the folder are skipped
        return a.store.board().slot(2).Note == "Away" && a.dialogs.shown.empty() ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(folder.slot(2).Note, "Away");
    // Acquiring the lock afterwards shows the child did not leave the folder locked.
    EXPECT_EQ(FolderLock(heldPath(folder.dir.file("staffx.lck"))).result(), LockResult::Acquired);

    // A FIFO where the board file should be is no board.
    fs::remove(folder.dir.file("staffx.dat"));
    // With a FIFO as the board, the cycle must report Locked and show exactly one warning that
    // names the file as not a regular file.
    ASSERT_EQ(::mkfifo(folder.dir.file("staffx.dat").c_str(), 0666), 0);
    const Shown warning{"warning", std::string(ReadLockedWarning) + "\r\r" +
                                       folder.dir.file("staffx.dat") + ": Not a regular file"};
    const int board = exitCodeWithin(10, [&] {
        Copy a(folder);
        const CycleResult result = a.store.update().result;
        const bool told = a.dialogs.shown.size() == 1 && a.dialogs.shown[0] == warning;
        return result == CycleResult::Locked && told ? 0 : 1;
    });
    EXPECT_EQ(board, 0);
}

// The reason of a failed save, on the warning's last line and in the log.
struct Blocker {
    const char* name;
    std::function<void(BoardDir&)> block;
    // Cases whose mode bits only stop a user who does not own the files; they run only under root
    // and ask for an unprivileged child.
    bool unprivileged;
    const char* file; // whose reason is given
    const char* reason;
};

TEST(SharedFolder, AFailedSaveSaysWhy) {
    const std::vector<Blocker> cases = {
        {"the lock file is a link (never followed)",
         [](BoardDir& f) { fs::create_symlink("gone/staffx.lck", f.dir.file("staffx.lck")); },
         false, "staffx.lck", "A symbolic link, which is not followed here"},
        {"the lock file is another user's",
         [](BoardDir& f) {
             f.dir.write("staffx.lck", "");
             ::chmod(f.dir.file("staffx.lck").c_str(), 0644);
             ::chmod(f.dir.file("staffx.dat").c_str(), 0666);
         },
         true, "staffx.lck", "Permission denied"},
        {"the board file may not be written nor the folder",
         [](BoardDir& f) {
             f.dir.write("staffx.lck", "");
             ::chmod(f.dir.file("staffx.lck").c_str(), 0666);
             ::chmod(f.dir.path().c_str(), 0555);
         },
         true, "staffx.dat", "Permission denied"},
    };
    for (const Blocker& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is opened to everyone first so that an unprivileged child can still use it in
        // cases that do not close it again.
        if (c.unprivileged && ::geteuid() != 0)
            continue; // a user's own files and folders do not stop him here
        BoardDir folder;
        folder.put("board.dat");
        ::chmod(folder.dir.path().c_str(), 0777);
        c.block(folder);
        // The same path-and-reason string must close the warning, after SaveWarning and two
        // carriage returns, and appear once in the log after "WRITEDATA - ".
        const std::string reason = folder.dir.file(c.file) + ": " + c.reason;
        const int rc = exitCodeInChild(
            [&] {
                Copy a(folder);
                a.store.readBoard();
                a.dialogs.shown.clear();
                a.clearLog();
                a.edit(2, "Out");
                return a.dialogs.shown == std::vector<Shown>{{"warning", std::string(SaveWarning) +
                                                                             "\r\r" + reason}} &&
                               a.count("WRITEDATA - " + reason) == 1
                           ? 0
                           : 1;
            },
            c.unprivileged);
        EXPECT_EQ(rc, 0);
        ::chmod(folder.dir.path().c_str(), 0755);
        EXPECT_EQ(folder.text(), fixture("board.dat"));
    }
}

// A small file system of its own, in a mount namespace of the child's own.
bool mountSmallTmpfs(const std::string& at) {
    // Making the root mount recursively private keeps the tmpfs mount inside the new namespace; a
    // 64 KiB tmpfs is then mounted over the given folder. Any failing step makes the whole call
    // false.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
}

TEST(SharedFolder, AFullDiskIsNamedAsTheReason) {
    BoardDir folder;
    const int rc = exitCodeInChild(
        [&] {
            if (!mountSmallTmpfs(folder.dir.path()))
                return Skip;
            // The board is put into the folder only after the mount, because the tmpfs hides
            // whatever was in the folder before.
            folder.put("board.dat");
            {
                // Fill the disk.
                int fd = ::open(folder.dir.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
                const std::string block(4096, 'x');
                // Writes until write returns 0 or -1, which on the full tmpfs means no space is
                // left.
                while (::write(fd, block.data(), block.size()) > 0) {
                }
                ::close(fd);
            }
            Copy a(folder);
            a.store.readBoard();
            a.dialogs.shown.clear();
            a.clearLog();
            a.edit(2, "Out");
            const std::string reason = folder.dir.file("staffx.dat") + ": No space left on device";
            if (a.dialogs.shown !=
                std::vector<Shown>{{"warning", std::string(SaveWarning) + "\r\r" + reason}})
                return 1;
            if (a.count("WRITEDATA - " + reason) != 1)
                return 2;
            // After the failed save the board keeps its old text and no temporary file is left
            // beside the filler, board and lock file.
            if (folder.text() != fixture("board.dat") ||
                entriesOf(folder.dir.path()) !=
                    std::vector<std::string>{"filler", "staffx.dat", "staffx.lck"})
                return 3;
            return 0;
        },
        false);
    if (rc == Skip)
        GTEST_SKIP() << "may not mount a small tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(rc, 0);
}

// All three files are writable but the folder takes no new entries, so a save cannot write a
// temporary file and swap it in; both the board and the settings file must be rewritten in place.
TEST(SharedFolder, AFolderThatTakesNoNewFilesHasItsBoardRewrittenInPlace) {
    BoardDir folder;
    folder.put("board.dat");
    folder.dir.write("staffx.lck", "");
    folder.dir.write("VELMIR.INI", "[Personal]\r\nCol1Width=20\r\n");
    for (const char* name : {"staffx.dat", "staffx.lck", "VELMIR.INI"})
        ::chmod(folder.dir.file(name).c_str(), 0666);
    ::chmod(folder.dir.path().c_str(), 0555);
    const bool ok = passesInChild([&] {
        Copy a(folder);
        a.store.readBoard();
        a.clearLog();
        a.edit(2, "In place");
        return a.last.written && a.dialogs.shown.empty() &&
               a.count("WRITEDATA - No new file may be made in the folder, the file was "
                       "rewritten in place") == 1 &&
               writeProfileString(heldPath(folder.dir.file("VELMIR.INI")), "Personal", "Col1Width",
                                  "30");
    });
    ::chmod(folder.dir.path().c_str(), 0755);
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder.slot(2).Note, "In place");
    EXPECT_EQ(folder.text("VELMIR.INI"), "[Personal]\r\nCol1Width=30\r\n");
    EXPECT_EQ(entriesOf(folder.dir.path()),
              (std::vector<std::string>{"VELMIR.INI", "staffx.dat", "staffx.lck"}));
}

// This host's name as writers put it into their temporary files' names.
std::string hostTag() {
    // The last byte of the buffer is never written by gethostname, so the name always ends in a
    // zero.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::string out;
    // Characters other than letters, digits and '-' become '-', at most 32 are kept, and an empty
    // result becomes "host".
    for (const char* p = name; *p && out.size() < 32; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' ? *p : '-';
    return out.empty() ? "host" : out;
}

TEST(SharedFolder, ACycleRemovesTheTemporaryFilesOfWritersThatAreGone) {
    BoardDir folder;
    folder.put("board.dat");
    // The child exits at once and is reaped, so its process id names a process that no longer runs
    // on this host.
    pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string host = hostTag();
    // Of the four leftovers, only those whose writer is known to be gone should go: a dead process
    // on this host, or another host's file an hour old; the live process here and the fresh file
    // from elsewhere must stay.
    const std::string deadHere =
        ".staffx.dat." + host + "." + std::to_string(ended) + ".0.0123abcd.tmp";
    const std::string liveHere =
        ".staffx.dat." + host + "." + std::to_string(::getpid()) + ".1.0123abcd.tmp";
    const std::string freshElsewhere = ".staffx.dat.other-host.12.2.0123abcd.tmp";
    const std::string oldElsewhere = ".2.SCH.other-host.12.3.0123abcd.tmp";
    for (const std::string& name : {deadHere, liveHere, freshElsewhere, oldElsewhere})
        folder.dir.write(name, "half a board");
    // A name outside the writers' pattern is never removed, even though it ends in .tmp.
    folder.dir.write("notes.tmp", "not ours");
    const timeval hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(folder.dir.file(oldElsewhere).c_str(), hourAgo), 0);

    Copy a(folder);
    a.store.readBoard();
    std::vector<std::string> kept{freshElsewhere, liveHere, "notes.tmp", "staffx.dat",
                                  "staffx.lck"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entriesOf(folder.dir.path()), kept);
    // The log counts exactly the two removed files, the dead writer's and the old one from
    // elsewhere.
    EXPECT_EQ(a.count(" UPDATEDATA - Removed 2 leftover temporary files"), 1);
}

TEST(SharedFolder, AResetDateBelowTheNoResetDateKeepsItsText) {
    std::string board = fixture("board.dat");
    // The reset-date field is given a date below the no-reset date, and the header holding it must
    // come out of a save byte for byte.
    board.replace(board.find("|220010305"), 10, "|200000000");
    const std::string header = board.substr(0, board.find('\r'));

    BoardDir folder;
    folder.dir.write("staffx.dat", board);
    Copy a(folder);
    a.edit(2, "Out");
    EXPECT_EQ(folder.lines()[0], header);

    // Restored from a backup that holds it.
    BoardDir restored;
    // Only a backup exists here, so reading the board has to restore it from staffx.bak, still
    // keeping the header's text.
    restored.dir.write("staffx.bak", board);
    Copy b(restored);
    b.store.readBoard();
    EXPECT_EQ(restored.lines()[0], header);
}

} // namespace
} // namespace velmir
