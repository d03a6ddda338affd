// The board under load, with real processes: another process holding the
// folder's lock for a while, a script appending messages many times a
// second, and a start that meets a busy folder.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "board/store_fixture.h"
#include "messages/message_test_support.h"
#include "messages/message_window_logic.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::BoardDir;
using testing::Copy;
using testing::FakeHelp;
using testing::FakeMessageView;
using testing::RecordingDialogs;

// A process that takes the board folder's lock, holds it for a while, lets
// it go and ends; returned once it holds it.
pid_t holdLockInChild(const std::string& heldFolder, std::chrono::milliseconds howLong) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        BoardFolder::Hold hold = BoardFolder(heldFolder).hold(std::chrono::seconds(5));
        const char c = hold.lock() == LockResult::Acquired ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        std::this_thread::sleep_for(howLong);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    return held ? pid : -1;
}

// A copy waits for another process's short hold of the folder, as the tool
// does, instead of refusing at once; a hold longer than the wait is the
// busy warning, and the change waits.
TEST(UnderLoad, ACopyWaitsForAnotherProcesssHoldOfTheFolder) {
    BoardDir folder;
    folder.put("board.dat");
    Copy a(folder);
    a.store.readBoard();
    a.store.setLockWait(std::chrono::milliseconds(2000));

    pid_t other = holdLockInChild(folder.held(), std::chrono::milliseconds(300));
    ASSERT_GT(other, 0);
    a.dialogs.shown.clear();
    EXPECT_EQ(a.edit(2, "Waited for"), CycleResult::Ok);
    EXPECT_TRUE(a.dialogs.shown.empty());
    EXPECT_EQ(folder.slot(2).Note, "Waited for");
    ::waitpid(other, nullptr, 0);

    a.store.setLockWait(std::chrono::milliseconds(200));
    other = holdLockInChild(folder.held(), std::chrono::milliseconds(1500));
    ASSERT_GT(other, 0);
    EXPECT_EQ(a.edit(3, "Kept for later"), CycleResult::Locked);
    EXPECT_EQ(a.dialogs.shown.back().text, ReadLockedWarning);
    ::waitpid(other, nullptr, 0);
    EXPECT_TRUE(a.store.hasPendingEdits());
    EXPECT_TRUE(a.store.update().written);
    EXPECT_EQ(folder.slot(3).Note, "Kept for later");
}

// A start that meets a folder held by another process for longer than it
// waits takes no schedule item off its file: the items are applied, once,
// by the next start.
TEST(UnderLoad, AStartThatMeetsABusyFolderLeavesTheScheduleItemsForTheNext) {
    BoardDir folder;
    folder.put("board.dat");
    for (int n = 1; n <= 3; ++n)
        folder.dir.write(std::to_string(n) + ".SCH",
                         "20010305   Item of " + std::to_string(n) + "\r\n20300101   Later\r\n");
    const pid_t other = holdLockInChild(folder.held(), std::chrono::milliseconds(800));
    ASSERT_GT(other, 0);
    {
        Copy first(folder);
        first.store.setLockWait(std::chrono::milliseconds(100));
        first.store.readBoard(/*withSchedules=*/true);
        EXPECT_FALSE(first.store.hasPendingEdits());
    } // the copy ends
    ::waitpid(other, nullptr, 0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(folder.text(std::to_string(n) + ".SCH").substr(0, 8), "20010305");

    Copy next(folder);
    next.store.readBoard(/*withSchedules=*/true);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(folder.slot(n).Note, "Item of " + std::to_string(n));
        EXPECT_EQ(folder.text(std::to_string(n) + ".SCH"), "20300101   Later\r\n");
    }
}

// A script appends a line to a person's messages twenty times a second; the
// window's Sends, each adding a line, all go through on top of it, and no
// line of either is lost.
TEST(UnderLoad, SendsThatAddLinesGetThroughASteadyWriter) {
    BoardDir folder;
    const MessageWindowRequest request = testing::requestFor(folder.dir.path(), 2, 2);
    folder.dir.write("adminx.cfg", "[Options]\r\nMessagesEnabled=1\r\n");
    const pid_t script = ::fork();
    if (script == 0) {
        for (int i = 0; i < 40; ++i) {
            testing::runTool({"message", folder.dir.path(), "Person 2", "--append",
                              "script " + std::to_string(i), "--wait", "10"});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::_exit(0);
    }
    FakeMessageView view;
    RecordingDialogs boxes;
    FakeHelp help;
    MessageWindowLogic window(request, view, boxes, help);
    window.setLockWait(std::chrono::milliseconds(2000));
    view.logic = &window;
    window.load();
    int sent = 0;
    for (int i = 0; i < 10; ++i) {
        view.type("window " + std::to_string(i));
        sent += window.send() ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ::waitpid(script, nullptr, 0);
    EXPECT_EQ(sent, 10);
    const std::vector<std::string> lines = splitMessageLines(folder.text("2.msg"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "window " + std::to_string(i)), 1) << i;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "script " + std::to_string(i)), 1) << i;
}

} // namespace
} // namespace velmir
