/*
 * Tests the main window's logic by driving MainWindowLogic against a real office on disk, with
 * recording dialogs, a fake window and a fixed clock. Most operations (status toggle, note
 * clearing, lock, back-by time, preset note menu) are table rows of OpCase, and all rows run
 * through one parameterised test. That test sets the options, optionally rewrites the record's
 * note as another copy would, selects the slot by click, acts, and then checks the questions
 * asked, the lock warning, the icon and focus calls, and the record in memory and in the board
 * file. The note dialog has its own table. Further tests cover re-reads that happen while a dialog
 * or message box is open, the preset popup menu, the key map, Ctrl+R, minimising and the traced
 * clicks.
 */
#include "mainwindow/main_window_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "mainwindow/main_window_fixture.h"

namespace velmir::testing {
namespace {

// wasShown compares the whole text, so every lockWarning expectation depends on this exact
// wording.
const std::string LockedWarning = "This record is locked. Click [Lock] to unlock it.";
// 65 characters plus the appended " Back by 2:15" make 78; a cut to 70 keeps the 65 and " Back",
// exactly 70.
const std::string Long65(65, 'x');
const std::string Long65WithTime = Long65 + " Back"; // cut to 70: the time is lost

// Looks for an exact kind-and-text pair anywhere in the recorded boxes, in any order; a box with
// the same kind but other text does not count.
bool wasShown(const RecordingDialogs& d, const std::string& kind, const std::string& text) {
    return std::find(d.shown.begin(), d.shown.end(), Shown{kind, text}) != d.shown.end();
}

// Matches on kind alone, so any confirmation at all counts, whatever it asks.
bool anyShown(const RecordingDialogs& d, const std::string& kind) {
    return std::any_of(d.shown.begin(), d.shown.end(),
                       [&](const Shown& s) { return s.kind == kind; });
}

// Every test here starts on the running office with the start-up boxes and window events cleared,
// so the checks see only what the test's own acts produced.
class MainWindowOpsTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // An ASSERT in SetUp ends the test before its body runs, so no case ever acts on an office
        // that failed to start.
        ASSERT_TRUE(start());
        // OfficeBoard's four people: 1 Rev Uraru (the user, OUT), 2 Vev (IN), 3 Lou (locked, OUT),
        // 4 Ann (OUT, "Dentist"); the case tables rely on this layout.
        ASSERT_EQ(session.store().board().NumReg, 4);
        dialogs.shown.clear();
        window.events.clear();
    }
};

// ---- one table per operation family, all checked the same way ---------------

struct OpCase {
    const char* name;
    // Receives the logic and performs the operation, after the slot in slot has already been
    // clicked.
    std::function<void(MainWindowLogic&)> act;
    int slot; // the record selected (by a click) before acting, and checked after
    // the situation
    const char* own = nullptr;        // the user's own name, when not " Rev Uraru"
    const char* noteBefore = nullptr; // the record's note in memory before acting
    // Written into the office options before acting; answerYes becomes the recording dialogs'
    // reply to any confirmation.
    bool confirmChanges = false;
    bool answerYes = false;
    bool noteMakesOut = false;
    bool hasDefaultOutNote = true; // DefaultOutNote "Gone home"
    // The fixed clock is set to this time before acting, and back-by times start from it: at
    // 14:05, Up gives 2:15 and Down gives 1:45; at 10:07, Down gives 9:45.
    int hour = 14, minute = 5;
    // what must follow
    const char* question = nullptr; // the confirmation asked, if any
    bool lockWarning = false;
    const char* inOut = nullptr; // nullptr: nothing changes and nothing is written
    const char* note = nullptr;
    int lock = -1; // checked when not -1
    // Expected number of iconOn calls on the window; every case that ends with the person IN
    // expects 1.
    int iconOn = 0;
    // Expected count of "focusList" events; each back-by press gives one, so pressing Up twice
    // gives 2.
    int focus = 0;
};

// gtest prints a failing parameter with this; only the name is printed, since the std::function
// member cannot be printed.
void PrintTo(const OpCase& c, std::ostream* os) {
    *os << c.name;
}

class OperationTest : public MainWindowOpsTest, public ::testing::WithParamInterface<OpCase> {};

