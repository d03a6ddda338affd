#pragma once
// Whole numbers: the one reader of numbers in text, typed into a box or
// found in a file.
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

// The value of a box's text: blanks around it, an optional sign and decimal
// digits, within the range of a 32-bit integer; std::nullopt for anything
// else (empty text included).
std::optional<long> wholeNumber(std::string_view text);

// Decimal digits only (no blank, no sign), within the range of a 32-bit
// integer: a number that is part of a name or a date.
std::optional<long> digitsNumber(std::string_view text);

// The general error report of a text that is not a whole number.
std::string notAnIntegerMessage(std::string_view text);

} // namespace velmir
