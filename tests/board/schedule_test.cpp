// Schedule files: when an item is due, how applySchedules applies due items
// and rewrites the file, and the editor's reading and writing.
#include "board/schedule_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "board/store_fixture.h"
#include "platform/shared_file.h"
#include "support/child_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::passesInChild;

TEST(ScheduleDue, Dates) {
    FixedClock clock(LocalTime{2004, 3, 5, 0, 0, 0}); // the first minute of 5 March 2004
    const struct {
        const char* line;
        bool due;
    } cases[] = {
        {"20040305   Today", true},
        {"20040305", true},
        {"20040304 > Yesterday", true},
        {"19991231   Long ago, but before 2000", false},
        {"20000101   The first day that counts", true},
        {"20040306   Tomorrow", false},
        {"20050101   Next year", false},
        {"20040229   Leap day", true},
        {"20030229   No such day", false},
        {"20030431   31 April", false},
        {"20040300   Day 00", false},
        {"20040332   Day 32", false},
        {"20041301   Month 13", false},
        {"20040005   Month 00", false},
        {"2004 305   A blank in the month", false},
        {"2004O305   A letter O", false},
        {"2004030", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduleDue(c.line, clock), c.due) << '"' << c.line << '"';
}

class Schedules : public ::testing::Test {
  protected:
    Schedules() { folder.put("board.dat"); }

    void readAndApply() {
        a.store.readBoard();
        a.clearLog();
        a.store.applySchedules();
    }
    int writes() const { return a.count("WRITEDATA - START"); }

    BoardDir folder;
    Copy a{folder};
};

TEST_F(Schedules, DueItemsAreAppliedInOrderAndTheRestIsKept) {
    a.clock.time = LocalTime{2001, 3, 5, 8, 30, 0};
    folder.dir.write("2.SCH", "20010304   Dentist\r\n"
                              "20010305   Training all day\r\n"
                              "20010312   Holiday\r\n");
    readAndApply();

    const StaffRecord bo = folder.slot(2);
    EXPECT_EQ(bo.InOut, "OUT");
    EXPECT_EQ(bo.Note, "Training all day");
    EXPECT_EQ(int(bo.Lock), int(LockOff));
    EXPECT_EQ(folder.text("2.SCH"), "20010312   Holiday\r\n");
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(a.logLines().front(), "Updating Schedules - Begin");
    EXPECT_EQ(a.count("Updating Schedules for " + folder.dir.file("2.SCH")), 1);
    EXPECT_EQ(a.logLines().back(), "Updating Schedules - End");
}

TEST_F(Schedules, TheLockMarkerAndLockedRecords) {
    // Slot 1 is locked and OUT, slots 2 and 3 unlocked.
    folder.dir.write("1.SCH", "20010305   Locked stays locked\r\n");
    folder.dir.write("2.SCH", "20010305 > Lock me\r\n");
    folder.dir.write("3.sch", "20010305   Unlocked stays unlocked\r\n"); // any case
    readAndApply();

    const struct {
        int slot;
        const char* note;
        std::uint8_t lock;
    } want[] = {
        {1, "Locked stays locked", LockOn},
        {2, "Lock me", LockOn},
        {3, "Unlocked stays unlocked", LockOff},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        EXPECT_EQ(folder.slot(w.slot).InOut, "OUT");
        EXPECT_EQ(folder.slot(w.slot).Note, w.note);
        EXPECT_EQ(int(folder.slot(w.slot).Lock), int(w.lock));
    }
    // Every file whose only line was due is gone.
    EXPECT_FALSE(folder.dir.exists("1.SCH"));
    EXPECT_FALSE(folder.dir.exists("2.SCH"));
    EXPECT_FALSE(folder.dir.exists("3.sch"));
    EXPECT_EQ(writes(), 1);
}

TEST_F(Schedules, ALockedInPersonGoesOutOnTheDay) {
    std::string text = folder.text();
    text.replace(text.find("|4IN|532|"), 9, "|4IN|5187|");
    folder.dir.write("staffx.dat", text);
    folder.dir.write("2.SCH", "20010305   Off sick\r\n");
    readAndApply();
    EXPECT_EQ(folder.slot(2).InOut, "OUT");
    EXPECT_EQ(folder.slot(2).Note, "Off sick");
    EXPECT_EQ(int(folder.slot(2).Lock), int(LockOn));
}

TEST_F(Schedules, AnItemThatIsNeverDueHoldsBackTheLaterOnes) {
    const std::string held = "20011305   Month 13\r\n20010306   Later\r\n";
    folder.dir.write("2.SCH", "20010301   Applied\r\n" + held);
    folder.dir.write("3.SCH", "20010300   Day 00\r\n20010302   Held back\r\n");
    readAndApply();
    EXPECT_EQ(folder.slot(2).Note, "Applied");
    EXPECT_EQ(folder.text("2.SCH"), held);
    EXPECT_EQ(folder.slot(3).Note, "Dentist Back by 2:30"); // untouched
    EXPECT_EQ(folder.text("3.SCH"), "20010300   Day 00\r\n20010302   Held back\r\n");
}

TEST_F(Schedules, NothingDueWritesNothing) {
    folder.dir.write("2.SCH", "20010401   April\r\n");
    folder.dir.write("3.SCH", ""); // empty: nothing to apply, and removed
    a.store.readBoard();
    const std::string before = folder.text();
    a.clearLog();
    a.store.applySchedules();
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(folder.text(), before);
    EXPECT_EQ(folder.text("2.SCH"), "20010401   April\r\n");
    EXPECT_FALSE(folder.dir.exists("3.SCH"));
}

TEST_F(Schedules, NotesAreCutAndCleanedAndAnEmptyNoteIsABlank) {
    const std::string longNote(80, 'n');
    folder.dir.write("1.SCH", "20010305   Lunch |4 with |1 Ann\r\n");
    folder.dir.write("2.SCH", "20010305   " + longNote + "\r\n");
    folder.dir.write("3.SCH", "20010305   \r\n");
    readAndApply();
    EXPECT_EQ(folder.slot(1).Note, "Lunch \xa6"
                                   "4 with \xa6"
                                   "1 Ann");
    EXPECT_EQ(folder.slot(1).Name, " Ann Lee");
    EXPECT_EQ(folder.slot(2).Note, longNote.substr(0, 70));
    EXPECT_EQ(folder.slot(3).Note, " ");
}

TEST_F(Schedules, AScheduleWinsOverTheMorningsReset) {
    a.clock.time.day = 6; // the board was last reset on the 5th
    folder.dir.write("3.SCH", "20010306   Conference\r\n");
    ASSERT_TRUE(a.store.prepareDailyReset(ResetPolicy::AllToReset));
    a.store.readBoard();
    EXPECT_EQ(folder.slot(3).InOut, "IN"); // the reset
    a.store.applySchedules();
    EXPECT_EQ(folder.slot(3).InOut, "OUT");
    EXPECT_EQ(folder.slot(3).Note, "Conference");
    EXPECT_EQ(folder.slot(2).InOut, "IN");
    EXPECT_EQ(lastResetDateOf(folder.lines()[0]), "20010306");
}

TEST_F(Schedules, ABusyFolderOrAnUnreadableBoardHoldsTheScheduleBack) {
    folder.dir.write("2.SCH", "20010305   Away\r\n");
    a.store.readBoard();
    {
        // Another copy is in its cycle, or saving a schedule in its editor.
        FolderLock other(heldPath(folder.dir.file("staffx.lck")));
        a.store.applySchedules();
    }
    EXPECT_EQ(folder.text("2.SCH"), "20010305   Away\r\n");
    EXPECT_EQ(a.store.board().slot(2).Note, " ");
    EXPECT_FALSE(a.store.board().slot(2).Changed);
    EXPECT_TRUE(a.dialogs.shown.empty());

    // The folder is free, but the board file cannot be read by the cycle:
    // an item leaves its file only in the hold in which the board with it is
    // written, so it waits in its file, and nothing of it in this copy.
    const std::string board = folder.text();
    std::filesystem::remove(folder.dir.file("staffx.dat"));
    a.store.applySchedules();
    folder.dir.write("staffx.dat", board);
    EXPECT_EQ(folder.text("2.SCH"), "20010305   Away\r\n");
    EXPECT_FALSE(a.store.board().slot(2).Changed);
    EXPECT_EQ(a.dialogs.shown,
              (std::vector<testing::Shown>{{"warning", std::string(ReadLockedWarning) + "\r\r" +
                                                           folder.dir.file("staffx.dat") +
                                                           ": No such file or directory"}}));
    a.store.applySchedules();
    EXPECT_EQ(folder.slot(2).Note, "Away");
    EXPECT_FALSE(folder.dir.exists("2.SCH"));
}

// A start whose first read met a busy or damaged board has no records to
// apply the items to: they stay in their files for a later start instead of
// being taken off for nobody.
TEST_F(Schedules, WithNoBoardReadTheItemsWaitForALaterStart) {
    folder.dir.write("2.SCH", "20010305   Away\r\n");
    {
        FolderLock other(heldPath(folder.dir.file("staffx.lck")));
        a.store.readBoard();
    }
    const std::string board = folder.text();
    a.store.applySchedules();
    EXPECT_EQ(folder.text("2.SCH"), "20010305   Away\r\n");
    EXPECT_EQ(folder.text(), board);
    EXPECT_FALSE(a.store.hasPendingEdits());

    readAndApply(); // the next start
    EXPECT_EQ(folder.slot(2).Note, "Away");
    EXPECT_FALSE(folder.dir.exists("2.SCH"));
}

TEST_F(Schedules, ItemsThatCannotBeTakenOffTheirFileWaitForALaterStart) {
    const std::string rest = "20010312   Holiday\r\n";
    folder.dir.write("2.SCH", "20010305   Training\r\n" + rest); // to be rewritten
    folder.dir.write("3.SCH", "20010305   Conference\r\n");      // to be deleted
    a.store.readBoard(); // the board in its written form, and the lock file
    const std::string board = folder.text();
    ::chmod(folder.dir.file("staffx.lck").c_str(), 0666);
    ::chmod(folder.dir.path().c_str(), 0555);
    const bool waited = passesInChild([&] {
        Copy b(folder);
        b.store.readBoard();
        b.clearLog();
        b.store.applySchedules();
        const StaffRecord &bo = b.store.board().slot(2), &cy = b.store.board().slot(3);
        return !bo.Changed && bo.InOut == "IN" && bo.Note == " " && !cy.Changed &&
               cy.Note == "Dentist Back by 2:30" && b.count("WRITEDATA - START") == 0 &&
               b.dialogs.shown.empty();
    });
    ::chmod(folder.dir.path().c_str(), 0755);
    EXPECT_TRUE(waited);
    EXPECT_EQ(folder.text(), board);
    EXPECT_EQ(folder.text("3.SCH"), "20010305   Conference\r\n");

    a.store.applySchedules(); // a start that can rewrite them
    EXPECT_EQ(folder.slot(2).Note, "Training");
    EXPECT_EQ(folder.text("2.SCH"), rest);
    EXPECT_EQ(folder.slot(3).Note, "Conference");
    EXPECT_FALSE(folder.dir.exists("3.SCH"));
}

// A person's schedule file is read whole (past the items the editor holds)
// and rewritten keeping every line it did not change, under the spelling it
// has.
TEST(PersonScheduleFile, ReadWholeAndRewrittenUnderItsOwnSpelling) {
    BoardDir folder;
    folder.put("board.dat");
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "2001" + std::string(i < 150 ? "0401" : "0501") + "   item " + std::to_string(i) +
                "\r\n";
    folder.dir.write("3.sch", many);
    BoardFolder::Hold hold = BoardFolder(folder.held()).hold();
    const std::optional<BoardFolder::Person> cy = hold.personAt(3);
    ASSERT_TRUE(cy);
    std::optional<ScheduleLines> lines = readSchedule(hold, *cy);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->items.size(), 300u);
    EXPECT_TRUE(lines->writable);
    ASSERT_TRUE(
        hold.writePersonFile(*cy, PersonFile::Schedule, joinScheduleLines(lines->items, 1)).ok);
    EXPECT_EQ(folder.text("3.sch"), many.substr(many.find('\n') + 1));
    EXPECT_FALSE(folder.dir.exists("3.SCH"));
    // A new file gets the usual spelling.
    const std::optional<BoardFolder::Person> bo = hold.personAt(2);
    ASSERT_TRUE(hold.writePersonFile(*bo, PersonFile::Schedule, "20010305   A\r\n").ok);
    EXPECT_EQ(folder.text("2.SCH"), "20010305   A\r\n");
}

