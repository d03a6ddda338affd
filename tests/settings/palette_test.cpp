/*
 * Tests the fixed 16-colour palette: colorFromCodeText accepts only plain decimal codes 0 to 15,
 * and codeTextFromColor and colorFromCode map back and forth through PaletteRgb. Out-of-range
 * input falls back to "0" or Black, and pickerItemText gives one decimal text for each code.
 */
#include "settings/palette.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

TEST(Palette, CodeTexts) {
    struct Case {
        const char* text;
        std::optional<Rgb> color;
    };
    // Only canonical decimal text is accepted: a leading zero, a sign, a blank, an empty string or
    // a value of 16 or more gives no colour.
    const Case cases[] = {
        {"0", Black},         {"2", Green},         {"9", Red},
        {"10", Lime},         {"11", Yellow},       {"15", White},
        {"16", std::nullopt}, {"07", std::nullopt}, {" 7", std::nullopt},
        {"7 ", std::nullopt}, {"-0", std::nullopt}, {"+1", std::nullopt},
        {"", std::nullopt},   {"1a", std::nullopt}, {"100", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromCodeText(c.text), c.color) << "'" << c.text << "'";

    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(codeTextFromColor(PaletteRgb[code]), std::to_string(code));
        EXPECT_EQ(colorFromCode(code), PaletteRgb[code]);
    }
    // A colour outside the palette maps to code text "0".
    EXPECT_EQ(codeTextFromColor(0x123456), "0");
    EXPECT_EQ(colorFromCode(-1), Black);
    EXPECT_EQ(colorFromCode(16), Black);
}

TEST(Palette, PickerItemTextsHaveRedInTheLowByte) {
    // Indexed by palette code 0 to 15; each entry is the whole text expected from pickerItemText,
    // compared as a string.
    const char* expected[16] = {"0",        "128",      "32768",    "32896",   "8388608", "8388736",
                                "8421376",  "12632256", "8421504",  "255",     "65280",   "65535",
                                "16711680", "16711935", "16776960", "16777215"};
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(pickerItemText(code), expected[code]) << code;
}

} // namespace
} // namespace velmir
