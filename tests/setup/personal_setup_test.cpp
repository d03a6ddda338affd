#include <gtest/gtest.h>

#include <functional>

#include "mainwindow/main_window_fixture.h"
#include "setup/personal_setup.h"
#include "setup/setup_form.h"
#include "support/test_data.h"

namespace velmir::testing {
namespace {

// The chooser and the dialog answer from the test: the dialog runs the
// test's edits on the form and then presses "Accept all changes" (true) or
// Cancel (false).
class ScriptedChooser : public SetupChooserLauncher {
  public:
    SetupChoice answer = SetupChoice::Cancel;
    int shown = 0;
    SetupChoice run() override {
        ++shown;
        return answer;
    }
};

class ScriptedSetupDialog : public SetupDialogLauncher {
  public:
    std::function<bool(SetupForm&)> user;
    int shown = 0;
    bool run(SetupForm& form) override {
        ++shown;
        form.firstShown();
        return user ? user(form) : false;
    }
};

class PersonalSetupTest : public OfficeTest {
  protected:
    TempFolder programFolder;
    ScriptedChooser chooser;
    ScriptedSetupDialog dialog;
    PersonalSetup setup{session, chooser, dialog, programFolder.path()};

    std::string iniFile() const { return iniFolder + "/VELMIR.INI"; }

