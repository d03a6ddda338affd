// The board folder's door against what a hostile member of the folder's
// group can put there (links in the lock file's and a person's file's place),
// against writers killed in the middle of the people's file moves, and for a
// board that is a link.
#include "board/board_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/board_tool_doctor.h"
#include "board/store_fixture.h"
#include "messages/message_files.h"
#include "support/board_text.h"
#include "support/child_process.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::boardWithNames;
using testing::Copy;
using testing::exitCodeAsUser;
using testing::TempFolder;
namespace fs = std::filesystem;

constexpr uid_t Victim = 40001, Attacker = 40002;
constexpr gid_t Staff = 40100;

struct stat statOf(const std::string& native) {
    struct stat st {};
    EXPECT_EQ(::lstat(native.c_str(), &st), 0) << native;
    return st;
}

// A folder shared through the group Staff (set-group-ID, group-writable),
// its board the group's, and a private file of the victim's elsewhere.
struct SharedOffice {
    SharedOffice() {
        folder.dir.write("staffx.dat", boardWithNames({" Ann Ash", " Bob Birch"}));
        folder.dir.write("adminx.cfg", "[Options]\r\nMessagesEnabled=1\r\n");
        ::chown(folder.dir.path().c_str(), 0, Staff);
        ::chmod(folder.dir.path().c_str(), 02775);
        for (const char* f : {"staffx.dat", "adminx.cfg"}) {
            ::chown(folder.dir.file(f).c_str(), 0, Staff);
            ::chmod(folder.dir.file(f).c_str(), 0664);
        }
        ::chmod(home.path().c_str(), 0755);
        home.write("private", "the victim's own\n");
        ::chown(home.path().c_str(), Victim, Victim);
        ::chown(home.file("private").c_str(), Victim, Victim);
        ::chmod(home.file("private").c_str(), 0600);
    }
    BoardDir folder;
    TempFolder home; // the victim's
};

// A member of the group replaces the lock file by a link to the victim's
// private file, or by a second name of another file: the victim's next
// change must not reach that file (its bits, its group, its bytes), and says
// which file stopped it.
TEST(BoardFolderSecurity, ALinkInTheLockFilesPlaceIsNeverFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users who share a group";
    for (bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "a hard link" : "a symbolic link");
        SharedOffice office;
        const std::string lock = office.folder.dir.file("staffx.lck");
        const std::string target =
            hardLink ? office.folder.dir.file("other") : office.home.file("private");
        if (hardLink) {
            office.folder.dir.write("other", "another file\n");
            ::chown(target.c_str(), Attacker, Staff);
            ::chmod(target.c_str(), 0600);
        }
        ASSERT_EQ(exitCodeAsUser(
                      [&] {
                          return (hardLink ? ::link(target.c_str(), lock.c_str())
                                           : ::symlink(target.c_str(), lock.c_str())) == 0
                                     ? 0
                                     : 1;
                      },
                      Attacker, Attacker, {Staff}),
                  0);
        const struct stat before = statOf(target);
        const int rc = exitCodeAsUser(
            [&] {
                return testing::runTool({"set", office.folder.dir.path(), "Ann Ash", "--out"});
            },
            Victim, Victim, {Staff});
        EXPECT_EQ(rc, 2); // the change could not be written
        const struct stat after = statOf(target);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(office.folder.slot(1).InOut, "IN");
        // The doctor names it.
        DoctorOptions options;
        options.lockPatience = std::chrono::milliseconds{0};
        for (const CheckResult& r : examineFolder(office.folder.dir.path(), options))
            if (r.name == "lock") {
                EXPECT_EQ(r.status, CheckStatus::Failure);
                EXPECT_NE(r.found.find("staffx.lck"), std::string::npos) << r.found;
            }
    }
}

// A member links a person's message file to the victim's private file: the
// victim's message to that person neither reads nor writes through it.
TEST(BoardFolderSecurity, ALinkInAPersonsFilePlaceIsNeitherReadNorWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users who share a group";
    SharedOffice office;
    ::chmod(office.home.file("private").c_str(), 0644); // readable: the link would show it
    const std::string msg = office.folder.dir.file("2.msg");
    ASSERT_EQ(
        exitCodeAsUser([&] { return ::symlink(office.home.file("private").c_str(), msg.c_str()); },
                       Attacker, Attacker, {Staff}),
        0);
    const int append = exitCodeAsUser(
        [&] {
            return testing::runTool(
                {"message", office.folder.dir.path(), "Bob Birch", "--append", "Hello"});
        },
        Victim, Victim, {Staff});
    EXPECT_EQ(append, 2);
    EXPECT_EQ(office.home.read("private"), "the victim's own\n");
    EXPECT_TRUE(fs::is_symlink(msg));
    EXPECT_FALSE(office.folder.dir.exists("2.flg"));

    // Read as a person's messages, the link gives nothing of the file.
    BoardFolder::Hold hold = BoardFolder(office.folder.held()).hold();
    const PersonFileRead read =
        hold.readPersonFile(*hold.personAt(2), PersonFile::Messages, MaxMessageFileBytes);
    EXPECT_EQ(read.result, PersonFileRead::Result::Unreadable);
    EXPECT_EQ(read.error, LinkError);
}

