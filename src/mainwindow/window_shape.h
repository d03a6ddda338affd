#pragma once
// The main window's shape and the parts of its surface that drag it.
// Qt-free so that the rules can be checked without a display.

namespace velmir {

// Client area of the main window.
inline constexpr int MainFormWidth = 667;
inline constexpr int MainFormHeight = 449;
// The visible window: a rounded rectangle from (0, 0) to (642, 447) with
// corner ellipses of 45 x 45 pixels; everything outside is cut away.
inline constexpr int ShapeWidth = 642;
inline constexpr int ShapeHeight = 447;
inline constexpr int ShapeCornerWidth = 45;
inline constexpr int ShapeCornerHeight = 45;

// True where pressing on the window's own surface drags the window, with x
// and y in pixels from the window's top-left corner: the strip above the list
// (x < 535, y < 65) and everything below y = 300. The button column
// (x >= 535, y <= 300) stays clickable.
constexpr bool isDragZone(int x, int y) {
    return (x < 535 && y < 65) || y > 300;
}

} // namespace velmir
