#pragma once
// "Back by" arithmetic in quarter hours, inside a note.
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

class Clock;

// A step of a quarter hour later or earlier.
enum class Direction { Up, Down };

// currentTime is timeText of now.
std::string stepBackByTime(std::string_view note, Direction direction, std::string_view backByText,
                           std::string_view currentTime);
std::string adjustBackByTime(std::string_view time, Direction direction);
// The note with the back-by text and everything after it removed (the first
// p - 2 characters, p the 1-based position of backByText); std::nullopt when
// backByText does not occur.
std::optional<std::string> clearBackBy(std::string_view note, std::string_view backByText);

// A note cut at its back-by text: the words before it (trailing blanks
// dropped) and the time after it (blanks around it dropped). A note without
// the back-by text is all words and no time.
struct NoteParts {
    std::string words;
    std::string backBy;
};
NoteParts splitBackBy(std::string_view note, std::string_view backByText);

} // namespace velmir
