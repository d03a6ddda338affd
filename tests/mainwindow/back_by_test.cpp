#include "mainwindow/back_by.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

struct AdjustCase {
    const char* time;
    const char* direction;
    const char* expected;
};

TEST(AdjustBackByTime, SnapsToQuarterHoursAndWrapsOnce) {
    const AdjustCase cases[] = {
        {"10:07", "+15", "10:15"}, // first step from the clock snaps, then moves
        {"10:07", "-15", "9:45"},
        {"10:08", "+15", "10:30"},
        {"10:08", "-15", "10:00"},
        {"12:45", "+15", "1:00"}, // past twelve comes one
        {"1:00", "-15", "12:45"}, // before one comes twelve
        {"11:50", "+15", "12:00"},
        {"10:99", "+15", "11:60"}, // a single wrap only
        {"0:00", "-15", "12:45"},  // midnight from the clock
        {"0:05", "+15", "0:15"},
        {" 3:7", "+15", "3:15"},       // blanks before the hour, one minute digit
        {"2:30 sharp", "+15", "2:45"}, // only two characters after ":" count
        {"at 2:30", "+15", "0:45"},    // no digits at the start: hour 0
        {"lunch", "+15", "lunch"},     // not a time: unchanged
        {"", "-15", ""},
        {"2:05", "x", "2:5"}, // another direction leaves h and m as read
        {"2:00", "x", "2:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdjustBackByTime(c.time, c.direction), c.expected)
            << c.time << " " << c.direction;
}

TEST(AdjustBackByTime, HugeHourDoesNotOverflow) {
    std::string result = AdjustBackByTime("99999999999999999999999999:30", "+15");
    EXPECT_EQ(result.substr(result.size() - 3), ":45");
    EXPECT_NE(result[0], '-');
}

struct StepCase {
    const char* note;
    const char* direction;
    const char* backBy;
    const char* now;
    const char* expected;
};

TEST(StepBackByTime, InsertsOrMovesTheTimeInsideTheNote) {
    const StepCase cases[] = {
        {"Out", "+15", "Back by", "2:05", "Out Back by 2:15"},
        {"Out Back by 2:15", "+15", "Back by", "2:05", "Out Back by 2:30"},
        {" ", "-15", "Back by", "10:07", "Back by 9:45"}, // the empty note
        {"", "+15", "Back by", "10:07", "Back by 10:15"},
        {"D", "+15", "Back by", "2:05", "Back by 2:15"}, // one character is dropped
        {"Back by 12:45", "+15", "Back by", "9:00", "Back by 1:00"},
        {"Back by 1:00", "-15", "Back by", "9:00", "Back by 12:45"},
        {"Back by 11:50", "+15", "Back by", "9:00", "Back by 12:00"},
        {"Back by 10:99", "+15", "Back by", "9:00", "Back by 11:60"},
        {"Back by lunch", "+15", "Back by", "9:00", "Back by lunch"},
        {"Dentist Back by 2:30 sharp", "+15", "Back by", "9:00", "Dentist Back by 2:45"},
        {"Back by", "+15", "Back by", "9:00", "Back by "}, // nothing after the text
        // Found as plain text, first occurrence, case included; the character
        // after it is taken for the separator.
        {"Meeting tomorrow", "+15", "to", "9:00", "Meeting to orrow"},
        {"Out to lunch", "+15", "to", "9:00", "Out to lunch"},
        {"back by 2:30", "+15", "Back by", "9:05", "back by 2:30 Back by 9:15"},
        // An empty back-by text is never found.
        {"Out", "+15", "", "2:05", "Out  2:15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepBackByTime(c.note, c.direction, c.backBy, c.now), c.expected)
            << "'" << c.note << "' " << c.direction << " with '" << c.backBy << "'";
}

TEST(ClearBackBy, KeepsTheTextBeforeTheBackByText) {
    struct Case {
        const char* note;
        const char* backBy;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Dentist Back by 2:30", "Back by", "Dentist"},
        {"Back by 2:30", "Back by", ""},
        {"XBack by 2:30", "Back by", ""},
        {"Dentist", "Back by", std::nullopt},
        {"Dentist Back by 2:30", "", std::nullopt},
        {"Out to lunch", "to", "Out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clearBackBy(c.note, c.backBy), c.expected) << c.note;
}

} // namespace
} // namespace velmir
