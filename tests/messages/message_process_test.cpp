// Real processes on one board folder: velmir-board message --append run as
// child processes leaves messages, this process's new-message check finds
// the flag, and senders at the same time lose no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messages/message_alerts.h"
#include "messages/message_files.h"
#include "messages/message_test_support.h"
#include "support/test_data.h"
#include "support/tool_process.h"

namespace velmir {
namespace {

using testing::entriesOf;
using testing::FakeAlert;
using testing::FakeHelp;
using testing::FakeMessageContext;
using testing::FakeMessageView;
using testing::RecordingDialogs;
using testing::requestFor;
using testing::spawnTool;
using testing::TempFolder;
using testing::waitFor;

class MessageProcesses : public ::testing::Test {
  protected:
    // Gives the temporary folder the example staff file and an administration file with messages
    // turned on.
    void SetUp() override {
        dir.write("staffx.dat", testing::testData("board/example/staffx.dat"));
        dir.write("adminx.cfg", "[Options]\r\nMessagesEnabled=1\r\n"); // messages switched on
    }
    TempFolder dir; // the example board: Rev Uraru (1) and Rev Udida (2)
};

TEST_F(MessageProcesses, AMessageLeftByAnotherProcessAlertsItsReaderOnce) {
    FakeMessageContext reader;
    reader.folder = heldPath(dir.path());
    // The reader is row 2, with its name stored with the leading space the board holds.
    reader.names[1] = " Rev Udida";
    reader.numReg = 2;
    reader.own = 2;
    FakeAlert alert;
    NewMessageChecker checker(reader, alert);
    // There is no flag yet, so nothing alerts.
    EXPECT_FALSE(checker.check());

    // The tool runs as a separate process that names the recipient, and must exit with 0.
    ASSERT_EQ(waitFor(spawnTool({"message", dir.path(), "Rev Udida", "--append",
                                 "Parcel at reception (Fri 9:40)"})),
              0);
    // The tool appends the line with a CRLF end and leaves a flag for this process to find.
    EXPECT_EQ(dir.read("2.msg"), "Parcel at reception (Fri 9:40)\r\n");
    // The flag is found once and then deleted.
    EXPECT_TRUE(checker.check());
    EXPECT_FALSE(checker.check());
    EXPECT_EQ(alert.shown.size(), 1u);
    EXPECT_FALSE(dir.exists("2.flg"));
}

TEST_F(MessageProcesses, SendersAtTheSameTimeLoseNoText) {
    // Sender i goes to person 1 when i is odd and to person 2 when it is even. Each file must end
    // with 12 lines, in any order.
    constexpr int Senders = 24;
    std::vector<pid_t> pids;
    for (int i = 0; i < Senders; ++i)
        pids.push_back(spawnTool({"message", dir.path(), i % 2 ? "1" : "2", "--append",
                                  "line " + std::to_string(i), "--wait", "30"}));
    for (pid_t pid : pids)
        EXPECT_EQ(waitFor(pid), 0);
    for (int n : {1, 2}) {
        const std::string file = std::to_string(n) + ".msg";
        const std::vector<std::string> lines = splitMessageLines(dir.read(file));
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(Senders / 2));
        // Person 1's lines are the odd numbers from 1; person 2's are the even numbers from 0.
        for (int i = n == 1 ? 1 : 0; i < Senders; i += 2)
            EXPECT_NE(std::find(lines.begin(), lines.end(), "line " + std::to_string(i)),
                      lines.end());
    }
    // Only messages, flags, the two settings files and the lock file remain, so the concurrent
    // writes leave no temporary files.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"1.flg", "1.msg", "2.flg", "2.msg", "adminx.cfg",
                                        "staffx.dat", "staffx.lck"}));
}

// Lines added in the window go on top of what another process added
// meanwhile: nothing is lost and nothing refused.
TEST_F(MessageProcesses, TheWindowsAddedLinesGoOnTopOfAnotherProcesssMessage) {
    FakeMessageView view;
    RecordingDialogs boxes;
    FakeHelp help;
    // Opens the window on person 1 of a two-person board, then sets the names to those of the
    // example board.
    MessageWindowRequest request = requestFor(dir.path(), 2, 1);
    request.names[0].name = " Rev Uraru";
    request.names[1].name = " Rev Udida";
    MessageWindowLogic window(request, view, boxes, help);
    view.logic = &window;
    dir.write("1.msg", "Earlier\r\n");
    window.load();
    view.type("From the window");
    // The script's line reaches the file after the window loaded it.
    ASSERT_EQ(waitFor(spawnTool({"message", dir.path(), "1", "--append", "From the script"})), 0);
    // The window only added a line, so its line goes after the script's and the view shows the
    // merged file.
    EXPECT_TRUE(window.send());
    EXPECT_EQ(dir.read("1.msg"), "Earlier\r\nFrom the script\r\nFrom the window\r\n");
    EXPECT_EQ(view.text,
              (std::vector<std::string>{"Earlier", "From the script", "From the window"}));
}

} // namespace
} // namespace velmir