    // Runs the setup dialog with the given edits, then Accept.
    void accept(const std::function<void(SetupForm&)>& edit) {
        dialog.user = [edit](SetupForm& form) {
            edit(form);
            return form.acceptAll();
        };
        setup.runPersonalSetup();
    }
};

TEST_F(PersonalSetupTest, OpensWithTheSettingsInUse) {
    ASSERT_TRUE(start());
    dialog.user = [this](SetupForm& f) {
        EXPECT_EQ(f.columns.col1, "20");
        EXPECT_EQ(f.columns.col2, "6");
        EXPECT_EQ(f.colours.inFill, 10);
        EXPECT_EQ(f.colours.outFill, 11);
        EXPECT_EQ(f.colours.selection, 9);
        EXPECT_EQ(f.colours.background, 0);
        EXPECT_EQ(f.notes.notes, (std::vector<std::string>{"Out to lunch", "In a meeting"}));
        EXPECT_EQ(f.notes.tempOutNote, "Gone home");
        EXPECT_EQ(f.notes.backByText, "Back by");
        EXPECT_EQ(f.options.names.size(), static_cast<std::size_t>(MaxStaff));
        EXPECT_EQ(f.options.names[3], " Ann");
        EXPECT_EQ(f.options.names[5], " "); // a free slot
        EXPECT_EQ(f.options.ownIndex, 1);
        EXPECT_TRUE(f.options.messagesEnabled);
        EXPECT_EQ(f.locations.staffFolder, heldPath(boardFolder));
        EXPECT_EQ(f.schedule.title(), "Schedule for:  Rev Uraru");
        return false;
    };
    const std::string before = readText(iniFile());
    setup.runPersonalSetup();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(readText(iniFile()), before); // Cancel writes nothing
}

TEST_F(PersonalSetupTest, AcceptWritesEveryKeyInOrder) {
    ASSERT_TRUE(start());
    // A file made afresh holds every key in the order of writing (an
    // existing file keeps the places of its lines).
    std::filesystem::remove(iniFile());
    accept([](SetupForm& f) {
        f.colours.inText = 15;
        f.colours.inFill = 4;
        f.colours.selection = 12;
        f.columns.col1 = ""; // stands for 20
        f.columns.col2 = "20";
        for (const char* n :
             {"At the bank", "Training", "Off sick", "On leave", "Working from home"})
            f.notes.add(n);
        f.notes.tempOutNote = "X"; // stored, but too short to count
        f.notes.backByText = "until";
        f.options.noteMakesOut = true;
        f.options.messagesEnabled = false; // greyed: the tick is still stored
        f.options.checkForMessages = true;
        f.clearName();
    });
    std::string expected = testData("setup/accepted.ini");
    expected.replace(expected.find("@BOARD@"), 7, heldPath(boardFolder));
    EXPECT_EQ(readText(iniFile()), expected);

    const LocalSettings& s = session.settings();
    EXPECT_EQ(s.Col3Width, 60);
    EXPECT_FALSE(s.HasDefaultOutNote);
    EXPECT_EQ(s.DefaultStaffName, "");
    EXPECT_EQ(session.store().ownIndex(), 0);
    EXPECT_EQ(s.presetNotes.size(), 7u);
    // The main list and the note menu follow.
    EXPECT_EQ(window.rows[1].size(), 20u + 20 + 1 + 60);
    EXPECT_EQ(window.popup[6].caption, "Working from home");

    const std::vector<std::string> lines = logLines();
    auto at = std::find(lines.begin(), lines.end(), "SetupDB - Start.");
    ASSERT_NE(at, lines.end());
    const std::vector<std::string> order = {
        "SetupDB - Start.", "SetupDB - closed and setting new variables.",
        "SetupDB - Updating VELMIR.INI.", "SetupDB - Finished updating VELMIR.INI.",
        "SetupDB - End."};
    std::vector<std::string> seen;
    for (auto it = at; it != lines.end(); ++it)
        if (it->rfind("SetupDB", 0) == 0)
            seen.push_back(*it);
    EXPECT_EQ(seen, order);
}

TEST_F(PersonalSetupTest, WidthsThatCannotBeTakenRefuseTheAccept) {
    struct Case {
        std::string col1, col2;
        std::vector<Shown> shown;
        std::string col1After, col2After;
    };
    const Case cases[] = {
        {"25x", "10", {{"generalError", "'25x' is not a valid integer value"}}, "25x", "10"},
        {"31",
         "10",
         {{"warning", "The number of characters must be between 1 and 30."}},
         "20",
         "10"},
        {"0",
         "10",
         {{"warning", "The number of characters must be between 1 and 30."}},
         "20",
         "10"},
        {"12",
         "21",
         {{"warning", "The number of characters must be between 1 and 20."}},
         "12",
         "10"},
        {"12", " ", {{"generalError", "' ' is not a valid integer value"}}, "12", " "},
    };
    ASSERT_TRUE(start());
    const std::string before = readText(iniFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col1 + "," + c.col2);
        dialogs.shown.clear();
        bool accepted = true;
        dialog.user = [&](SetupForm& f) {
            f.columns.col1 = c.col1;
            f.columns.col2 = c.col2;
            std::string d = "1", m = "1";
            f.schedule.add(d, m, "2030", "not saved", false);
            accepted = f.acceptAll();
            EXPECT_EQ(f.columns.col1, c.col1After);
            EXPECT_EQ(f.columns.col2, c.col2After);
            return accepted; // the dialog stays open while refused: here, Cancel
        };
        setup.runPersonalSetup();
        EXPECT_FALSE(accepted);
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_EQ(readText(iniFile()), before);
        EXPECT_FALSE(std::filesystem::exists(boardFolder + "/1.SCH"));
        EXPECT_EQ(session.settings().Col1Width, 20);
    }
}

TEST_F(PersonalSetupTest, WidthChecksWhenTheFocusLeavesABox) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(session.applySettings([&] {
        LocalSettings s = session.settings();
        s.Col1Width = 25;
        return s;
    }()));
    dialog.user = [&](SetupForm& f) {
        EXPECT_EQ(f.columns.col1, "25");
        f.columns.col1 = "31";
        EXPECT_FALSE(f.columns.leaveCol1(dialogs));
        EXPECT_EQ(f.columns.col1, "20"); // the design value, not the 25 it opened with
        f.columns.col1 = "";
        EXPECT_FALSE(f.columns.leaveCol1(dialogs));
        EXPECT_EQ(f.columns.col1, "20");
        f.columns.col2 = "21";
        EXPECT_FALSE(f.columns.leaveCol2(dialogs));
        EXPECT_EQ(f.columns.col2, "10");
        f.columns.col2 = "20";
        EXPECT_TRUE(f.columns.leaveCol2(dialogs));
        return false;
    };
    setup.runPersonalSetup();
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{"The number of characters must be between 1 and 30.",
                                        "The number of characters must be between 1 and 30.",
                                        "The number of characters must be between 1 and 20."}));
}

