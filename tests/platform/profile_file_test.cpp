#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/paths.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

using testing::TempFolder;

TEST(ProfileFile, LooksUpValues) {
    const std::string longValue(300, 'n');
    const std::string text = "Orphan=before any section\n"
                             "[Locations]\r\n"
                             "StaffPath =  F:\\BOARD \t\r\n"
                             "  [ Personal ]  \n"
                             "; a comment line\n"
                             "no equals sign here\n"
                             "BACKBYTEXT=Back by\n"
                             "Empty=\n"
                             "Inner=a=b\n"
                             "Long=" +
                             longValue + "\n" + std::string(260, ' ') +
                             "Hidden=1\n"
                             "[Personal]\n"
                             "Second=only in the repeated section\n"
                             "[Notes]\n"
                             "Note1=Out to lunch"; // no line end
    const auto file = ProfileFile::parse(text);

    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Locations", "StaffPath", "F:\\BOARD"},
        {"LOCATIONS", "staffpath", "F:\\BOARD"},
        {"Personal", "BackByText", "Back by"},
        {"Personal", "Empty", ""},
        {"Personal", "Inner", "a=b"},
        {"Personal", "Long", std::string(255, 'n')}, // values are held to 255
        {"Personal", "Hidden", "1"},                 // however far the key is indented
        {"Personal", "Second", std::nullopt},        // the first section counts
        {"Notes", "Note1", "Out to lunch"},
        {"Notes", "Note2", std::nullopt},
        {"Missing", "StaffPath", std::nullopt},
        {"", "Orphan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file.value(c.section, c.key), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(file.getString("Notes", "Note2", "dflt"), "dflt");
    EXPECT_EQ(file.getString("Notes", "Note1", "dflt"), "Out to lunch");
}

TEST(ProfileFile, Integers) {
    struct Case {
        const char* text;
        std::optional<long> expected;
    };
    const Case cases[] = {
        {"20", 20},
        {" 20 ", 20},
        {"-5", -5},
        {"+7", 7},
        {"0x14", 20},
        {"0X1f", 31},
        {"0x1", 1},
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"-0x14", std::nullopt},
        {"yes", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"2147483647", 2147483647L},
        {"-2147483648", -2147483648L},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0xFFFFFFFF", -1},
        {"0x100000000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseProfileInt(c.text), c.expected) << c.text;

    const auto file = ProfileFile::parse("[P]\nA=0x14\nB=yes\nC=2\nD=0\nE=-1\nF=\n");
    EXPECT_EQ(file.getInt("P", "A", 5), 20);
    EXPECT_EQ(file.getInt("P", "B", 5), 5);
    EXPECT_EQ(file.getInt("P", "Z", 5), 5);
    EXPECT_TRUE(file.getBool("P", "B", true));
    EXPECT_FALSE(file.getBool("P", "B", false));
    EXPECT_TRUE(file.getBool("P", "C", false));
    EXPECT_FALSE(file.getBool("P", "D", true));
    EXPECT_TRUE(file.getBool("P", "E", false));
    EXPECT_FALSE(file.getBool("P", "F", false));
    EXPECT_TRUE(file.getBool("P", "Z", true));
}

TEST(ProfileFile, SetKeepsEveryOtherLine) {
    const std::string longLine = "Comment " + std::string(400, 'x');
    auto file = ProfileFile::parse("; kept\n"
                                   "[Locations]\n"
                                   "staffpath = old\n"
                                   "odd line\n"
                                   "\n"
                                   "[Personal]\n" +
                                   longLine + "\n" +
                                   "Col1Width=20\n"
                                   "\n");
    file.set("LOCATIONS", "StaffPath", "F:\\NEW"); // rewrites the line in place
    file.set("Locations", "Extra", "1");           // end of section, before the blank
    file.set("Notes", "Note1", "Out to lunch");    // new section at the end
    file.set("Personal", "Col1Width", " 30");      // value written as given
    EXPECT_EQ(file.text(), "; kept\r\n"
                           "[Locations]\r\n"
                           "StaffPath=F:\\NEW\r\n"
                           "odd line\r\n"
                           "Extra=1\r\n"
                           "\r\n"
                           "[Personal]\r\n" +
                               longLine + "\r\n" +
                               "Col1Width= 30\r\n"
                               "\r\n"
                               "[Notes]\r\n"
                               "Note1=Out to lunch\r\n");
    EXPECT_EQ(file.value("Personal", "Col1Width"), "30");
}

TEST(ProfileFile, LineBreakInValueCannotAddLines) {
    auto file = ProfileFile::parse("[Notes]\n[Locations]\nStaffPath=F:\\BOARD\n");
    file.set("Notes", "Note1", "lunch\r\n[Locations]\r\nStaffPath=X:\\EVIL");
    EXPECT_EQ(file.text(), "[Notes]\r\n"
                           "Note1=lunch  [Locations]  StaffPath=X:\\EVIL\r\n"
                           "[Locations]\r\n"
                           "StaffPath=F:\\BOARD\r\n");
}

TEST(ProfileFile, BadInputDoesNotBreakReading) {
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131 + 7) % 256);
    const std::string inputs[] = {
        "",
        "\n\n\r\n",
        binary,
        std::string("[Options]\0DailyReset=x\n", 24),
        "[" + std::string(100000, 'a'),
        "[Options]\n" + std::string(100000, '='),
        "[Options]\r\r\r\nDailyReset=\r\r\r\n",
    };
    for (const auto& in : inputs) {
        auto file = ProfileFile::parse(in);
        (void)file.getString("Options", "DailyReset", "");
        (void)file.getInt("Options", "DailyReset", 0);
        file.set("Options", "DailyReset", "NoReset");
        EXPECT_EQ(ProfileFile::parse(file.text()).value("Options", "DailyReset"), "NoReset");
    }
}

