#include "board/back_by.h"

#include <gtest/gtest.h>

namespace velmir {
namespace {

struct AdjustCase {
    const char* time;
    Direction direction;
    const char* expected;
};

TEST(AdjustBackByTime, SnapsToQuarterHoursAndWrapsOnce) {
    const AdjustCase cases[] = {
        {"10:07", Direction::Up, "10:15"}, // first step from the clock snaps, then moves
        {"10:07", Direction::Down, "9:45"},
        {"10:08", Direction::Up, "10:30"},
        {"10:08", Direction::Down, "10:00"},
        {"12:45", Direction::Up, "1:00"},   // past twelve comes one
        {"1:00", Direction::Down, "12:45"}, // before one comes twelve
        {"11:50", Direction::Up, "12:00"},
        {"10:99", Direction::Up, "11:60"},  // a single wrap only
        {"0:00", Direction::Down, "12:45"}, // midnight from the clock
        {"0:05", Direction::Up, "0:15"},
        {" 3:7", Direction::Up, "3:15"},       // blanks before the hour, one minute digit
        {"2:30 sharp", Direction::Up, "2:45"}, // only two characters after ":" count
        {"at 2:30", Direction::Up, "0:45"},    // no digits at the start: hour 0
        {"lunch", Direction::Up, "lunch"},     // not a time: unchanged
        {"", Direction::Down, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adjustBackByTime(c.time, c.direction), c.expected)
            << c.time << " " << (c.direction == Direction::Up ? "up" : "down");
}

TEST(AdjustBackByTime, HugeHourDoesNotOverflow) {
    std::string result = adjustBackByTime("99999999999999999999999999:30", Direction::Up);
    EXPECT_EQ(result.substr(result.size() - 3), ":45");
    EXPECT_NE(result[0], '-');
}

struct StepCase {
    const char* note;
    Direction direction;
    const char* backBy;
    const char* now;
    const char* expected;
};

TEST(StepBackByTime, InsertsOrMovesTheTimeInsideTheNote) {
    const StepCase cases[] = {
        {"Out", Direction::Up, "Back by", "2:05", "Out Back by 2:15"},
        {"Out Back by 2:15", Direction::Up, "Back by", "2:05", "Out Back by 2:30"},
        {" ", Direction::Down, "Back by", "10:07", "Back by 9:45"}, // the empty note
        {"", Direction::Up, "Back by", "10:07", "Back by 10:15"},
        {"D", Direction::Up, "Back by", "2:05", "Back by 2:15"}, // one character is dropped
        {"Back by 12:45", Direction::Up, "Back by", "9:00", "Back by 1:00"},
        {"Back by 1:00", Direction::Down, "Back by", "9:00", "Back by 12:45"},
        {"Back by 11:50", Direction::Up, "Back by", "9:00", "Back by 12:00"},
        {"Back by 10:99", Direction::Up, "Back by", "9:00", "Back by 11:60"},
        {"Back by lunch", Direction::Up, "Back by", "9:00", "Back by lunch"},
        {"Dentist Back by 2:30 sharp", Direction::Up, "Back by", "9:00", "Dentist Back by 2:45"},
        {"Back by", Direction::Up, "Back by", "9:00", "Back by "}, // nothing after the text
        // Found as plain text, first occurrence, case included; the character
        // after it is taken for the separator.
        {"Meeting tomorrow", Direction::Up, "to", "9:00", "Meeting to orrow"},
        {"Out to lunch", Direction::Up, "to", "9:00", "Out to lunch"},
        {"back by 2:30", Direction::Up, "Back by", "9:05", "back by 2:30 Back by 9:15"},
        // An empty back-by text is never found.
        {"Out", Direction::Up, "", "2:05", "Out  2:15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepBackByTime(c.note, c.direction, c.backBy, c.now), c.expected)
            << "'" << c.note << "' " << (c.direction == Direction::Up ? "up" : "down") << " with '"
            << c.backBy << "'";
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