// What an editor's save writes: the file as it is now, less the user's
// deletions, plus the user's additions, each line counted.
TEST(PersonScheduleFile, TheEditorsChangesGoOnTopOfTheFileAsItIsNow) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* what;
        Lines inFile, loaded, edited, expected;
    } cases[] = {
        {"an addition",
         {"20010305   A"},
         {"20010305   A"},
         {"20010305   A", "20010306   B"},
         {"20010305   A", "20010306   B"}},
        {"an item applied by another copy since stays off",
         {"20010306   B"},
         {"20010305   A", "20010306   B"},
         {"20010305   A", "20010306   B", "20010307   C"},
         {"20010306   B", "20010307   C"}},
        {"a deletion",
         {"20010305   A", "20010306   B"},
         {"20010305   A", "20010306   B"},
         {"20010306   B"},
         {"20010306   B"}},
        {"one of two equal lines deleted",
         {"20010305   A", "20010305   A"},
         {"20010305   A", "20010305   A"},
         {"20010305   A"},
         {"20010305   A"}},
        {"a line the editor never held stays",
         {"20010305   A", "20010309   Z"},
         {"20010305   A"},
         {"20010305   A", "20010306   B"},
         {"20010305   A", "20010306   B", "20010309   Z"}},
        {"everything deleted", {"20010305   A"}, {"20010305   A"}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergedSchedule(c.inFile, c.loaded, c.edited), c.expected) << c.what;
}

} // namespace
} // namespace velmir
