/*
 * Drives the program's startup through the OfficeTest fixture, then checks the debug log it
 * writes, the main window's state and the board file it leaves. One test pins the order of the log
 * milestones in a full start. Parameterised suites cover the choice of daily reset, a missing
 * settings or administration file answered Yes or No, and settings edited by hand with quoted
 * values or CR-only line ends. Each start goes through logic.start with the ini folder and, where
 * a log is wanted, a "d" argument. Results are read back through logLines, boardText, textLines
 * and fileSlot. The unreadable-board case runs inside a child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "mainwindow/main_window_fixture.h"
#include "support/child_process.h"

namespace velmir::testing {
namespace {

using StartupTest = OfficeTest;

// Gives the position of the first line equal to `line`, or -1 when it is absent. A missing line
// therefore compares lower than any line that was found.
std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

TEST_F(StartupTest, RunsTheSequenceInOrder) {
    clock.time.day = 6; // the board was last reset on the 5th
    // AllToReset on a day after the last reset means a reset is due, so the AllReset milestones
    // must fall between the administration read and the staff read.
    ASSERT_TRUE(start({.dailyReset = "AllToReset", .checkForMessages = true}));

    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Start");
    // With checkForMessages on, the timer's activation is the last line logged.
    EXPECT_EQ(lines.back(), "Check for messages timer activated");
    const std::string milestones[] = {
        "Start", "Start ReadINIfile", "End ReadINIfile", "Start ReadAdminCFGfile",
        "End ReadAdminCFGfile", "Start AllReset", "End AllReset", "Start ReadStaffFile",
        // The schedules due today, applied in the
        // board's first cycle.
        "Updating Schedules - Begin", "Updating Schedules - End", "End ReadStaffFile",
        "Default name is  Rev Uraru", "Check for messages timer activated"};
    // Each milestone must be found strictly after the one before it. For example, "Start" at 0
    // forces "Start ReadINIfile" to 1 or later. A milestone that is missing gives -1 and fails
    // against any earlier position.
    std::ptrdiff_t previous = -1;
    for (const auto& m : milestones) {
        std::ptrdiff_t at = indexOf(lines, m);
        EXPECT_GT(at, previous) << m;
        previous = at;
    }

    EXPECT_FALSE(logic.aborted());
    EXPECT_TRUE(window.newMessageTimer);
    EXPECT_EQ(window.selectedSlot, 1); // the own row
    // The session store and the window agree on the own row.
    EXPECT_EQ(session.store().ownIndex(), 1);
    // The note menu follows the preset notes read.
    EXPECT_TRUE(window.popup[0].visible);
    // The captions follow the preset notes in the order they were read, and the third entry stays
    // hidden.
    EXPECT_EQ(window.popup[0].caption, "Out to lunch");
    EXPECT_EQ(window.popup[1].caption, "In a meeting");
    EXPECT_FALSE(window.popup[2].visible);
    // The reset has been written.
    EXPECT_EQ(textLines(boardText())[0].substr(0, 12), "|1|220010306");
    EXPECT_EQ(fileSlot(4).InOut, "IN");
}

TEST_F(StartupTest, WithoutDebugNothingIsLogged) {
    writeOffice();
    // The argument list lacks the "d" that the other starts pass, and without it no log file is
    // created at all.
    ASSERT_TRUE(logic.start({iniFolder}, "", heldPath(logFile)));
    EXPECT_FALSE(std::filesystem::exists(logFile));
    EXPECT_FALSE(window.newMessageTimer);
}

struct ResetCase {
    const char* dailyReset;
    int day; // of March 2001; the board was last reset on the 5th
    // Whether slot 4 should come back IN with a blank note.
    bool reset;
    const char* traced; // the decision's first log line
};

class DailyResetChoiceTest : public OfficeTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(DailyResetChoiceTest, RunsTheChosenReset) {
    const ResetCase& c = GetParam();
    // The fixture clock's day is the only date that varies. On the 5th, the same day as the last
    // reset, AllToReset finds nothing to do.
    clock.time.day = c.day;
    ASSERT_TRUE(start({.dailyReset = c.dailyReset}));

    // The traced line may sit anywhere in the log; it shows which branch of the reset decision
    // ran.
    EXPECT_NE(indexOf(logLines(), c.traced), -1);
    // Ann (unlocked, OUT with a note) is reset; Lou (locked) never is.
    EXPECT_EQ(fileSlot(4).InOut, c.reset ? "IN" : "OUT");
    EXPECT_EQ(fileSlot(4).Note, c.reset ? " " : "Dentist");
    // Slot 3 keeps OUT and its note in every case.
    EXPECT_EQ(fileSlot(3).InOut, "OUT");
    EXPECT_EQ(fileSlot(3).Note, "Holiday");
    // The board's leading 12 characters change only when a reset ran, so they tell the two
    // outcomes apart without reading slot 4.
    EXPECT_EQ(textLines(boardText())[0].substr(0, 12), c.reset ? "|1|220010306" : "|1|220010305");
}

// AdminToReset and AllToReset both reset on the 6th. NoReset, its lowercase spelling and an empty
// value all skip the reset and are traced through GetLastResetDate.
INSTANTIATE_TEST_SUITE_P(Choices, DailyResetChoiceTest,
                         ::testing::Values(ResetCase{"AdminToReset", 6, true, "Start AdminReset"},
                                           ResetCase{"AllToReset", 6, true, "Start AllReset"},
                                           ResetCase{"AllToReset", 5, false, "Start AllReset"},
                                           ResetCase{"NoReset", 6, false, "Start GetLastResetDate"},
                                           ResetCase{"noreset", 6, false, "Start GetLastResetDate"},
                                           ResetCase{"", 6, false, "Start GetLastResetDate"}));

struct AbortCase {
    const char* name;
    OfficeOptions office;
    bool answer; // to the question about the missing file
    bool goesOn;
    // The line the log must end with. For a No answer it closes the read of the missing file.
    const char* lastTraced;
};

// Gives gtest the case name to print in failure output, in place of the struct's bytes.
void PrintTo(const AbortCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupAbortTest : public OfficeTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(StartupAbortTest, MissingSettingsFileEndsTheProgramOnNo) {
    const AbortCase& c = GetParam();
    clock.time.day = 6;
    // AllToReset on the 6th would make a reset due if the start went on. The Yes case therefore
    // shows that none was chosen.
    OfficeOptions office = c.office;
    office.dailyReset = "AllToReset";
    writeOffice(office);
    const std::string boardBefore = boardText();
    // The fake dialogs return this answer to the single yes/no question.
    dialogs.defaultAnswer = c.answer;

    // start returns false when the user chose to end the program, and aborted() must then report
    // true.
    bool goesOn = logic.start({iniFolder, "d"}, "", heldPath(logFile));

    EXPECT_EQ(goesOn, c.goesOn);
    EXPECT_EQ(logic.aborted(), !c.goesOn);
    // Exactly one warningYesNo is shown, whichever file is missing.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "warningYesNo");
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    if (!c.goesOn) {
        // No reset, no board reading, no schedules.
        EXPECT_EQ(boardText(), boardBefore);
        EXPECT_EQ(indexOf(lines, "Start GetLastResetDate"), -1);
        EXPECT_EQ(indexOf(lines, "Start ReadStaffFile"), -1);
        EXPECT_EQ(indexOf(lines, "Updating Schedules - Begin"), -1);
    } else {
        // The board is read, with no reset chosen.
        EXPECT_NE(indexOf(lines, "Start GetLastResetDate"), -1);
        // NumReg of 4 with slot 4 still OUT means the board was read but not reset.
        EXPECT_EQ(session.store().board().NumReg, 4);
        EXPECT_EQ(fileSlot(4).InOut, "OUT");
    }
    EXPECT_EQ(lines.back(), c.lastTraced);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupAbortTest,
    ::testing::Values(
        AbortCase{"SettingsMissingNo", {.writeIni = false}, false, false, "End ReadINIfile"},
        AbortCase{"AdminMissingNo", {.writeAdmin = false}, false, false, "End ReadAdminCFGfile"},
        // Yes goes on without the administration settings: no reset is chosen.
        AbortCase{
            "AdminMissingYes", {.writeAdmin = false}, true, true, "Default name is  Rev Uraru"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings files edited by hand: quoted values and old CR-only line ends.
struct HandEditCase {
    const char* name;
    // Rewrites the settings text. It takes the board path in held form because the StaffPath line
    // must be matched exactly to be replaced.
    std::string (*ini)(std::string text, const std::string& staffPath);
    std::string (*admin)(std::string text);
};

void PrintTo(const HandEditCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces every occurrence, resuming each search after the inserted text. For example,
// "a\r\nb\r\n" with "\r\n" to "\r" matches at 1, then at 3 of the shortened text, giving "a\rb\r".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string crOnly(std::string text) {
    return replaced(std::move(text), "\r\n", "\r");
}

class HandEditedSettingsTest : public OfficeTest,
                               public ::testing::WithParamInterface<HandEditCase> {};

TEST_P(HandEditedSettingsTest, ShowsTheBoard) {
    const HandEditCase& c = GetParam();
    clock.time.day = 6; // the board was last reset on the 5th
    // Writes both files normally first; they are rewritten in place before the start.
    writeOffice({.dailyReset = "AllToReset"});
    const std::string ini = iniFolder + "/VELMIR.INI";
    const std::string admin = boardFolder + "/adminx.cfg";
    const std::string iniText = c.ini(readText(ini), heldPath(boardFolder));
    const std::string adminText = c.admin(readText(admin));
    // Binary mode writes the CR-only ends and the quotes exactly as they were built.
    std::ofstream(ini, std::ios::binary) << iniText;
    std::ofstream(admin, std::ios::binary) << adminText;

    ASSERT_TRUE(logic.start({iniFolder, "d"}, "", heldPath(logFile)));

    // No box is shown, so both files were found and parsed.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(session.store().board().NumReg, 4);
    EXPECT_EQ(session.store().ownIndex(), 1);
    EXPECT_EQ(window.selectedSlot, 1);
    EXPECT_NE(window.rows[1].find("Vev"), std::string::npos);
    // A quoted note gives the same caption as an unquoted one.
    EXPECT_EQ(window.popup[1].caption, "In a meeting");
    // The reset chosen in the administration file has run.
    EXPECT_NE(indexOf(logLines(), "Start AllReset"), -1);
    EXPECT_EQ(fileSlot(4).InOut, "IN");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HandEditedSettingsTest,
    ::testing::Values(HandEditCase{"QuotedValues",
                                   [](std::string text, const std::string& staffPath) {
                                       text = replaced(text, "StaffPath=" + staffPath,
                                                       "StaffPath = \"" + staffPath + "\" ");
                                       return replaced(text, "Note3=In a meeting",
                                                       "Note3='In a meeting'");
                                   },
                                   [](std::string text) {
                                       return replaced(text, "DailyReset=AllToReset",
                                                       "DailyReset=\"AllToReset\"");
                                   }},
                      HandEditCase{
                          "CrLineEnds",
                          [](std::string text, const std::string&) { return crOnly(text); },
                          [](std::string text) { return crOnly(text); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, UnreadableBoardFileEndsTheProgram) {
    writeOffice();
    // The board file is made unreadable. The log's folder is opened to all so the log can still be
    // read back.
    std::filesystem::permissions(boardFile(), std::filesystem::perms::none);
    std::filesystem::permissions(logFile.substr(0, logFile.rfind('/')),
                                 std::filesystem::perms::all);

    // The whole start runs in the child. The lambda folds every check into one bool for
    // passesInChild to report.
    EXPECT_TRUE(passesInChild([&] {
        bool ended = !logic.start({iniFolder, "d"}, "", heldPath(logFile));
        const std::vector<std::string> lines = logLines();
        return ended && logic.aborted() &&
               indexOf(lines, "Error in GetLastResetDate - Locked file") != -1 &&
               indexOf(lines, "Start ReadStaffFile") == -1 && dialogs.shown.size() == 1 &&
               dialogs.shown[0].kind == "warning";
    }));
}

} // namespace
} // namespace velmir::testing