TEST_F(PersonalSetupTest, PresetNotes) {
    ASSERT_TRUE(start());
    dialog.user = [&](SetupForm& f) {
        NotesPage& n = f.notes;
        n.selected = 0;
        n.setDefault();
        EXPECT_EQ(n.tempOutNote, "Out to lunch");
        n.clearDefault();
        EXPECT_EQ(n.tempOutNote, "");
        n.moveUp(); // the first line stays
        n.moveDown();
        EXPECT_EQ(n.notes, (std::vector<std::string>{"In a meeting", "Out to lunch"}));
        EXPECT_EQ(n.selected, 1);
        n.moveDown(); // the last line stays
        EXPECT_EQ(n.selected, 1);
        n.add("");
        n.add(std::string(300, 'n'));
        EXPECT_EQ(n.notes.back().size(), 255u);
        n.remove();
        EXPECT_EQ(n.selected, 0); // the first line
        EXPECT_EQ(n.notes.size(), 2u);
        while (n.notes.size() < 10)
            n.add("more");
        EXPECT_FALSE(n.mayAdd(dialogs));
        n.selected = -1;
        n.setDefault();
        n.remove();
        EXPECT_EQ(n.notes.size(), 10u);
        return false;
    };
    setup.runPersonalSetup();
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{
                  "There are already 10 notes. You will need to delete an old note first."});
}

TEST_F(PersonalSetupTest, MissingPictureGoesBackToPlainGrey) {
    programFolder.write("4.JPG", "not decoded here");
    ASSERT_TRUE(start());
    accept([this](SetupForm& f) {
        f.colours.chooseBackground(4);
        EXPECT_EQ(f.colours.previewFile, programFolder.file("4.JPG"));
        EXPECT_EQ(f.colours.bitmapText, "");
        f.colours.chooseBackground(13); // "Sky"
        EXPECT_EQ(f.colours.background, 0);
        EXPECT_EQ(f.colours.previewFile, "");
        EXPECT_EQ(f.colours.bitmapText, "File not found");
        EXPECT_EQ(std::string(BackgroundNames[f.colours.background]), "Plain Boring Grey");
    });
    EXPECT_EQ(session.settings().BackgroundStyle, "0");
}

TEST_F(PersonalSetupTest, TheScheduleIsSavedFirstAndOnlyForTheNameAtAccept) {
    std::filesystem::create_directory(boardFolder);
    std::ofstream(boardFolder + "/1.SCH", std::ios::binary) << "20300101   Rev's\r\n";
    std::ofstream(boardFolder + "/2.SCH", std::ios::binary) << "20300202   Vev's\r\n";
    ASSERT_TRUE(start());
    accept([](SetupForm& f) {
        EXPECT_EQ(f.schedule.items(), std::vector<std::string>{"20300101   Rev's"});
        std::string d = "3", m = "3";
        f.schedule.add(d, m, "2030", "dropped", false);
        f.chooseOwner(2);
        EXPECT_EQ(f.schedule.items(), std::vector<std::string>{"20300202   Vev's"});
        f.pageShown(SchedulePage);
        EXPECT_EQ(f.schedule.title(), "Schedule for:  Vev");
        f.schedule.remove(0);
    });
    EXPECT_EQ(readText(boardFolder + "/1.SCH"), "20300101   Rev's\r\n");
    EXPECT_FALSE(std::filesystem::exists(boardFolder + "/2.SCH"));
    EXPECT_EQ(session.settings().DefaultStaffName, " Vev");
    EXPECT_EQ(session.store().ownIndex(), 2);

    // Cancel after adding items leaves the file as it was.
    dialog.user = [](SetupForm& f) {
        std::string d = "3", m = "3";
        f.schedule.add(d, m, "2030", "cancelled", false);
        return false;
    };
    setup.runPersonalSetup();
    EXPECT_FALSE(std::filesystem::exists(boardFolder + "/2.SCH"));
}

