#pragma once
// "Back by" arithmetic in quarter hours, inside a note.
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

class Clock;

// direction is "+15" or "-15"; currentTime is TimeText of now.
std::string StepBackByTime(std::string_view note, std::string_view direction,
                           std::string_view backByText, std::string_view currentTime);
std::string AdjustBackByTime(std::string_view time, std::string_view direction);
// The note with the back-by text and everything after it removed (the first
// p - 2 characters, p the 1-based position of backByText); std::nullopt when
// backByText does not occur.
std::optional<std::string> clearBackBy(std::string_view note, std::string_view backByText);

} // namespace velmir
