/*
 * Tests how parseCommandLine turns up to two arguments into a settings-file path and a debug
 * switch, and how long or Linux-style folders come out. The cases expect a lone "D" or "d" to
 * switch debugging on, a folder argument to get "\VELMIR.INI" appended exactly as typed, and the
 * default path to be used when no folder is given.
 */
#include "settings/command_line.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace velmir {
namespace {

TEST(CommandLine, FolderAndDebugSwitch) {
    // Passed as the default and expected back whenever no argument is taken as a folder.
    const std::string def = "C:\\WINDOWS\\VELMIR.INI";
    struct Case {
        std::vector<std::string> args;
        std::string iniPath;
        bool debug;
    };
    const Case cases[] = {
        {{}, def, false},
        {{"D"}, def, true},
        {{"d"}, def, true},
        {{"E:\\Prof", "d"}, "E:\\Prof\\VELMIR.INI", true},
        {{"d", "E:\\Prof"}, "E:\\Prof\\VELMIR.INI", true},
        {{"E:\\A", "F:\\B"}, "F:\\B\\VELMIR.INI", false},
        {{"Debug"}, def, false},
        {{"DD", "dd"}, def, false},
        {{"E:\\Prof\\"}, "E:\\Prof\\\\VELMIR.INI", false}, // taken as it is
        {{"x", "y", "D"}, def, false},                     // a third argument is ignored
        {{"E:\\A", "plain", "F:\\B"}, "E:\\A\\VELMIR.INI", false},
        {{"/home/x/cfg", "D"}, "/home/x/cfg\\VELMIR.INI", true},
        {{"cfg/sub"}, "cfg/sub\\VELMIR.INI", false},
    };
    // Each case is parsed on its own; the bracketed argument list is printed with any failure so
    // it can be traced to its case.
    for (const auto& c : cases) {
        const CommandLine cl = parseCommandLine(c.args, def);
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(cl.iniPath, c.iniPath) << shown;
        EXPECT_EQ(cl.debug, c.debug) << shown;
    }
}

TEST(CommandLine, LinuxFolderBecomesNativePath) {
    const CommandLine cl = parseCommandLine({"/home/x/cfg"}, "unused");
    // nativePath is expected to turn the backslash joined before VELMIR.INI into '/', giving a
    // usable Linux path.
    EXPECT_EQ(nativePath(cl.iniPath), "/home/x/cfg/VELMIR.INI");
}

TEST(CommandLine, PathHeldTo255Characters) {
    const std::string folder = "E:\\" + std::string(300, 'a');
    const CommandLine cl = parseCommandLine({folder}, "unused");
    // The folder alone is 303 characters, so the 255-character cut drops the whole "\VELMIR.INI"
    // suffix and leaves only the folder's start.
    EXPECT_EQ(cl.iniPath, folder.substr(0, 255));
}

} // namespace
} // namespace velmir
