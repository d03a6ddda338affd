/*
 * Tests ProfileFile, which parses INI-style text into sections and keys. Values are trimmed, lose
 * one matching pair of quotes and are cut to 255 characters, and getInt and getBool read numbers
 * from them. set rewrites or adds one key while keeping every other line, and text() renders the
 * lines with CR LF ends. writeProfileString and load apply this to files named by held paths. They
 * keep permissions, follow symbolic links and refuse places they cannot write or read.
 */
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
    // One text holds each awkward line: a key before any section, a padded section name, a
    // comment, a line without '=', a value holding '=', a 300-character value, a key behind 260
    // blanks, a repeated section, and a last line with no line end.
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
    // Section and key match regardless of case. Only the first [Personal] is searched, so Second
    // is not found. A key before any section cannot be reached, even with an empty section name.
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

    // getString gives the default only for an absent key.
    EXPECT_EQ(file.getString("Notes", "Note2", "dflt"), "dflt");
    EXPECT_EQ(file.getString("Notes", "Note1", "dflt"), "Out to lunch");
}

TEST(ProfileFile, DropsOnePairOfQuotes) {
    const std::string longValue(300, 'n');
    struct Case {
        std::string written; // what follows "Key=" in the file
        std::string read;
    };
    const Case cases[] = {
        {"\"F:\\BOARD\"", "F:\\BOARD"},
        {"'F:\\BOARD'", "F:\\BOARD"},
        {" \t \"Back soon\"  ", "Back soon"}, // blanks outside are dropped first
        {"\"  Back soon \"", "  Back soon "}, // blanks inside are kept
        {"\"Back soon", "\"Back soon"},       // unbalanced
        {"Back soon\"", "Back soon\""},
        {"\"Back soon'", "\"Back soon'"}, // two kinds do not pair
        {"\"", "\""},                     // one quote is not a pair
        {"\"\"", ""},
        {"''", ""},
        {"\"\"\"", "\""},
        {"\"\"x\"\"", "\"x\""}, // one pair only
        {"'it's'", "it's"},
        {"\"a\" or \"b\"", "a\" or \"b"},     // first and last, whatever is between
        {"say \"hi\" now", "say \"hi\" now"}, // quotes inside a value
        {"Bob's 'desk'", "Bob's 'desk'"},
        {"\"" + longValue + "\"", std::string(255, 'n')}, // quotes off, then held to 255
    };
    for (const auto& c : cases) {
        // Blanks are trimmed first. A pair is dropped only when the first and last characters are
        // the same quote and there are at least two, so "'it's'" reads as it's. The 255 cut comes
        // after.
        const auto file = ProfileFile::parse("[S]\r\nKey=" + c.written + "\r\n");
        EXPECT_EQ(file.value("S", "Key"), c.read) << c.written;
    }

    // Numbers and Booleans are read inside the quotes; a quoted non-number
    // still gives the default.
    const auto file = ProfileFile::parse("[P]\nA=\"30\"\nB='0x14'\nC=\"1\"\nD=\"yes\"\nE=\"30\n");
    // B='0x14' reads as 20 inside its quotes. E has one unbalanced quote that stays, so it is no
    // number and gives the default 5.
    EXPECT_EQ(file.getInt("P", "A", 5), 30);
    EXPECT_EQ(file.getInt("P", "B", 5), 20);
    EXPECT_TRUE(file.getBool("P", "C", false));
    EXPECT_EQ(file.getInt("P", "D", 5), 5);
    EXPECT_EQ(file.getInt("P", "E", 5), 5);
}

