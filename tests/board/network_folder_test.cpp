// The board folder on a network share, where every call is a round trip and
// a client may answer a stat from attributes it cached: a look that sees
// another computer's change at once, the start-up's reads made ahead while
// the window is built, and the lock of a linked board found in the usual
// number of calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/board_folder.h"
#include "board/board_store.h"
#include "board/schedule_file.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "support/board_text.h"
#include "support/child_process.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"
#include "support/tool_process.h"

extern char** environ;

namespace velmir {
namespace {

using testing::boardWithNames;
using testing::exitCodeInChild;
using testing::RecordingDialogs;
using testing::runTool;
using testing::TempFolder;
namespace fs = std::filesystem;

// Waits for a condition, up to a deadline; true when it came.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether another process can take the folder's lock now.
bool lockFree(const std::string& lockFile) {
    return exitCodeInChild(
               [&] {
                   FolderLock other(heldPath(lockFile));
                   return other.held() ? 0 : 1;
               },
               /*unprivileged=*/false) == 0;
}

// board_probe looks FOLDER in a process of its own, with its stdin and
// stdout on pipes, and extra variables in its environment.
class LookProbe {
  public:
    LookProbe(const std::string& folder, const std::vector<std::string>& env) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> all(env);
        for (char** e = environ; *e; ++e)
            all.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : all)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string probe = VELMIR_BOARD_PROBE, mode = "looks", where = folder;
        char* argv[] = {probe.data(), mode.data(), where.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = ::fdopen(out[0], "r");
    }
    ~LookProbe() {
        ::close(to_);
        if (from_)
            std::fclose(from_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // One command, one line of answer.
    std::string ask(const std::string& command) {
        const std::string line = command + "\n";
        if (pid_ <= 0 ||
            ::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "(no probe)";
        char buffer[512];
        if (!from_ || !std::fgets(buffer, sizeof buffer, from_))
            return "(no answer)";
        std::string answer(buffer);
        if (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        return answer;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    std::FILE* from_ = nullptr;
};

std::string boardWithNote(const std::string& note) {
    std::array<StaffRecord, MaxStaff> slots{};
    slots[0].Name = " Ann";
    slots[0].InOut = "IN";
    slots[0].Note = note;
    slots[1].Name = " Bob";
    slots[1].InOut = "IN";
    return encodeBoardFile({"", "20010305", "1", "2"}, slots, 2);
}

// On NFS with its default options a stat of the board file may be answered
// from the client's cache for seconds after another computer replaced it;
// an open asks the server. The looker runs with a library that answers stat
// that way; another process changes the board.
TEST(NetworkFolder, ALookSeesAnotherComputersChangeWhereAStatWouldNot) {
    TempFolder dir;
    dir.write("staffx.dat", boardWithNote("Before"));
    const std::string board = dir.file("staffx.dat");
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        asan += std::string(":") + options;
    LookProbe looker(dir.path(), {std::string("LD_PRELOAD=") + VELMIR_STALE_ATTRIBUTES,
                                  "VELMIR_STALE_FILE=" + board, "VELMIR_STALE_SECONDS=600", asan});
    ASSERT_EQ(looker.ask("look"), "board Before");
    const std::string cached = looker.ask("stat");
    ASSERT_EQ(cached.rfind("stat ", 0), 0u) << cached;

    ASSERT_EQ(runTool({"set", dir.path(), "1", "--note", "After a longer while"}), 0);
    // A look resting on stat alone sees nothing new...
    EXPECT_EQ(looker.ask("stat"), cached);
    // ...the look opens the file, and shows the change at once.
    EXPECT_EQ(looker.ask("look"), "board After a longer while");
    EXPECT_NE(looker.ask("stat"), cached); // the open refreshed the cache
    EXPECT_EQ(looker.ask("look"), "same");
}

// A folder as a copy's start finds it: the board, the office options, a
// schedule file with an item due long ago, and the lock file.
class ReadAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("staffx.dat", boardWithNames({" Ann", " Bob"}));
        dir.write("adminx.cfg", "[Options]\r\nDailyReset=NoReset\r\n");
        dir.write("2.SCH", "20010101   Dentist\r\n20990101   Later\r\n");
        FolderLock made(heldPath(lockFile)); // a folder in use has its lock file
        ASSERT_TRUE(made.held());
    }
    TempFolder dir;
    const std::string lockFile = dir.file("staffx.lck");
    const BoardFolder folder{heldPath(dir.path())};
};

TEST_F(ReadAheadTest, TheStartsReadsAreAnsweredAheadWithTheLockHeldUntilTheHoldIsTaken) {
    folder.readAhead(std::chrono::seconds(30));
    ASSERT_TRUE(folder.officeOptionsExist()); // waits for the read
    // What is read ahead is what the start-up gets, as of a moment ago...
    dir.write("adminx.cfg", "[Options]\r\nDailyReset=AllToReset\r\n");
    EXPECT_EQ(folder.readOfficeOptions(), "[Options]\r\nDailyReset=NoReset\r\n");
    // ...once: then the folder is asked again.
    EXPECT_EQ(folder.readOfficeOptions(), "[Options]\r\nDailyReset=AllToReset\r\n");
    EXPECT_TRUE(folder.boardExists());
    EXPECT_EQ(folder.readBoardHeaderLine(), "|1|220010305|31|42|5 |6 |7 |8 |9");
    EXPECT_FALSE(lockFree(lockFile)); // read under the lock, which it keeps

    {
        BoardFolder::Hold hold = folder.hold();
        EXPECT_EQ(hold.lock(), LockResult::Acquired);
        std::optional<FileHead> board = hold.readBoard();
        ASSERT_TRUE(board);
        EXPECT_EQ(board->text, boardWithNames({" Ann", " Bob"}));
        EXPECT_EQ(hold.slotsWithFile(PersonFile::Schedule), std::vector<int>{2});
        std::optional<BoardFolder::Person> bob = hold.personAt(2);
        ASSERT_TRUE(bob);
        std::optional<ScheduleLines> lines = readSchedule(hold, *bob);
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->items.size(), 2u);
        EXPECT_FALSE(lockFree(lockFile));
    }
    EXPECT_TRUE(lockFree(lockFile));
    // Every later hold is the folder's own.
    EXPECT_EQ(folder.hold().lock(), LockResult::Acquired);
}

TEST_F(ReadAheadTest, NotTakenInTimeItLetsTheLockGoAndTheFolderIsAskedAgain) {
    folder.readAhead(std::chrono::milliseconds(50));
    EXPECT_TRUE(folder.boardExists()); // read under the lock
    EXPECT_TRUE(waitFor([&] { return lockFree(lockFile); }));
    dir.write("adminx.cfg", "[Options]\r\nDailyReset=AllToReset\r\n");
    EXPECT_EQ(folder.readOfficeOptions(), "[Options]\r\nDailyReset=AllToReset\r\n");
    EXPECT_EQ(folder.hold().lock(), LockResult::Acquired);
}

TEST_F(ReadAheadTest, ItCreatesNothingAndWaitsForNobody) {
    // No lock file yet: the start-up's own hold makes it.
    fs::remove(lockFile);
    folder.readAhead(std::chrono::seconds(30));
    EXPECT_TRUE(folder.boardExists()); // answered once the read-ahead has given up the lock
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(folder.hold().lock(), LockResult::Acquired);
    EXPECT_TRUE(fs::exists(lockFile));

    // Another copy holds the lock: the start-up waits for it as usual.
    FolderLock other(heldPath(lockFile));
    ASSERT_TRUE(other.held());
    folder.readAhead(std::chrono::seconds(30));
    EXPECT_TRUE(folder.boardExists());
    EXPECT_TRUE(folder.hold().busy());
}

// The start-up through the read-ahead: the item due is applied and leaves
// its file, in the hold that the read-ahead took.
TEST_F(ReadAheadTest, TheStartUpAppliesTheSchedulesItReadAhead) {
    RecordingDialogs dialogs;
    DebugLog log;
    FixedClock clock({2024, 5, 6, 9, 0, 0});
    folder.readAhead(std::chrono::seconds(30));
    BoardStore store(folder, " Ann", dialogs, log, clock);
    ASSERT_TRUE(store.prepareDailyReset(ResetPolicy::None));
    store.readBoard(/*withSchedules=*/true);
    EXPECT_EQ(store.board().slot(2).Note, "Dentist");
    EXPECT_EQ(store.board().slot(2).InOut, "OUT");
    EXPECT_EQ(dir.read("2.SCH"), "20990101   Later\r\n");
    BoardFile written;
    ASSERT_FALSE(decodeBoardFile(dir.read("staffx.dat"), written));
    EXPECT_EQ(written.slot(2).Note, "Dentist");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(lockFree(lockFile));
}

// A linked board is locked in the folder of the file it names, whatever
// lock file stands beside the link (left there, or held by someone else).
TEST(NetworkFolder, ALinkedBoardIsLockedBesideItsFileWhateverLockStandsBesideTheLink) {
    TempFolder root;
    fs::create_directory(root.file("real"));
    fs::create_directory(root.file("linked"));
    root.write("real/staffx.dat", boardWithNames({" Ann"}));
    fs::create_symlink("../real/staffx.dat", root.file("linked/staffx.dat"));
    root.write("linked/staffx.lck", "");
    const BoardFolder linked(heldPath(root.file("linked")));
    for (bool strayHeld : {false, true}) {
        SCOPED_TRACE(strayHeld ? "the stray lock held" : "the stray lock free");
        std::optional<FolderLock> stray;
        if (strayHeld)
            stray.emplace(heldPath(root.file("linked/staffx.lck")));
        BoardFolder::Hold hold = linked.hold();
        EXPECT_EQ(hold.lock(), LockResult::Acquired);
        EXPECT_EQ(hold.boardFile(), heldPath(root.file("real/staffx.dat")));
        ASSERT_TRUE(hold.readBoard());
        EXPECT_FALSE(lockFree(root.file("real/staffx.lck")));
        if (!strayHeld) {
            EXPECT_TRUE(lockFree(root.file("linked/staffx.lck")));
        }
    }
}

} // namespace
} // namespace velmir
