#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

TEST(Cp1252, ToUtf8) {
    struct Case {
        std::string ansi, utf8;
    };
    const Case cases[] = {
        {"Rev Uraru 12", "Rev Uraru 12"},
        {"\x80", "\xE2\x82\xAC"}, // euro sign
        {"\xBB", "\xC2\xBB"},     // the lock mark
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"\x9F", "\xC5\xB8"},             // Y with diaeresis
        {"\x81\x8D", "\xC2\x81\xC2\x8D"}, // bytes with no character: control codes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp1252ToUtf8(c.ansi), c.utf8) << c.ansi;
}

TEST(Cp1252, FromUtf8UnknownOrBrokenBecomesQuestionMark) {
    struct Case {
        std::string utf8, ansi;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE2\x82\xAC 5", "\x80 5"},
        {"\xE2\x84\xA2", "\x99"}, // trade mark
        {"\xC3\xBF", "\xFF"},
        {"\xE4\xB8\xAD", "?"},       // a character cp1252 lacks
        {"\xF0\x9F\x98\x80!", "?!"}, // outside the BMP
        {"\xC2\x81", "\x81"},        // the control code stands for the byte
        {"\xC2\x85", "?"},           // other control codes have no byte
        {"\xEF\xBF\xBD", "?"},
        {"\x80x", "?x"},              // stray continuation byte
        {"ab\xE2\x82", "ab?"},        // cut short at the end
        {"\xE2\x82x", "?x"},          // cut short in the middle
        {"\xC0\xAF", "??"},           // overlong
        {"\xED\xA0\x80", "???"},      // surrogate
        {"\xF5\x80\x80\x80", "????"}, // past U+10FFFF
        {"\xFF", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.ansi) << c.utf8;
}

TEST(Cp1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << b;
    }
}

} // namespace
} // namespace velmir
