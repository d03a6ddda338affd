/*
 * Tests readLocalSettings and writeLocalSettings against real files in a temporary folder. Reading
 * fills a LocalSettings, raises the StartNum counter and writes it back, logs its steps to a debug
 * log, and asks a yes/no question through the recording dialogs when the file is missing. Writing
 * replaces the whole file in one step and keeps lines it does not own. Env ties the folder,
 * dialogs, log and settings together so that each test only writes a file, calls read, and checks
 * the settings, the file text, the log lines and the dialogs shown.
 */
#include "settings/local_settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "support/child_process.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace velmir {
namespace {

using testing::RecordingDialogs;
using testing::Shown;
using testing::TempFolder;
using testing::testData;

std::string fixture(const std::string& name) {
    return testData("ini/" + name);
}

// Splits the debug log at CRLF pairs; any text after the last CRLF is not returned, so only
// complete log lines are compared.
std::vector<std::string> logLines(const TempFolder& dir) {
    std::vector<std::string> lines;
    std::string text = dir.read("velmir.dbg");
    for (std::size_t pos; (pos = text.find("\r\n")) != std::string::npos;) {
        lines.push_back(text.substr(0, pos));
        text.erase(0, pos + 2);
    }
    return lines;
}

// A settings folder with a debug log switched on and started.
struct Env {
    TempFolder dir;
    RecordingDialogs dialogs;
    // The log is switched on and kept in the same temporary folder as the settings file, so
    // logLines can read it back.
    DebugLog log{true, heldPath(dir.file("velmir.dbg"))};
    std::string ini = heldPath(dir.file("VELMIR.INI"));
    LocalSettings s;
    // Set by readLocalSettings when the user declines to go on without the settings file.
    bool abortFlag = false;

    // Every log expectation therefore begins with "Start", before the reader's own lines.
    Env() { log.write("Start"); }
    // May be called more than once on the same Env; the counter test relies on a second read
    // seeing the first read's write.
    void read() { readLocalSettings(ini, s, dialogs, log, abortFlag); }
};

TEST(ReadINIFile, OnlyLocationsGivesDefaults) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("only_locations.ini"));
    env.read();
    const LocalSettings& s = env.s;
    EXPECT_FALSE(env.abortFlag);
    EXPECT_TRUE(env.dialogs.shown.empty());
    EXPECT_TRUE(s.iniFound);
    EXPECT_TRUE(s.tipsFlag);
    EXPECT_EQ(s.iniPath, env.ini);
    EXPECT_EQ(s.StaffPath, "F:\\BOARD");
    // The board, backup and office-options paths are all built from StaffPath joined with a
    // backslash.
    EXPECT_EQ(s.boardFolder().boardPath(), "F:\\BOARD\\staffx.dat");
    EXPECT_EQ(s.boardFolder().backupPath(), "F:\\BOARD\\staffx.bak");
    EXPECT_EQ(s.boardFolder().officeOptionsPath(), "F:\\BOARD\\adminx.cfg");
    EXPECT_EQ(s.INI_Version, "1");
    EXPECT_EQ(s.BackgroundStyle, "0");
    EXPECT_EQ(s.DefaultOutNote, "");
    EXPECT_FALSE(s.HasDefaultOutNote);
    EXPECT_EQ(s.BackByText, "Back by");
    EXPECT_FALSE(s.NoteMakesOut);
    EXPECT_FALSE(s.CheckForMessages);
    EXPECT_EQ(s.Col1Width, 20);
    EXPECT_EQ(s.Col2Width, 6);
    EXPECT_EQ(s.Col3Width, 40);
    EXPECT_EQ(s.InTextColor, Black);
    EXPECT_EQ(s.InFillColor, Lime);
    EXPECT_EQ(s.OutTextColor, Black);
    EXPECT_EQ(s.OutFillColor, Yellow);
    EXPECT_EQ(s.SelectionBoxColor, Red);
    EXPECT_EQ(s.DefaultStaffName, " Not Set");
    EXPECT_EQ(s.StartNum, 6);
    EXPECT_TRUE(s.presetNotes.empty());
    // The raised counter is added to its section, which is added to the file.
    EXPECT_EQ(env.dir.read("VELMIR.INI"),
              "[Locations]\r\nStaffPath=F:\\BOARD\r\n[Personal]\r\nStartNum=6\r\n");
    // The reader's detail lines are indented by two spaces and bracketed by its start and end
    // lines.
    EXPECT_EQ(
        logLines(env.dir),
        (std::vector<std::string>{"Start", "Start ReadINIfile", "  Reading INI file",
                                  "  Staff File Path = F:\\BOARD",
                                  "  Staff File =      F:\\BOARD\\staffx.dat", "End ReadINIfile"}));
}

