// The daily reset: the decision at start-up, the reset done by the first
// cycle, and the reset date that never moves back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/store_fixture.h"
#include "platform/shared_file.h"
#include "support/child_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::fixture;
using testing::passesInChild;
using testing::Shown;

std::string withDate(const std::string& date) {
    std::string text = fixture("board.dat");
    return text.replace(text.find("20010305"), 8, date);
}

TEST(DailyReset, DecisionAndTheFirstCycle) {
    enum Policy { All, Admin };
    const struct {
        const char* fileDate;
        int today;
        Policy policy;
        bool reset;
        const char* dateAfter;
    } cases[] = {
        {"20010305", 5, All, false, "20010305"},
        {"20010305", 6, All, true, "20010306"},
        {"20010305", 6, Admin, true, "20010306"},
        {" ", 5, All, true, "20010305"},          // one blank: no reset recorded yet
        {"20010309", 6, All, false, "20010309"},  // a date ahead of today
        {"garbage!", 6, Admin, true, "20010306"}, // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileDate + std::string(" on day ") + std::to_string(c.today));
        BoardDir folder;
        folder.dir.write("staffx.dat", withDate(c.fileDate));
        Copy a(folder);
        a.clock.time.day = c.today;

        ASSERT_TRUE(c.policy == All ? a.store.prepareDailyReset(ResetPolicy::AllToReset)
                                    : a.store.prepareDailyReset(ResetPolicy::AdminToReset));
        EXPECT_EQ(a.store.resetPending(), c.reset);
        a.store.readBoard();
        EXPECT_FALSE(a.store.resetPending());

        const std::string name = c.policy == All ? "AllReset" : "AdminReset";
        const std::string heldDate = c.fileDate == std::string(" ") ? NoResetDate : c.fileDate;
        const auto log = a.logLines();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
                  (std::vector<std::string>{"Start " + name, "Start GetLastResetDate",
                                            "End GetLastResetDate as " + heldDate, "End " + name}));
        EXPECT_EQ(lastResetDateOf(folder.lines()[0]), c.dateAfter);

        // The locked person keeps OUT and the note; unlocked people in use
        // are reset to IN with an empty note.
        EXPECT_EQ(folder.slot(1).InOut, "OUT");
        EXPECT_EQ(folder.slot(1).Note, "Out to lunch");
        EXPECT_EQ(folder.slot(3).InOut, c.reset ? "IN" : "OUT");
        EXPECT_EQ(folder.slot(3).Note, c.reset ? " " : "Dentist Back by 2:30");
    }
}

TEST(DailyReset, WithoutAResetPolicyTheDateIsReadAndWrittenBackUnchanged) {
    BoardDir folder;
    folder.put("board.dat");
    for (int day = 6; day <= 8; ++day) {
        Copy a(folder);
        a.clock.time.day = day;
        ASSERT_TRUE(a.store.readLastResetDate());
        a.store.readBoard();
        EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010305");
        EXPECT_EQ(folder.slot(3).InOut, "OUT");
    }
}

TEST(DailyReset, AMissingBoardFileMakesTheResetDue) {
    BoardDir folder;
    Copy a(folder);
    ASSERT_TRUE(a.store.prepareDailyReset(ResetPolicy::AllToReset));
    EXPECT_TRUE(a.store.resetPending());
    EXPECT_EQ(a.store.board().LastResetDate, "20010305");
    EXPECT_EQ(a.count("End GetLastResetDate as "), 1);
}

TEST(DailyReset, TheResetDateNeverMovesBack) {
    BoardDir folder;
    folder.put("board.dat");
    Copy yesterday(folder); // started on the 5th and still running
    ASSERT_TRUE(yesterday.store.prepareDailyReset(ResetPolicy::AllToReset));
    yesterday.store.readBoard();

    Copy today(folder); // the first copy of the 6th resets the board
    today.clock.time.day = 6;
    ASSERT_TRUE(today.store.prepareDailyReset(ResetPolicy::AllToReset));
    today.store.readBoard();
    ASSERT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");

    yesterday.edit(2, "Still here");
    EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");
    EXPECT_EQ(yesterday.store.board().LastResetDate, "20010306");

    // A copy that never read the date (no board file at its start) writes
    // the file's date, not an empty one.
    Copy late(folder);
    late.edit(2, "Late");
    EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");

    // A file date that is not a number does not beat a real one.
    folder.dir.write("staffx.dat", withDate("garbage!"));
    late.edit(2, "Later");
    EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");
}

