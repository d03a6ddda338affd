#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace velmir {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(ProgramFolder, BesideTheExecutableOrInShareWhenInstalled) {
    TempFolder dir;
    const std::string bin = dir.file("bin");
    const std::string share = dir.file("share/velmir");
    fs::create_directories(bin);

    // Nothing shipped anywhere: the executable's own folder.
    EXPECT_EQ(programFolderFor(bin), bin);
    // The build tree: share/velmir beside the executable.
    fs::create_directories(bin + "/share/velmir");
    EXPECT_EQ(programFolderFor(bin), bin + "/share/velmir");
    // Installed: bin/ holds no shipped file, ../share/velmir exists.
    fs::create_directories(share);
    EXPECT_EQ(programFolderFor(bin), share);
    EXPECT_EQ(programFolderFor(bin + "/"), share);
    // Shipped files beside the executable win; a folder of that name does not count.
    fs::create_directory(bin + "/1.JPG");
    EXPECT_EQ(programFolderFor(bin), share);
    for (const char* shipped : {"velmtips.dat", "VELMIR.HLP"}) {
        dir.write(std::string("bin/") + shipped, "x");
        EXPECT_EQ(programFolderFor(bin), bin) << shipped;
        fs::remove(bin + "/" + shipped);
    }
}

TEST(ProgramFolder, OfThisProcessIsTheFolderOfTheTestProgram) {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(executableFolder() + "/" + fs::path(exe).filename().string(), exe);
}

} // namespace
} // namespace velmir
