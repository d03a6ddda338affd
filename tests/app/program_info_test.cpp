/*
 * Checks that both programs answer --version and --help themselves and give no value for any other
 * arguments, which are left to the program. The desktop program sees --version after a settings
 * folder too, while velmir-board treats it as a command's argument once a command comes first.
 */
#include "platform/program_info.h"

#include <gtest/gtest.h>

#include "app/board_tool_info.h"

namespace velmir {
namespace {

TEST(ProgramInfo, VersionAndHelpOfBothPrograms) {
    const std::string version = programVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(desktopProgramInfo({"--version"}), "velmir " + version + "\n");
    EXPECT_EQ(desktopProgramInfo({"/home/me/settings", "--version"}), "velmir " + version + "\n");
    EXPECT_NE(
        desktopProgramInfo({"--help"}).value_or("").find("Usage: velmir [SETTINGS-FOLDER] [D]"),
        std::string::npos);
    // The program's own arguments are left to it.
    EXPECT_EQ(desktopProgramInfo({}), std::nullopt);
    EXPECT_EQ(desktopProgramInfo({"D", "/home/me/settings"}), std::nullopt);

    EXPECT_EQ(boardToolInfo({"--version"}), "velmir-board " + version + "\n");
    for (const char* help : {"--help", "-h"})
        EXPECT_NE(boardToolInfo({help}).value_or("").find("  doctor FOLDER"), std::string::npos);
    EXPECT_EQ(boardToolInfo({}), std::nullopt);
    EXPECT_EQ(boardToolInfo({"show", "--version"}), std::nullopt); // a command's argument
}

} // namespace
} // namespace velmir
