// The read-merge-write cycle: what it takes from the file, what it keeps,
// what it tells the list and the log, and what it does when the file is busy,
// damaged or cannot be written.
#include "board/board_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "admin/admin_working_copy.h"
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

// The stored fields and Changed marks of every slot, and the header values.
std::string snapshot(const Copy& copy) {
    const BoardStore& store = copy.store;
    std::string out = encodeBoard(store.board()) + store.board().OldVerID + "|" +
                      store.board().LastResetDate + "|";
    for (const StaffRecord& s : store.board().slots)
        out += s.Changed ? 'C' : '.';
    return out + "|" + std::to_string(store.ownIndex()) + "|" +
           std::to_string(copy.list.currentIndex());
}

TEST(UpdateData, AnOrdinaryReadTracesEveryStepAndWritesTheWholeBoard) {
    BoardDir folder;
    folder.put("board.dat");
    // The second argument is the user's own name, stored with its leading space; the fixture has
    // it in slot 2, so the own index and the selection both become 2.
    Copy a(folder, " Bo Chan");

    a.store.readBoard();

    // The log order is checked line by line. The file's data is read, then the staff data, then
    // the header is broken apart, then the slots, then one write runs. The fixture lacks the free
    // lines, so even a plain first read writes.
    EXPECT_EQ(a.logLines(), (std::vector<std::string>{
                                "Start ReadStaffFile",
                                "Staff data file exists",
                                " UPDATEDATA - Reading in FileData",
                                " UPDATEDATA - Reading in StaffData",
                                " UPDATEDATA - Breaking apart file data",
                                "BreakApartFiledata - Set ReadAllRecords and OldVerID",
                                " UPDATEDATA - Breaking apart Staff Data",
                                "WRITEDATA - START",
                                "WRITEDATA - END",
                                "End ReadStaffFile",
                            }));
    EXPECT_TRUE(a.dialogs.shown.empty());
    // The list is stopped, refilled and shown, then the own slot is selected by its slot number.
    EXPECT_EQ(a.view.events, (std::vector<std::string>{"stop", "show", "select 2"}));
    // Every slot gets a row, in use or free, so the view holds MaxStaff rows.
    ASSERT_EQ(a.view.rows.size(), std::size_t(MaxStaff));
    // View rows count from 0 and slots from 1, so row 0 is slot 1.
    EXPECT_EQ(a.view.rows[0], a.list.rowOf(1).text);
    EXPECT_EQ(a.view.rows[0].substr(30, 1), "\xbb"); // the lock character after the phone

    // These values come from the fixture's header: version 3, three people in use, and the tag.
    EXPECT_EQ(a.store.board().OldVerID, "3");
    EXPECT_EQ(a.store.board().NumReg, 3);
    EXPECT_EQ(a.store.board().FileTag, "OFFICE");
    EXPECT_EQ(a.store.ownIndex(), 2);
    EXPECT_EQ(a.list.currentIndex(), 2);

    // The file now has every line, CR LF ended, and the same people.
    const std::string text = folder.text();
    // One header line plus one line per slot, each ending in CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + MaxStaff);
    // The header's fields are the tag, the last reset date, the version (3), the count in use (3),
    // and fields 5 to 9 left blank.
    EXPECT_EQ(text.substr(0, 40), "|1OFFICE|220010305|33|43|5 |6 |7 |8 |9\r\n");
    // The file is byte for byte what encodeBoard makes of the board in memory.
    EXPECT_EQ(encodeBoard(a.store.board()), text);
    // Nothing but the board and its lock file in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.dir.path()), {}), 2);
}

// Rewriting the board replaces the file, which gives it a new inode. An unchanged inode therefore
// means the cycle left the file alone.
ino_t inodeOf(const std::string& native) {
    struct stat st {};
    ::stat(native.c_str(), &st);
    return st.st_ino;
}

TEST(UpdateData, ACycleThatChangesNothingLeavesTheFileAlone) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard(); // fills in the missing free lines
    // This inode, taken after the write that filled in the free lines, is the mark the later
    // cycles are checked against.
    const ino_t written = inodeOf(folder.dir.file("staffx.dat"));
    a.store.readBoard();
    EXPECT_EQ(inodeOf(folder.dir.file("staffx.dat")), written);
    // Both reads log the WRITEDATA pair, so the write step runs and finds nothing to write rather
    // than being skipped.
    EXPECT_EQ(a.count("WRITEDATA - END"), 2);
    a.edit(2, "Changed");
    // An edit marks a slot Changed, so its cycle replaces the file and the inode moves.
    EXPECT_NE(inodeOf(folder.dir.file("staffx.dat")), written);
}

