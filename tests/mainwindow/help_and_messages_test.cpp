// The main window's help and messages over a real session on an office on
// disk: the tip of the day at start-up (StartNum counted once, the tip it
// picks), the quick help in the user's colours, the Messages button, the
// new-message alert through the session's board and options, the flashing
// icon and its return to IconImageOn, and a message left by another process
// (velmir-board) alerting once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/help_and_messages.h"
#include "mainwindow/main_window_fixture.h"
#include "messages/message_test_support.h"
#include "support/numbered_tips.h"
#include "support/tool_process.h"

namespace velmir::testing {
namespace {

class FakeHelpWindows : public HelpWindowsLauncher {
  public:
    std::vector<Tip> tips;
    std::vector<QuickHelpColours> quickHelp;
    void showTipBox(const Tip& tip) override { tips.push_back(tip); }
    void showQuickHelp(const QuickHelpColours& colours) override { quickHelp.push_back(colours); }
};

class HelpAndMessagesTest : public OfficeTest {
  protected:
    std::string programFolder = tmp.file("program");
    FakeHelpWindows helpWindows;
    FakeLauncher messageWindow;
    FakeAlert alert;
    FakeTaskbarIcon icon;
    HelpAndMessages help{session, logic.presenter(), window,
                         HelpAndMessagePorts{helpWindows, messageWindow, alert, icon},
                         programFolder};

    void SetUp() override {
        OfficeTest::SetUp();
        std::filesystem::create_directory(programFolder);
        std::ofstream(programFolder + "/velmtips.dat", std::ios::binary) << numberedTips(16);
        // The main window hands the start-up's last step to the tips.
        window.onTipOfTheDay = [this] { help.offerTipOfTheDay(); };
    }

    std::string iniText() const { return readText(iniFolder + "/VELMIR.INI"); }

    // Starts on the office whose settings file holds this StartNum line
    // (empty: no StartNum at all).
    bool startWithCounter(const std::string& startNumLine, OfficeOptions o = {}) {
        writeOffice(o);
        std::string ini = iniText();
        ini.replace(ini.find("StartNum=50\r\n"), 13,
                    startNumLine.empty() ? "" : startNumLine + "\r\n");
        std::ofstream(iniFolder + "/VELMIR.INI", std::ios::binary) << ini;
        return logic.start({iniFolder, "d"}, "", heldPath(logFile));
    }

    void writeFlag(int n) { std::ofstream(boardFolder + "/" + std::to_string(n) + ".flg"); }
    bool flagExists(int n) const {
        return std::filesystem::exists(boardFolder + "/" + std::to_string(n) + ".flg");
    }
};

TEST_F(HelpAndMessagesTest, TheStartCounterPicksTheTipOfTheDayOnce) {
    const struct {
        const char* line; // StartNum in the settings file
        const char* written;
        int tip; // -1: none
    } cases[] = {
        {"", "StartNum=6", 2}, // absent: the default 5, counted once
        {"StartNum=8", "StartNum=9", 3},
        {"StartNum=6", "StartNum=7", -1},
        {"StartNum=44", "StartNum=45", 15},
        {"StartNum=45", "StartNum=46", -1},
        {"StartNum=46", "StartNum=46", -1}, // stays, not written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        helpWindows.tips.clear();
        window.events.clear();
        ASSERT_TRUE(startWithCounter(c.line, {.checkForMessages = true}));
        EXPECT_NE(iniText().find(std::string("\r\n") + c.written + "\r\n"), std::string::npos);
        EXPECT_EQ(window.count("showTipOfTheDay"), 1);
        EXPECT_EQ(window.events.back(), "showTipOfTheDay") << "the last step of the start-up";

        const std::vector<std::string> log = logLines();
        if (c.tip == -1) {
            EXPECT_TRUE(helpWindows.tips.empty());
            EXPECT_EQ(log.back(), "Check for messages timer activated");
            continue;
        }
        ASSERT_EQ(helpWindows.tips.size(), 1u);
        const std::string k = "T" + std::to_string(c.tip);
        EXPECT_EQ(helpWindows.tips[0].heading, k + " heading");
        EXPECT_EQ(helpWindows.tips[0].lines[4], k + " L5");
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(
            std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"Check for messages timer activated", "Reading Tips INI file",
                                      "   TipNum=" + std::to_string(c.tip)}));
    }
}

TEST_F(HelpAndMessagesTest, NoTipWithoutTheSettingsFileTheTipsFileOrWhenAborting) {
    // No tips file: nothing shown, nothing logged.
    std::filesystem::remove(programFolder + "/velmtips.dat");
    ASSERT_TRUE(startWithCounter(""));
    EXPECT_EQ(window.count("showTipOfTheDay"), 1);
    EXPECT_TRUE(helpWindows.tips.empty());
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Reading Tips INI file"), 0);
    std::ofstream(programFolder + "/velmtips.dat", std::ios::binary) << numberedTips(16);

    // No settings file (the user goes on with the built-in values): no tip.
    window.events.clear();
    dialogs.answers = {true, true};
    logic.start({tmp.file("nowhere"), "d"}, "", heldPath(logFile));
    EXPECT_EQ(window.count("showTipOfTheDay"), 0);

    // The user gives up on a missing office options file: no tip either.
    std::filesystem::remove(boardFolder + "/adminx.cfg");
    dialogs.answers = {false};
    EXPECT_FALSE(startWithCounter("", {.writeAdmin = false}));
    EXPECT_EQ(window.count("showTipOfTheDay"), 0);
    EXPECT_TRUE(helpWindows.tips.empty());
}

