#pragma once
// The colours of a board row, chosen by the slot's status.
#include <string_view>

#include "settings/local_settings.h"
#include "settings/palette.h"

namespace velmir {

// "IN" and "OUT" (exact, case-sensitive) give the user's fill colours; any
// other status white.
inline Rgb statusFillColor(std::string_view status, const LocalSettings& s) {
    if (status == "IN")
        return s.InFillColor;
    if (status == "OUT")
        return s.OutFillColor;
    return White;
}

// "IN" and "OUT" give the user's text colours; any other status black.
inline Rgb statusTextColor(std::string_view status, const LocalSettings& s) {
    if (status == "IN")
        return s.InTextColor;
    if (status == "OUT")
        return s.OutTextColor;
    return Black;
}

} // namespace velmir