TEST(UpdateData, TheFileIsAlwaysWrittenInItsOwnForm) {
    BoardDir folder;
    std::string text = fixture("board.dat");
    // Lines another program wrote: a reserved field with text, a missing
    // field, LF line ends, and a name left in a free slot.
    text.replace(text.find("|532|6 |7"), 9, "|532|6x|7");
    // Field 4 is removed from the line that holds OUT.
    text.replace(text.find("|4OUT|532|"), 10, "|532|");
    // An extra line with a name is added past the count in use, so it stands in a free slot.
    text += "|1 Left Over|2 9|3 |4IN|532|6 |7 |8 |9\n";
    // Each CR becomes a space, leaving LF-only line ends with a trailing space before each.
    for (char& c : text)
        if (c == '\r')
            c = ' ';
    folder.dir.write("staffx.dat", text);
    Copy a(folder), b(folder);
    a.store.readBoard();
    // One read is enough to rewrite the whole file in encodeBoard's form, whatever form it was in.
    EXPECT_EQ(folder.text(), encodeBoard(a.store.board()));
    EXPECT_EQ(folder.lines()[2], "|1 Bo Chan|2 202|3 |4IN|532|6 |7 |8 |9");
    a.edit(1, "Edited");
    b.store.readBoard();
    b.edit(3, "Also edited");
    // Each copy's cycle, reading the other's write first, leaves the file in its own form again.
    EXPECT_EQ(folder.text(), encodeBoard(b.store.board()));
    a.store.readBoard();
    EXPECT_EQ(folder.text(), encodeBoard(a.store.board()));
    // a's read takes b's note on slot 3 from the file.
    EXPECT_EQ(a.store.board().slot(3).Note, "Also edited");
}

TEST(UpdateData, TwoCopiesChangingDifferentSlotsKeepBothChanges) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder), b(folder);
    a.store.readBoard();
    b.store.readBoard();

    // edit runs a whole cycle and returns its result.
    EXPECT_EQ(a.edit(1, "Back at 3"), CycleResult::Ok);
    EXPECT_EQ(b.edit(2, "Training"), CycleResult::Ok);

    EXPECT_EQ(folder.slot(1).Note, "Back at 3");
    EXPECT_EQ(folder.slot(2).Note, "Training");
    EXPECT_EQ(b.store.board().slot(1).Note, "Back at 3"); // taken from the file
    EXPECT_FALSE(b.store.board().slot(2).Changed);        // written
    EXPECT_EQ(b.view.rows, b.allRows());                  // both new rows on the list
    // New column widths must make the next read rebuild every row to them.
    b.setRowWidths(20, 10, 5);
    b.store.readBoard();
    EXPECT_EQ(b.view.rows, b.allRows());
    // With widths 20, 10 and 5, a row is 36 characters: the three widths and one character more.
    EXPECT_EQ(b.view.rows[1].size(), 20u + 10 + 1 + 5);
    // a ran two staff break-aparts, one for its read and one for its edit. The header's
    // break-apart, which sets OldVerID, ran only on the first, since the version stayed 3.
    EXPECT_EQ(a.count(" UPDATEDATA - Breaking apart Staff Data"), 2);
    EXPECT_EQ(a.count("BreakApartFiledata - Set ReadAllRecords and OldVerID"),
              1); // first read only
}

TEST(UpdateData, AnEditRunsOnTheBoardJustReadUnderTheCyclesLock) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder), b(folder);
    a.store.readBoard();
    b.store.readBoard();
    b.edit(2, "Changed by b"); // a has not seen it yet

    std::string seen;
    bool folderHeld = false;
    // update runs the callback inside the cycle, after the file has been read and before the
    // write. The board it is given therefore already holds b's change.
    EXPECT_EQ(a.store
                  .update([&](Board& board) {
                      seen = board.slot(2).Note;
                      // Asking for the lock from here fails while the cycle holds it, so held()
                      // false means the folder was held during the callback.
                      folderHeld = !FolderLock(heldPath(folder.dir.file("staffx.lck"))).held();
                      board.slot(3).Note = "Changed by a";
                      // The callback sets Changed itself, marking slot 3 for the write; the mark
                      // is checked below to be cleared once written.
                      board.slot(3).Changed = true;
                  })
                  .result,
              CycleResult::Ok);

    EXPECT_EQ(seen, "Changed by b");
    EXPECT_TRUE(folderHeld);
    EXPECT_EQ(folder.slot(2).Note, "Changed by b");
    EXPECT_EQ(folder.slot(3).Note, "Changed by a");
    EXPECT_FALSE(a.store.board().slot(3).Changed);
    EXPECT_EQ(a.view.rows[2], a.list.rowOf(3).text); // the list shows it
}