TEST_F(HelpAndMessagesTest, QuickHelpShowsTheColoursInUse) {
    ASSERT_TRUE(start());
    changeSettings([](LocalSettings& s) {
        s.InTextColor = 0xFFFFFF;
        s.InFillColor = 0x000080;
        s.OutTextColor = 0xFF0000;
        s.OutFillColor = 0x00FFFF;
    });
    help.openTipsAndHelp();
    EXPECT_EQ(helpWindows.quickHelp,
              (std::vector<QuickHelpColours>{{0xFFFFFF, 0x000080, 0xFF0000, 0x00FFFF}}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(HelpAndMessagesTest, MessagesButtonOpensTheWindowOnTheSelectedPersonThenFocusesTheList) {
    ASSERT_TRUE(start());
    select(3);
    help.openMessages();
    ASSERT_EQ(messageWindow.opened.size(), 1u);
    const MessageWindowRequest& r = messageWindow.opened[0];
    EXPECT_EQ(r.folder, heldPath(boardFolder));
    EXPECT_EQ(r.selected, 3);
    EXPECT_EQ(r.names[2].name, " Lou");
    EXPECT_TRUE(r.names[3].inUse);
    EXPECT_FALSE(r.names[4].inUse);
    EXPECT_EQ(window.events.back(), "focusList");

    // The office switches the facility off: only the warning.
    changeOfficeOptions([](AdminSettings& o) { o.MessagesEnabled = false; });
    help.openMessages();
    EXPECT_EQ(messageWindow.opened.size(), 1u);
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{"warning", MessagesDisabledWarning}}));
    EXPECT_EQ(window.events.back(), "focusList");
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "MESSAGE button clicked."), 2);
}

TEST_F(HelpAndMessagesTest, NewMessageAlertFollowsTheOwnRecordAndTheOfficeOptions) {
    const struct {
        const char* name;
        bool ownRecord; // the user's name is on the board
        const char* ownStatus;
        bool enabled;
        bool flag;
        bool alerts;
    } cases[] = {
        {"own record IN with a flag", true, "IN", true, true, true},
        {"own record OUT: the flag waits", true, "OUT", true, true, false},
        {"no flag", true, "IN", true, false, false},
        {"no own record", false, "IN", true, true, false},
        {"facility off", true, "IN", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alert.shown.clear();
        ASSERT_TRUE(start({.checkForMessages = true}));
        EXPECT_TRUE(window.newMessageTimer);
        changeOfficeOptions([&](AdminSettings& o) { o.MessagesEnabled = c.enabled; });
        setStatusInMemory(1, c.ownStatus);
        if (!c.ownRecord) // as a start whose name is not on the board
            session.store().changeOwnName(" Nobody Here");
        std::filesystem::remove(boardFolder + "/1.flg");
        if (c.flag)
            writeFlag(1);
        writeFlag(2); // somebody else's flag never alerts this user

        EXPECT_EQ(help.checkForMessages(), c.alerts);
        EXPECT_EQ(alert.shown,
                  c.alerts ? std::vector<std::string>{NewMessageText} : std::vector<std::string>{});
        EXPECT_EQ(flagExists(1), c.flag && !c.alerts);
        EXPECT_TRUE(flagExists(2));
        EXPECT_FALSE(help.checkForMessages()) << "one alert per flag";
    }
}

TEST_F(HelpAndMessagesTest, IconFlashesWhileTheOwnRecordIsOutAndComesBackOn) {
    ASSERT_TRUE(start());
    ASSERT_EQ(slot(1).InOut, "OUT");
    logic.minimise();
    EXPECT_TRUE(window.iconTimer);
    for (int i = 0; i < 3; ++i)
        help.flashIcon();
    EXPECT_EQ(icon.pictures,
              (std::vector<IconPicture>{IconPicture::On, IconPicture::Off, IconPicture::On}));
    EXPECT_EQ(icon.repaints, 3);
    EXPECT_EQ(help.iconPhase(), 0);

    // Not minimised: no change; the own record IN: no change.
    icon.isMinimised = false;
    help.flashIcon();
    icon.isMinimised = true;
    setStatusInMemory(1, "IN");
    help.flashIcon();
    EXPECT_EQ(icon.pictures.size(), 3u);

    // Back to IconImageOn, the phase left as it was.
    help.putIconBackOn();
    EXPECT_EQ(icon.pictures.back(), IconPicture::On);
    EXPECT_EQ(help.iconPhase(), 0);

    // Every board cycle stops the flashing.
    logic.refresh();
    EXPECT_FALSE(window.iconTimer);
}

TEST_F(HelpAndMessagesTest, AMessageLeftByAnotherProcessAlertsOnceAndDeletesTheFlag) {
    ASSERT_TRUE(start({.checkForMessages = true}));
    logic.toggleStatus(0); // the own record, Rev Uraru, comes IN
    ASSERT_EQ(slot(1).InOut, "IN");
    EXPECT_FALSE(help.checkForMessages());

    ASSERT_EQ(
        runTool({"message", boardFolder, "Rev Uraru", "--append", "Call the bank (Fri 9:40)"}), 0);
    EXPECT_TRUE(flagExists(1));
    EXPECT_TRUE(help.checkForMessages());
    EXPECT_FALSE(help.checkForMessages());
    EXPECT_EQ(alert.shown, (std::vector<std::string>{NewMessageText}));
    EXPECT_FALSE(flagExists(1));
    EXPECT_EQ(readText(boardFolder + "/1.msg"), "Call the bank (Fri 9:40)\r\n");
}

} // namespace
} // namespace velmir::testing