TEST(ReadINIFile, FileAsTheSetupDialogWritesIt) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("setup_written.ini"));
    env.read();
    const LocalSettings& s = env.s;
    EXPECT_EQ(s.BackgroundStyle, "4");
    EXPECT_EQ(s.DefaultOutNote, "Gone home");
    EXPECT_TRUE(s.HasDefaultOutNote);
    EXPECT_EQ(s.Col2Width, 10);
    EXPECT_EQ(s.Col3Width, 70);
    EXPECT_TRUE(s.CheckForMessages);
    EXPECT_EQ(s.DefaultStaffName, " Rev Uraru"); // one leading blank, not two
    EXPECT_EQ(s.StartNum, 13);
    EXPECT_EQ(s.presetNotes, (std::vector<std::string>{"Out to lunch", "In a meeting"}));

    // Only the counter's line changed.
    std::string expected = fixture("setup_written.ini");
    // "StartNum=12" is 11 characters; swapping it for "StartNum=13" proves that the read rewrote
    // only the counter and kept every other byte.
    expected.replace(expected.find("StartNum=12"), 11, "StartNum=13");
    EXPECT_EQ(env.dir.read("VELMIR.INI"), expected);
}

TEST(ReadINIFile, HandEditedValues) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("hand_edited.ini"));
    env.read();
    const LocalSettings& s = env.s;
    EXPECT_EQ(s.StaffPath, "/srv/board");
    EXPECT_EQ(s.INI_Version, "1.2.3.");         // first six characters
    EXPECT_FALSE(s.HasDefaultOutNote);          // "X" is too short
    EXPECT_FALSE(s.NoteMakesOut);               // "yes" is no number: the default
    EXPECT_TRUE(s.CheckForMessages);            // any number but 0
    EXPECT_EQ(s.Col1Width, 20);                 // 0x14
    EXPECT_EQ(s.Col2Width, 10);                 // 266: low 8 bits
    EXPECT_EQ(s.Col3Width, 255);                // -1: low 8 bits
    EXPECT_EQ(s.InTextColor, InvalidCodeColor); // 16
    EXPECT_EQ(s.InFillColor, InvalidCodeColor); // 07
    EXPECT_EQ(s.OutTextColor, White);
    EXPECT_EQ(s.OutFillColor, InvalidCodeColor); // present but empty
    EXPECT_EQ(s.SelectionBoxColor, InvalidCodeColor);
    EXPECT_EQ(s.DefaultStaffName, " Rev Uraru");
    EXPECT_EQ(s.StartNum, 45); // 300 is 44 as a signed 8-bit number, then raised
    EXPECT_EQ(s.presetNotes, (std::vector<std::string>{"Out to lunch", "In a meeting"}));
    // Parsing the file again confirms that the raised value 45 was written, not the 300 that was
    // read.
    EXPECT_EQ(ProfileFile::parse(env.dir.read("VELMIR.INI")).value("Personal", "StartNum"), "45");
}

// Cases expect the counter to be raised by one below 46 and left alone from 46 up, so 100 is kept
// as it is. A file that needs no change stays byte for byte the same, while a missing or
// non-numeric counter ends as 6.
TEST(ReadINIFile, StartCounterStopsAt46) {
    struct Case {
        std::string line;    // StartNum line in the file, if any
        int inMemory;        // after reading
        std::string written; // in the file afterwards
        bool fileUnchanged;
    };
    const Case cases[] = {
        {"StartNum=45\r\n", 46, "46", false},       {"StartNum=46\r\n", 46, "46", true},
        {"StartNum=100\r\n", 100, "100", true},     {"", 6, "6", false},
        {"StartNum=-128\r\n", -127, "-127", false}, {"StartNum=junk\r\n", 6, "6", false},
    };
    for (const auto& c : cases) {
        Env env;
        // A key after StartNum shows that the counter is changed or added inside the Personal
        // section rather than at the file's end.
        const std::string before = "[Personal]\r\n" + c.line + "Col1Width=30\r\n";
        env.dir.write("VELMIR.INI", before);
        env.read();
        EXPECT_EQ(env.s.StartNum, c.inMemory) << c.line;
        const std::string after = env.dir.read("VELMIR.INI");
        EXPECT_EQ(ProfileFile::parse(after).value("Personal", "StartNum"), c.written) << c.line;
        EXPECT_EQ(after == before, c.fileUnchanged) << c.line;
    }

    // A second start from 45.
    Env env;
    env.dir.write("VELMIR.INI", "[Personal]\r\nStartNum=45\r\n");
    env.read();
    // The second read starts from 46, so nothing is raised and the file keeps 46.
    env.read();
    EXPECT_EQ(env.s.StartNum, 46);
    EXPECT_EQ(env.dir.read("VELMIR.INI"), "[Personal]\r\nStartNum=46\r\n");
}

