#pragma once
// Stored text is single-byte Windows-1252. The program holds it as such in
// std::string and converts to UTF-8 only where text meets the screen or a
// terminal.
#include <string>
#include <string_view>

namespace velmir {

// Windows-1252 bytes to UTF-8. The bytes with no character (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the control codes U+0081 and so on, and back, so
// that every byte survives the round trip.
std::string cp1252ToUtf8(std::string_view ansi);

// The code point of one Windows-1252 byte (the bytes with no character give
// the control code of the same number).
char32_t cp1252CodePoint(unsigned char byte);

// Appends the UTF-8 bytes of a code point below U+10000.
void appendUtf8(std::string& out, char32_t c);

// UTF-8 to Windows-1252. A character Windows-1252 cannot hold, and a
// malformed UTF-8 sequence, becomes "?".
std::string utf8ToCp1252(std::string_view utf8);

} // namespace velmir
