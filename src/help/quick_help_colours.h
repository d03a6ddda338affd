#pragma once
// The colours of the quick help window's IN and OUT samples: the user's own
// (local settings InTextColor, InFillColor, OutTextColor, OutFillColor).
#include "settings/palette.h"

namespace velmir {

struct QuickHelpColours {
    Rgb inText = 0x000000;
    Rgb inFill = 0x00FF00;
    Rgb outText = 0x000000;
    Rgb outFill = 0xFFFF00;
    bool operator==(const QuickHelpColours&) const = default;
};

} // namespace velmir
