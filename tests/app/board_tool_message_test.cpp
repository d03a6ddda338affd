// velmir-board message: printing a person's message file and appending a
// line to it, its checks of the person and its exit codes.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

#include "app/board_tool.h"
#include "app/board_tool_message.h"
#include "app/board_tool_set.h"
#include "messages/message_files.h"
#include "platform/paths.h"
#include "platform/shared_file.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace velmir {
namespace {

using testing::TempFolder;

struct ToolRun {
    int rc;
    std::string out, err;
};

ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int rc = runBoardTool(args, out, err);
    return {rc, out.str(), err.str()};
}

const std::string MessagesOn = "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\n";

class BoardToolMessage : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("staffx.dat", testing::testData("board/example/staffx.dat"));
        dir.write("adminx.cfg", MessagesOn);
    }
    TempFolder dir; // Rev Uraru (1) and Rev Udida (2)
};

TEST_F(BoardToolMessage, PrintsTheFileInUtf8AndLeavesTheFlag) {
    dir.write("1.MSG", "Caf\xE9 at 10\r\n\x80 5 owed\r\n");
    dir.write("1.flg", FlagFileText);
    ToolRun r = tool({"message", dir.path(), "rev uraru"});
    EXPECT_EQ(r.rc, ExitOk);
    EXPECT_EQ(r.out, "Caf\xC3\xA9 at 10\n\xE2\x82\xAC 5 owed\n");
    EXPECT_TRUE(dir.exists("1.flg"));
    EXPECT_EQ(tool({"message", dir.path(), "2"}).out, ""); // no file: nothing
}

// Anyone on the board can write a message file: no byte of it reaches the
// terminal as a control code, and each line of the file is one line out.
TEST_F(BoardToolMessage, ControlCodesAreEscapedAsShowEscapesThem) {
    using namespace std::string_literals;
    dir.write("2.msg", "Clear \x1b[2J\x07 now\r\n"
                       "nul \0 and \x9D c1, tab\there, back\\slash\r\n"
                       "lone CR\rlone LF\n\r\n"
                       "last line without end"s);
    ToolRun r = tool({"message", dir.path(), "2"});
    EXPECT_EQ(r.rc, ExitOk);
    EXPECT_EQ(r.out, "Clear \\x1b[2J\\x07 now\n"
                     "nul \\x00 and \\x9d c1, tab\\there, back\\\\slash\n"
                     "lone CR\nlone LF\n\n"
                     "last line without end\n");
}

TEST_F(BoardToolMessage, AppendsOneLineUnderTheLockAndCreatesTheFlag) {
    dir.write("2.msg", "Earlier line without end");
    ToolRun r = tool({"message", dir.path(), "2", "--append", "Caf\xC3\xA9\nsoon \xE2\x98\x83"});
    EXPECT_EQ(r.rc, ExitOk) << r.err;
    EXPECT_EQ(dir.read("2.msg"), "Earlier line without end\r\nCaf\xE9 soon ?\r\n");
    EXPECT_EQ(dir.read("2.flg"), "New message indicator\r\n");
}

TEST_F(BoardToolMessage, ExitCodes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rc;
    };
    const std::string d = dir.path();
    TempFolder empty;
    const Case cases[] = {
        {"no person", {"message", d}, ExitUsage},
        {"free slot", {"message", d, "3", "--append", "x"}, ExitUsage},
        {"slot 0", {"message", d, "0"}, ExitUsage},
        {"unknown name", {"message", d, "Nobody"}, ExitUsage},
        {"folder with a backslash", {"message", d + "\\x", "1"}, ExitUnreadable},
        {"unknown option", {"message", d, "1", "--force"}, ExitUsage},
        {"append without text", {"message", d, "1", "--append"}, ExitUsage},
        {"bad wait", {"message", d, "1", "--append", "x", "--wait", "soon"}, ExitUsage},
        {"no board", {"message", empty.path(), "1"}, ExitNoBoard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool(c.args).rc, c.rc);
    }
    EXPECT_FALSE(dir.exists("3.msg"));
    EXPECT_FALSE(dir.exists("1.msg"));

    {
        FolderLock held(heldPath(dir.file("staffx.lck")));
        ASSERT_TRUE(held.held());
        EXPECT_EQ(tool({"message", d, "1", "--append", "x", "--wait", "0"}).rc, ExitBusy);
        EXPECT_FALSE(dir.exists("1.msg"));
    }
    ::mkdir(dir.file("1.msg").c_str(), 0755);
    ToolRun r = tool({"message", d, "1", "--append", "x"});
    EXPECT_EQ(r.rc, ExitUnwritable);
    EXPECT_NE(r.err.find(dir.file("1.msg")), std::string::npos);
}