// Each case sets ConfirmChanges, NoteMakesOut and HasDefaultOutNote explicitly, so no case
// inherits a value left by an earlier one or by the settings file.
TEST_P(OperationTest, ChangesRecordAndBoardFile) {
    const OpCase& c = GetParam();
    if (c.own)
        changeSettings([&](LocalSettings& s) { s.DefaultStaffName = c.own; });
    changeOfficeOptions([&](AdminSettings& o) { o.ConfirmChanges = c.confirmChanges; });
    changeSettings([&](LocalSettings& s) { s.NoteMakesOut = c.noteMakesOut; });
    changeSettings([&](LocalSettings& s) { s.HasDefaultOutNote = c.hasDefaultOutNote; });
    dialogs.defaultAnswer = c.answerYes;
    clock.time.hour = c.hour;
    clock.time.minute = c.minute;
    // The note is put into the board file and re-read, so the file and memory agree before
    // fileBefore and before are taken.
    if (c.noteBefore)
        changeInFile(c.slot, [&](StaffRecord& r, BoardFileHeader&) { r.Note = c.noteBefore; });
    // select takes a slot and clicks row slot - 1, so the presenter's CurrentIndex is the slot
    // itself.
    select(c.slot);
    const std::string fileBefore = boardText();
    const StaffRecord before = slot(c.slot);

    c.act(logic);

    if (c.question) {
        EXPECT_TRUE(wasShown(dialogs, "confirm", c.question));
    } else {
        EXPECT_FALSE(anyShown(dialogs, "confirm"));
    }
    // Compared as a bool, so a warning shown when none is expected fails as well.
    EXPECT_EQ(wasShown(dialogs, "warning", LockedWarning), c.lockWarning);
    EXPECT_EQ(window.iconOnCount, c.iconOn);
    EXPECT_EQ(window.count("focusList"), c.focus);

    const StaffRecord& after = slot(c.slot);
    // A case that changes nothing must leave the file byte for byte as it was, keep the stored
    // fields, and must not even mark the record Changed.
    if (!c.inOut) {
        EXPECT_EQ(boardText(), fileBefore);
        EXPECT_TRUE(after.sameStoredFields(before));
        EXPECT_FALSE(after.Changed);
        return;
    }
    EXPECT_EQ(after.InOut, c.inOut);
    EXPECT_EQ(after.Note, c.note);
    if (c.lock != -1) {
        EXPECT_EQ(after.Lock, c.lock);
    }
    EXPECT_FALSE(after.Changed) << "written by the cycle";
    // Changed being false is taken as proof that the cycle wrote the record; the file's slot must
    // then match memory field for field.
    EXPECT_TRUE(fileSlot(c.slot).sameStoredFields(after));
    // 20, 6 and 40 are the Col1Width, Col2Width and Col3Width that the fixture's settings file
    // sets.
    EXPECT_EQ(window.rows[static_cast<std::size_t>(c.slot - 1)], rowText(after, 20, 6, 40));
}

// Takes a list row (0-based), so dblClick(0) acts on slot 1.
auto dblClick(int row) {
    return [row](MainWindowLogic& l) { l.toggleStatus(row); };
}