TEST(UpdateData, ANewListVersionDropsThePendingEditAndTakesTheFilesVersion) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();

    // The administrator moves a name: slot 2 now holds someone else, version 4.
    std::string text = folder.text();
    // The header's version field goes from 3 to 4.
    text.replace(text.find("|33|"), 4, "|34|");
    // A name of the same length, 8 characters, replaces the own name in slot 2.
    text.replace(text.find(" Bo Chan"), 8, " Zed Yu ");
    folder.dir.write("staffx.dat", text);

    // Clearing the log lets the index below count from the edit's cycle.
    a.clearLog();
    EXPECT_EQ(a.edit(2, "Out for the day"), CycleResult::Ok);

    // The fourth line of the cycle shows that the header was broken apart again, because the
    // version changed.
    EXPECT_EQ(a.logLines()[3], "BreakApartFiledata - Set ReadAllRecords and OldVerID");
    EXPECT_EQ(a.store.board().OldVerID, "4");
    EXPECT_EQ(a.store.board().slot(2).Name, " Zed Yu ");
    // The slot keeps the file's blank note; the pending edit was dropped, not written.
    EXPECT_EQ(a.store.board().slot(2).Note, " ");
    EXPECT_FALSE(a.store.board().slot(2).Changed);
    EXPECT_EQ(folder.slot(2).Note, " ");
    // The written header keeps version 4.
    EXPECT_EQ(folder.lines()[0].substr(0, 22), "|1OFFICE|220010305|34|");
    // Said once, naming the person, with the log's line.
    EXPECT_EQ(a.dialogs.shown,
              (std::vector<Shown>{{"warning", "Your change to Bo Chan could not be kept: the "
                                              "administrator changed the list of names. Please "
                                              "make it again."}}));
    EXPECT_EQ(a.count(" UPDATEDATA - List of names changed, change to slot 2 dropped"), 1);
}

// A new list version that leaves the person in the slot (another's phone
// number changed) keeps the edit: it is written over the new list.
TEST(UpdateData, ANewListVersionKeepsAnEditWhosePersonStaysInTheSlot) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();
    {
        FolderLock other(heldPath(folder.dir.file("staffx.lck")));
        // While another holder keeps the lock, the edit's cycle returns Locked and the edit stays
        // pending.
        EXPECT_EQ(a.edit(2, "Out for the day"), CycleResult::Locked);
    }
    std::string text = folder.text();
    text.replace(text.find("|33|"), 4, "|34|");
    // Version 4 changes only slot 1's phone, so slot 2 still holds the same person.
    text.replace(text.find("|2 201|"), 7, "|2 299|");
    folder.dir.write("staffx.dat", text);
    // This drops the warning of the Locked cycle, so that the check below sees only the new
    // cycle's boxes.
    a.dialogs.shown.clear();

    // A cycle with no new edit writes the pending one over the new list.
    EXPECT_TRUE(a.store.update().written);
    EXPECT_EQ(folder.slot(2).Note, "Out for the day");
    EXPECT_EQ(folder.slot(1).Phone, " 299");
    EXPECT_EQ(folder.lines()[0].substr(0, 22), "|1OFFICE|220010305|34|");
    EXPECT_TRUE(a.dialogs.shown.empty());
}

TEST(UpdateData, AnOwnNameThatLeavesTheBoardLeavesNoOwnSlot) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder, " Bo Chan");
    a.store.readBoard();
    ASSERT_EQ(a.store.ownIndex(), 2);

    // The administrator replaces Bo Chan by someone else in the same slot.
    std::string text = folder.text();
    text.replace(text.find("|33|"), 4, "|34|");
    text.replace(text.find(" Bo Chan"), 8, " Zed Yu ");
    folder.dir.write("staffx.dat", text);
    // After the cycle, ownIndex is 0, which names no slot, since slots count from 1.
    ASSERT_EQ(a.store.update().result, CycleResult::Ok);

    // Slot 2's flags and status are Zed's, not the user's.
    EXPECT_EQ(a.store.ownIndex(), 0);
}

