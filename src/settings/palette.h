#pragma once
// The fixed 16-colour palette. Colours are held as 0xRRGGBB.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

using Rgb = std::uint32_t;

inline constexpr Rgb PaletteRgb[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

inline constexpr Rgb Black = 0x000000, Green = 0x008000, Silver = 0xC0C0C0, Gray = 0x808080,
                     Red = 0xFF0000, Lime = 0x00FF00, Yellow = 0xFFFF00, White = 0xFFFFFF;

// The colour that a code text that is not one of "0".."15" stands for.
inline constexpr Rgb InvalidCodeColor = Black;

// "0".."15" exactly give the palette colour; anything else std::nullopt.
std::optional<Rgb> colorFromCodeText(std::string_view text);
// The code of a palette colour as decimal text; a colour outside the palette
// gives "0".
std::string codeTextFromColor(Rgb color);
// 0..15 give the palette colour; any other number black.
Rgb colorFromCode(int code);
// The colour's numeric value as pickers show it: blue*65536 + green*256 + red.
std::uint32_t colorValue(Rgb color);
// The 16 picker item texts, in code order ("0", ..., "16777215").
std::string pickerItemText(int code);

} // namespace velmir
