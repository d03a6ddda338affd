#pragma once
// The program's own pictures, built into the program from data/icons/: the
// program icon (which is also the taskbar picture IconImageOn) and the
// alternate taskbar picture IconImageOff, each at 32, 48, 64 and 128 pixels.
#include <QIcon>

namespace velmir {

// The program's own icon; the same picture as IconImageOn.
QIcon programIcon();
// The two pictures the minimised program alternates while its user is Out.
QIcon iconImageOn();
QIcon iconImageOff();

} // namespace velmir
