#pragma once
// Names and descriptions for screen readers, given to a window's controls in
// one place without changing how anything looks.
#include <initializer_list>

class QWidget;

namespace velmir {

struct ControlName {
    const char* objectName;
    const char* name; // read instead of the caption
};

// Gives the window's controls their accessible names: those listed by
// objectName get the name given, every other button its caption without
// blanks around it and without "&". A control with a hint and no description
// gets the hint as its description.
void nameControls(QWidget* window, std::initializer_list<ControlName> names = {});

} // namespace velmir
