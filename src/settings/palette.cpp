/*
 * Converts between the 16 fixed palette codes, their decimal texts, 0xRRGGBB colours and the
 * blue-first value that pickers show.
 */
#include "settings/palette.h"

namespace velmir {

std::optional<Rgb> colorFromCodeText(std::string_view text) {
    // Only the plain texts "0".."15": no blanks, signs or leading zeros.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] != '1'))
        return std::nullopt;
    int code = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    // Catches "16" to "19", which pass the length checks.
    if (code > 15)
        return std::nullopt;
    return PaletteRgb[code];
}

std::string codeTextFromColor(Rgb color) {
    for (int code = 0; code < 16; ++code)
        if (PaletteRgb[code] == color)
            return std::to_string(code);
    // Reached only for a colour outside the palette.
    return "0";
}

Rgb colorFromCode(int code) {
    return code >= 0 && code < 16 ? PaletteRgb[code] : Black;
}

std::uint32_t colorValue(Rgb color) {
    const std::uint32_t red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF,
                        blue = color & 0xFF;
    // Red and blue swap places: 0xFF0000 gives 255, and 0x0000FF gives 16711680.
    return blue * 65536 + green * 256 + red;
}

std::string pickerItemText(int code) {
    return std::to_string(colorValue(colorFromCode(code)));
}

} // namespace velmir