// One way to block the folder. block returns a function that undoes it, called before the
// follow-up cycle.
struct Blocked {
    const char* name;
    std::function<std::function<void()>(BoardDir&)> block; // returns the unblocker
    // What the blocked edit's cycle must return.
    CycleResult result;
    // The warning text; when reason is not empty, two CRs, the folder path and reason are added to
    // it.
    const char* warning;
    const char* logLine;
    const char* reason; // the system's reason on the warning's added last line
};

TEST(UpdateData, ABlockedCycleKeepsTheEditPendingForTheNextCycle) {
    const std::vector<Blocked> cases = {
        {"another copy holds the lock",
         [](BoardDir& f) {
             // The lock is held through a shared_ptr so that the copyable unblocker can own it and
             // release it by reset.
             auto lock = std::make_shared<FolderLock>(heldPath(f.dir.file("staffx.lck")));
             // held() true means this process has the lock, so the store's attempt must fail.
             EXPECT_TRUE(lock->held());
             return std::function<void()>([lock]() mutable { lock.reset(); });
         },
         CycleResult::Locked, ReadLockedWarning, " UPDATEDATA ** ERROR - Locked file", ""},
        {"the lock file cannot be opened, so the board is read but not written",
         [](BoardDir& f) {
             std::filesystem::remove(f.dir.file("staffx.lck"));
             // A folder standing at the lock file's name makes the lock file fail to open. The
             // case expects the cycle to read and return Ok without writing.
             std::filesystem::create_directory(f.dir.file("staffx.lck"));
             // The unblocker captures the folder by reference; it is called within the loop body,
             // while the folder still exists.
             return std::function<void()>(
                 [&f] { std::filesystem::remove(f.dir.file("staffx.lck")); });
         },
         CycleResult::Ok, SaveWarning, "Error in WRITEDATA - Locked file",
         "/staffx.lck: Is a directory"},
    };
    for (const Blocked& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir folder;
        folder.put("board.dat");
        Copy a(folder);
        a.store.readBoard();
        const std::string before = folder.text();

        auto unblock = c.block(folder);
        a.dialogs.shown.clear();
        EXPECT_EQ(a.edit(3, "Gone home"), c.result);
        // Only the case with a reason gets the path and the system's text after two CRs. The
        // Locked case's warning stands alone.
        EXPECT_EQ(a.dialogs.shown,
                  (std::vector<Shown>{
                      {"warning", std::string(c.warning) +
                                      (*c.reason ? "\r\r" + folder.dir.path() + c.reason : "")}}));
        EXPECT_EQ(a.count(c.logLine), 1);
        // A blocked cycle writes not a byte.
        EXPECT_EQ(folder.text(), before);
        EXPECT_TRUE(a.store.board().slot(3).Changed);
        EXPECT_EQ(a.store.board().slot(3).Note, "Gone home");
        EXPECT_FALSE(a.last.written);

        // The next cycle of any kind carries the edit.
        unblock();
        a.dialogs.shown.clear();
        // update() with no callback is a cycle of its own. It must carry the edit still marked
        // Changed.
        EXPECT_EQ(a.store.update().result, CycleResult::Ok);
        EXPECT_TRUE(a.dialogs.shown.empty());
        EXPECT_EQ(folder.slot(3).Note, "Gone home");
        EXPECT_FALSE(a.store.board().slot(3).Changed);
    }
}

TEST(UpdateData, ADamagedFileChangesNothingAndIsReported) {
    const struct {
        const char* fixture;
        const char* logLine;
    } cases[] = {
        {"bad_lock.dat", " UPDATEDATA ** ERROR in locked value"},
        {"header_no9.dat", " UPDATEDATA ** ERROR in BreakApartFiledata - Corrupt string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        BoardDir folder;
        folder.put("board.dat");
        Copy a(folder, " Cy Dunn");
        a.store.readBoard();
        // pend marks slot 3 Changed with a new note without running a cycle.
        a.pend(3, "Pending here");
        // The selection is moved away from the own slot, so that a cycle that reselected would
        // change the snapshot.
        a.list.setCurrentIndex(1);
        // A daily reset is armed; the damaged read must leave it armed.
        a.decideResetTomorrow();
        ASSERT_TRUE(a.store.resetPending());
        const std::string before = snapshot(a);
        const auto rowsBefore = a.view.rows;
        const int showsBefore = a.view.shows;

        // The damaged fixture replaces the board file under the copy.
        folder.put(c.fixture);
        a.clearLog();
        a.dialogs.shown.clear();
        EXPECT_EQ(a.store.update().result, CycleResult::Corrupt);

        // Nothing in memory moved: no field, mark, header value, own index or selection.
        EXPECT_EQ(snapshot(a), before);
        EXPECT_TRUE(a.store.resetPending());
        EXPECT_EQ(a.view.rows, rowsBefore);
        EXPECT_EQ(a.view.shows, showsBefore);
        EXPECT_EQ(folder.text(), fixture(c.fixture));
        // The last log line names the kind of damage.
        EXPECT_EQ(a.logLines().back(), c.logLine);
        // No write is even started on a damaged read.
        EXPECT_EQ(a.count("WRITEDATA - START"), 0);
        EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"warning", CorruptWarning}}));
    }
}