// The office switches messages on and off in adminx.cfg beside the board;
// with them off nothing is left for anybody, as the window's Messages button
// leaves nothing. Reading stays allowed.
// A message file that is there but cannot be read is not "no messages": the
// tool says why and exits 2, and an append leaves it alone; an append that
// would take a file past what can be read back is refused too.
TEST_F(BoardToolMessage, AFileThatCannotBeReadIsNoEmptyFile) {
    ::mkdir(dir.file("1.msg").c_str(), 0755);
    ToolRun read = tool({"message", dir.path(), "1"});
    EXPECT_EQ(read.rc, ExitUnreadable);
    EXPECT_NE(read.err.find(dir.file("1.msg") + ": Is a directory"), std::string::npos) << read.err;
    EXPECT_EQ(tool({"message", dir.path(), "1", "--append", "x"}).rc, ExitUnreadable);
    EXPECT_FALSE(dir.exists("1.flg"));

    // Just within what can be read back: no room for one more line.
    const std::string full(MaxMessageFileBytes - 4, 'x');
    dir.write("2.msg", full);
    ToolRun append = tool({"message", dir.path(), "2", "--append", "more"});
    EXPECT_EQ(append.rc, ExitUnreadable);
    EXPECT_NE(append.err.find("too large"), std::string::npos) << append.err;
    EXPECT_EQ(dir.read("2.msg").size(), full.size());
    EXPECT_FALSE(dir.exists("2.flg"));
}

TEST(BoardToolMessageOff, AppendIsRefusedUnlessTheOfficeHasMessagesOn) {
    const struct {
        const char* name;
        const char* adminCfg; // nullptr: no file; "/": a folder in its place
        int rc;
    } cases[] = {
        {"switched on", "[Options]\r\nMessagesEnabled=1\r\n", ExitOk},
        {"any number but 0 is on", "[options]\nmessagesenabled = 7\n", ExitOk},
        {"switched off", "[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=0\r\n",
         ExitMessagesOff},
        {"key missing", "[Options]\r\nDailyReset=NoReset\r\n", ExitMessagesOff},
        {"no file", nullptr, ExitMessagesOff},
        {"a folder in its place", "/", ExitMessagesOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.write("staffx.dat", testing::testData("board/example/staffx.dat"));
        dir.write("2.msg", "Earlier\r\n");
        if (c.adminCfg && std::string(c.adminCfg) == "/")
            ::mkdir(dir.file("adminx.cfg").c_str(), 0755);
        else if (c.adminCfg)
            dir.write("adminx.cfg", c.adminCfg);

        ToolRun r = tool({"message", dir.path(), "2", "--append", "Call Ann"});
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_EQ(dir.read("2.msg"), c.rc == ExitOk ? "Earlier\r\nCall Ann\r\n" : "Earlier\r\n");
        EXPECT_EQ(dir.exists("2.flg"), c.rc == ExitOk);
        if (c.rc == ExitMessagesOff) {
            EXPECT_NE(r.err.find("messages are switched off"), std::string::npos) << r.err;
        }

        ToolRun read = tool({"message", dir.path(), "2"});
        EXPECT_EQ(read.rc, ExitOk);
        EXPECT_EQ(read.out.rfind("Earlier\n", 0), 0u);
    }
}

// Names as set finds them; two people whose names differ only in case are
// told apart by the exact one, and otherwise refused in one line.
TEST(BoardToolMessageNames, WhoIsFoundWithoutRegardToCase) {
    TempFolder dir;
    std::string board = "|1|220240102|31|43|5 |6 |7 |8 |9\r\n"
                        "|1 Brian Castell|2 201|3 |4IN|532|6 |7 |8 |9\r\n"
                        "|1 Ann Lee|2 202|3 |4IN|532|6 |7 |8 |9\r\n"
                        "|1 ann lee|2 203|3 |4IN|532|6 |7 |8 |9\r\n";
    dir.write("staffx.dat", board);
    dir.write("adminx.cfg", MessagesOn);
    EXPECT_EQ(tool({"message", dir.path(), "brian castell", "--append", "one"}).rc, ExitOk);
    EXPECT_EQ(tool({"message", dir.path(), "ann lee", "--append", "three"}).rc, ExitOk);
    EXPECT_EQ(dir.read("1.msg"), "one\r\n");
    EXPECT_EQ(dir.read("3.msg"), "three\r\n");
    ToolRun r = tool({"message", dir.path(), "ANN LEE", "--append", "two"});
    EXPECT_EQ(r.rc, ExitUsage);
    EXPECT_EQ(r.err, "velmir-board: message: \"ANN LEE\" names more than one person on the board "
                     "(slots 2 and 3); give the slot number\n");
    EXPECT_FALSE(dir.exists("2.msg"));
}

} // namespace
} // namespace velmir