// A linked board is written and locked in the folder of the file it names:
// the message writer, working in the link's folder, takes that same lock.
TEST(BoardFolderLinkedBoard, EveryWriterTakesTheLockBesideTheRealBoard) {
    TempFolder root;
    fs::create_directory(root.file("real"));
    fs::create_directory(root.file("linked"));
    root.write("real/staffx.dat", boardWithNames({" Ann Ash", " Bob Birch"}));
    fs::create_symlink("../real/staffx.dat", root.file("linked/staffx.dat"));
    const BoardFolder linked(heldPath(root.file("linked")));
    EXPECT_EQ(linked.lockPath(), heldPath(root.file("real/staffx.lck")));
    {
        FolderLock other(heldPath(root.file("real/staffx.lck")));
        ASSERT_TRUE(other.held());
        const MessageWrite w = writeMessageFile(
            linked, {2, " Bob Birch"},
            [](const std::optional<std::string>&) { return std::string("Hi\r\n"); },
            std::chrono::milliseconds(0));
        EXPECT_EQ(w.outcome, MessageWrite::Outcome::Busy);
    }
    const MessageWrite w = writeMessageFile(
        linked, {2, " Bob Birch"},
        [](const std::optional<std::string>&) { return std::string("Hi\r\n"); },
        std::chrono::milliseconds(0));
    EXPECT_EQ(w.outcome, MessageWrite::Outcome::Written);
    EXPECT_EQ(root.read("linked/2.msg"), "Hi\r\n");
    EXPECT_FALSE(root.exists("linked/staffx.lck"));
}

// The administrator deletes the first of five people; the process is killed
// after each step of the file moves in turn, before and after marking it.
// The next copy's cycle finishes the moves, and every person ends with their
// own files, whatever the moment of the kill; finishing again changes nothing.
TEST(BoardFolderPlan, AWriterKilledDuringTheFileMovesIsFinishedByTheNextCopy) {
    const std::vector<std::string> before = {" Ann", " Bob", " Cy", " Dee", " Eve"};
    const std::vector<std::string> after = {" Bob", " Cy", " Dee", " Eve"};
    std::size_t steps = 1;
    for (std::size_t k = 0; k < steps; ++k) {
        for (bool marked : {false, true}) {
            SCOPED_TRACE("killed after step " + std::to_string(k) + (marked ? ", marked" : ""));
            BoardDir folder;
            folder.dir.write("staffx.dat", boardWithNames(before, "3"));
            for (std::size_t i = 0; i < before.size(); ++i) {
                const std::string n = std::to_string(i + 1);
                folder.dir.write(n + ".msg", "for" + before[i] + "\r\n");
                if (i % 2 == 0)
                    folder.dir.write(n + ".SCH", "20300101   plan of" + before[i] + "\r\n");
            }
            folder.dir.write("2.flg", FlagFileText);

            const pid_t pid = ::fork();
            if (pid == 0) {
                BoardFolder::Hold hold = BoardFolder(folder.held()).hold();
                std::array<std::string, MaxStaff> names;
                for (std::size_t i = 0; i < after.size(); ++i)
                    names[i] = after[i];
                FileMovePlan plan =
                    hold.planMoves({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}, "4", names, 4);
                int error = 0;
                if (!hold.writePlan(plan, error) || !hold.writeBoard(boardWithNames(after, "4")).ok)
                    ::_exit(2);
                setPlanStepHookForTesting([&](std::size_t step, bool isMarked) {
                    if (step == k && isMarked == marked)
                        ::_exit(0);
                });
                hold.carryOut(plan);
                ::_exit(3); // never killed: k is past the last step
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2);
            if (WEXITSTATUS(status) == 3)
                continue;
            // The number of steps, read from the plan the child left.
            if (k == 0 && !marked) {
                const auto plan = decodeFileMovePlan(folder.text("staffx.mov"));
                ASSERT_TRUE(plan);
                steps = plan->steps.size();
            }
            for (int round = 0; round < 2; ++round) {
                Copy next(folder);
                next.store.readBoard();
                EXPECT_FALSE(folder.dir.exists("staffx.mov"));
                for (std::size_t i = 0; i < after.size(); ++i) {
                    const std::string n = std::to_string(i + 1);
                    EXPECT_EQ(folder.text(n + ".msg"), "for" + after[i] + "\r\n") << n;
                }
                EXPECT_EQ(folder.text("1.flg"), FlagFileText);
                EXPECT_EQ(folder.text("2.SCH"), "20300101   plan of Cy\r\n");
                EXPECT_EQ(folder.text("4.SCH"), "20300101   plan of Eve\r\n");
                EXPECT_FALSE(folder.dir.exists("5.msg"));
                for (const std::string& name : testing::entriesOf(folder.dir.path()))
                    EXPECT_EQ(name.find(".moving."), std::string::npos) << name;
            }
        }
    }
    EXPECT_GT(steps, 10u);
}

// A plan left for a list that was never written is not carried out: the
// doctor reports it.
TEST(BoardFolderPlan, APlanForAnotherListIsLeftAndReported) {
    BoardDir folder;
    folder.dir.write("staffx.dat", boardWithNames({" Ann", " Bob"}, "3"));
    folder.dir.write("1.msg", "for Ann\r\n");
    {
        BoardFolder::Hold hold = BoardFolder(folder.held()).hold();
        std::array<std::string, MaxStaff> names;
        names[0] = " Bob";
        FileMovePlan plan = hold.planMoves({{1, 0}, {2, 1}}, "4", names, 1);
        int error = 0;
        ASSERT_TRUE(hold.writePlan(plan, error));
    }
    Copy a(folder);
    a.store.readBoard();
    EXPECT_EQ(folder.text("1.msg"), "for Ann\r\n");
    EXPECT_TRUE(folder.dir.exists("staffx.mov"));
    DoctorOptions options;
    options.lockPatience = std::chrono::milliseconds{0};
    for (const CheckResult& r : examineFolder(folder.dir.path(), options))
        if (r.name == "moves") {
            EXPECT_EQ(r.status, CheckStatus::Warning);
            EXPECT_NE(r.found.find("list version 4, not the board's"), std::string::npos)
                << r.found;
        }
}

} // namespace
} // namespace velmir
