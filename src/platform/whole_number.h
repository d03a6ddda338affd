#pragma once
// Whole numbers: the one reader of numbers in text, typed into a box or
// found in a file.
#include <cstddef>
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

// Decimal digits only, at most maxDigits of them (up to 18): a count or a
// time in milliseconds that a file or a token of this program holds.
std::optional<long long> longDigitsNumber(std::string_view text, std::size_t maxDigits = 18);

// The general error report of a text that is not a whole number.
std::string notAnIntegerMessage(std::string_view text);

} // namespace velmir