// Two copies start together on a new day: both decide the reset from
// yesterday's date, but under the lock only the first does it. A colleague's
// note written between their first cycles stays, and so does what the first
// copy's start applied.
TEST(DailyReset, TwoCopiesStartingTogetherResetTheBoardOnce) {
    BoardDir folder;
    folder.dir.write("staffx.dat", withDate("20010305"));
    folder.dir.write("2.SCH", "20010306   Training\r\n");
    Copy a(folder), b(folder);
    for (Copy* c : {&a, &b}) {
        c->clock.time.day = 6;
        ASSERT_TRUE(c->store.prepareDailyReset(ResetPolicy::AllToReset));
        ASSERT_TRUE(c->store.resetPending());
    }
    a.store.readBoard(/*withSchedules=*/true); // resets, then Bo's schedule
    EXPECT_EQ(folder.slot(2).Note, "Training");
    EXPECT_EQ(folder.slot(3).InOut, "IN");
    Copy colleague(folder);
    colleague.store.readBoard();
    colleague.edit(3, "Back at noon");

    b.store.readBoard(/*withSchedules=*/true);
    EXPECT_EQ(folder.slot(2).Note, "Training");
    EXPECT_EQ(folder.slot(3).Note, "Back at noon");
    EXPECT_EQ(b.count(" UPDATEDATA - Today's reset is done already"), 1);
    EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");
}

TEST(DailyReset, AResetTheFirstCycleCouldNotDoIsLeftToTheNextCopy) {
    const struct {
        const char* name;
        std::function<std::function<void()>(BoardDir&)> block; // returns the unblocker
    } cases[] = {
        {"another copy holds the lock",
         [](BoardDir& f) {
             auto lock = std::make_shared<FolderLock>(heldPath(f.dir.file("staffx.lck")));
             return std::function<void()>([lock]() mutable { lock.reset(); });
         }},
        {"the board file is damaged",
         [](BoardDir& f) {
             f.put("bad_lock.dat");
             return std::function<void()>([&f] { f.put("board.dat"); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir folder;
        folder.put("board.dat");
        Copy a(folder);
        a.clock.time.day = 6;
        ASSERT_TRUE(a.store.prepareDailyReset(ResetPolicy::AllToReset));
        auto unblock = c.block(folder);
        a.store.readBoard();
        EXPECT_FALSE(a.store.resetPending());
        unblock();

        a.store.readBoard(); // a refresh writes the board
        EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010305");
        EXPECT_EQ(folder.slot(3).InOut, "OUT");

        Copy next(folder);
        next.clock.time.day = 6;
        ASSERT_TRUE(next.store.prepareDailyReset(ResetPolicy::AllToReset));
        next.store.readBoard();
        EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");
        EXPECT_EQ(folder.slot(3).InOut, "IN");
        EXPECT_EQ(folder.slot(3).Note, " ");
    }
}

TEST(DailyReset, ABoardFileThatCannotBeOpenedEndsTheProgram) {
    BoardDir folder;
    folder.put("board.dat");
    ::chmod(folder.dir.path().c_str(), 0755);
    ::chmod(folder.dir.file("staffx.dat").c_str(), 0);
    EXPECT_TRUE(passesInChild([&] {
        // the copy (and its log folder) goes before the child ends
        Copy a(folder);
        bool goOn = a.store.prepareDailyReset(ResetPolicy::AllToReset);
        bool told =
            a.dialogs.shown ==
            std::vector<Shown>{{"warning",
                                "Error in GetLastResetDate due to a locked file.\r"
                                "The staff data file was not accessible. Please try again.\r\r"
                                "If the problem persists, please see your VELMIR? Administrator."}};
        bool logged =
            a.logLines() == std::vector<std::string>{"Start AllReset", "Start GetLastResetDate",
                                                     "Error in GetLastResetDate - "
                                                     "Locked file"};
        return !goOn && told && logged && !a.store.resetPending();
    }));
}

} // namespace
} // namespace velmir