TEST(ReadINIFile, CounterThatCannotBeWrittenIsReportedAndReadingGoesOn) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("setup_written.ini"));
    ::chmod(env.dir.file("VELMIR.INI").c_str(), 0444);
    env.read();
    EXPECT_EQ(
        env.dialogs.shown,
        (std::vector<Shown>{{"generalError", "Unable to write to " + env.dir.file("VELMIR.INI")}}));
    EXPECT_FALSE(env.abortFlag);
    EXPECT_EQ(env.s.StartNum, 13);
    EXPECT_EQ(env.s.presetNotes.size(), 2u);
    EXPECT_EQ(env.s.boardFolder().boardPath(), "F:\\BOARD\\staffx.dat");
    EXPECT_EQ(env.dir.read("VELMIR.INI"), fixture("setup_written.ini"));
    // Reading goes on to its normal end after the failed write.
    EXPECT_EQ(logLines(env.dir).back(), "End ReadINIfile");
}

TEST(ReadINIFile, MissingFileQuestion) {
    for (bool yes : {false, true}) {
        Env env;
        env.dialogs.answers = {yes};
        // Set beforehand to show that the reader clears StaffPath when the file is missing: the
        // log shows it empty.
        env.s.StaffPath = "left over";
        env.read();
        const std::string text =
            "The program's main setup file " + env.dir.file("VELMIR.INI") +
            " was not accessable.\r\rIf it has been deleted, you will need to copy it from "
            "another computer or the installation disk.\r\rDo you want to continue anyway?";
        EXPECT_EQ(env.dialogs.shown, (std::vector<Shown>{{"warningYesNo", text}}));
        // Answering No sets abortFlag; answering Yes leaves it clear. Either way no file is
        // created.
        EXPECT_EQ(env.abortFlag, !yes);
        EXPECT_FALSE(env.s.iniFound);
        EXPECT_FALSE(env.s.tipsFlag);
        EXPECT_FALSE(env.dir.exists("VELMIR.INI"));
        EXPECT_EQ(logLines(env.dir),
                  (std::vector<std::string>{
                      "Start", "Start ReadINIfile", "Error -  INI file not found",
                      "  Staff File Path = ", "  Staff File =      ", "End ReadINIfile"}));
    }
}

TEST(ReadINIFile, BuiltInValuesWhenGoingOnWithoutTheFile) {
    Env env;
    env.dialogs.answers = {true};
    env.read();
    const LocalSettings& s = env.s;
    EXPECT_EQ(s.InTextColor, Black);
    EXPECT_EQ(s.InFillColor, Green); // not the lime of the key's default
    EXPECT_EQ(s.OutTextColor, Black);
    EXPECT_EQ(s.OutFillColor, Yellow);
    EXPECT_EQ(s.SelectionBoxColor, Red);
    EXPECT_EQ(s.BackgroundStyle, "0");
    EXPECT_FALSE(s.NoteMakesOut);
    EXPECT_EQ(s.DefaultOutNote, "");
    EXPECT_EQ(s.StaffPath, "");
    EXPECT_EQ(s.boardFolder().boardPath(), "");
    EXPECT_EQ(s.boardFolder().backupPath(), "");
    // With StaffPath empty the board and backup paths are empty, but the office-options path still
    // gets its backslash and file name.
    EXPECT_EQ(s.boardFolder().officeOptionsPath(), "\\adminx.cfg");
    EXPECT_EQ(s.DefaultStaffName, "");
    EXPECT_EQ(s.BackByText, "");
    EXPECT_EQ(s.Col1Width + s.Col2Width + s.Col3Width, 0);
    EXPECT_FALSE(s.CheckForMessages);
    EXPECT_EQ(s.StartNum, 0);
    EXPECT_TRUE(s.presetNotes.empty());
}