// Going IN clears the note when a default out note is set; going OUT sets "Gone home" only on the
// user's own record. The last three rows select a slot and then double-click a free row, no row,
// or a row past the list; none of them may change the selected record.
const OpCase StatusCases[] = {
    {.name = "OwnOutGoesInWithEmptyNote",
     .act = dblClick(0),
     .slot = 1,
     .inOut = "IN",
     .note = " ",
     .iconOn = 1},
    {.name = "OwnInGoesOutWithDefaultOutNote",
     .act = dblClick(1),
     .slot = 2,
     .own = " Vev",
     .inOut = "OUT",
     .note = "Gone home"},
    {.name = "OtherInGoesOutWithNoteUntouched",
     .act = dblClick(1),
     .slot = 2,
     .inOut = "OUT",
     .note = " "},
    {.name = "OtherOutGoesInAndLosesNote",
     .act = dblClick(3),
     .slot = 4,
     .inOut = "IN",
     .note = " ",
     .iconOn = 1},
    {.name = "WithoutDefaultOutNoteTheNoteStays",
     .act = dblClick(3),
     .slot = 4,
     .hasDefaultOutNote = false,
     .inOut = "IN",
     .note = "Dentist",
     .iconOn = 1},
    {.name = "OtherAskedYes",
     .act = dblClick(1),
     .slot = 2,
     .confirmChanges = true,
     .answerYes = true,
     .question = "Are you sure you want to change the status for Vev?",
     .inOut = "OUT",
     .note = " "},
    {.name = "OtherAskedNo",
     .act = dblClick(1),
     .slot = 2,
     .confirmChanges = true,
     .question = "Are you sure you want to change the status for Vev?"},
    {.name = "OwnNeverAsked",
     .act = dblClick(0),
     .slot = 1,
     .confirmChanges = true,
     .inOut = "IN",
     .note = " ",
     .iconOn = 1},
    {.name = "LockedRefused",
     .act = dblClick(2),
     .slot = 3,
     .confirmChanges = true,
     .lockWarning = true},
    {.name = "BlankRowDoesNothing", .act = dblClick(7), .slot = 1},
    {.name = "NoSelectionDoesNothing", .act = dblClick(-1), .slot = 2},
    {.name = "RowPastTheListDoesNothing", .act = dblClick(MaxStaff), .slot = 1},
};
// The generated test name is the case's name, so names must be unique within the suite and valid
// as identifiers.
INSTANTIATE_TEST_SUITE_P(Status, OperationTest, ::testing::ValuesIn(StatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each press carries its own Ctrl flag; without it the press counts as a plain key.
auto key(int k, bool ctrl = false) {
    return [k, ctrl](MainWindowLogic& l) { l.pressKey({k, ctrl}); };
}

// Delete and Backspace are both ClearNote keys. With NoteMakesOut, clearing the note of someone
// OUT sets them IN, while someone already IN stays IN.
const OpCase ClearNoteCases[] = {
    {.name = "NoteMakesOutSetsOutPersonIn",
     .act = key(KeyDelete),
     .slot = 4,
     .noteMakesOut = true,
     .inOut = "IN",
     .note = " ",
     .iconOn = 1},
    {.name = "WithoutNoteMakesOutStaysOut",
     .act = key(KeyBackspace),
     .slot = 4,
     .inOut = "OUT",
     .note = " "},
    {.name = "InPersonStaysIn",
     .act = key(KeyDelete),
     .slot = 2,
     .noteBefore = "Upstairs",
     .noteMakesOut = true,
     .inOut = "IN",
     .note = " "},
    {.name = "OtherAskedNo",
     .act = key(KeyDelete),
     .slot = 4,
     .confirmChanges = true,
     .question = "Are you sure you want to clear the note for Ann?"},
    {.name = "OtherAskedYes",
     .act = key(KeyDelete),
     .slot = 4,
     .confirmChanges = true,
     .answerYes = true,
     .question = "Are you sure you want to clear the note for Ann?",
     .inOut = "OUT",
     .note = " "},
    {.name = "OwnNeverAsked",
     .act = key(KeyDelete),
     .slot = 1,
     .confirmChanges = true,
     .inOut = "OUT",
     .note = " "},
    {.name = "LockedRefused", .act = key(KeyBackspace), .slot = 3, .lockWarning = true},
};
INSTANTIATE_TEST_SUITE_P(ClearNote, OperationTest, ::testing::ValuesIn(ClearNoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Lock button, with no argument: it acts on the presenter's current record.
void lockButton(MainWindowLogic& l) {
    l.toggleLock();
}

// The last three rows set CurrentIndex directly and skip the click, which would refuse these
// indices. That checks that toggleLock itself ignores index 0, a free slot and one past the board.
const OpCase LockCases[] = {
    {.name = "LocksAnUnlockedRecord",
     .act = lockButton,
     .slot = 2,
     .inOut = "IN",
     .note = " ",
     .lock = LockOn},
    {.name = "UnlocksALockedRecord",
     .act = lockButton,
     .slot = 3,
     .inOut = "OUT",
     .note = "Holiday",
     .lock = LockOff},
    {.name = "CtrlL", .act = key('L', true), .slot = 2, .inOut = "IN", .note = " ", .lock = LockOn},
    {.name = "OtherAskedYes",
     .act = lockButton,
     .slot = 3,
     .confirmChanges = true,
     .answerYes = true,
     .question = "Are you sure you want to change the Lock for Lou?",
     .inOut = "OUT",
     .note = "Holiday",
     .lock = LockOff},
    {.name = "OtherAskedNo",
     .act = lockButton,
     .slot = 3,
     .confirmChanges = true,
     .question = "Are you sure you want to change the Lock for Lou?"},
    {.name = "OwnNeverAsked",
     .act = lockButton,
     .slot = 1,
     .confirmChanges = true,
     .inOut = "OUT",
     .note = "Out to lunch",
     .lock = LockOn},
    {.name = "NoRecordSelected",
     .act =
         [](MainWindowLogic& l) {
             l.presenter().setCurrentIndex(0);
             l.toggleLock();
         },
     .slot = 2},
    {.name = "FreeSlotSelected",
     .act =
         [](MainWindowLogic& l) {
             l.presenter().setCurrentIndex(5);
             l.toggleLock();
         },
     .slot = 2},
    {.name = "SlotPastTheBoard",
     .act =
         [](MainWindowLogic& l) {
             l.presenter().setCurrentIndex(MaxStaff + 1);
             l.toggleLock();
         },
     .slot = 2},
};
INSTANTIATE_TEST_SUITE_P(Lock, OperationTest, ::testing::ValuesIn(LockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The back-by operations also take no row; they act on the current record.
void up(MainWindowLogic& l) {
    l.stepBackBy(Direction::Up);
}
void down(MainWindowLogic& l) {
    l.stepBackBy(Direction::Down);
}
void clearBack(MainWindowLogic& l) {
    l.removeBackBy();
}

// Up and Down always leave the person OUT and append or move a "Back by" time. UpPastTwelve
// expects 12:45 to step to 1:00, and a text after "Back by" that is no time is kept and still
// written. Removing the time drops it together with the text "Back by", keeping any note before
// it.
const OpCase BackByCases[] = {
    {.name = "UpAddsTimeAndSetsOut",
     .act = up,
     .slot = 2,
     .noteBefore = "Out",
     .inOut = "OUT",
     .note = "Out Back by 2:15",
     .focus = 1},
    // Every cycle moves the selection to the user's own row, so a second press
    // acts on that record: pressed twice on the own record.
    {.name = "UpTwice",
     .act =
         [](MainWindowLogic& l) {
             l.stepBackBy(Direction::Up);
             l.stepBackBy(Direction::Up);
         },
     .slot = 1,
     .noteBefore = "Out",
     .inOut = "OUT",
     .note = "Out Back by 2:30",
     .focus = 2},
    {.name = "DownOnEmptyNote",
     .act = down,
     .slot = 2,
     .hour = 10,
     .minute = 7,
     .inOut = "OUT",
     .note = "Back by 9:45",
     .focus = 1},
    {.name = "UpPastTwelve",
     .act = up,
     .slot = 4,
     .noteBefore = "Back by 12:45",
     .inOut = "OUT",
     .note = "Back by 1:00",
     .focus = 1},
    {.name = "NotATimeIsKeptAndWritten",
     .act = up,
     .slot = 2,
     .noteBefore = "Back by lunch",
     .inOut = "OUT",
     .note = "Back by lunch",
     .focus = 1},
    {.name = "OtherNeverAsked",
     .act = down,
     .slot = 2,
     .confirmChanges = true,
     .inOut = "OUT",
     .note = "Back by 1:45",
     .focus = 1},
    {.name = "LongNoteCutTo70",
     .act = up,
     .slot = 2,
     .noteBefore = Long65.c_str(),
     .inOut = "OUT",
     .note = Long65WithTime.c_str(),
     .focus = 1},
    {.name = "UpLockedRefused", .act = up, .slot = 3, .lockWarning = true},
    {.name = "DownLockedRefused", .act = down, .slot = 3, .lockWarning = true},
    {.name = "ClearKeepsTextBefore",
     .act = clearBack,
     .slot = 2,
     .noteBefore = "Dentist Back by 2:30",
     .inOut = "OUT",
     .note = "Dentist",
     .focus = 1},
    {.name = "ClearLeavesEmptyNote",
     .act = clearBack,
     .slot = 2,
     .noteBefore = "Back by 2:30",
     .inOut = "OUT",
     .note = "",
     .focus = 1},
    {.name = "ClearWithoutBackByDoesNothing", .act = clearBack, .slot = 4},
    {.name = "ClearLockedRefused",
     .act = clearBack,
     .slot = 3,
     .noteBefore = "Holiday Back by 2:00",
     .lockWarning = true},
};
INSTANTIATE_TEST_SUITE_P(BackBy, OperationTest, ::testing::ValuesIn(BackByCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tag indexes the preset notes that are shown. Note2 is empty and skipped, so tag 1 is "In a
// meeting"; tags past the menu or below zero do nothing.
auto menu(int tag) {
    return [tag](MainWindowLogic& l) { l.pickPresetNote(tag); };
}

// The settings file's preset notes: Note1 "Out to lunch", Note3 "In a meeting".
const OpCase PopupCases[] = {
    {.name = "NoteMakesOutSetsInPersonOut",
     .act = menu(0),
     .slot = 2,
     .noteMakesOut = true,
     .inOut = "OUT",
     .note = "Out to lunch"},
    {.name = "OutPersonStaysOut",
     .act = menu(0),
     .slot = 4,
     .noteMakesOut = true,
     .inOut = "OUT",
     .note = "Out to lunch"},
    {.name = "WithoutNoteMakesOutStatusKept",
     .act = menu(1),
     .slot = 2,
     .inOut = "IN",
     .note = "In a meeting"},
    {.name = "OtherAskedNo",
     .act = menu(1),
     .slot = 2,
     .confirmChanges = true,
     .question = "Are you sure you want to change the note for Vev?"},
    {.name = "LockedRefused", .act = menu(0), .slot = 3, .lockWarning = true},
    {.name = "TagPastTheMenu", .act = menu(10), .slot = 2},
    {.name = "NegativeTag", .act = menu(-1), .slot = 2},
};
INSTANTIATE_TEST_SUITE_P(PopupNote, OperationTest, ::testing::ValuesIn(PopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the note dialog ----------------------------------------------------------

struct NoteCase {
    const char* name;
    int slot;
    // A nonzero key is sent through pressKey, and the typed character becomes the dialog's initial
    // text instead of the current note.
    int key = 0; // 0: the Note button
    const char* noteBefore = nullptr;
    // Queued on the scripted dialog before acting; std::nullopt stands for Cancel.
    std::optional<std::string> answer; // what the dialog returns
    bool noteMakesOut = false;
    bool confirmChanges = false;
    bool answerYes = false;
    // what must follow
    const char* initialText = nullptr; // nullptr: no dialog shown
    const char* question = nullptr;
    bool lockWarning = false;
    const char* inOut = nullptr; // nullptr: nothing written
    const char* note = nullptr;
};

// Prints just the name, for the same reason as OpCase.
void PrintTo(const NoteCase& c, std::ostream* os) {
    *os << c.name;
}

class NoteDialogTest : public MainWindowOpsTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteDialogTest, StoresTheTextOnOk) {
    const NoteCase& c = GetParam();
    changeSettings([&](LocalSettings& s) { s.NoteMakesOut = c.noteMakesOut; });
    changeOfficeOptions([&](AdminSettings& o) { o.ConfirmChanges = c.confirmChanges; });
    dialogs.defaultAnswer = c.answerYes;
    // Queued even for cases that expect no dialog, where it is simply never taken.
    noteDialog.answers.push_back(c.answer);
    if (c.noteBefore)
        changeInFile(c.slot, [&](StaffRecord& r, BoardFileHeader&) { r.Note = c.noteBefore; });
    select(c.slot);
    const std::string fileBefore = boardText();
    const StaffRecord before = slot(c.slot);

    if (c.key)
        logic.pressKey({c.key, false});
    else
        logic.editNote();

    // initialText null means the dialog must never be opened, as for a locked record, where the
    // warning comes first.
    if (c.initialText) {
        ASSERT_EQ(noteDialog.requests.size(), 1u);
        EXPECT_EQ(noteDialog.requests[0].initialText, c.initialText);
    } else {
        EXPECT_TRUE(noteDialog.requests.empty());
    }
    if (c.question) {
        EXPECT_TRUE(wasShown(dialogs, "confirm", c.question));
    } else {
        EXPECT_FALSE(anyShown(dialogs, "confirm"));
    }
    EXPECT_EQ(wasShown(dialogs, "warning", LockedWarning), c.lockWarning);

    const StaffRecord& after = slot(c.slot);
    // Unlike OperationTest, Changed is not checked here, only that the file and the stored fields
    // are untouched.
    if (!c.inOut) {
        EXPECT_EQ(boardText(), fileBefore);
        EXPECT_TRUE(after.sameStoredFields(before));
        return;
    }
    EXPECT_EQ(after.Note, c.note);
    EXPECT_EQ(after.InOut, c.inOut);
    EXPECT_TRUE(fileSlot(c.slot).sameStoredFields(after));
}

// A 100-character answer is expected to be stored as its first 70 characters.
const std::string Text100(100, 'n');
const std::string Text70(70, 'n');

// The confirmation comes after the dialog closes, with the text already typed. An empty OK with
// NoteMakesOut sets the person IN. In the last case, the expected value is split into two literals
// because "\xA63" would be read as one hex escape. The expected value shows the bar before "3"
// replaced by another byte, the CR LF pair replaced by two spaces, and the final bar kept.
const NoteCase NoteCases[] = {
    {.name = "TypedLetterStartsNewNote",
     .slot = 2,
     .key = 'D',
     .answer = "D",
     .noteMakesOut = true,
     .initialText = "D",
     .inOut = "OUT",
     .note = "D"},
    {.name = "TypedDigit",
     .slot = 4,
     .key = '7',
     .answer = "7 at the door",
     .initialText = "7",
     .inOut = "OUT",
     .note = "7 at the door"},
    {.name = "ButtonShowsTheNote",
     .slot = 4,
     .answer = "Dentist Back by 3:00",
     .initialText = "Dentist",
     .inOut = "OUT",
     .note = "Dentist Back by 3:00"},
    {.name = "EmptyOkClearsAndSetsIn",
     .slot = 4,
     .noteBefore = " ",
     .answer = "",
     .noteMakesOut = true,
     .initialText = "",
     .inOut = "IN",
     .note = ""},
    {.name = "WithoutNoteMakesOutStatusKept",
     .slot = 2,
     .answer = "Upstairs",
     .initialText = "",
     .inOut = "IN",
     .note = "Upstairs"},
    {.name = "CancelChangesNothing", .slot = 2, .answer = std::nullopt, .initialText = ""},
    {.name = "LockedShowsNoDialog", .slot = 3, .key = 'X', .answer = "X", .lockWarning = true},
    {.name = "OtherAskedAfterwardsNo",
     .slot = 2,
     .answer = "Gone",
     .confirmChanges = true,
     .initialText = "",
     .question = "Are you sure you want to change the note for Vev?"},
    {.name = "OtherAskedAfterwardsYes",
     .slot = 2,
     .answer = "Gone",
     .confirmChanges = true,
     .answerYes = true,
     .initialText = "",
     .question = "Are you sure you want to change the note for Vev?",
     .inOut = "IN",
     .note = "Gone"},
    {.name = "OwnNeverAsked",
     .slot = 1,
     .answer = "Back soon",
     .confirmChanges = true,
     .initialText = "Out to lunch",
     .inOut = "OUT",
     .note = "Back soon"},
    {.name = "LongTextCutTo70",
     .slot = 2,
     .answer = Text100,
     .initialText = "",
     .inOut = "IN",
     .note = Text70.c_str()},
    // A typed field separator or line break must not reach the file as such.
    {.name = "SeparatorsAndLineBreaksCleaned",
     .slot = 2,
     .answer = "Out|3 x\r\ny|",
     .initialText = "",
     .inOut = "IN",
     .note = "Out\xA6"
             "3 x  y|"},
};
INSTANTIATE_TEST_SUITE_P(Notes, NoteDialogTest, ::testing::ValuesIn(NoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowOpsTest, NoteDialogGetsPresetsAndAsksOnlyAfterItCloses) {
    changeOfficeOptions([&](AdminSettings& o) { o.ConfirmChanges = true; });
    dialogs.defaultAnswer = true;
    // Set to 99 so that a whileOpen hook that never ran cannot pass as zero boxes.
    std::size_t boxesWhileOpen = 99;
    noteDialog.whileOpen = [&] { boxesWhileOpen = dialogs.shown.size(); };
    noteDialog.answers.push_back("Gone");
    select(2);

    logic.editNote();

    ASSERT_EQ(noteDialog.requests.size(), 1u);
    // Note2 is empty in the settings file, so the dialog gets only two presets.
    EXPECT_EQ(noteDialog.requests[0].presetNotes,
              (std::vector<std::string>{"Out to lunch", "In a meeting"}));
    EXPECT_EQ(noteDialog.requests[0].backByText, "Back by");
    // No box appeared while the dialog was open; the single box afterwards is the confirmation,
    // answered Yes, after which the note is stored.
    EXPECT_EQ(boxesWhileOpen, 0u);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(slot(2).Note, "Gone");
}

// While the dialog is open the board can be re-read (a restore from the
// taskbar moves the selection to the user's own row, another copy may lock or
// remove the record): the text goes to the record it was typed for, or nowhere.
TEST_F(MainWindowOpsTest, NoteDialogResultFollowsTheBoardAsItIsWhenItCloses) {
    select(2);
    noteDialog.answers.push_back("Gone");
    // The refresh moves the selection to the user's own row 1, yet the typed note must still reach
    // slot 2, and slot 1 must be untouched.
    noteDialog.whileOpen = [&] { logic.refresh(); };
    logic.editNote();
    EXPECT_EQ(logic.presenter().currentIndex(), 1);
    EXPECT_EQ(fileSlot(2).Note, "Gone");
    EXPECT_EQ(fileSlot(1).Note, "Out to lunch");

    select(4);
    noteDialog.answers.push_back("Upstairs");
    noteDialog.whileOpen = [&] {
        // The record is locked by another copy while the dialog is open, so closing the dialog
        // gives the lock warning and writes nothing.
        changeInFile(4, [](StaffRecord& r, BoardFileHeader&) { r.Lock = LockOn; });
    };
    logic.editNote();
    EXPECT_TRUE(wasShown(dialogs, "warning", LockedWarning));
    EXPECT_EQ(slot(4).Note, "Dentist");

    changeInFile(4, [](StaffRecord& r, BoardFileHeader&) { r.Lock = LockOff; });
    select(4);
    noteDialog.answers.push_back("Upstairs");
    noteDialog.whileOpen = [&] {
        // Lowering the count of people in the header to 3 leaves slot 4 out of use, so the typed
        // text is dropped and never reaches the file.
        changeInFile(4, [](StaffRecord&, BoardFileHeader& h) { h.NumRegText = "3"; });
    };
    logic.editNote();
    EXPECT_EQ(slot(4).Note, "Dentist");
    EXPECT_EQ(boardText().find("Upstairs"), std::string::npos);

    // Another copy has put someone else into the slot.
    changeInFile(4, [](StaffRecord&, BoardFileHeader& h) { h.NumRegText = "4"; });
    select(4);
    noteDialog.answers.push_back("Upstairs");
    noteDialog.whileOpen = [&] {
        std::vector<std::string> board = OfficeBoard;
        // Same slot, other name: the note typed for Ann must not land on Bob.
        board[4] = "|1 Bob|2 204|3Dentist|4OUT|532|6 |7 |8 |9";
        std::ofstream(boardFile(), std::ios::binary) << boardFileText(board);
        logic.refresh();
    };
    logic.editNote();
    EXPECT_EQ(fileSlot(4).Name, " Bob");
    EXPECT_EQ(fileSlot(4).Note, "Dentist");
}

// A message box runs its own event loop, in which the board can be re-read
// too: a change confirmed with Yes, as decided on the record shown when it was
// asked, goes to the record it was asked about, only while that record is
// still in use in its slot and, except for the lock itself, unlocked.
TEST_F(MainWindowOpsTest, ConfirmedChangeFollowsTheBoardAsItIsAfterTheQuestion) {
    struct Op {
        const char* name;
        std::function<void()> act; // on Ann's record (slot 4), selected
        // Given the record as re-read and slot 4 as now in the file; the checks shown use only the
        // file's copy.
        std::function<bool(const StaffRecord& reread, const StaffRecord& now)> applied;
        // A lock decided on the unlocked record still applies when another copy has locked it
        // meanwhile; every other operation is refused then.
        bool isLock = false;
    };
    const Op ops[] = {
        {"double-click", [&] { logic.toggleStatus(3); },
         [](const StaffRecord&, const StaffRecord& r) { return r.InOut == "IN"; }},
        {"Delete",
         [&] {
             logic.pressKey({KeyDelete, false});
         },
         [](const StaffRecord&, const StaffRecord& r) { return r.Note == " "; }},
        // Decided on the record as shown before the question: unlocked, so
        // it locks (and stays locked when another copy locked it meanwhile).
        {"Lock", [&] { logic.toggleLock(); },
         [](const StaffRecord&, const StaffRecord& r) { return r.Lock == LockOn; }, true},
        {"note menu", [&] { logic.pickPresetNote(0); },
         [](const StaffRecord&, const StaffRecord& r) { return r.Note == "Out to lunch"; }},
        {"note dialog",
         [&] {
             noteDialog.answers.push_back("Upstairs");
             logic.editNote();
         },
         [](const StaffRecord&, const StaffRecord& r) { return r.Note == "Upstairs"; }},
    };
    struct Change {
        const char* name;
        std::vector<std::string> board; // what the re-read finds
        bool sameRecord;
        bool locked;
    };
    std::vector<std::string> otherPerson = OfficeBoard, removed = OfficeBoard, locked = OfficeBoard;
    otherPerson[4] = "|1 Bob|2 204|3Dentist|4OUT|532|6 |7 |8 |9";
    // Ann's line is dropped and the header line replaced, so the re-read finds no record in slot
    // 4.
    removed[0] = "|1|220010305|31|43|5 |6 |7 |8 |9";
    removed.pop_back();
    // Ann's line given the lock field that Lou's locked record carries.
    locked[4] = "|1 Ann|2 204|3Dentist|4OUT|5187|6 |7 |8 |9";
    const Change changes[] = {
        {"nothing changed", OfficeBoard, true, false},
        {"another person in the slot", otherPerson, false, false},
        {"record removed", removed, false, false},
        {"record locked", locked, true, true},
    };
    changeOfficeOptions([&](AdminSettings& o) { o.ConfirmChanges = true; });
    dialogs.defaultAnswer = true;
    for (const Op& op : ops) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(op.name) + ", " + change.name);
            // Each pair starts from the original board, re-read, so nothing written by the
            // previous pair carries over.
            std::ofstream(boardFile(), std::ios::binary) << boardFileText(OfficeBoard);
            logic.refresh();
            select(4);
            dialogs.shown.clear();
            std::string fileAfterReread;
            StaffRecord reread;
            // Runs inside the confirmation box, as a re-read in its event loop would. It takes
            // snapshots of the file and of slot 4 right after the re-read, and the refused cases
            // compare against these.
            dialogs.whileAsking = [&] {
                std::ofstream(boardFile(), std::ios::binary) << boardFileText(change.board);
                logic.refresh();
                fileAfterReread = boardText();
                reread = slot(4);
            };

            op.act();

            ASSERT_TRUE(anyShown(dialogs, "confirm"));
            // Applied only to the same record still in use, and, unless the operation is the lock,
            // only while that record is unlocked.
            const bool applies = change.sameRecord && (!change.locked || op.isLock);
            // The warning comes only when the record is the same but is now locked, and the
            // operation is not the lock itself.
            EXPECT_EQ(wasShown(dialogs, "warning", LockedWarning),
                      change.sameRecord && change.locked && !op.isLock);
            if (applies) {
                EXPECT_TRUE(op.applied(reread, fileSlot(4)));
            } else {
                EXPECT_EQ(boardText(), fileAfterReread);
                EXPECT_TRUE(slot(4).sameStoredFields(reread));
                EXPECT_FALSE(slot(4).Changed);
            }
            EXPECT_EQ(fileSlot(1).Note, "Out to lunch"); // the selection moved there: untouched
        }
    }
}

// ---- the note menu --------------------------------------------------------------

TEST_F(MainWindowOpsTest, PopupMenuShowsPresetsLongerThanOneCharacter) {
    struct Case {
        std::vector<std::string> presets;
        // For each of the first three menu items: whether it is visible, and its caption.
        std::vector<std::pair<bool, std::string>> firstThree;
    };
    // Captions of hidden items are not reset: the third case expects the captions left by the
    // second, so the order of the cases matters. "Note3" is a caption that no case has set.
    const Case cases[] = {
        // Note1 "Meeting", Note2 empty (skipped by the reader), Note3 "Lunch"
        {{"Meeting", "Lunch"}, {{true, "Meeting"}, {true, "Lunch"}, {false, "Note3"}}},
        // a one-character preset is offered in the dialog but not in the menu
        {{"Meeting", "X", "Lunch"}, {{true, "Meeting"}, {false, "Lunch"}, {true, "Lunch"}}},
        {{}, {{false, "Meeting"}, {false, "Lunch"}, {false, "Lunch"}}},
    };
    for (const auto& c : cases) {
        // The presets are replaced directly in the settings in use, and the menu changes only when
        // updatePresetMenu is called.
        changeSettings([&](LocalSettings& s) { s.presetNotes = c.presets; });
        logic.updatePresetMenu();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(window.popup[i].visible, c.firstThree[i].first) << i;
            EXPECT_EQ(window.popup[i].caption, c.firstThree[i].second) << i;
        }
        // Items 3 to 9 stay hidden, since no case has more than three presets.
        for (std::size_t i = 3; i < 10; ++i)
            EXPECT_FALSE(window.popup[i].visible) << i;
    }
}

// ---- selection, right button, keyboard --------------------------------------------

TEST_F(MainWindowOpsTest, RightButtonSelectsRowAndPopsMenuOnlyForRecordInUse) {
    struct Case {
        int row;
        int selected; // slot selected in the window, 0 for none
        int current;
        int popups;
    };
    // Row 4 is slot 5, which is free: it is selected in the window and becomes current, but no
    // menu pops. Row -1 selects nothing and leaves CurrentIndex at 2.
    const Case cases[] = {{1, 2, 2, 1}, {3, 4, 4, 1}, {4, 5, 5, 0}, {-1, 0, 2, 0}};
    for (const auto& c : cases) {
        logic.presenter().setCurrentIndex(2);
        window.selectedSlot = 0;
        window.popupShown = 0;
        logic.openNoteMenuAt(c.row);
        EXPECT_EQ(window.selectedSlot, c.selected) << c.row;
        EXPECT_EQ(logic.presenter().currentIndex(), c.current) << c.row;
        EXPECT_EQ(window.popupShown, c.popups) << c.row;
    }
    // After a right-click below the last person nothing acts on a record.
    logic.openNoteMenuAt(6);
    const std::string fileBefore = boardText();
    logic.toggleLock();
    logic.pickPresetNote(0);
    EXPECT_EQ(boardText(), fileBefore);
}

TEST(KeyMap, KeysMapToTheirActions) {
    struct Case {
        KeyPress key;
        KeyAction action;
    };
    // Ctrl letters without an action map to None. Plain letters and digits start a note, even the
    // letters that are actions with Ctrl. The numeric codes listed either navigate or do nothing.
    const Case cases[] = {
        {{KeyBackspace}, KeyAction::ClearNote},
        {{KeyDelete}, KeyAction::ClearNote},
        {{'L', true}, KeyAction::Lock},
        {{'M', true}, KeyAction::Messages},
        {{'N', true}, KeyAction::Note},
        {{'R', true}, KeyAction::Refresh},
        {{'S', true}, KeyAction::Setup},
        {{'T', true}, KeyAction::TipsAndHelp},
        {{'X', true}, KeyAction::Exit},
        {{'Z', true}, KeyAction::Minimise},
        {{'A', true}, KeyAction::None},
        {{'Q', true}, KeyAction::None},
        {{'5', true}, KeyAction::None},
        {{KeyF1}, KeyAction::TipsAndHelp},
        {{'X'}, KeyAction::StartNote},
        {{'L'}, KeyAction::StartNote},
        {{'A'}, KeyAction::StartNote},
        {{'0'}, KeyAction::StartNote},
        {{'9'}, KeyAction::StartNote},
        {{0x26}, KeyAction::Navigate},
        {{0x28}, KeyAction::Navigate},
        {{0x21}, KeyAction::Navigate},
        {{0x24}, KeyAction::Navigate},
        {{0x20}, KeyAction::None},
        {{0x1B}, KeyAction::None},
        {{'@'}, KeyAction::None},
    };
    // keyActionOf is static, so the mapping is checked without a window or an office.
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowLogic::keyActionOf(c.key), c.action)
            << c.key.key << (c.key.ctrl ? " with Ctrl" : "");
}

TEST_F(MainWindowOpsTest, KeysReachTheWindowsButtons) {
    const std::pair<KeyPress, std::vector<std::string>> cases[] = {
        {{'M', true}, {"openMessages"}},
        {{'S', true}, {"openSetup"}},
        {{'T', true}, {"openTipsAndHelp"}},
        {{KeyF1}, {"openTipsAndHelp"}},
        {{'X', true}, {"exitProgram"}},
        {{'Z', true}, {"startIconTimer", "minimise"}},
        {{'Q', true}, {}},
        {{0x28}, {}},
    };
    for (const auto& [press, events] : cases) {
        window.events.clear();
        // The icon timer is off before each press, so Ctrl+Z is expected to start it before
        // minimising.
        window.iconTimer = false;
        logic.pressKey(press);
        EXPECT_EQ(window.events, events) << press.key;
    }
    // No key in the table opens the note dialog, not even Ctrl+X or Ctrl+N's neighbours.
    EXPECT_TRUE(noteDialog.requests.empty());

    // Each press carries its own Ctrl state: after Ctrl+M, a plain X starts a
    // note, it does not exit.
    window.events.clear();
    logic.pressKey({'M', true});
    logic.pressKey({'X', false});
    EXPECT_EQ(window.events, std::vector<std::string>{"openMessages"});
    ASSERT_EQ(noteDialog.requests.size(), 1u);
    EXPECT_EQ(noteDialog.requests[0].initialText, "X");
}

TEST_F(MainWindowOpsTest, CtrlRRunsTheCycleWithoutTheMissingFileCheck) {
    // Another copy's change reaches this copy.
    std::vector<std::string> board = OfficeBoard;
    // Vev's line as another copy would rewrite it; Ctrl+R must read it into memory.
    board[2] = "|1 Vev|2 202|3Gone fishing|4OUT|532|6 |7 |8 |9";
    std::ofstream(boardFile(), std::ios::binary) << boardFileText(board);
    logic.pressKey({'R', true});
    EXPECT_EQ(slot(2).Note, "Gone fishing");

    // With the board file gone the cycle reports it; no restore from the
    // backup runs (that is ReadStaffFile's).
    std::ofstream(boardFolder + "/staffx.bak", std::ios::binary) << boardFileText(OfficeBoard);
    // A backup is present but the board file is gone: Ctrl+R gives a warning and must not recreate
    // the board file from the backup.
    std::filesystem::remove(boardFile());
    logic.pressKey({'R', true});
    EXPECT_TRUE(anyShown(dialogs, "warning"));
    EXPECT_FALSE(std::filesystem::exists(boardFile()));
}

TEST_F(MainWindowOpsTest, MinimiseStartsTheIconTimerOnlyWhenOff) {
    // The first call finds the timer off and starts it; the second finds it running and only
    // minimises.
    logic.minimise();
    EXPECT_EQ(window.events, (std::vector<std::string>{"startIconTimer", "minimise"}));
    window.events.clear();
    logic.minimise();
    EXPECT_EQ(window.events, std::vector<std::string>{"minimise"});
}

// Debugging is on through start's "d" option, so each operation writes its click line to the log
// file.
TEST_F(MainWindowOpsTest, OperationsTraceTheirClicks) {
    logic.toggleStatus(1);
    logic.toggleLock();   // the cycle has moved the selection to the own row
    logic.removeBackBy(); // locked now: the line is written all the same
    logic.editNote();
    logic.minimise();

    std::vector<std::string> traced;
    const std::string clicks[] = {"List box double-clicked.", "LOCK button clicked.",
                                  "Clear Back By Time button clicked.", "NOTES button clicked.",
                                  "MINIMISE button clicked."};
    // Only the click lines are kept from the log; any other lines are ignored, but these five must
    // appear in this order.
    for (const auto& line : logLines())
        if (std::find(std::begin(clicks), std::end(clicks), line) != std::end(clicks))
            traced.push_back(line);
    EXPECT_EQ(traced, std::vector<std::string>(std::begin(clicks), std::end(clicks)));
}

} // namespace
} // namespace velmir::testing
