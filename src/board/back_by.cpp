#include "board/back_by.h"

#include <cmath>
#include <cstddef>

namespace velmir {

namespace {

// 1-based position of the first occurrence of part in text, 0 when absent. An
// empty part never occurs: a note without a back-by text has no back-by time.
std::size_t positionOf(std::string_view part, std::string_view text) {
    if (part.empty())
        return 0;
    std::size_t at = text.find(part);
    return at == std::string_view::npos ? 0 : at + 1;
}

// The text from 1-based position start, at most count characters; empty past
// the end.
std::string_view copyFrom(std::string_view text, std::size_t start, std::size_t count) {
    if (start < 1 || start > text.size())
        return {};
    return text.substr(start - 1, count);
}

// The number at the start of a text: leading blanks skipped, an optional sign,
// then decimal digits up to the first other character; no digits gives 0.
// Very long digit runs saturate instead of overflowing.
long long leadingNumber(std::string_view text) {
    constexpr long long cap = 1'000'000'000'000LL;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < cap)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

long long roundedQuarters(long long minutes) {
    return std::llround(static_cast<double>(minutes) / 15.0);
}

} // namespace

std::string adjustBackByTime(std::string_view time, Direction direction) {
    std::size_t colon = time.find(':');
    if (colon == std::string_view::npos)
        return std::string(time);

    long long h = leadingNumber(time.substr(0, colon));
    long long m = leadingNumber(time.substr(colon + 1, 2));

    if (direction == Direction::Up) {
        m = roundedQuarters(m) * 15 + 15;
        if (m >= 60) {
            ++h;
            if (h > 12)
                h = 1;
            m -= 60;
        }
    } else {
        m = roundedQuarters(m) * 15 - 15;
        if (m < 0) {
            --h;
            if (h < 1)
                h = 12;
            m += 60;
        }
    }

    return std::to_string(h) + ":" + (m == 0 ? std::string("00") : std::to_string(m));
}

std::string stepBackByTime(std::string_view note, Direction direction, std::string_view backByText,
                           std::string_view currentTime) {
    const std::string b(backByText);
    std::size_t p = positionOf(backByText, note);

    if (p == 0) {
        std::string adjusted = adjustBackByTime(currentTime, direction);
        if (note.size() > 1)
            return std::string(note) + " " + b + " " + adjusted;
        return b + " " + adjusted;
    }

    // The time starts after the back-by text and the one character that
    // separates it.
    std::string_view oldTime = copyFrom(note, p + backByText.size() + 1, 99);
    std::string adjusted = adjustBackByTime(oldTime, direction);
    if (p == 1)
        return b + " " + adjusted;
    return std::string(note.substr(0, p - 2)) + " " + b + " " + adjusted;
}

std::optional<std::string> clearBackBy(std::string_view note, std::string_view backByText) {
    std::size_t p = positionOf(backByText, note);
    if (p == 0)
        return std::nullopt;
    return std::string(note.substr(0, p >= 2 ? p - 2 : 0));
}

NoteParts splitBackBy(std::string_view note, std::string_view backByText) {
    const auto trimmed = [](std::string_view t) {
        const std::size_t first = t.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string();
        return std::string(t.substr(first, t.find_last_not_of(' ') - first + 1));
    };
    const std::size_t p = positionOf(backByText, note);
    if (p == 0)
        return {trimmed(note), {}};
    return {trimmed(note.substr(0, p - 1)), trimmed(note.substr(p - 1 + backByText.size()))};
}

} // namespace velmir
