// The Messages button, the minute's new-message check and the flashing
// taskbar icon.
#include <gtest/gtest.h>

#include "messages/message_alerts.h"
#include "messages/message_files.h"
#include "messages/message_test_support.h"

namespace velmir {
namespace {

using testing::FakeAlert;
using testing::FakeLauncher;
using testing::FakeMessageContext;
using testing::FakeTaskbarIcon;
using testing::Shown;
using testing::TempFolder;

TEST(MessageButton, LogsTheClickAndWithTheFacilityOffOnlyWarns) {
    TempFolder dir;
    FakeMessageContext context;
    // Logging is on, writing to a file in the temporary folder.
    context.debugLog = DebugLog(true, heldPath(dir.file("velmir.dbg")));
    context.debugLog.write("Start");
    context.enabled = false;
    context.numReg = 2;
    FakeLauncher launcher;
    openMessageWindow(context, launcher);
    // Each log entry ends in CRLF, and the click line follows the line already written.
    EXPECT_EQ(dir.read("velmir.dbg"), "Start\r\nMESSAGE button clicked.\r\n");
    EXPECT_EQ(context.boxes.shown,
              (std::vector<Shown>{{"warning", "This Message facility has not been enabled by "
                                              "the VELMIR? Administrator."}}));
    EXPECT_TRUE(launcher.opened.empty());
}

TEST(MessageButton, OpensTheWindowOnlyOnARecordInUse) {
    FakeMessageContext context;
    context.folder = "\\srv\\board";
    context.numReg = 2;
    context.names[0] = " Ann";
    context.names[1] = " Bob";
    FakeLauncher launcher;
    // Zero, a row past numReg 2 and a row past MaxStaff are all out of use. Nothing opens and no
    // box is shown.
    for (int current : {0, 3, MaxStaff + 1}) {
        context.current = current;
        openMessageWindow(context, launcher);
    }
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_TRUE(context.boxes.shown.empty());

    context.current = 2;
    openMessageWindow(context, launcher);
    ASSERT_EQ(launcher.opened.size(), 1u);
    const MessageWindowRequest& r = launcher.opened[0];
    EXPECT_EQ(r.folder, "\\srv\\board");
    EXPECT_EQ(r.selected, 2);
    // The request always holds MaxStaff names, free slots included, each with its in-use state.
    ASSERT_EQ(r.names.size(), static_cast<std::size_t>(MaxStaff));
    EXPECT_EQ(r.names[0].name, " Ann");
    EXPECT_TRUE(r.names[1].inUse);
    EXPECT_EQ(r.names[2].name, " "); // a free slot: a blank entry
    EXPECT_FALSE(r.names[2].inUse);
}

TEST(NewMessageChecker, AlertsOnlyAnInUserWithAFlagAndDeletesTheFlagFirst) {
    struct Case {
        const char* name;
        int own;
        const char* status;
        bool enabled;
        const char* flagName; // nullptr: no flag file
        bool alerts;
    };
    // Only the first two rows alert, since the flag name matches in any letter case. An own index
    // of 0, another person's flag, a status other than IN, or the facility switched off all leave
    // the flag where it is.
    const Case cases[] = {
        {"alert", 2, "IN", true, "2.flg", true},
        {"flag in capitals", 2, "IN", true, "2.FLG", true},
        {"no own record", 0, "IN", true, "2.flg", false},
        {"no flag", 2, "IN", true, nullptr, false},
        {"somebody else's flag", 2, "IN", true, "3.flg", false},
        {"own record OUT", 2, "OUT", true, "2.flg", false},
        {"own record blank", 2, " ", true, "2.flg", false},
        {"facility off", 2, "IN", false, "2.flg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        FakeMessageContext context;
        // Writes a three-person board into the folder and points the context at it.
        context.usePeopleBoard(dir.path(), 3);
        context.own = c.own;
        context.ownStatus = c.status;
        context.enabled = c.enabled;
        if (c.flagName)
            dir.write(c.flagName, FlagFileText);
        FakeAlert alert;
        NewMessageChecker checker(context, alert);
        EXPECT_EQ(checker.check(), c.alerts);
        if (c.alerts) {
            // The alert deletes the flag, so the following check finds nothing.
            EXPECT_FALSE(dir.exists(c.flagName));
            EXPECT_EQ(alert.shown,
                      std::vector<std::string>{"There is an VELMIR? message for you.\rPlease click "
                                               "VELMIR's [Message] button to open it."});
            EXPECT_FALSE(checker.check()); // once
        } else {
            EXPECT_TRUE(alert.shown.empty());
            if (c.flagName) {
                // The flag waits for a later check that qualifies.
                EXPECT_TRUE(dir.exists(c.flagName)); // the flag waits
            }
        }
        EXPECT_TRUE(context.boxes.shown.empty());
    }
}

TEST(NewMessageChecker, AnOutUserIsAlertedOnceBackIn) {
    TempFolder dir;
    dir.write("4.flg", FlagFileText);
    FakeMessageContext context;
    context.usePeopleBoard(dir.path(), 4);
    context.own = 4;
    context.ownStatus = "OUT";
    FakeAlert alert;
    NewMessageChecker checker(context, alert);
    // While the user is OUT the flag is kept and each check returns false.
    EXPECT_FALSE(checker.check());
    EXPECT_FALSE(checker.check());
    context.ownStatus = "IN";
    // Once the status is IN the next check alerts and deletes the flag, giving exactly one alert.
    EXPECT_TRUE(checker.check());
    EXPECT_FALSE(checker.check());
    EXPECT_EQ(alert.shown.size(), 1u);
}

TEST(IconFlasher, FlashesOnlyWhileMinimisedAndTheOwnRecordIsOut) {
    FakeMessageContext context;
    context.own = 1;
    FakeTaskbarIcon icon;
    IconFlasher flasher(context, icon);

    context.ownStatus = "IN";
    // These ticks change nothing: each lacks one of a nonzero own index, a minimised window or an
    // OUT status.
    flasher.tick();
    context.own = 0;
    context.ownStatus = "OUT";
    flasher.tick();
    context.own = 1;
    icon.isMinimised = false;
    flasher.tick();
    EXPECT_TRUE(icon.pictures.empty());
    // Ignored ticks leave the phase at its starting value of 1.
    EXPECT_EQ(flasher.phase(), 1);

    icon.isMinimised = true;
    for (int i = 0; i < 3; ++i)
        flasher.tick();
    // Phase 1 shows On and moves to 0; phase 0 shows Off and moves to 1. Three ticks from 1 give
    // On, Off, On and end at 0, with one repaint each.
    EXPECT_EQ(icon.pictures,
              (std::vector<IconPicture>{IconPicture::On, IconPicture::Off, IconPicture::On}));
    EXPECT_EQ(icon.repaints, 3);
    EXPECT_EQ(flasher.phase(), 0);

    // Set IN by a double-click: the icon shows IconImageOn; only the timer
    // moves the phase.
    flasher.putBackOn();
    // putBackOn shows On but keeps phase 0, so the next tick shows Off.
    EXPECT_EQ(icon.pictures.back(), IconPicture::On);
    EXPECT_EQ(flasher.phase(), 0);
    flasher.tick();
    EXPECT_EQ(icon.pictures.back(), IconPicture::Off);
}

} // namespace
} // namespace velmir
