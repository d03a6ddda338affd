// velmir-board set, run in-process on small board folders.
#include "app/board_tool_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/board_tool.h"
#include "board/store_fixture.h"
#include "platform/shared_file.h"
#include "support/child_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::exitCodeInChild;
using testing::fixture;

struct ToolRun {
    int rc;
    std::string err;
};

// Prepends the command and folder so each case lists only WHO and its options. set must print
// nothing on stdout, so any output there fails the calling test as well.
ToolRun set(const BoardDir& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"set", folder.dir.path()});
    std::ostringstream out, err;
    int rc = runBoardTool(args, out, err);
    EXPECT_EQ(out.str(), "");
    return {rc, err.str()};
}

// What one case expects to read back from the board file afterwards: slot number, status text,
// note and lock byte.
struct SlotWant {
    int slot;
    const char* inOut;
    std::string note;
    std::uint8_t lock;
};

TEST(BoardToolSet, EditsOneRecordThroughTheCycle) {
    // Slot 1 " Ann Lee" is locked, OUT, "Out to lunch"; 2 " Bo Chan" IN;
    // 3 " Cy Dunn" OUT "Dentist Back by 2:30".
    const struct {
        std::vector<std::string> args;
        // The expected values show the stored form. An empty --note is stored as a single blank. A
        // 90-character note is cut to 70. Characters with no single-byte form become "?". A "|"
        // inside the note is replaced by another byte and a line break by a space, so a note
        // cannot add fields or lines.
        SlotWant want;
    } cases[] = {
        {{"2", "--out", "--note", "Gone to lunch"}, {2, "OUT", "Gone to lunch", LockOff}},
        {{"Bo Chan", "--toggle"}, {2, "OUT", " ", LockOff}},
        {{"Cy Dunn", "--toggle"}, {3, "IN", "Dentist Back by 2:30", LockOff}},
        {{"cY dUNN", "--in"}, {3, "IN", "Dentist Back by 2:30", LockOff}},
        {{"3", "--in", "--note", ""}, {3, "IN", " ", LockOff}},
        {{"3", "--note", "Caf\xc3\xa9 \xe2\x80\x93 back at 2 \xe2\x98\x95"},
         {3, "OUT", "Caf\xe9 \x96 back at 2 ?", LockOff}},
        {{"3", "--note", "|4IN|532 line\nbreak"},
         {3, "OUT",
          "\xa6"
          "4IN\xa6"
          "532 line break",
          LockOff}},
        {{"3", "--note", std::string(90, 'x')}, {3, "OUT", std::string(70, 'x'), LockOff}},
        {{"2", "--lock", "--wait", "0.5"}, {2, "IN", " ", LockOn}},
        {{"1", "--unlock"}, {1, "OUT", "Out to lunch", LockOff}},
        {{"Ann Lee", "--unlock", "--in", "--note", "Back"}, {1, "IN", "Back", LockOff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Each case starts from a fresh copy of board.dat, so no case depends on an earlier case's
        // edit.
        BoardDir folder;
        folder.put("board.dat");
        ToolRun r = set(folder, c.args);
        EXPECT_EQ(r.rc, ExitOk);
        EXPECT_EQ(r.err, "");

        StaffRecord s = folder.slot(c.want.slot);
        EXPECT_EQ(s.InOut, c.want.inOut);
        EXPECT_EQ(s.Note, c.want.note);
        EXPECT_EQ(int(s.Lock), int(c.want.lock));
        // Everybody else as before.
        for (int n = 1; n <= MaxStaff; ++n) {
            if (n == c.want.slot)
                continue;
            StaffRecord before;
            decodeSlot(splitBoardLines(fixture("board.dat"), 1 + MaxStaff)[n], before);
            ASSERT_TRUE(folder.slot(n).sameStoredFields(before)) << "slot " << n;
        }
        // The header line comes out the same after every edit, so changing a record must not alter
        // anything else in the header.
        EXPECT_EQ(folder.lines()[0], "|1OFFICE|220010305|33|43|5 |6 |7 |8 |9");
    }
}

TEST(BoardToolSet, RefusalsChangeNothing) {
    const struct {
        const char* fixture; // nullptr: no board file
        std::vector<std::string> args;
        int rc;
        // Only a substring is required, so the usage hint that may follow the error line does not
        // matter here.
        const char* errHas;
    } cases[] = {
        {"board.dat", {"1", "--in"}, ExitRecordLocked, "This record is locked."},
        {"board.dat", {"1", "--lock"}, ExitRecordLocked, "This record is locked."},
        {"board.dat", {"4", "--in"}, ExitUsage, "slot 4 is not in use"},
        {"board.dat", {"0", "--in"}, ExitUsage, "slot 0 is not in use"},
        {"board.dat", {"99999", "--in"}, ExitUsage, "slot 99999 is not in use"},
        {"board.dat", {"Bo Chang", "--in"}, ExitUsage, "nobody called \"Bo Chang\""},
        {"board.dat", {"2"}, ExitUsage, "nothing to change"},
        {"board.dat", {"2", "--in", "--out"}, ExitUsage, "--in excludes --out"},
        {"board.dat", {"2", "--lock", "--unlock"}, ExitUsage, "--lock excludes --unlock"},
        {"board.dat", {"2", "--note"}, ExitUsage, "--note"},
        {"board.dat", {"2", "--note", "a", "--note", "b"}, ExitUsage, "--note"},
        {"board.dat", {"2", "--in", "--wait", "soon"}, ExitUsage, "--wait: needs a number"},
        {"board.dat", {"2", "--in", "--wait", "-1"}, ExitUsage, "--wait: needs a number"},
        {"board.dat", {"2", "--in", "--wait", "nan"}, ExitUsage, "--wait: needs a number"},
        {"board.dat", {"2", "--in", "--force"}, ExitUsage, "not expected: --force"},
        {"board.dat", {"--in"}, ExitUsage, "WHO is required"},
        {"bad_lock.dat", {"3", "--in"}, ExitCorrupt, "damaged"},
        {"header_no9.dat", {"3", "--in"}, ExitCorrupt, "damaged"},
        {nullptr, {"3", "--in"}, ExitNoBoard, "no board file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        BoardDir folder;
        if (c.fixture)
            folder.put(c.fixture);
        folder.put("backup.bak", "staffx.bak");
        std::string before = c.fixture ? folder.text() : "";
        // Bring the board into its written form first, so that "nothing
        // changed" can be compared byte for byte.
        if (c.fixture && std::string(c.fixture) == "board.dat") {
            ASSERT_EQ(set(folder, {"2", "--in"}).rc, ExitOk);
            before = folder.text();
        }

        // This runs on a board already in its written form, so a refusal that rewrote the file
        // unchanged still passes, but any real change fails the byte comparison.
        ToolRun r = set(folder, c.args);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        EXPECT_EQ(c.fixture ? folder.text() : std::string(), before);
        EXPECT_EQ(folder.dir.exists("staffx.dat"), c.fixture != nullptr); // never restored here
    }
    // A person who is not there is one line, without the usage.
    BoardDir folder;
    folder.put("board.dat");
    // The whole of stderr is this one line, with no usage hint appended.
    EXPECT_EQ(set(folder, {"bo chang", "--in"}).err,
              "velmir-board: set: nobody called \"bo chang\" is on the board\n");
}

TEST(BoardToolSet, ABusyBoardIsRetriedUntilTheWaitRunsOut) {
    BoardDir folder;
    folder.put("board.dat");
    const std::string before = folder.text();
    // This process plays the other copy and holds the board folder's lock for the first half of
    // the test.
    auto other = std::make_unique<FolderLock>(heldPath(folder.dir.file("staffx.lck")));
    ASSERT_TRUE(other->held());

    // A 0.2 s wait runs out while the lock is still held, so the result is ExitBusy and the board
    // is untouched.
    ToolRun r = set(folder, {"2", "--out", "--wait", "0.2"});
    EXPECT_EQ(r.rc, ExitBusy);
    EXPECT_NE(r.err.find("busy"), std::string::npos) << r.err;
    EXPECT_EQ(folder.text(), before);

    // The other copy lets go while this one waits.
    std::thread release([&] {
        // 150 ms is well inside the 10 s wait, so the tool must retry after its first failed
        // attempt rather than give up.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        other.reset();
    });
    r = set(folder, {"2", "--out", "--wait", "10"});
    release.join();
    EXPECT_EQ(r.rc, ExitOk) << r.err;
    EXPECT_EQ(folder.slot(2).InOut, "OUT");
}

TEST(BoardToolSet, TheRecordsLockIsCheckedOnTheBoardTheChangeIsWrittenTo) {
    // Another copy takes the board folder's lock whenever it is free, and
    // locks Cy Dunn's record as soon as it finds the board read by the tool
    // (brought into its written form) but not yet changed. Only a tool that
    // checks the lock in one cycle and writes in another leaves such a
    // moment, and it would then write its change over the lock, unlocking
    // the record.
    const std::string cyLine = "|1 Cy Dunn|2 203|3Dentist Back by 2:30|4OUT|532|";
    // The other copy catches the tool between its read and its write in only some rounds. Each
    // round records which outcome happened and checks the matching one.
    for (int round = 1; round <= 20; ++round) {
        BoardDir folder;
        folder.put("board.dat");
        const std::string original = folder.text();
        std::atomic<bool> done{false};
        int rc = -1;
        // A 60 s wait keeps the tool retrying while the loop below holds the lock.
        std::thread tool([&] {
            std::ostringstream out, err;
            rc = runBoardTool({"set", folder.dir.path(), "3", "--note", "Edited", "--wait", "60"},
                              out, err);
            done = true;
        });
        bool lockedMeanwhile = false;
        while (!done && !lockedMeanwhile) {
            // The lock is taken afresh on each pass and dropped at the end of the pass, even on
            // continue, so the tool gets chances to take it in between.
            FolderLock other(heldPath(folder.dir.file("staffx.lck")));
            // Without the lock the original text is used, which makes the check below skip this
            // pass.
            std::string text = other.held() ? folder.text() : original;
            // Acts only once the file differs from the fixture (the tool has written its form) and
            // the note is not yet Edited.
            if (text == original || folder.slot(3).Note == "Edited") {
                std::this_thread::yield();
                continue;
            }
            // Cy Dunn's line is swapped for the same person with another note and a locked record,
            // as in the existing comment above. The tool must then refuse rather than write over
            // it.
            text.replace(text.find(cyLine), cyLine.size(),
                         "|1 Cy Dunn|2 203|3In a meeting|4OUT|5187|");
            // Written while the lock is still held, through the folder's held path, just as
            // another copy would write.
            ASSERT_TRUE(atomicWriteFile(folder.held() + "\\staffx.dat", text));
            lockedMeanwhile = true;
        }
        tool.join();
        SCOPED_TRACE(lockedMeanwhile ? "locked between the tool's read and its write" : "");
        // If the record was locked in between, the tool must report the lock and leave the new
        // note and lock in place. Otherwise its edit goes through.
        EXPECT_EQ(rc, lockedMeanwhile ? ExitRecordLocked : ExitOk);
        EXPECT_EQ(int(folder.slot(3).Lock), int(lockedMeanwhile ? LockOn : LockOff));
        EXPECT_EQ(folder.slot(3).Note, lockedMeanwhile ? "In a meeting" : "Edited");
    }
}

TEST(BoardToolSet, AReadOnlyBoardFolderCannotBeChanged) {
    BoardDir folder;
    folder.put("board.dat");
    ::chmod(folder.dir.path().c_str(), 0555);
    // The lambda's return value becomes the child's exit code. 101 stands for "the save error was
    // not reported", so a missing message is told apart from a wrong code.
    int rc = exitCodeInChild([&] {
        std::ostringstream out, err;
        int code = runBoardTool({"set", folder.dir.path(), "2", "--out"}, out, err);
        bool told = err.str().find("Error while saving the staff data") != std::string::npos;
        return told ? code : 101;
    });
    ::chmod(folder.dir.path().c_str(), 0755);
    EXPECT_EQ(rc, ExitUnwritable);
    // The board is compared with the raw fixture, so even a rewrite into the written form would
    // fail.
    EXPECT_EQ(folder.text(), fixture("board.dat"));
}

} // namespace
} // namespace velmir