TEST(UpdateData, APendingResetClearsUnlockedPeopleInUseOnly) {
    BoardDir folder;
    std::string text = fixture("board.dat");
    // Field 4 is the count in use. Setting it to 2 leaves slot 3 free even though its line still
    // holds a person.
    text.replace(text.find("|43|"), 4, "|42|"); // slot 3 is free
    folder.dir.write("staffx.dat", text);
    Copy a(folder);
    a.decideResetTomorrow(); // 6 March 2001

    // The stored reset date is 20010305 and the reset is for 20010306, so this read performs it.
    a.store.readBoard();

    EXPECT_FALSE(a.store.resetPending());
    // Slot 1 is locked and keeps OUT and its note. Slot 2 is not locked, so it is put IN with a
    // blank note.
    StaffRecord locked = folder.slot(1), unlocked = folder.slot(2);
    EXPECT_EQ(locked.InOut, "OUT");
    EXPECT_EQ(locked.Note, "Out to lunch");
    EXPECT_EQ(unlocked.InOut, "IN");
    EXPECT_EQ(unlocked.Note, " ");
    EXPECT_EQ(a.store.board().slot(3).Note, "Dentist Back by 2:30"); // free: not reset
    // The header records the new reset date and keeps the count of 2.
    EXPECT_EQ(folder.lines()[0], "|1OFFICE|220010306|33|42|5 |6 |7 |8 |9");
}

TEST(WriteData, OnItsOwnTakesTheLockToo) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();
    a.pend(2, "Set by the administrator");
    const std::string before = folder.text();
    {
        FolderLock other(heldPath(folder.dir.file("staffx.lck")));
        a.dialogs.shown.clear();
        // write() alone also asks for the folder lock. With it held elsewhere, nothing is written,
        // busy is set, and the slot stays Changed.
        const CycleOutcome outcome = a.store.write();
        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(outcome.busy);
        // A busy lock gives the save warning with no reason added.
        EXPECT_EQ(a.dialogs.shown, (std::vector<Shown>{{"warning", SaveWarning}}));
        EXPECT_EQ(folder.text(), before);
        EXPECT_TRUE(a.store.board().slot(2).Changed);
    }
    EXPECT_TRUE(a.store.write().written);
    EXPECT_EQ(folder.slot(2).Note, "Set by the administrator");
    EXPECT_FALSE(a.store.board().slot(2).Changed);
}

TEST(UpdateData, WithoutFileLockingTheCycleGoesOnAndSaysSo) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();
    // Lock attempts now fail with ENOLCK. The value is set back to 0 before any check, so later
    // tests lock normally.
    simulateLockErrorForTesting(ENOLCK);
    CycleResult result = a.edit(2, "No locks here");
    bool written = a.store.write().written;
    simulateLockErrorForTesting(0);

    EXPECT_EQ(result, CycleResult::Ok);
    EXPECT_TRUE(written);
    EXPECT_EQ(folder.slot(2).Note, "No locks here");
    // The cycle and the lone write each log that they go on unlocked, once each, with no box.
    EXPECT_EQ(a.count(" UPDATEDATA - File locking not supported here, going on unlocked"), 1);
    EXPECT_EQ(a.count("WRITEDATA - File locking not supported here, going on unlocked"), 1);
    EXPECT_TRUE(a.dialogs.shown.empty());
}

