#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "board/board_codec.h"
#include "platform/paths.h"
#include "support/board_text.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {
namespace {

// The board folder typed on File Locations: text written with "/" is a Linux
// path, where a "\" would be taken for a folder separator, so that the program
// read and wrote another folder than the one named. Accept refuses it with the
// command-line tool's words and shows the page; the held form ("\" between
// folders) and drive letters are taken as before.
TEST(SetupFormAccept, RefusesAFolderWhoseNameHoldsABackslash) {
    TempFolder root;
    for (const char* folder : {"board", "back\\slash", "BOARD"}) {
        std::filesystem::create_directory(root.file(folder));
        root.write(std::string(folder) + "/staffx.dat", "|1|2|3|4|5|6|7|8|9\r\n");
    }
    ::setenv("VELMIR_DRIVE_F", root.path().c_str(), 1);
    const struct {
        std::string typed;
        bool accepted;
    } cases[] = {
        {root.file("back\\slash"), false},
        {root.path() + "\\", false},
        {root.file("board"), true},
        {heldPath(root.file("board")), true}, // held form
        {"F:\\BOARD", true},
        {"F:/BOARD", true},
        {"\\", true}, // the folder in use (the root, a new account's)
    };
    for (const auto& c : cases) {
        RecordingDialogs dialogs;
        SetupForm form(dialogs);
        SetupSource source;
        source.settings = defaultLocalSettings();
        form.load(source);
        form.locations.staffFolder = c.typed;
        EXPECT_EQ(form.acceptAll(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(dialogs.shown.empty()) << c.typed;
            continue;
        }
        EXPECT_EQ(form.refusedPage(), 4) << c.typed;
        EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{"warning", "The folder " + c.typed +
                                                                     " has \"\\\" in its path, "
                                                                     "which a board folder "
                                                                     "cannot have."}}));
    }
    ::unsetenv("VELMIR_DRIVE_F");
}

// A new account: the program went on without a settings file, so every
// width is 0. The setup opens with the design widths, and the first Accept
// goes through instead of stopping at "between 1 and 30".
TEST(SetupFormAccept, NewAccountsWidthsOpenAsTheDesignValues) {
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source; // settings as the built-in values leave them
    source.settings.StaffPath = "";
    form.load(source);
    EXPECT_EQ(form.columns.col1, "20");
    EXPECT_EQ(form.columns.col2, "10");
    TempFolder board;
    board.write("staffx.dat", "|1|2|3|4|5|6|7|8|9\r\n");
    form.locations.staffFolder = board.path();
    EXPECT_TRUE(form.acceptAll());
    EXPECT_TRUE(dialogs.shown.empty());
    const SetupDraft d = form.draft(source.settings);
    EXPECT_EQ(int(d.settings.Col1Width), 20);
    EXPECT_EQ(int(d.settings.Col2Width), 10);
    EXPECT_EQ(int(d.settings.Col3Width), 70);
    EXPECT_EQ(d.settings.StaffPath, board.path());

    // Widths that were set open as they are.
    source.settings.Col1Width = 25;
    source.settings.Col2Width = 8;
    form.load(source);
    EXPECT_EQ(form.columns.col1, "25");
    EXPECT_EQ(form.columns.col2, "8");
}

