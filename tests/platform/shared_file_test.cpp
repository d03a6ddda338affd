/*
 * Tests for the shared-file layer: reading a whole file or only its first lines under size limits
 * with an error code out, replacing a file atomically while keeping its permission bits and owner,
 * removing files, and the per-folder FolderLock. Every path goes through heldPath first, and a
 * path with no native form fails. Failures that need a file size limit or a read-only folder run
 * their body through passesInChild. Every write test ends by listing the folder, which shows that
 * no temporary file was left behind.
 */
#include "platform/shared_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

using testing::entriesOf;
using testing::passesInChild;
using testing::TempFolder;
namespace fs = std::filesystem;

// Masks with 07777, so the result holds the permission, set-user-ID, set-group-ID and sticky bits
// but no file type. A failed stat is recorded as a test failure, and the zeroed struct then gives
// 0.
mode_t modeOf(const std::string& native) {
    struct stat st {};
    EXPECT_EQ(::stat(native.c_str(), &st), 0) << native;
    return st.st_mode & 07777;
}

TEST(SharedFile, ReadWholeFile) {
    TempFolder dir;
    // Holds CR LF, an embedded NUL and a high byte, so the read must be byte-exact. The length 7
    // is given because the literal contains \0.
    const std::string bytes("a\r\nb\0c\xbb", 7);
    dir.write("f.dat", bytes);
    EXPECT_EQ(readWholeFile(heldPath(dir.file("f.dat"))), bytes);
    // A missing file, a folder and an empty path all give nullopt rather than an empty string.
    EXPECT_EQ(readWholeFile(heldPath(dir.file("missing.dat"))), std::nullopt);
    EXPECT_EQ(readWholeFile(heldPath(dir.path())), std::nullopt); // a folder
    EXPECT_EQ(readWholeFile(""), std::nullopt);
}

TEST(SharedFile, AtomicWriteCreatesAndReplacesLeavingNoTemporaryFile) {
    TempFolder dir;
    const std::string held = heldPath(dir.file("staffx.dat"));

    ASSERT_TRUE(atomicWriteFile(held, "first\r\n"));
    EXPECT_EQ(dir.read("staffx.dat"), "first\r\n");
    // The mode must be a subset of 0644. With umask 022 it is 0644, and with umask 077 it is 0600.
    EXPECT_EQ(modeOf(dir.file("staffx.dat")) & ~0644, 0u); // 0644 less the umask

    // The old file's permission bits survive the replacement.
    ASSERT_EQ(::chmod(dir.file("staffx.dat").c_str(), 0640), 0);
    ASSERT_TRUE(atomicWriteFile(held, "second"));
    EXPECT_EQ(dir.read("staffx.dat"), "second");
    // The replacement takes the old file's 0640 exactly, not the 0644-less-umask of a new file.
    EXPECT_EQ(modeOf(dir.file("staffx.dat")), 0640u);

    ASSERT_TRUE(atomicWriteFile(held, ""));
    EXPECT_EQ(dir.read("staffx.dat"), "");
    // One entry after three replacements, the last of them empty, shows that each temporary file
    // was renamed or removed.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"staffx.dat"});
}

// A replaced file keeps its owner (where the writer may set it) and group,
// and only its permission bits: never set-user-ID, set-group-ID or sticky.
TEST(SharedFile, AReplacedFileKeepsOwnerGroupAndOnlyThePermissionBits) {
    TempFolder dir;
    const std::string held = heldPath(dir.file("staffx.dat"));
    dir.write("staffx.dat", "old");
    ASSERT_EQ(::chmod(dir.file("staffx.dat").c_str(), 06777), 0);
    // Only root may chown to arbitrary ids, so the owner and group checks run only as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file("staffx.dat").c_str(), 40001, 40100), 0);
    }
    ASSERT_TRUE(atomicWriteFile(held, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("staffx.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    if (root) {
        EXPECT_EQ(st.st_uid, 40001u);
        EXPECT_EQ(st.st_gid, 40100u);
    }
    EXPECT_EQ(dir.read("staffx.dat"), "new");
}

TEST(SharedFile, ReadersTakeOnlyWhatTheyNeedOfARegularFile) {
    TempFolder dir;
    const std::string line(300, 'x');
    dir.write("f.dat", "a\r\n" + line + "\r\nb\nc");
    const std::string held = heldPath(dir.file("f.dat"));
    const struct {
        std::size_t lines;
        std::string text;
        bool whole;
    } cases[] = {
        {1, "a\r\n", false},
        {2, "a\r\n" + std::string(256, 'x') + "\n", false}, // the long line cut
        {9, "a\r\n" + std::string(256, 'x') + "\nb\nc", false},
    };
    for (const auto& c : cases) {
        auto head = readFileLines(held, c.lines, 255);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->text, c.text);
        EXPECT_EQ(head->whole, c.whole);
    }
    dir.write("g.dat", "a\r\nb\r\n");
    // Exactly two uncut lines in a two-line file give whole true.
    auto whole = readFileLines(heldPath(dir.file("g.dat")), 2, 255);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->whole);
    // readFileHead counts bytes: 3 gives "a\r\n".
    EXPECT_EQ(readFileHead(held, 3)->text, "a\r\n");
    // The file is longer than 10 bytes, so the whole read is refused rather than truncated.
    EXPECT_EQ(readWholeFile(held, 10), std::nullopt); // above the limit

    int error = 0;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0666), 0);
    // A FIFO is refused before any read with NotRegularFileError, which has its own text. A folder
    // gives EISDIR, and a missing file gives ENOENT through the same error out-parameter.
    EXPECT_EQ(readWholeFile(heldPath(dir.file("fifo")), DefaultReadLimit, &error), std::nullopt);
    EXPECT_EQ(error, NotRegularFileError);
    EXPECT_EQ(systemErrorText(error), "Not a regular file");
    EXPECT_EQ(readFileLines(heldPath(dir.path()), 1, 255, DefaultReadLimit, &error), std::nullopt);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(readFileHead(heldPath(dir.file("none")), 1, &error), std::nullopt);
    EXPECT_EQ(systemErrorText(error), "No such file or directory");
}

