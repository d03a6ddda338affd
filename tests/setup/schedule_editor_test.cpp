/*
 * Tests the schedule editor through its public calls, with a recording dialog object standing in
 * for message boxes so that each box's text can be checked. The first tests cover date checks on
 * add, the stored and shown line forms, sort order, removal, and the title and add state that
 * follow the own name. The fixture tests then use a temporary folder holding a four-name board.
 * They check that a person's schedule file is loaded, saved and deleted by number, stays tied to
 * the folder it came from, and reports failures with the file's path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "setup/schedule_editor.h"

#include <array>
#include <sys/stat.h>

#include "board/schedule_file.h"
#include "support/board_text.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

namespace velmir::testing {
namespace {

// One row of typed date text and the outcome it should give: whether add succeeds, the box text,
// and the day and month strings as add leaves them.
struct AddCase {
    std::string day, month, year;
    bool added;
    std::string message; // the box shown, "" for none
    std::string dayShown, monthShown;
};

TEST(ScheduleEditor, AddChecksTheDate) {
    // The shown columns trace add's rewriting: "5" becomes "05" and an empty box becomes "0",
    // while "005" and "-1" stay as typed. The year is passed by value, so it has no shown column.
    // 1999 is refused while 2000 is taken, and text that is not a number gets a box quoting it
    // instead of "Invalid Date".
    const AddCase cases[] = {
        {"5", "3", "2001", true, "", "05", "03"},
        {"31", "12", "2000", true, "", "31", "12"},
        {"29", "2", "2004", true, "", "29", "02"}, // a leap year
        {"29", "2", "2000", true, "", "29", "02"}, // divisible by 400
        {"32", "3", "2001", false, "Invalid Date", "32", "03"},
        {"5", "13", "2001", false, "Invalid Date", "05", "13"},
        {"5", "3", "1999", false, "Invalid Date", "05", "03"},
        {"0", "3", "2001", false, "Invalid Date", "00", "03"},
        {"5", "0", "2001", false, "Invalid Date", "05", "00"},
        {"31", "4", "2001", false, "Invalid Date", "31", "04"}, // April has 30 days
        {"29", "2", "2001", false, "Invalid Date", "29", "02"},
        {"29", "2", "2100", false, "Invalid Date", "29", "02"}, // no leap year
        {"", "3", "2001", false, "Invalid Date", "0", "03"},    // empty boxes
        {"5", "", "2001", false, "Invalid Date", "05", "0"},
        {"5", "3", "", false, "Invalid Date", "05", "03"},
        {"5", "3", "20010", false, "Invalid Date", "05", "03"}, // not four digits
        {"005", "3", "2001", false, "Invalid Date", "005", "03"},
        {"-1", "3", "2001", false, "Invalid Date", "-1", "03"},
        {"ab", "3", "2001", false, "'ab' is not a valid integer value", "ab", "03"},
        {"5", "3", "20x1", false, "'20x1' is not a valid integer value", "05", "03"},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.day + "/" + c.month + "/" + c.year);
        // A fresh editor and recorder for each row, so an item or box left by one row cannot count
        // in the next.
        RecordingDialogs dialogs;
        ScheduleEditor editor(dialogs);
        // Copies are passed because add rewrites day and month in place; the table's own strings
        // stay as typed.
        std::string day = c.day, month = c.month;
        EXPECT_EQ(editor.add(day, month, c.year, "Dentist", false), c.added);
        EXPECT_EQ(day, c.dayShown);
        EXPECT_EQ(month, c.monthShown);
        EXPECT_EQ(editor.items().size(), c.added ? 1u : 0u);
        if (c.message.empty())
            EXPECT_TRUE(dialogs.shown.empty());
        else
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.message});
    }
}

TEST(ScheduleEditor, StoresAndShowsTheItem) {
    RecordingDialogs dialogs;
    ScheduleEditor editor(dialogs);
    std::string day = "5", month = "3";
    ASSERT_TRUE(editor.add(day, month, "2001", "Dentist", false));
    std::string day2 = "3", month2 = "3";
    ASSERT_TRUE(editor.add(day2, month2, "2001", "Holiday", true));
    // A stored line is yyyymmdd, then " > " when the last argument of add is true or three spaces
    // when it is false, then the note. Holiday on the 3rd sorts ahead of Dentist on the 5th even
    // though it was added second. shownItems gives the date as dd/mm/yyyy.
    EXPECT_EQ(editor.items(),
              (std::vector<std::string>{"20010303 > Holiday", "20010305   Dentist"}));
    EXPECT_EQ(editor.shownItems(),
              (std::vector<std::string>{"03/03/2001 > Holiday", "05/03/2001   Dentist"}));

    // A note of any length is cut with the line to 255 characters.
    std::string d = "01", m = "01";
    ASSERT_TRUE(editor.add(d, m, "2002", std::string(400, 'x'), false));
    // Eight date characters plus the three-character marker leave 244 for the note, so the 400 x's
    // are cut to make a 255-character line.
    EXPECT_EQ(editor.items().back().size(), 255u);

    // No more items than a schedule file holds.
    while (editor.items().size() < 255) {
        std::string dd = "2", mm = "2";
        ASSERT_TRUE(editor.add(dd, mm, "2003", "x", false));
    }
    EXPECT_FALSE(editor.add(d, m, "2004", "one too many", false));
    EXPECT_EQ(editor.items().size(), 255u);
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{
                  "Your schedule is full (255 items). You will need to delete an old item first."});
}

TEST(ScheduleEditor, KeepsDateOrderWithLetterCaseIgnoredAfterTheDate) {
    RecordingDialogs dialogs;
    ScheduleEditor editor(dialogs);
    const std::vector<std::array<std::string, 4>> added = {{"7", "5", "2003", "zoo"},
                                                           {"1", "1", "2002", "b"},
                                                           {"7", "5", "2003", "Apple"},
                                                           {"9", "12", "2001", "x"},
                                                           {"7", "5", "2003", "apple"}};
    for (auto a : added)
        ASSERT_TRUE(editor.add(a[0], a[1], a[2], a[3], false));
    // The three 2003-05-07 items sort by their note with letter case ignored, so both spellings of
    // apple come before zoo.
    EXPECT_EQ(editor.items(),
              (std::vector<std::string>{"20011209   x", "20020101   b", "20030507   Apple",
                                        "20030507   apple", "20030507   zoo"}));
    // remove takes a position in the sorted list: 1 drops "20020101   b". Then -1 and 9, which lie
    // outside the four items left, change nothing.
    editor.remove(1);
    editor.remove(-1);
    editor.remove(9);
    EXPECT_EQ(editor.shownItems(),
              (std::vector<std::string>{"09/12/2001   x", "07/05/2003   Apple",
                                        "07/05/2003   apple", "07/05/2003   zoo"}));
}

TEST(ScheduleEditor, TitleAndAddFollowTheOwnName) {
    RecordingDialogs dialogs;
    ScheduleEditor editor(dialogs);
    // With index 0 and an empty name, add is disabled and the title asks for the name. With a
    // name, the title appends it as given, so its leading space makes two spaces after the colon.
    editor.pageShown(0, "");
    EXPECT_EQ(editor.title(), "The Default User Name must be set first on the Options tab.");
    EXPECT_FALSE(editor.addEnabled());
    editor.pageShown(2, " Vev");
    EXPECT_EQ(editor.title(), "Schedule for:  Vev");
    EXPECT_TRUE(editor.addEnabled());
}

class ScheduleFiles : public ::testing::Test {
  protected:
    // The board lists Ann, Bo, Cy and Di in that order, so numbers 1 to 4 in these tests name
    // those people and their schedule files.
    ScheduleFiles() { writePeople({" Ann", " Bo", " Cy", " Di"}); }
    TempFolder tmp;
    // The editor is given the held form of the folder path, while tmp's own calls use the plain
    // path.
    std::string folder = heldPath(tmp.path());
    RecordingDialogs dialogs;
    ScheduleEditor editor{dialogs};

    // The board file with these people, in this order.
    void writePeople(const std::vector<std::string>& names) {
        tmp.write("staffx.dat", boardWithNames(names));
    }
    // Lists every file other than the board and its lock, so a test can see that no schedule file
    // was written.
    std::vector<std::string> nonBoardFiles() const {
        std::vector<std::string> out;
        for (const std::string& name : entriesOf(tmp.path()))
            if (name != "staffx.dat" && name != "staffx.lck")
                out.push_back(name);
        return out;
    }
};

TEST_F(ScheduleFiles, LoadsSortsSavesAndDeletesTheFile) {
    // A schedule file is named by the person's number and holds CRLF-ended lines; load sorts them
    // by date.
    tmp.write("2.sch", "20020101   b\r\n20010305   Dentist\r\n");
    editor.load(2, " Bo", folder);
    EXPECT_EQ(editor.items(), (std::vector<std::string>{"20010305   Dentist", "20020101   b"}));

    std::string d = "1", m = "6";
    ASSERT_TRUE(editor.add(d, m, "2001", "Holiday", true));
    // The file already exists as "2.sch", so save writes to that name; files it creates are named
    // ".SCH", as the failure test's path shows.
    editor.save(2, " Bo", folder);
    // The existing file keeps its name's spelling.
    EXPECT_EQ(tmp.read("2.sch"), "20010305   Dentist\r\n20010601 > Holiday\r\n20020101   b\r\n");

    editor.remove(0);
    editor.remove(0);
    editor.remove(0);
    // With every item removed, save deletes the file instead of leaving it empty, and shows no
    // box.
    editor.save(2, " Bo", folder);
    EXPECT_FALSE(tmp.exists("2.sch"));
    EXPECT_TRUE(dialogs.shown.empty());

    // Nothing is saved without an own name.
    ASSERT_TRUE(editor.add(d, m, "2001", "Holiday", true));
    // Number 0 with an empty name saves nothing at all.
    editor.save(0, "", folder);
    EXPECT_TRUE(nonBoardFiles().empty());
}

TEST_F(ScheduleFiles, AnotherOwnerDropsTheItemsNotSaved) {
    tmp.write("3.SCH", "20050505   Three\r\n");
    std::string d = "1", m = "1";
    ASSERT_TRUE(editor.add(d, m, "2004", "unsaved", false));
    // switchOwner drops the unsaved item and loads the new person's file, which gives an empty
    // list when there is none. A plain load of a missing file, as for Di below, keeps the list
    // instead.
    editor.switchOwner(1, " Ann", folder); // no file: an empty list
    EXPECT_TRUE(editor.items().empty());
    ASSERT_TRUE(editor.add(d, m, "2004", "unsaved", false));
    editor.switchOwner(3, " Cy", folder);
    EXPECT_EQ(editor.items(), std::vector<std::string>{"20050505   Three"});
    // A load with no file leaves the list as it is.
    editor.load(4, " Di", folder);
    EXPECT_EQ(editor.items().size(), 1u);
}

// A schedule belongs to its folder: the changes made to the one loaded from
// one folder are never written into another folder's file of the same
// person, and a load from another folder starts afresh.
TEST_F(ScheduleFiles, TheItemsStayWithTheFolderTheyCameFrom) {
    TempFolder other;
    other.write("staffx.dat", boardWithNames({" Ann", " Bo"}));
    other.write("2.SCH", "20300101   Same\r\n");
    tmp.write("2.SCH", "20300101   Same\r\n20300202   Here\r\n");
    editor.load(2, " Bo", folder);
    editor.remove(0);
    std::string d = "3", m = "3";
    ASSERT_TRUE(editor.add(d, m, "2030", "Added here", false));
    // The edits came from tmp's file, so saving to the other folder leaves that folder's file as
    // it was and shows no box.
    editor.save(2, " Bo", heldPath(other.path()));
    EXPECT_EQ(other.read("2.SCH"), "20300101   Same\r\n");
    EXPECT_TRUE(dialogs.shown.empty());

    editor.load(2, " Bo", heldPath(other.path()));
    EXPECT_EQ(editor.items(), std::vector<std::string>{"20300101   Same"});
    // The list now comes from the other folder and is unchanged since, so saving into tmp writes
    // nothing there.
    editor.save(2, " Bo", folder); // nothing changed since: nothing written
    EXPECT_EQ(tmp.read("2.SCH"), "20300101   Same\r\n20300202   Here\r\n");
}

TEST_F(ScheduleFiles, FailuresAreReportedWithTheFilesPath) {
    // A folder that is not there takes no file.
    std::string d = "1", m = "1";
    ASSERT_TRUE(editor.add(d, m, "2004", "x", false));
    // A missing subfolder makes save report "Cannot create file" with the path it tried.
    editor.save(1, " Ann", folder + "\\gone");
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{"generalError", "Cannot create file " +
                                                                      tmp.file("gone/1.SCH")}}));
    // A folder in a schedule file's place cannot be read, and what could not
    // be read is never replaced or deleted.
    dialogs.shown.clear();
    // A directory named 1.SCH makes load fail with "Cannot open file". A later save then neither
    // writes nor deletes it, and shows nothing.
    std::filesystem::create_directory(tmp.file("1.SCH"));
    ScheduleEditor fresh{dialogs};
    fresh.load(1, " Ann", folder);
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{"generalError", "Cannot open file " + tmp.file("1.SCH")}}));
    dialogs.shown.clear();
    ASSERT_TRUE(fresh.add(d, m, "2004", "x", false));
    fresh.save(1, " Ann", folder);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("1.SCH")));
}

// A read-only schedule file is reported as one that cannot be written, and
// left as it is; a file longer than the editor holds keeps every line it
// did not touch.
TEST_F(ScheduleFiles, ReadOnlyAndLongFilesKeepWhatTheyHold) {
    tmp.write("2.SCH", "20300101   Mine\r\n");
    ::chmod(tmp.file("2.SCH").c_str(), 0444);
    editor.load(2, " Bo", folder);
    std::string d = "2", m = "2";
    ASSERT_TRUE(editor.add(d, m, "2030", "More", false));
    editor.save(2, " Bo", folder);
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{"generalError", "Cannot create file " + tmp.file("2.SCH")}}));
    EXPECT_EQ(tmp.read("2.SCH"), "20300101   Mine\r\n");

    std::string many;
    // 300 lines: the first 100 dated 1 March 2030, the rest 1 April, with notes 1000 to 1299 so
    // every line differs.
    for (int i = 0; i < 300; ++i)
        many += "2030" + std::string(i < 100 ? "0301" : "0401") + "   " + std::to_string(1000 + i) +
                "\r\n";
    tmp.write("3.SCH", many);
    ScheduleEditor cy{dialogs};
    cy.load(3, " Cy", folder);
    // The editor holds only MaxScheduleItems of the 300 lines. Removing the first and saving
    // writes the file back without that line alone, so the lines beyond the editor's limit are
    // kept.
    EXPECT_EQ(cy.items().size(), std::size_t(MaxScheduleItems));
    cy.remove(0);
    cy.save(3, " Cy", folder);
    EXPECT_EQ(tmp.read("3.SCH"), many.substr(many.find('\n') + 1));
}

} // namespace
} // namespace velmir::testing
