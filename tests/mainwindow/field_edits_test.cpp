// The window's operations against changes another copy has made to the same
// record since this copy last read the board: each operation writes only the
// fields it decided, on the record as the file holds it at its cycle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "board/record_edits.h"
#include "mainwindow/main_window_fixture.h"
#include "platform/shared_file.h"
#include "support/tool_process.h"

namespace velmir::testing {
namespace {

// Ann (slot 4) as this copy last read her: OUT, a back-by time, unlocked.
std::string annLine(const std::string& note = "Dentist Back by 2:30",
                    const std::string& inOut = "OUT", const std::string& lock = "32") {
    return "|1 Ann|2 204|3" + note + "|4" + inOut + "|5" + lock + "|6 |7 |8 |9";
}

std::vector<std::string> officeWithAnn(const std::string& line) {
    std::vector<std::string> board = OfficeBoard;
    board[4] = line;
    return board;
}

// What an operation decided, field by field.
struct Decided {
    std::optional<std::string> note;
    std::optional<std::string> inOut;
    std::optional<std::uint8_t> lock;
};

class FieldEditsTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        writeOffice({}, officeWithAnn(annLine()));
        ASSERT_TRUE(logic.start({iniFolder, "d"}, "", heldPath(logFile)));
        dialogs.shown.clear();
    }

    // Another copy's change to the board file.
    void otherCopyWrites(const std::string& line) {
        std::ofstream(boardFile(), std::ios::binary) << boardFileText(officeWithAnn(line));
    }

    bool lockWarningShown() const {
        for (const Shown& s : dialogs.shown)
            if (s.kind == "warning" && s.text == record::LockedWarning)
                return true;
        return false;
    }
};

TEST_F(FieldEditsTest, EachOperationWritesOnlyWhatItDecidedOverTheOtherCopysChange) {
    struct Op {
        const char* name;
        std::function<void()> act; // on Ann, selected
        Decided decided;           // on Ann as shown
        bool noteMakesOut = false;
    };
    const Op ops[] = {
        {"double-click", [this] { logic.toggleStatus(3); }, {" ", "IN", {}}},
        {"Delete",
         [this] {
             logic.pressKey({KeyDelete, false});
         },
         {" ", {}, {}}},
        {"Delete under NoteMakesOut",
         [this] {
             logic.pressKey({KeyDelete, false});
         },
         {" ", "IN", {}},
         true},
        {"Lock", [this] { logic.toggleLock(); }, {{}, {}, LockOn}},
        {"/\\ Back by",
         [this] { logic.stepBackBy(Direction::Up); },
         {"Dentist Back by 2:45", "OUT", {}}},
        {"x", [this] { logic.removeBackBy(); }, {"Dentist", "OUT", {}}},
        {"note dialog",
         [this] {
             noteDialog.answers.push_back("Upstairs");
             logic.editNote();
         },
         {"Upstairs", {}, {}}},
        {"note dialog under NoteMakesOut", // shown OUT already: the status is not decided
         [this] {
             noteDialog.answers.push_back("Upstairs");
             logic.editNote();
         },
         {"Upstairs", {}, {}},
         true},
        {"note menu", [this] { logic.pickPresetNote(0); }, {"Out to lunch", {}, {}}},
    };
    const struct {
        const char* name;
        std::string line; // Ann as the other copy wrote her
    } others[] = {
        {"nothing", annLine()},
        {"status", annLine("Dentist Back by 2:30", "IN")},
        {"note", annLine("Meeting")},
        {"lock", annLine("Dentist Back by 2:30", "OUT", "187")},
        {"back-by", annLine("Dentist Back by 3:00")},
        {"status and note", annLine("Meeting", "IN")},
    };
    for (const bool pendingFirst : {false, true}) {
        for (const Op& op : ops) {
            for (const auto& other : others) {
                SCOPED_TRACE(std::string(op.name) + " x " + other.name +
                             (pendingFirst ? ", the edit waiting for a busy folder"
                                           : ", the other change read by the operation's cycle"));
                otherCopyWrites(annLine());
                logic.refresh();
                select(4);
                changeSettings([&](LocalSettings& s) { s.NoteMakesOut = op.noteMakesOut; });
                dialogs.shown.clear();

                if (pendingFirst) {
                    {
                        FolderLock busy(heldPath(boardFolder + "/staffx.lck"));
                        op.act();
                    }
                    ASSERT_TRUE(session.store().hasPendingEdits());
                    otherCopyWrites(other.line);
                    logic.refresh();
                } else {
                    otherCopyWrites(other.line);
                    op.act();
                }

                StaffRecord want;
                decodeSlot(other.line, want);
                const bool lockedElsewhere = want.Lock == LockOn;
                const bool refused = lockedElsewhere && !op.decided.lock;
                if (!refused) {
                    want.Note = op.decided.note.value_or(want.Note);
                    want.InOut = op.decided.inOut.value_or(want.InOut);
                    want.Lock = op.decided.lock.value_or(want.Lock);
                }
                EXPECT_TRUE(fileSlot(4).sameStoredFields(want))
                    << fileSlot(4).Note << " " << fileSlot(4).InOut << " " << int(fileSlot(4).Lock);
                EXPECT_EQ(lockWarningShown(), refused);
                EXPECT_FALSE(session.store().hasPendingEdits());
                // The list and the board in memory show what was written.
                EXPECT_TRUE(slot(4).sameStoredFields(want));
                EXPECT_EQ(window.rows[3], rowText(want, 20, 6, 40));
                EXPECT_EQ(fileSlot(1).Note, "Out to lunch");
            }
        }
    }
}