// The name list and the schedule belong to the board folder typed on File
// Locations: typing another folder shows that folder's names with the own
// name found there, and that folder's schedule of it; nothing of the list
// shown before reaches the other folder, whose board must be readable for
// Accept to take it. The own name stays the user's until they change it.
TEST(SetupFormFolder, TheNamesAndTheScheduleFollowTheFolderTyped) {
    TempFolder root;
    for (const char* folder : {"a", "b", "c"})
        std::filesystem::create_directory(root.file(folder));
    root.write("a/staffx.dat", boardWithNames({" Rev Uraru", " Ann"}));
    root.write("a/2.SCH", "20300101   Same\r\n20300303   A's own\r\n");
    root.write("b/staffx.dat", boardWithNames({" Zed", " Bob", " Ann"}));
    root.write("b/3.SCH", "20300101   Same\r\n20300404   B's own\r\n");

    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source;
    source.settings = defaultLocalSettings();
    source.settings.StaffPath = root.file("a");
    source.settings.DefaultStaffName = " Ann";
    source.names = {" Rev Uraru", " Ann"}; // the board in memory
    source.ownIndex = 2;
    form.load(source);
    form.firstShown();
    EXPECT_EQ(form.schedule.items(),
              (std::vector<std::string>{"20300101   Same", "20300303   A's own"}));
    form.schedule.remove(0); // not saved: it belongs to a's schedule

    form.locations.staffFolder = root.file("b");
    EXPECT_TRUE(form.folderSettled());
    EXPECT_FALSE(form.folderSettled()); // the same folder again: nothing to do
    EXPECT_EQ(form.options.names.size(), static_cast<std::size_t>(MaxStaff));
    EXPECT_EQ(form.options.names[1], " Bob");
    EXPECT_EQ(form.options.ownIndex, 3);
    EXPECT_EQ(form.schedule.items(),
              (std::vector<std::string>{"20300101   Same", "20300404   B's own"}));
    EXPECT_EQ(form.schedule.title(), "Schedule for:  Ann");

    // A folder without a board: no names, no schedule, the name kept; and
    // Accept refuses it.
    form.locations.staffFolder = root.file("c");
    EXPECT_TRUE(form.pageShown(SchedulePage));
    EXPECT_TRUE(form.options.names.empty());
    EXPECT_EQ(form.options.ownIndex, 0);
    EXPECT_EQ(form.options.ownName(), " Ann");
    EXPECT_TRUE(form.schedule.items().empty());
    EXPECT_FALSE(form.schedule.addEnabled());
    EXPECT_EQ(form.schedule.title(), "The Default User Name is not on the board of this folder.");
    EXPECT_FALSE(form.acceptAll());
    EXPECT_EQ(form.refusedPage(), 4);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"There is no board in " + root.file("c") +
                                       ".\r\rMake one there with velmir-board init, or choose "
                                       "the folder of your office's board."});
    EXPECT_EQ(form.draft(source.settings).settings.DefaultStaffName, " Ann");

    // Back to the folder in use: the names of the board in memory.
    form.locations.staffFolder = root.file("a");
    EXPECT_TRUE(form.folderSettled());
    EXPECT_EQ(form.options.names, source.names);
    EXPECT_EQ(form.options.ownIndex, 2);

    // An item added to a's schedule, and b typed: Accept writes nothing of
    // a's list anywhere.
    std::string day = "5", month = "5";
    ASSERT_TRUE(form.schedule.add(day, month, "2030", "Added in a", false));
    form.locations.staffFolder = root.file("b");
    dialogs.shown.clear();
    EXPECT_TRUE(form.acceptAll());
    EXPECT_EQ(root.read("b/3.SCH"), "20300101   Same\r\n20300404   B's own\r\n");
    EXPECT_EQ(root.read("a/2.SCH"), "20300101   Same\r\n20300303   A's own\r\n");

    // An item added once b is shown: b's file takes it and keeps its own.
    ASSERT_TRUE(form.schedule.add(day, month, "2030", "Added in b", false));
    dialogs.shown.clear();
    EXPECT_TRUE(form.acceptAll());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(root.read("b/3.SCH"),
              "20300101   Same\r\n20300404   B's own\r\n20300505   Added in b\r\n");
    EXPECT_EQ(root.read("a/2.SCH"), "20300101   Same\r\n20300303   A's own\r\n");
    const SetupDraft draft = form.draft(source.settings);
    EXPECT_EQ(draft.settings.StaffPath, root.file("b"));
    EXPECT_EQ(draft.settings.DefaultStaffName, " Ann");
    EXPECT_EQ(draft.ownIndex, 3);
}

// Accept takes another folder only with a board it can read; the folder in
// use is taken as it is.
TEST(SetupFormFolder, AcceptRefusesAnotherFolderWhoseBoardCannotBeRead) {
    TempFolder root;
    for (const char* folder : {"damaged", "backup", "unreadable"})
        std::filesystem::create_directory(root.file(folder));
    root.write("damaged/staffx.dat", "no board\r\n");
    root.write("damaged/staffx.bak", boardWithNames({" Ann"}));
    root.write("backup/staffx.bak", boardWithNames({" Ann"}));
    std::filesystem::create_directory(root.file("unreadable/staffx.dat"));
    const struct {
        std::string folder;
        std::string said; // empty: accepted
    } cases[] = {
        {root.file("damaged"),
         "The board file " + root.file("damaged/staffx.dat") + " is damaged and cannot be read."},
        {root.file("backup"), ""}, // restored from the backup once taken
        {root.file("unreadable"), "The board in " + root.file("unreadable") + " cannot be read:\r" +
                                      root.file("unreadable/staffx.dat") + ": Is a directory."},
        {"", "No board folder is given.\r\rType the folder of your office's board, or pick it "
             "with Search."},
        {root.file("missing"), "There is no board in " + root.file("missing") +
                                   ".\r\rMake one there with velmir-board init, or choose the "
                                   "folder of your office's board."},
        {root.file("in use") + "/", ""}, // the folder in use, spelt otherwise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        RecordingDialogs dialogs;
        SetupForm form(dialogs);
        SetupSource source;
        source.settings = defaultLocalSettings();
        source.settings.StaffPath = heldPath(root.file("in use")); // gone: it is not read
        form.load(source);
        form.locations.staffFolder = c.folder;
        EXPECT_EQ(form.acceptAll(), c.said.empty());
        EXPECT_EQ(dialogs.texts(),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    }
}

} // namespace
} // namespace velmir::testing