TEST_F(PersonalSetupTest, AnotherBoardFolderTakesEffectAtOnce) {
    ASSERT_TRUE(start());
    const std::string other = tmp.file("other");
    std::filesystem::create_directory(other);
    std::ofstream(other + "/staffx.dat", std::ios::binary)
        << boardFileText({"|1|220010305|31|42|5 |6 |7 |8 |9", "|1 Zed|2 901|3 |4IN|532|6 |7 |8 |9",
                          "|1 Rev Uraru|2 902|3 |4OUT|532|6 |7 |8 |9"});
    // An edit of the old board that has not been written yet.
    record::Edit pending;
    pending.name = slot(2).Name;
    pending.note = "old board's edit";
    pending.evenIfLocked = true;
    ASSERT_TRUE(session.store().addEdit(2, pending));
    accept([&](SetupForm& f) { f.locations.staffFolder = heldPath(other); });
    EXPECT_EQ(slot(1).Name, " Zed");
    EXPECT_EQ(slot(2).Note, " ");
    EXPECT_EQ(session.store().folder().boardPath(), heldPath(other) + "\\staffx.dat");
    EXPECT_EQ(window.rows[0].substr(0, 4), " Zed");
    EXPECT_EQ(fileSlot(2).Note, " "); // the old board file is untouched too
    EXPECT_EQ(readText(other + "/staffx.dat").find("old board's edit"), std::string::npos);
}

// Another folder is taken only with a board that can be read: one without a
// board (or with one that cannot be read) is refused at Accept, and the board
// shown, the own name and the settings file stay as they were.
TEST_F(PersonalSetupTest, AnotherFolderWithoutABoardIsRefusedAndTheBoardStays) {
    ASSERT_TRUE(start());
    const std::string empty = tmp.file("empty");
    std::filesystem::create_directory(empty);
    const std::string before = readText(iniFile());
    dialogs.shown.clear();
    bool accepted = true;
    dialog.user = [&](SetupForm& f) {
        f.locations.staffFolder = heldPath(empty);
        accepted = f.acceptAll();
        EXPECT_EQ(f.refusedPage(), 4);
        EXPECT_EQ(f.options.ownName(), " Rev Uraru");
        return accepted; // the dialog stays open while refused: here, Cancel
    };
    setup.runPersonalSetup();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{"warning", "There is no board in " + empty +
                                                  ".\r\rMake one there with velmir-board init, or "
                                                  "choose the folder of your office's board."}}));
    EXPECT_EQ(readText(iniFile()), before);
    EXPECT_EQ(slot(1).Name, " Rev Uraru");
    EXPECT_EQ(session.store().ownIndex(), 1);
    EXPECT_EQ(session.settings().DefaultStaffName, " Rev Uraru");
    EXPECT_EQ(window.rows[0].substr(0, 10), " Rev Uraru");

    // With a backup there, the board is restored from it.
    std::filesystem::copy_file(boardFile(), empty + "/staffx.bak");
    dialogs.shown.clear();
    accept([&](SetupForm& f) { f.locations.staffFolder = heldPath(empty); });
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.texts()[0].rfind("The main data file ", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(empty + "/staffx.dat"));
    EXPECT_EQ(slot(1).Name, " Rev Uraru");
}

// The own name is the user's until the user changes it: a board that does not
// show it keeps it, so that the next Accept does not erase it; and the name
// list of Options follows the folder typed on File Locations, so that joining
// a board takes one trip through the setup.
TEST_F(PersonalSetupTest, TheOwnNameStaysUntilTheUserChangesIt) {
    ASSERT_TRUE(start());
    const std::string other = tmp.file("other");
    std::filesystem::create_directory(other);
    std::ofstream(other + "/staffx.dat", std::ios::binary)
        << boardFileText({"|1|220010305|31|42|5 |6 |7 |8 |9", "|1 Zed|2 901|3 |4IN|532|6 |7 |8 |9",
                          "|1 Bob|2 902|3 |4OUT|532|6 |7 |8 |9"});
    accept([&](SetupForm& f) { f.locations.staffFolder = heldPath(other); });
    EXPECT_EQ(slot(1).Name, " Zed");
    EXPECT_EQ(session.store().ownIndex(), 0);
    EXPECT_EQ(session.settings().DefaultStaffName, " Rev Uraru");

    // Setup again, Accept untouched: the name is kept.
    accept([](SetupForm& f) {
        EXPECT_EQ(f.options.names[0], " Zed");
        EXPECT_EQ(f.options.ownIndex, 0);
        EXPECT_EQ(f.options.ownName(), " Rev Uraru");
    });
    EXPECT_EQ(session.settings().DefaultStaffName, " Rev Uraru");
    EXPECT_NE(readText(iniFile()).find("DefaultStaffName= Rev Uraru\r\n"), std::string::npos);

    // Back to the office: its names show as soon as the folder is typed, and
    // another own name is chosen in the same trip.
    accept([&](SetupForm& f) {
        f.locations.staffFolder = heldPath(boardFolder);
        EXPECT_TRUE(f.pageShown(3));
        EXPECT_EQ(f.options.names[3], " Ann");
        EXPECT_EQ(f.options.ownIndex, 1); // the name kept is on this board
        f.chooseOwner(4);
    });
    EXPECT_EQ(slot(1).Name, " Rev Uraru");
    EXPECT_EQ(session.settings().DefaultStaffName, " Ann");
    EXPECT_EQ(session.store().ownIndex(), 4);
}

