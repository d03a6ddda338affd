/*
 * Tests for reading and writing the administrator options file adminx.cfg in the board folder. Env
 * joins a temporary folder, recording dialogs, a debug log kept in a file, a BoardFolder on that
 * folder and the abort flag. read() runs readAdminSettings, and write() stores the options under
 * the folder's hold. Each test checks the values read, the questions shown, the abort flag and the
 * exact lines written to the log.
 */
#include "settings/admin_settings.h"

#include "board/board_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/debug_log.h"
#include "platform/paths.h"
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

// The exact text of the yes/no question for a missing file, with \r line breaks.
const std::string MissingText =
    "The setup file: \\adminx.cfg was not accessible.\r\r"
    "If you are on a network, try logging on again.\r"
    "If the problem persists, please see your VELMIR? Administrator.\r\r"
    "Do you want to continue?";

struct Env {
    TempFolder dir;
    RecordingDialogs dialogs;
    // The log's file in the temporary folder is what logText reads back.
    DebugLog log{true, heldPath(dir.file("velmir.dbg"))};
    BoardFolder folder{heldPath(dir.path())};
    AdminSettings admin;
    bool abortFlag = false;

    // Writing Start first means every expected log begins with Start\r\n.
    Env() { log.write("Start"); }
    void read() { readAdminSettings(folder, admin, dialogs, log, abortFlag); }
    // What an administrator's OK writes, under the folder's lock.
    bool write(const AdminSettings& options) {
        BoardFolder::Hold hold = folder.hold();
        int error = 0;
        // The error code is not checked: the tests look only at the returned bool.
        return hold.updateOfficeOptions(adminSettingsEntries(options), error);
    }
    std::string logText() const { return dir.read("velmir.dbg"); }
};

TEST(ReadAdminCFGfile, Files) {
    struct Case {
        const char* fixture;
        std::string dailyReset;
        bool messages, confirm;
    };
    const Case cases[] = {
        {"admin_all.cfg", "AllToReset", true, false},
        {"admin_lower.cfg", "noreset", false, true}, // kept as read; "yes" is no number
        {"admin_only_section.cfg", "", false, false},
    };
    for (const auto& c : cases) {
        Env env;
        env.dir.write("adminx.cfg", fixture(c.fixture));
        env.read();
        EXPECT_EQ(env.admin.DailyReset, c.dailyReset) << c.fixture;
        EXPECT_EQ(env.admin.MessagesEnabled, c.messages) << c.fixture;
        EXPECT_EQ(env.admin.ConfirmChanges, c.confirm) << c.fixture;
        EXPECT_FALSE(env.abortFlag);
        EXPECT_TRUE(env.dialogs.shown.empty());
        // The log must match line for line, with CR LF endings.
        EXPECT_EQ(env.logText(), "Start\r\nStart ReadAdminCFGfile\r\nRead CFG file\r\n"
                                 "End ReadAdminCFGfile\r\n");
    }
}

TEST(ReadAdminCFGfile, MissingFileQuestion) {
    // Both answers are tried: No sets abortFlag and Yes leaves it clear. The options stay at their
    // defaults either way.
    for (bool yes : {false, true}) {
        Env env;
        env.dialogs.answers = {yes};
        env.read();
        EXPECT_EQ(env.dialogs.shown, (std::vector<Shown>{{"warningYesNo", MissingText}}));
        EXPECT_EQ(env.abortFlag, !yes);
        EXPECT_EQ(env.admin.DailyReset, "");
        EXPECT_FALSE(env.admin.MessagesEnabled);
        EXPECT_FALSE(env.admin.ConfirmChanges);
        EXPECT_EQ(env.logText(), "Start\r\nStart ReadAdminCFGfile\r\nError - CFG file not found\r\n"
                                 "End ReadAdminCFGfile\r\n");
        // Reading never creates the missing file.
        EXPECT_FALSE(env.dir.exists("adminx.cfg"));
    }
}

TEST(ReadAdminCFGfile, NoQuestionAfterAnAbortedStart) {
    Env env;
    env.abortFlag = true;
    // With the flag already set and an empty BoardFolder, no question is asked and the log has no
    // error line.
    env.folder = BoardFolder{}; // no settings file was found: no folder
    env.read();
    EXPECT_TRUE(env.dialogs.shown.empty());
    EXPECT_TRUE(env.abortFlag);
    EXPECT_EQ(env.logText(), "Start\r\nStart ReadAdminCFGfile\r\nEnd ReadAdminCFGfile\r\n");
}

TEST(WriteAdminCFGfile, WritesTheThreeKeysInOrder) {
    Env env;
    AdminSettings admin{"NoReset", true, false};
    ASSERT_TRUE(env.write(admin));
    EXPECT_EQ(env.dir.read("adminx.cfg"),
              "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n");

    // The rewrite keeps the [Other] section and the lower-case [options] header. It replaces
    // dailyreset under the spelling DailyReset and appends the two missing keys after it.
    env.dir.write("adminx.cfg", "[Other]\r\nKeep=1\r\n[options]\r\ndailyreset=noreset\r\n");
    admin = {"AllToReset", false, true};
    ASSERT_TRUE(env.write(admin));
    EXPECT_EQ(env.dir.read("adminx.cfg"),
              "[Other]\r\nKeep=1\r\n[options]\r\nDailyReset=AllToReset\r\nMessagesEnabled=0\r\n"
              "ConfirmChanges=1\r\n");

    // What was written reads back with no question shown.
    env.read();
    EXPECT_EQ(env.admin.DailyReset, "AllToReset");
    EXPECT_TRUE(env.admin.ConfirmChanges);
    EXPECT_TRUE(env.dialogs.shown.empty());
}

// A read-only file, and a link in the file's place, are left as they are.
TEST(WriteAdminCFGfile, AFileThatMayNotBeWrittenIsLeftAlone) {
    Env env;
    env.dir.write("adminx.cfg", "[Options]\r\nDailyReset=NoReset\r\n");
    ::chmod(env.dir.file("adminx.cfg").c_str(), 0444);
    // The 0444 file refuses the write, and its contents stay as they were.
    EXPECT_FALSE(env.write({"AllToReset", true, true}));
    EXPECT_EQ(env.dir.read("adminx.cfg"), "[Options]\r\nDailyReset=NoReset\r\n");

    Env linked;
    linked.dir.write("elsewhere", "[Options]\r\nDailyReset=NoReset\r\n");
    std::filesystem::create_symlink("elsewhere", linked.dir.file("adminx.cfg"));
    // A symlink in the file's place makes the write fail. The link's target is untouched and the
    // link is still a link.
    EXPECT_FALSE(linked.write({"AllToReset", true, true}));
    EXPECT_EQ(linked.dir.read("elsewhere"), "[Options]\r\nDailyReset=NoReset\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(linked.dir.file("adminx.cfg")));
}

} // namespace
} // namespace velmir
