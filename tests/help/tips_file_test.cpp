// The tip of the day: which starts offer which tip, how the tips file is
// read (line ends, long lines, short files, hostile files), and the tips file
// the program ships.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "help/tips_file.h"
#include "platform/cp1252.h"
#include "settings/local_settings.h"
#include "support/numbered_tips.h"
#include "support/temp_folder.h"

using namespace velmir;
using velmir::testing::numberedTips;
using velmir::testing::TempFolder;

namespace {

std::string shippedTipsFile() {
    std::ifstream in(std::string(VELMIR_TEST_DATA) + "/../../data/velmtips.dat", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(TipsStartCounter, CountsUpTo46AndNoFurther) {
    const struct {
        int read;
        int value;
        bool writeBack;
    } cases[] = {
        {5, 6, true}, // absent from the file: the default 5
        {0, 1, true}, // no settings file at all
        {44, 45, true},    {45, 46, true},    {46, 46, false},
        {100, 100, false}, {127, 127, false}, {-128, -127, true},
    };
    for (const auto& c : cases) {
        const StartCount got = countStart(static_cast<std::int8_t>(c.read));
        EXPECT_EQ(got.value, c.value) << c.read;
        EXPECT_EQ(got.writeBack, c.writeBack) << c.read;
    }
}

TEST(TipsStartCounter, EveryThirdStartOffersTheNextTip) {
    // From a settings file without StartNum: tip 2 at the first start, nothing
    // at the next two, tip 3 at the fourth, ..., tip 15, then never again.
    std::int8_t stored = 5;
    std::vector<int> shown;
    for (int start = 0; start < 60; ++start) {
        stored = countStart(stored).value;
        if (auto k = tipNumberFor(stored))
            shown.push_back(*k);
        else
            shown.push_back(-1);
    }
    EXPECT_EQ(shown[0], 2);
    EXPECT_EQ(shown[1], -1);
    EXPECT_EQ(shown[2], -1);
    EXPECT_EQ(shown[3], 3);
    EXPECT_EQ(shown[39], 15); // counter 45
    for (std::size_t i = 40; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], -1) << "start " << i;
    EXPECT_EQ(stored, 46);

    // Odd counters that only a hand-edited file gives.
    EXPECT_EQ(tipNumberFor(0), 0);
    EXPECT_EQ(tipNumberFor(-3), -1); // remainder with the sign of c: divisible
    EXPECT_EQ(tipNumberFor(-4), std::nullopt);
    EXPECT_EQ(tipNumberFor(48), std::nullopt);
}

TEST(TipsFileReading, TipKIsLines7kPlus1To7kPlus6) {
    const std::vector<std::string> lines = tipsFileLines(numberedTips(16));
    ASSERT_EQ(lines.size(), 112u);
    const Tip two = tipAt(lines, 2); // lines 15 to 20
    EXPECT_EQ(two.heading, "T2 heading");
    EXPECT_EQ(two.lines[0], "T2 L1");
    EXPECT_EQ(two.lines[4], "T2 L5");
    EXPECT_EQ(tipAt(lines, 15).heading, "T15 heading");
    // k of 0 or below skips nothing.
    EXPECT_EQ(tipAt(lines, -1), tipAt(lines, 0));
    EXPECT_EQ(tipAt(lines, 0).heading, "T0 heading");
}

TEST(TipsFileReading, LineEndsLongLinesAndShortFiles) {
    // CR LF, a lone LF and a lone CR each end a line; a last line without an
    // end still counts; an empty line is a line.
    EXPECT_EQ(tipsFileLines("a\r\nb\nc\rd\r\n\r\ne"),
              (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    EXPECT_TRUE(tipsFileLines("").empty());
    // A line is cut to 255 characters; the next line is still found.
    const std::string longLine(300, 'x');
    const auto cut = tipsFileLines(longLine + "\r\nnext\r\n");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(255, 'x'));
    EXPECT_EQ(cut[1], "next");
    // A file too short for the tip: empty lines where it has none.
    const Tip partial = tipAt(tipsFileLines(numberedTips(2) + "T2 heading\r\nT2 L1\r\n"), 2);
    EXPECT_EQ(partial.heading, "T2 heading");
    EXPECT_EQ(partial.lines[0], "T2 L1");
    EXPECT_EQ(partial.lines[1], "");
    EXPECT_EQ(tipAt({}, 5), Tip{});
    // The bytes are kept as they are (Windows-1252, markup-like text too).
    const std::string raw("Caf\xE9 <b>\x00\xBB", 10);
    EXPECT_EQ(tipsFileLines(raw), std::vector<std::string>{raw});
}

TEST(TipsPlanning, LogsAndShowsOnlyWhenATipIsDueAndTheFileExists) {
    const std::string file = numberedTips(16);
    int reads = 0;
    auto reader = [&]() -> std::optional<std::string> {
        ++reads;
        return file;
    };
    const TipsPlan due = planTips(6, reader);
    ASSERT_TRUE(due.tip);
    EXPECT_EQ(due.tip->heading, "T2 heading");
    EXPECT_EQ(due.logLines, (std::vector<std::string>{"Reading Tips INI file", "   TipNum=2"}));

    // Not due: the file is not even read, nothing logged.
    reads = 0;
    for (int c : {7, 8, 46, 47}) {
        const TipsPlan none = planTips(static_cast<std::int8_t>(c), reader);
        EXPECT_FALSE(none.tip) << c;
        EXPECT_TRUE(none.logLines.empty()) << c;
    }
    EXPECT_EQ(reads, 0);

    // Due but no tips file: nothing shown, nothing logged.
    const TipsPlan noFile = planTips(9, [] { return std::optional<std::string>(); });
    EXPECT_FALSE(noFile.tip);
    EXPECT_TRUE(noFile.logLines.empty());

    // A short file still shows the box, with empty lines.
    const TipsPlan shortFile = planTips(45, [] { return std::optional<std::string>("one\r\n"); });
    ASSERT_TRUE(shortFile.tip);
    EXPECT_EQ(*shortFile.tip, Tip{});
    EXPECT_EQ(shortFile.logLines.back(), "   TipNum=15");
}

TEST(TipsFileOnDisk, MissingFolderFifoAndHugeFilesGiveNoTipOrTheFirstLines) {
    TempFolder dir;
    EXPECT_EQ(readTipsFile(dir.file("velmtips.dat")), std::nullopt);
    EXPECT_FALSE(planTipsFromFile(6, dir.file("velmtips.dat")).tip);

    // A folder or a FIFO in the file's place is no tips file (and does not hang).
    ::mkdir(dir.file("folder").c_str(), 0755);
    EXPECT_EQ(readTipsFile(dir.file("folder")), std::nullopt);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    EXPECT_EQ(readTipsFile(dir.file("fifo")), std::nullopt);

    // Only the lines that can be shown are read: 112, each cut to 255.
    std::string huge = std::string(200000, 'y') + "\r\n" + numberedTips(20);
    const std::string path = dir.write("velmtips.dat", huge);
    const std::optional<std::string> got = readTipsFile(path);
    ASSERT_TRUE(got);
    const auto lines = tipsFileLines(*got, 1000);
    EXPECT_EQ(lines.size(), 112u);
    EXPECT_EQ(lines[0], std::string(255, 'y'));
    EXPECT_EQ(lines[1], "T0 heading");

    const TipsPlan plan = planTipsFromFile(12, dir.write("velmtips.dat", numberedTips(16)));
    ASSERT_TRUE(plan.tip);
    EXPECT_EQ(plan.tip->heading, "T4 heading");
}

TEST(ShippedTipsFile, SixteenTipsOfSevenCrLfLinesInWindows1252) {
    const std::string bytes = shippedTipsFile();
    ASSERT_FALSE(bytes.empty());
    // Every line ends in CR LF, and nothing else ends a line.
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '\n') << "at byte " << i;
            ++crlf;
        } else if (bytes[i] == '\n') {
            ASSERT_EQ(bytes[i - 1], '\r') << "at byte " << i;
        }
    }
    EXPECT_EQ(crlf, 112u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Characters Windows-1252 has (a round trip through UTF-8 keeps them).
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(bytes)), bytes);
    for (unsigned char c : bytes)
        EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << int(c);

    const std::vector<Tip> tips = tipsOf(bytes);
    ASSERT_EQ(tips.size(), 16u);
    for (std::size_t k = 0; k < tips.size(); ++k) {
        EXPECT_FALSE(tips[k].heading.empty()) << "tip " << k;
        for (const std::string& line : tips[k].lines) {
            EXPECT_FALSE(line.empty()) << "tip " << k;
            // The box shows lines as they are: short enough for its width.
            EXPECT_LE(line.size(), 52u) << "tip " << k << ": " << line;
        }
    }
}
