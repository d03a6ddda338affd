// velmir-board message: printing a person's message file and appending a
// line to it, its checks of the person and its exit codes.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

#include "app/board_tool.h"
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

class BoardToolMessage : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("staffx.dat", testing::testData("board/example/staffx.dat"));
    }
    TempFolder dir; // Rev Uraru (1) and Rev Udida (2)
};

TEST_F(BoardToolMessage, PrintsTheFileInUtf8AndLeavesTheFlag) {
    dir.write("1.MSG", "Caf\xE9 at 10\r\n\x80 5 owed\r\n");
    dir.write("1.flg", FlagFileText);
    ToolRun r = tool({"message", dir.path(), "Rev Uraru"});
    EXPECT_EQ(r.rc, ExitOk);
    EXPECT_EQ(r.out, "Caf\xC3\xA9 at 10\n\xE2\x82\xAC 5 owed\n");
    EXPECT_TRUE(dir.exists("1.flg"));
    EXPECT_EQ(tool({"message", dir.path(), "2"}).out, ""); // no file: nothing
}

TEST_F(BoardToolMessage, AppendsOneLineUnderTheLockAndDropsTheFlag) {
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

} // namespace
} // namespace velmir