TEST(WriteProfileString, CreatesUpdatesAndKeepsPermissions) {
    TempFolder dir;
    const std::string held = heldPath(dir.file("VELMIR.INI"));
    ASSERT_TRUE(writeProfileString(held, "Personal", "StartNum", "6"));
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Personal]\r\nStartNum=6\r\n");

    dir.write("VELMIR.INI", "[Personal]\nStartNum=6\nOther=x\n");
    ::chmod(dir.file("VELMIR.INI").c_str(), 0640);
    ASSERT_TRUE(writeProfileString(held, "personal", "startnum", "7"));
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Personal]\r\nstartnum=7\r\nOther=x\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("VELMIR.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(WriteProfileString, FollowsSymbolicLink) {
    TempFolder dir;
    dir.write("real.ini", "[A]\nk=1\n");
    std::filesystem::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    ASSERT_TRUE(writeProfileString(heldPath(dir.file("link.ini")), "A", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(dir.read("real.ini"), "[A]\r\nk=2\r\n");
}

TEST(WriteProfileString, RefusesWhatCannotBeWritten) {
    TempFolder dir;
    dir.write("ro.ini", "[A]\nk=1\n");
    ::chmod(dir.file("ro.ini").c_str(), 0444);
    std::filesystem::create_directory(dir.file("sub.ini"));

    EXPECT_FALSE(writeProfileString(heldPath(dir.file("ro.ini")), "A", "k", "2"));
    EXPECT_EQ(dir.read("ro.ini"), "[A]\nk=1\n");
    EXPECT_FALSE(writeProfileString(heldPath(dir.file("sub.ini")), "A", "k", "2"));
    EXPECT_FALSE(writeProfileString(heldPath(dir.file("nofolder/x.ini")), "A", "k", "2"));
    EXPECT_FALSE(writeProfileString("Q:\\NOWHERE\\x.ini", "A", "k", "2"));
    EXPECT_FALSE(ProfileFile::load("Q:\\NOWHERE\\x.ini"));
    EXPECT_FALSE(ProfileFile::load(heldPath(dir.file("missing.ini"))));
    EXPECT_FALSE(ProfileFile::load(heldPath(dir.file("sub.ini"))));
}

TEST(ProfileFile, LoadReadsByHeldPath) {
    TempFolder dir;
    dir.write("VELMIR.INI", "[Locations]\nStaffPath=F:\\BOARD\n");
    auto file = ProfileFile::load(heldPath(dir.path()) + "\\VELMIR.INI");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Locations", "StaffPath"), "F:\\BOARD");
}

} // namespace
} // namespace velmir