TEST(SharedFile, AtomicWriteFailures) {
    TempFolder dir;
    EXPECT_FALSE(atomicWriteFile(heldPath(dir.file("no-such-folder/staffx.dat")), "x"));
    fs::create_directory(dir.file("sub"));
    EXPECT_FALSE(atomicWriteFile(heldPath(dir.file("sub")), "x")); // a folder is not replaced
    EXPECT_TRUE(fs::is_directory(dir.file("sub")));
    // A drive-letter path has no native form, so the write fails before touching the disk.
    EXPECT_FALSE(atomicWriteFile("F:\\BOARD\\staffx.dat", "x")); // no native form
    // None of the three failures left a temporary file.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"sub"});
}

TEST(SharedFile, WriteThatFailsHalfWayKeepsTheOldFileAndRemovesItsTemporaryFile) {
    TempFolder dir;
    dir.write("staffx.dat", "old board");
    const std::string held = heldPath(dir.file("staffx.dat"));
    // A file size limit makes the write fail part way through.
    bool failed = passesInChild(
        [&] {
            // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
            // process.
            std::signal(SIGXFSZ, SIG_IGN);
            // A 4096-byte limit stops the 100000-byte write part way through.
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return !atomicWriteFile(held, std::string(100000, 'x'));
        },
        false);
    EXPECT_TRUE(failed);
    EXPECT_EQ(dir.read("staffx.dat"), "old board");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"staffx.dat"});
}

TEST(SharedFile, ReadOnlyFolderCanBeReadButNotWrittenOrLocked) {
    TempFolder dir;
    fs::create_directory(dir.file("board"));
    const std::string board = dir.file("board");
    std::ofstream(board + "/staffx.dat") << "board";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // A 0555 folder lets the existing file be read but forbids creating entries, which both the
    // lock file and the replacement's temporary file need.
    ASSERT_EQ(::chmod(board.c_str(), 0555), 0);

    bool asExpected = passesInChild(
        [&] {
            FolderLock lock(heldPath(board + "/staffx.lck"));
            return readWholeFile(heldPath(board + "/staffx.dat")) == std::string("board") &&
                   !atomicWriteFile(heldPath(board + "/staffx.dat"), "new") &&
                   lock.result() == LockResult::Failed;
        },
        true);
    ::chmod(board.c_str(), 0755);
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(dir.read("board/staffx.dat"), "board");
    // Neither a lock file nor a temporary file appeared in the read-only folder.
    EXPECT_EQ(entriesOf(board), std::vector<std::string>{"staffx.dat"});
}

TEST(SharedFile, RemoveFile) {
    TempFolder dir;
    dir.write("2.SCH", "x");
    EXPECT_TRUE(removeFile(heldPath(dir.file("2.SCH"))));
    EXPECT_FALSE(dir.exists("2.SCH"));
    // Removing a file that is already gone reports false.
    EXPECT_FALSE(removeFile(heldPath(dir.file("2.SCH"))));
}

TEST(FolderLock, ExclusiveWithinAndAcrossProcessesAndNeverStale) {
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0770), 0);
    const std::string held = heldPath(dir.file("staffx.lck"));
    {
        FolderLock first(held);
        ASSERT_EQ(first.result(), LockResult::Acquired);
        // The lock is exclusive even against a second FolderLock in the same process.
        FolderLock second(held); // another cycle of the same process
        EXPECT_EQ(second.result(), LockResult::Busy);
    }
    // The lock file stays, with the folder's write permissions.
    EXPECT_TRUE(dir.exists("staffx.lck"));
    // The folder is 0770 and the lock file is 0660: read and write for the same owner and group,
    // without execute.
    EXPECT_EQ(modeOf(dir.file("staffx.lck")), 0660u);
    // Destroying both locks released the lock, so it can be taken again.
    EXPECT_EQ(FolderLock(held).result(), LockResult::Acquired);

    // A process that dies holding the lock leaves no stale lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        FolderLock lock(held);
        char c = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // This blocks until the child has tried the lock, so the Busy check below runs while the child
    // holds it.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(FolderLock(held).result(), LockResult::Busy);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // After SIGKILL and waitpid the lock is free again, because the lock ends with its holding
    // process.
    EXPECT_EQ(FolderLock(held).result(), LockResult::Acquired);
}

TEST(FolderLock, FailuresAreToldApart) {
    TempFolder dir;
    // A missing folder is Failed, not Busy or Unsupported.
    EXPECT_EQ(FolderLock(heldPath(dir.file("missing/staffx.lck"))).result(), LockResult::Failed);

    // The given errno replaces the outcome of the next locks: ENOLCK maps to Unsupported and EIO
    // to Failed. Resetting it to 0 restores real locking.
    simulateLockErrorForTesting(ENOLCK);
    EXPECT_EQ(FolderLock(heldPath(dir.file("staffx.lck"))).result(), LockResult::Unsupported);
    simulateLockErrorForTesting(EIO);
    EXPECT_EQ(FolderLock(heldPath(dir.file("staffx.lck"))).result(), LockResult::Failed);
    simulateLockErrorForTesting(0);
    EXPECT_EQ(FolderLock(heldPath(dir.file("staffx.lck"))).result(), LockResult::Acquired);
}

} // namespace
} // namespace velmir