TEST(ReadINIFile, PathWithoutNativeFormCountsAsMissing) {
    RecordingDialogs dialogs;
    LocalSettings s;
    bool abortFlag = false;
    // A drive-letter path has no native form here, so it is treated as a missing file; with no
    // answer queued the test expects abortFlag to be set.
    readLocalSettings("Q:\\NOWHERE\\VELMIR.INI", s, dialogs, DebugLog(), abortFlag);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_NE(dialogs.shown[0].text.find(" Q:\\NOWHERE\\VELMIR.INI was not"), std::string::npos);
    EXPECT_TRUE(abortFlag);
}

TEST(ReadINIFile, BadFilesGiveDefaults) {
    std::string binary;
    for (int i = 0; i < 8192; ++i)
        binary += static_cast<char>((i * 193 + 11) % 256);
    const std::string inputs[] = {
        "",
        binary,
        "[Personal]\r\nCol1Width=" + std::string(100000, '9') +
            "\r\nDefaultStaffName=" + std::string(1000, 'n'),
    };
    for (const auto& in : inputs) {
        Env env;
        env.dir.write("VELMIR.INI", in);
        env.read();
        EXPECT_FALSE(env.abortFlag);
        EXPECT_EQ(env.s.Col1Width, 20);
        EXPECT_LE(env.s.DefaultStaffName.size(), 255u);
        EXPECT_EQ(env.s.StartNum, 6);
    }
}

TEST(WriteINIFile, WritesEveryKeyInTheSetupDialogsOrder) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("setup_written.ini"));
    env.read(); // StartNum 12 -> 13
    env.s.presetNotes = {"Out to lunch", "In a meeting"};
    // Reading raised the counter from 12 to 13; putting 12 back lets the output be compared with
    // the unchanged fixture.
    env.s.StartNum = 12;

    TempFolder fresh;
    const std::string target = heldPath(fresh.file("VELMIR.INI"));
    // Writing to a folder with no existing file makes the file afresh, so its key order is the
    // writer's own order.
    ASSERT_TRUE(writeLocalSettings(target, env.s, env.dialogs));
    EXPECT_TRUE(env.dialogs.shown.empty());
    EXPECT_EQ(fresh.read("VELMIR.INI"), fixture("setup_written.ini"));
}

TEST(WriteINIFile, NotesMoveUpAndOtherLinesStay) {
    Env env;
    env.dir.write("VELMIR.INI", "; mine\r\n[Personal]\r\nColour=x\r\n"
                                "[Notes]\r\nNote1=One\r\nNote2=\r\nNote3=Three\r\n");
    env.read();
    // The empty Note2 is skipped on reading, so the later note closes the gap.
    ASSERT_EQ(env.s.presetNotes, (std::vector<std::string>{"One", "Three"}));
    ASSERT_TRUE(writeLocalSettings(env.ini, env.s, env.dialogs));
    const auto file = ProfileFile::parse(env.dir.read("VELMIR.INI"));
    EXPECT_EQ(file.value("Notes", "Note1"), "One");
    EXPECT_EQ(file.value("Notes", "Note2"), "Three");
    for (int k = 3; k <= 10; ++k)
        EXPECT_EQ(file.value("Notes", "Note" + std::to_string(k)), "") << k;
    EXPECT_EQ(file.value("Personal", "Colour"), "x");
    // A prefix match at position 0: the leading comment line is still first.
    EXPECT_EQ(env.dir.read("VELMIR.INI").rfind("; mine\r\n", 0), 0u);

    // What was written reads back the same.
    LocalSettings again;
    bool abortFlag = false;
    readLocalSettings(env.ini, again, env.dialogs, DebugLog(), abortFlag);
    EXPECT_EQ(again.presetNotes, env.s.presetNotes);
    EXPECT_EQ(again.DefaultStaffName, env.s.DefaultStaffName);
    EXPECT_EQ(again.InFillColor, env.s.InFillColor);
    // Reading again raises the counter once more.
    EXPECT_EQ(again.StartNum, env.s.StartNum + 1);
}

