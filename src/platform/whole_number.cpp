/*
 * Reads decimal numbers from text with a check on every digit: wholeNumber trims blanks and takes
 * a sign, digitsNumber refuses blanks and signs before handing the rest to wholeNumber, and
 * longDigitsNumber takes bare digits up to 18 of them.
 */
#include "platform/whole_number.h"

#include <algorithm>
#include <limits>

namespace velmir {

std::optional<long> wholeNumber(std::string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Blanks alone or a sign alone are no number.
    if (i == end)
        return std::nullopt;
    long long value = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The bound lets INT_MAX + 1 through so "-2147483648" can still pass, and it keeps a long
        // run of digits from overflowing value.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Only here is "2147483648" refused, as it is not negated.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<long>(value);
}

std::optional<long> digitsNumber(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.front() == '+' || text.front() == '-' ||
        text.back() == ' ')
        return std::nullopt;
    return wholeNumber(text);
}

std::optional<long long> longDigitsNumber(std::string_view text, std::size_t maxDigits) {
    // At most 18 digits keep n below 10^18, inside long long, so the loop needs no overflow check.
    if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 18))
        return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string notAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

} // namespace velmir