TEST(UpdateData, AReadOnlyBoardFolderIsShownButEditsFailAndStayPending) {
    BoardDir folder;
    folder.put("board.dat");
    ::chmod(folder.dir.path().c_str(), 0555);
    // The work runs inside passesInChild, which gives back whether the function returned true. The
    // folder's mode is restored afterwards whatever happens.
    bool ok = passesInChild([&] {
        Copy a(folder, " Ann Lee");
        a.store.readBoard(); // no lock file can be made: read without it
        // The board is read and shown with the own slot found at 1, and no write is started
        // without a lock file.
        bool sawBoard = a.dialogs.shown.empty() && a.store.board().NumReg == 3 &&
                        a.store.ownIndex() == 1 && a.view.shows == 1 &&
                        a.count("WRITEDATA - START") == 0;
        a.edit(2, "Edited");
        // The reason is the lock file's path followed by the system's error text.
        const std::string reason = folder.dir.file("staffx.lck") + ": Permission denied";
        bool refused =
            a.dialogs.shown ==
                std::vector<Shown>{{"warning", std::string(SaveWarning) + "\r\r" + reason}} &&
            a.count("WRITEDATA - " + reason) == 1 && a.store.board().slot(2).Changed &&
            !a.last.written;
        return sawBoard && refused;
    });
    ::chmod(folder.dir.path().c_str(), 0755);
    EXPECT_TRUE(ok);
    // The file is still the fixture, since not even the first read's fill-in was written.
    EXPECT_EQ(folder.text(), fixture("board.dat"));
}

// A message box waits for the user's OK while its own event loop runs: by then
// the board folder must be free again, or every other copy is refused until
// the user clicks, and an event handled meanwhile could start a cycle of its
// own.
TEST(UpdateData, NoMessageBoxWaitsWithTheFolderLockHeld) {
    // Backs up a working copy made from the board into the held folder. It asks for confirmation
    // first, then reports the outcome.
    const auto backup = [](Copy& a, BoardDir& f) {
        backUpWorkingCopy(AdminWorkingCopy::fromBoard(a.store.board()), f.held(), a.dialogs, a.log);
    };
    const struct {
        const char* name;
        bool readOnlyFolder; // nothing can be written in it but the lock file
        std::function<void(Copy&, BoardDir&)> act;
        // The kinds of box the action must show, in order.
        std::vector<std::string> boxes;
    } cases[] = {
        {"the board file cannot be read",
         false,
         [](Copy& a, BoardDir& f) {
             // With the board file gone, the cycle cannot read it.
             std::filesystem::remove(f.dir.file("staffx.dat"));
             a.store.update().result;
         },
         {"warning"}},
        {"the board file is damaged",
         false,
         [](Copy& a, BoardDir& f) {
             f.put("bad_lock.dat");
             a.edit(2, "Out");
         },
         {"warning"}},
        {"the cycle cannot write", true, [](Copy& a, BoardDir&) { a.edit(2, "Out"); }, {"warning"}},
        {"a write on its own cannot be made",
         true,
         [](Copy& a, BoardDir&) {
             a.pend(2, "Out");
             a.store.write().written;
         },
         {"warning"}},
        {"the backup is made", false, backup, {"confirm", "information"}},
        {"the backup cannot be written", true, backup, {"confirm", "warning"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir folder;
        folder.put("board.dat");
        {
            Copy first(folder); // the board in its written form, and the lock file
            first.store.readBoard();
        }
        const std::string lockFile = folder.dir.file("staffx.lck");
        auto run = [&] {
            Copy a(folder);
            a.store.readBoard();
            a.dialogs.shown.clear();
            // One answer is given, accepting the backup's confirmation.
            a.dialogs.answers = {true};
            std::vector<std::string> boxes;
            bool folderFree = true;
            // While each box is up, the test tries the lock itself. held() true means no one else
            // had it, so the folder was free while the box waited.
            a.dialogs.whileShown = [&](const Shown& box) {
                boxes.push_back(box.kind);
                // Once one box finds the folder held, folderFree stays false.
                folderFree = folderFree && FolderLock(heldPath(lockFile)).held();
            };
            c.act(a, folder);
            return boxes == c.boxes && folderFree;
        };
        // For the read-only cases the lock file is made writable to all and the folder read-only,
        // so only the lock can be taken; these run in a child.
        if (c.readOnlyFolder) {
            ::chmod(lockFile.c_str(), 0666);
            ::chmod(folder.dir.path().c_str(), 0555);
            EXPECT_TRUE(passesInChild(run));
            ::chmod(folder.dir.path().c_str(), 0755);
        } else {
            EXPECT_TRUE(run());
        }
    }
}

} // namespace
} // namespace velmir
