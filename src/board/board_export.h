#pragma once
// The board for other programs and for terminals: one encoder per format,
// shared by `velmir-board show`, `velmir-board message` and the web server.
// Stored texts are Windows-1252; every output is UTF-8 in which no stored
// byte can drive a terminal or break the format.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_codec.h"

namespace velmir {

// The back-by words of the program's default settings: a reader of the
// board without a user's settings takes these.
inline constexpr std::string_view DefaultBackByText = "Back by";

// A stored text for a terminal line: UTF-8, with "\\" for a backslash, "\t",
// "\r", "\n", and "\xHH" for every other control code (C0, DEL, and the
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which hold no character).
std::string terminalText(std::string_view cp1252);

// A JSON string literal of a stored text: quoted, in valid UTF-8, with the
// quote, the backslash and every control character (C0, DEL, C1) escaped.
std::string jsonString(std::string_view cp1252);

// A CSV field (RFC 4180) of a stored text in UTF-8: control characters
// escaped as terminalText does them (a backslash stays as it is), then
// quoted, with its quotes doubled, when it holds a comma, a quote or a blank
// at either end.
std::string csvField(std::string_view cp1252);

// The same three for text that is UTF-8 already (the change journal's fields,
// the names of computers and users), each code point as above; a byte that
// is no part of a well-formed UTF-8 sequence becomes U+FFFD.
std::string terminalTextUtf8(std::string_view utf8);
std::string jsonStringUtf8(std::string_view utf8);
std::string csvFieldUtf8(std::string_view utf8);

// The people on the board (slots 1..NumReg), one format each:
// - tsv: "slot<TAB>name<TAB>phone<TAB>status<TAB>locked|-<TAB>note" lines,
//   fields as terminalText gives them;
// - csv: the header "slot,name,phone,status,locked,note,backBy" and one
//   line per person, CR LF ended;
// - json: an array of objects with slot, name, phone, status, note, backBy
//   (only where the note holds a back-by time) and locked (true or false).
// Names and phone numbers lose their stored leading blank; a field that
// holds one blank is empty.
std::string boardTsv(const BoardFile& board);
std::string boardCsv(const BoardFile& board, std::string_view backByText = DefaultBackByText);

// Which fields the JSON objects hold: all, or (for readers who may see only
// who is in) no phone and no note, the back-by time still there.
enum class JsonFields { All, WithoutPhoneAndNote };

// What the change journal tells of each slot (slot n at n - 1): since when
// its status has stood (seconds since the epoch), and whether its back-by
// time has passed. Given to boardJson, the objects hold "since" (ISO 8601,
// UTC) where it is known and "overdue": true where it is so.
struct SlotTimes {
    std::optional<std::int64_t> since;
    bool overdue = false;
    bool operator==(const SlotTimes&) const = default;
};
using BoardTimes = std::array<SlotTimes, MaxStaff>;

std::string boardJson(const BoardFile& board, std::string_view backByText = DefaultBackByText,
                      JsonFields fields = JsonFields::All, const BoardTimes* times = nullptr);

} // namespace velmir