TEST(ProfileFile, EveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"CR LF", "[A]\r\nk=1\r\n[B]\r\nj=\"2\"\r\n"},
        {"LF", "[A]\nk=1\n[B]\nj=\"2\"\n"},
        {"CR", "[A]\rk=1\r[B]\rj=\"2\"\r"},
        {"CR, no last line end", "[A]\rk=1\r[B]\rj=\"2\""},
        {"mixed", "[A]\rk=1\n\r\n[B]\r\n\rj=\"2\"\n"},
        {"LF CR is two line ends", "[A]\n\rk=1\n\r[B]\n\rj=\"2\""},
    };
    // CR LF, LF and a lone CR each end one line, and LF then CR counts as two ends. In every case
    // k stays in [A] and j in [B].
    for (const auto& c : cases) {
        const auto file = ProfileFile::parse(c.text);
        EXPECT_EQ(file.value("A", "k"), "1") << c.name;
        EXPECT_EQ(file.value("A", "j"), std::nullopt) << c.name;
        EXPECT_EQ(file.value("B", "j"), "2") << c.name;
    }

    // Writing a key into a file with CR line ends changes that key alone and
    // writes CR LF line ends.
    auto file = ProfileFile::parse("[Personal]\rStartNum=5\rNoteMakesOut=1\r");
    file.set("Personal", "StartNum", "6");
    // The set rewrites every line with CR LF, not just the changed one.
    EXPECT_EQ(file.text(), "[Personal]\r\nStartNum=6\r\nNoteMakesOut=1\r\n");
}

// writeProfileString adds one extra pair of double quotes, which reading removes, so any value
// comes back as written. "\"" + 253 n + "\"" is 255 characters, written as 257 and read back as
// 255, within the cap.
TEST(ProfileFile, QuotedValuesComeBackAsWritten) {
    TempFolder dir;
    const std::string held = heldPath(dir.file("VELMIR.INI"));
    const std::string values[] = {
        "\"Back soon\"",
        "'Back soon'",
        "\"\"",
        "''",
        "\"",
        "\"\"x\"\"",
        "\"a\" or \"b\"",
        "'it's'",
        "\"Back soon",
        "say \"hi\"",
        "\" spaced \"",
        std::string(255, '"'),
        "\"" + std::string(253, 'n') + "\"",
    };
    for (const auto& v : values) {
        ASSERT_TRUE(writeProfileString(held, "Notes", "Note1", v)) << v;
        auto file = ProfileFile::load(held);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->value("Notes", "Note1"), v) << v;
    }
    writeProfileString(held, "Notes", "Note1", "\"Back soon\"");
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Notes]\r\nNote1=\"\"Back soon\"\"\r\n");

    // Blanks around a value stay outside the added quotes, so reading drops
    // them as it drops them around any other value.
    auto file = ProfileFile::parse("");
    file.set("Personal", "DefaultStaffName", " \"Bob\"");
    // The leading blank lies outside the added quotes, so reading trims it and drops one pair,
    // giving "Bob" in quotes.
    EXPECT_EQ(file.text(), "[Personal]\r\nDefaultStaffName= \"\"Bob\"\"\r\n");
    EXPECT_EQ(file.value("Personal", "DefaultStaffName"), "\"Bob\"");
}

TEST(ProfileFile, Integers) {
    struct Case {
        const char* text;
        std::optional<long> expected;
    };
    // Decimal allows blanks and a sign and must fit a signed 32-bit value. Hex needs 0x, takes no
    // sign, and may reach 0xFFFFFFFF, read as its two's-complement value -1. 0x100000000 and
    // 2147483648 are refused.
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

    // getBool gives true for any non-zero number, including -1, and false for 0. A non-number such
    // as yes, or a missing key, gives the default.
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
    // The key matches regardless of case and is rewritten in place with the spelling given to set.
    file.set("LOCATIONS", "StaffPath", "F:\\NEW"); // rewrites the line in place
    // A new key goes after the section's last non-blank line, here "odd line", so the blank line
    // stays last.
    file.set("Locations", "Extra", "1");           // end of section, before the blank
    // A missing section is appended at the end of the file.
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
    // The blank written before 30 is trimmed on reading.
    EXPECT_EQ(file.value("Personal", "Col1Width"), "30");
}

