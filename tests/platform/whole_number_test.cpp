// The one reader of numbers: what a box, a file's name or date, and a file or
// token of the web server may hold, and what each refuses.
#include <gtest/gtest.h>

#include <optional>

#include "platform/whole_number.h"

namespace velmir {
namespace {

TEST(WholeNumber, ReadsWhatEachKindOfTextMayHold) {
    struct Case {
        const char* text;
        std::optional<long> box;    // wholeNumber
        std::optional<long> digits; // digitsNumber
        std::optional<long long> longDigits;
    };
    const Case cases[] = {
        {"42", 42, 42, 42},
        {" 42 ", 42, std::nullopt, std::nullopt},
        {"-7", -7, std::nullopt, std::nullopt},
        {"+7", 7, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"4a", std::nullopt, std::nullopt, std::nullopt},
        {"2147483647", 2147483647L, 2147483647L, 2147483647LL},
        {"2147483648", std::nullopt, std::nullopt, 2147483648LL},
        {"1797160706774", std::nullopt, std::nullopt, 1797160706774LL},
        {"999999999999999999", std::nullopt, std::nullopt, 999999999999999999LL},
        {"1000000000000000000", std::nullopt, std::nullopt, std::nullopt}, // 19 digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeNumber(c.text), c.box);
        EXPECT_EQ(digitsNumber(c.text), c.digits);
        EXPECT_EQ(longDigitsNumber(c.text), c.longDigits);
    }
    // A caller's own limit on the digits.
    EXPECT_EQ(longDigitsNumber("12345", 4), std::nullopt);
    EXPECT_EQ(longDigitsNumber("1234", 4), 1234);
}

} // namespace
} // namespace velmir