// The folder in use cannot be read (moved away): an Accept of other settings
// says so and leaves the board shown and the own name as they were.
TEST_F(PersonalSetupTest, TheFolderInUseGoneKeepsTheBoardShown) {
    ASSERT_TRUE(start());
    std::filesystem::rename(boardFolder, tmp.file("away"));
    dialogs.shown.clear();
    accept([](SetupForm& f) { f.columns.col1 = "12"; });
    EXPECT_EQ(session.settings().Col1Width, 12);
    EXPECT_EQ(slot(1).Name, " Rev Uraru");
    EXPECT_EQ(session.store().ownIndex(), 1);
    EXPECT_EQ(session.settings().DefaultStaffName, " Rev Uraru");
    EXPECT_EQ(window.rows[0].substr(0, 12), " Rev Uraru  ");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_EQ(dialogs.shown[0].text.rfind(ReadLockedWarning, 0), 0u);
}

TEST_F(PersonalSetupTest, TheListFollowsTheNewWidthsWhenTheBoardIsDamaged) {
    ASSERT_TRUE(start());
    // The board file cannot be taken: it is damaged.
    std::ofstream(boardFile(), std::ios::binary | std::ios::trunc) << "damaged\r\n";
    dialogs.shown.clear();
    accept([](SetupForm& f) { f.columns.col1 = "12"; });
    EXPECT_EQ(session.settings().Col1Width, 12);
    EXPECT_EQ(window.rows[0], std::string(" Rev Uraru  ") + " 201  " + " " + "Out to lunch" +
                                  std::string(100 - 12 - 6 - 12, ' '));
    EXPECT_FALSE(dialogs.shown.empty()); // the cycle's warning
}

TEST_F(PersonalSetupTest, ASettingsFileThatCannotBeWrittenChangesNothing) {
    ASSERT_TRUE(start());
    // A folder in the settings file's place: no one can write it.
    std::filesystem::remove(iniFile());
    std::filesystem::create_directory(iniFile());
    dialogs.shown.clear();
    accept([](SetupForm& f) {
        f.columns.col1 = "12";
        f.notes.add("new note");
    });
    EXPECT_TRUE(std::filesystem::is_directory(iniFile()));
    EXPECT_EQ(session.settings().Col1Width, 20);
    EXPECT_EQ(session.settings().presetNotes.size(), 2u);
    EXPECT_EQ(window.rows[0].size(), 20u + 6 + 1 + 40);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0], (Shown{"generalError", "Unable to write to " + iniFile()}));
    EXPECT_EQ(dialogs.shown[1].kind, "warning");
}

TEST_F(PersonalSetupTest, TheChooser) {
    ASSERT_TRUE(start());
    chooser.answer = SetupChoice::Cancel;
    setup.setupButtonClick();
    EXPECT_EQ(dialog.shown, 0);
    chooser.answer = SetupChoice::Personal;
    setup.setupButtonClick();
    EXPECT_EQ(dialog.shown, 1);
    chooser.answer = SetupChoice::Administration;
    dialogs.shown.clear();
    setup.setupButtonClick();
    EXPECT_TRUE(dialogs.shown.empty()); // nothing attached: nothing opens
    int administration = 0;
    setup.administrationSetup = [&] { ++administration; };
    setup.setupButtonClick();
    EXPECT_EQ(administration, 1);
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SETUP button clicked."), 4);
}

} // namespace
} // namespace velmir::testing
