/*
 * Converts Windows-1252 message texts into Qt strings and shows them in modal QMessageBox boxes.
 * It also adds an event filter that lets Enter press the focused button. Each QtUserDialogs method
 * builds its box through showBox, which converts the text with dialogText, sets plain-text format
 * and the default button, and runs the box modally. parentForBox picks the widget to centre over
 * at the moment of each call. enterPressesFocusedButton keeps one filter per window, found again
 * by its object name, so calling it after more buttons appear reuses that filter.
 */
#include "mainwindow/qt_user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/cp1252.h"

namespace velmir {

QString dialogText(const std::string& cp1252) {
    QString s = QString::fromStdString(cp1252ToUtf8(cp1252));
    // "\r\n" is replaced before a lone "\r", so the pair becomes one line break: "a\r\nb" gives
    // "a\nb", not "a\n\nb".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

namespace {

// Presses the button that has the focus when Enter or Return reaches it.
class EnterPressesButton : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off so that Enter on the number pad counts the same as Return,
        // while Enter with Shift, Ctrl or Alt passes through unhandled.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // A disabled or hidden button lets the key go on (false), so the window's own key handling
        // still sees it.
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        // Returning true consumes the key, so it does not also reach the window's default button
        // after this click.
        return true;
    }
};

} // namespace

void enterPressesFocusedButton(QWidget* window) {
    const QString name = QStringLiteral("EnterPressesButton");
    // Looking the filter up by name keeps a second call from adding another filter to the window;
    // only a direct child of the window matches.
    QObject* filter = window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new EnterPressesButton(window);
        filter->setObjectName(name);
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            continue;
        // Qt's own "auto default" would make a focused button the window's
        // default for a while, and the last one focused the default of a
        // window without one: the filter presses it instead.
        if (auto* push = qobject_cast<QPushButton*>(b))
            push->setAutoDefault(false);
        // Removing before installing means repeat calls leave each button with this one filter
        // rather than adding it again.
        b->removeEventFilter(filter);
        b->installEventFilter(filter);
    }
}

namespace {

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const std::string& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, dialogText(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    // Plain-text format keeps a message holding "<" or "&" from being taken as rich text.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

// The modal widget comes first, so a box raised while a dialog is open stacks over that dialog;
// nullptr lets the box centre on the screen.
QWidget* QtUserDialogs::parentForBox() const {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // The owner is used only while it shows, so a hidden main window does not place the box.
    if (owner_ && owner_->isVisible())
        return owner_;
    return nullptr;
}

void QtUserDialogs::warning(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserDialogs::error(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserDialogs::information(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Information, QStringLiteral("Information"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUserDialogs::confirm(const std::string& text) {
    // Yes is the default, so Enter answers yes; any answer other than Yes returns false.
    return showBox(parentForBox(), QMessageBox::Question, QStringLiteral("Confirm"), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtUserDialogs::warningYesNo(const std::string& text) {
    return showBox(parentForBox(), QMessageBox::Warning, QStringLiteral("Warning"), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtUserDialogs::generalError(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Critical, QStringLiteral(" VELMIR ?"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace velmir
