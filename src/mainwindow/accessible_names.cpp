/*
 * Walks every descendant widget of the window once. A widget either gets a listed name or, for a
 * button without a name, its caption with "&" and outer blanks removed, and its tooltip or status
 * tip becomes its description if it has none.
 */
#include "mainwindow/accessible_names.h"

#include <QAbstractButton>
#include <QWidget>

namespace velmir {

void nameControls(QWidget* window, std::initializer_list<ControlName> names) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const ControlName* listed = nullptr;
        // If an objectName appears more than once in names, the last entry wins, and a listed name
        // overwrites any name the widget already had.
        for (const ControlName& n : names)
            if (w->objectName() == QLatin1String(n.objectName))
                listed = &n;
        if (listed)
            w->setAccessibleName(QString::fromUtf8(listed->name));
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && w->accessibleName().isEmpty())
            w->setAccessibleName(b->text().remove(QLatin1Char('&')).trimmed());
        // The tooltip is preferred, and the status tip is used only when the tooltip is empty.
        const QString hint = w->toolTip().isEmpty() ? w->statusTip() : w->toolTip();
        if (w->accessibleDescription().isEmpty() && !hint.isEmpty())
            w->setAccessibleDescription(hint.trimmed());
    }
}

} // namespace velmir
