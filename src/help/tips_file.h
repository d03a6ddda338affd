#pragma once
// The tip of the day. The start counter StartNum (local settings) decides at
// which starts a tip is offered and which one; the tips come from the tips
// file velmtips.dat in the program folder: Windows-1252 text, CR LF line ends,
// seven lines per tip (a heading, five text lines shown as they are, and a
// separator that is not shown).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

inline constexpr int TipLineCount = 7;            // lines per tip in the file
inline constexpr int TipsOffered = 16;            // tips 0..15 can be shown
inline constexpr int TipsLastStart = 46;          // from here on no tip
inline constexpr std::size_t TipsLineLimit = 255; // a line is cut to this many characters

struct Tip {
    std::string heading;              // Windows-1252
    std::array<std::string, 5> lines; // Line1..Line5, Windows-1252
    bool operator==(const Tip&) const = default;
};

// The tip that a start with this counter (already counted when the local
// settings were read, settings/local_settings.h) offers: c div 3
// when c is below 46 and divisible by 3 (remainder taken with the sign of c),
// none otherwise. A counter of 6 offers tip 2, 9 tip 3, ..., 45 tip 15. A
// negative counter gives a negative number, which shows the file's first tip.
std::optional<int> tipNumberFor(std::int8_t startNum);

// The lines of a tips file's bytes: a line ends at CR LF (a lone LF or CR is
// taken as a line end too), each line is cut to 255 characters, and at most
// maxLines are returned. Text after the last line end is a last line.
std::vector<std::string> tipsFileLines(std::string_view bytes,
                                       std::size_t maxLines = TipLineCount * TipsOffered);

// Tip k of a file's lines: 7k lines are skipped (none when k is 0 or below),
// the next six are the heading and the five lines; lines the file lacks are
// empty.
Tip tipAt(const std::vector<std::string>& lines, int k);

// Every tip of a file's bytes, one for each group of seven lines the file
// begins (a last group may be short). At most the 16 that can be shown.
std::vector<Tip> tipsOf(std::string_view bytes);

// Reads the part of the tips file that can be shown: its first 112 lines, each
// cut to 255 characters and ended by CR LF, from at most the first MiB of the
// file. std::nullopt when the file is missing, unreadable, or not a plain file
// (a folder or a FIFO in its place counts as no tips file).
std::optional<std::string> readTipsFile(const std::string& nativePath);

// What ShowTips does at a start.
struct TipsPlan {
    std::optional<Tip> tip;            // the tip box to show; none: show nothing
    std::vector<std::string> logLines; // debug-log lines, in order
};

// The tip of the day for a start with this counter (already counted).
// readFile gives the tips file's bytes or std::nullopt when there is none;
// it is called only when the counter offers a tip. No tips file: nothing to
// show, nothing to log. Otherwise the log gets "Reading Tips INI file" and
// "   TipNum=" with the tip's number, and the tip box shows that tip.
TipsPlan planTips(std::int8_t startNum,
                  const std::function<std::optional<std::string>()>& readFile);

// planTips on the tips file at nativePath.
TipsPlan planTipsFromFile(std::int8_t startNum, const std::string& nativePath);

} // namespace velmir