TEST(WriteINIFile, FailureIsReported) {
    RecordingDialogs dialogs;
    TempFolder dir;
    dir.write("VELMIR.INI", "[Locations]\r\nStaffPath=F:\\OLD\r\n");
    ::chmod(dir.file("VELMIR.INI").c_str(), 0444);
    const std::string held = heldPath(dir.file("VELMIR.INI"));
    LocalSettings s;
    s.StaffPath = "F:\\NEW";
    EXPECT_FALSE(writeLocalSettings(held, s, dialogs));
    // The second save uses a path with no native form; both failures are reported as generalError
    // in order.
    EXPECT_FALSE(writeLocalSettings("Q:\\VELMIR.INI", s, dialogs));
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{"generalError", "Unable to write to " + dir.file("VELMIR.INI")},
                                  {"generalError", "Unable to write to Q:\\VELMIR.INI"}}));
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Locations]\r\nStaffPath=F:\\OLD\r\n");
}

// Returns only the permission bits, or 0 when stat fails, so a missing folder reads as having no
// bits set.
mode_t modeOf(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// On a new account the per-user settings folder (and maybe ~/.config) is not
// there: the first save makes them, private; a settings folder named on the
// command line that is not there is not made, and the save is reported.
TEST(WriteINIFile, FirstSaveMakesThePerUserFolder) {
    RecordingDialogs dialogs;
    TempFolder dir;
    const std::string config = dir.file("home/.config");
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    LocalSettings s = defaultLocalSettings();
    s.StaffPath = "/srv/board";
    const bool written = writeLocalSettings(defaultIniPath(), s, dialogs);
    const bool elsewhere = writeLocalSettings(heldPath(dir.file("named/VELMIR.INI")), s, dialogs);
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_TRUE(written);
    EXPECT_NE(dir.read("home/.config/velmir/VELMIR.INI").find("StaffPath=/srv/board\r\n"),
              std::string::npos);
    // Both the made settings folder and the made config folder must give no access to group or
    // others.
    EXPECT_EQ(modeOf(config + "/velmir") & 0077, 0u);
    EXPECT_EQ(modeOf(config) & 0077, 0u);
    EXPECT_FALSE(elsewhere);
    EXPECT_FALSE(dir.exists("named"));
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{
                  {"generalError", "Unable to write to " + dir.file("named/VELMIR.INI")}}));
}

// A save is one replace of the file, never one per key: a save that fails
// half-way leaves the old file whole, not half-saved.
TEST(WriteINIFile, SavesInOneReplaceOrNotAtAll) {
    Env env;
    env.dir.write("VELMIR.INI", fixture("setup_written.ini"));
    env.read();
    env.s.presetNotes = {"Out to lunch", "In a meeting", "Gone to the bank"};
    env.s.BackByText = "Due back";

    // Non-blocking, so the read loop below ends once the queued events run out instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Renames from a temporary file show as "moved from" and "moved to" pairs,
    // which the kernel does not fold together.
    ASSERT_GE(::inotify_add_watch(watch, env.dir.path().c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    ASSERT_TRUE(writeLocalSettings(env.ini, env.s, env.dialogs));
    int replaces = 0;
    // Aligned for inotify_event so the cast below reads a properly aligned header.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Counts only completed renames onto VELMIR.INI; the temporary file's own events carry
            // another name.
            replaces += (event->mask & IN_MOVED_TO) && event->len > 0 &&
                        std::string(event->name) == "VELMIR.INI";
            // Each event is its header followed by len bytes of name, so this steps to the next
            // one.
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(replaces, 1);

    // No room for the new file: the save fails and the old one is whole,
    // without the shorter back-by text that would have fitted on its own.
    const std::string before = env.dir.read("VELMIR.INI");
    env.s.BackByText = "Back";
    // With one more, long note the new file is bigger than the old one plus 16 bytes, while the
    // shorter BackByText alone would fit.
    env.s.presetNotes.push_back("A note long enough to need more room than the old file had");
    const bool failed = testing::passesInChild(
        [&] {
            // With SIGXFSZ ignored, writing past the size limit fails with an error instead of
            // killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit only allows the old file's size plus 16 bytes, and it binds only the child
            // process.
            const rlimit limit{before.size() + 16, before.size() + 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            RecordingDialogs dialogs;
            return !writeLocalSettings(env.ini, env.s, dialogs) && dialogs.shown.size() == 1 &&
                   dialogs.shown[0].kind == "generalError";
        },
        /*unprivileged=*/false);
    EXPECT_TRUE(failed);
    // The parent sees the old text unchanged, so the failed save did not replace it partly.
    EXPECT_EQ(env.dir.read("VELMIR.INI"), before);
}

} // namespace
} // namespace velmir