TEST(ProfileFile, LineBreakInValueCannotAddLines) {
    auto file = ProfileFile::parse("[Notes]\n[Locations]\nStaffPath=F:\\BOARD\n");
    // CR and LF in a value are each written as a blank, so the text stays on the Note1 line and
    // the real [Locations] keeps its StaffPath.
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
        // Whatever the input, after set a fresh parse of text() must find the new value.
        EXPECT_EQ(ProfileFile::parse(file.text()).value("Options", "DailyReset"), "NoReset");
    }
}

TEST(WriteProfileString, CreatesUpdatesAndKeepsPermissions) {
    TempFolder dir;
    const std::string held = heldPath(dir.file("VELMIR.INI"));
    // A missing file is created holding just the section and key.
    ASSERT_TRUE(writeProfileString(held, "Personal", "StartNum", "6"));
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Personal]\r\nStartNum=6\r\n");

    dir.write("VELMIR.INI", "[Personal]\nStartNum=6\nOther=x\n");
    ::chmod(dir.file("VELMIR.INI").c_str(), 0640);
    ASSERT_TRUE(writeProfileString(held, "personal", "startnum", "7"));
    // The section header keeps its own spelling, while the key takes the spelling given.
    EXPECT_EQ(dir.read("VELMIR.INI"), "[Personal]\r\nstartnum=7\r\nOther=x\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("VELMIR.INI").c_str(), &st), 0);
    // The 0640 bits survive the rewrite.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // A single entry means no extra file is left beside VELMIR.INI.
    EXPECT_EQ(entries, 1);
}

TEST(WriteProfileString, FollowsSymbolicLink) {
    TempFolder dir;
    dir.write("real.ini", "[A]\nk=1\n");
    std::filesystem::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    // Writing through the link changes the target, and the link stays a link.
    ASSERT_TRUE(writeProfileString(heldPath(dir.file("link.ini")), "A", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(dir.read("real.ini"), "[A]\r\nk=2\r\n");
}

TEST(WriteProfileString, RefusesWhatCannotBeWritten) {
    TempFolder dir;
    dir.write("ro.ini", "[A]\nk=1\n");
    ::chmod(dir.file("ro.ini").c_str(), 0444);
    std::filesystem::create_directory(dir.file("sub.ini"));

    // A read-only file is refused and its text left untouched; a folder, a missing folder and an
    // unreachable drive are refused as well.
    EXPECT_FALSE(writeProfileString(heldPath(dir.file("ro.ini")), "A", "k", "2"));
    EXPECT_EQ(dir.read("ro.ini"), "[A]\nk=1\n");
    EXPECT_FALSE(writeProfileString(heldPath(dir.file("sub.ini")), "A", "k", "2"));
    EXPECT_FALSE(writeProfileString(heldPath(dir.file("nofolder/x.ini")), "A", "k", "2"));
    EXPECT_FALSE(writeProfileString("Q:\\NOWHERE\\x.ini", "A", "k", "2"));
    // load gives an empty result for an unreachable place, a missing file or a folder.
    EXPECT_FALSE(ProfileFile::load("Q:\\NOWHERE\\x.ini"));
    EXPECT_FALSE(ProfileFile::load(heldPath(dir.file("missing.ini"))));
    EXPECT_FALSE(ProfileFile::load(heldPath(dir.file("sub.ini"))));
}

TEST(ProfileFile, LoadReadsByHeldPath) {
    TempFolder dir;
    dir.write("VELMIR.INI", "[Locations]\nStaffPath=F:\\BOARD\n");
    // A held folder path joined with a backslash and a file name is accepted by load.
    auto file = ProfileFile::load(heldPath(dir.path()) + "\\VELMIR.INI");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Locations", "StaffPath"), "F:\\BOARD");
}

} // namespace
} // namespace velmir