// ---- the program's logic and the command-line tool, two processes ----------

// The program and `velmir-board set` change one person in turn, each between
// the other's cycles, the program acting on the list as it last read it:
// nothing either of them confirmed is lost.
TEST_F(FieldEditsTest, TheProgramAndTheToolChangeOnePersonInTurn) {
    auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"set", boardFolder});
        return velmir::testing::runTool(args);
    };
    auto expectVev = [&](const char* note, const char* inOut, std::uint8_t lock) {
        const StaffRecord vev = fileSlot(2);
        EXPECT_EQ(vev.Note, note);
        EXPECT_EQ(vev.InOut, inOut);
        EXPECT_EQ(vev.Lock, lock);
        EXPECT_TRUE(slot(2).sameStoredFields(vev)); // the list shows the file
    };
    // Vev (slot 2): IN, no note, unlocked. Every cycle moves the selection
    // to the user's own row, so Vev's row is selected before each operation.

    // The tool sends Vev out; the program, which still shows Vev IN, types a
    // note for Vev: Vev stays OUT.
    ASSERT_EQ(tool({"Vev", "--out"}), 0);
    select(2);
    noteDialog.answers.push_back("Back at 3");
    logic.editNote();
    expectVev("Back at 3", "OUT", LockOff);

    // The tool changes the note; the program locks the record it shows
    // unlocked: the tool's note stays.
    ASSERT_EQ(tool({"Vev", "--note", "Meeting"}), 0);
    select(2);
    logic.toggleLock();
    expectVev("Meeting", "OUT", LockOn);

    // The tool unlocks and brings Vev in; the program, which shows the
    // record locked, unlocks it too, and then steps the back-by time.
    ASSERT_EQ(tool({"Vev", "--unlock", "--in"}), 0);
    select(2);
    logic.toggleLock();
    expectVev("Meeting", "IN", LockOff);
    select(2);
    logic.stepBackBy(Direction::Up);
    expectVev("Meeting Back by 2:15", "OUT", LockOff);

    // The tool locks Vev; the program's double-click, decided on the
    // unlocked record it still shows, is refused with the lock warning. The
    // tool refuses a locked record too.
    ASSERT_EQ(tool({"Vev", "--lock"}), 0);
    dialogs.shown.clear();
    logic.toggleStatus(1);
    EXPECT_TRUE(lockWarningShown());
    expectVev("Meeting Back by 2:15", "OUT", LockOn);
    ASSERT_EQ(tool({"Vev", "--note", "Holiday"}), 6);

    // The program's edit, held back by a busy folder, and the tool's change
    // made while it waits: both land.
    ASSERT_EQ(tool({"Vev", "--unlock"}), 0);
    logic.refresh();
    select(2);
    {
        FolderLock busy(heldPath(boardFolder + "/staffx.lck"));
        noteDialog.answers.push_back("Gone home");
        logic.editNote();
    }
    ASSERT_TRUE(session.store().hasPendingEdits());
    ASSERT_EQ(tool({"Vev", "--in"}), 0);
    logic.refresh();
    expectVev("Gone home", "IN", LockOff);
}

} // namespace
} // namespace velmir::testing
