#pragma once
// The program's message boxes, shown with QMessageBox. Texts arrive in
// Windows-1252 with "\r" as the line break.
#include <string>

#include <QString>

#include "platform/user_dialogs.h"

class QWidget;

namespace velmir {

// A message text as the screen shows it: UTF-8, each "\r" (or "\r\n") a line
// break.
QString dialogText(const std::string& cp1252);

// In window (a dialog), Enter or Return on a focused button presses that
// button; with the focus in a box, Enter goes on to the window's default
// button as before. Applies to the buttons window holds when called (check
// boxes and radio buttons are boxes).
void enterPressesFocusedButton(QWidget* window);

class QtUserDialogs : public UserDialogs {
  public:
    // Boxes are centred over the active window, or over owner when it is
    // showing, or on the screen.
    explicit QtUserDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    void warning(const std::string& text) override;
    void error(const std::string& text) override;
    void information(const std::string& text) override;
    bool confirm(const std::string& text) override;
    bool warningYesNo(const std::string& text) override;
    void generalError(const std::string& text) override;

  private:
    QWidget* parentForBox() const;
    QWidget* owner_;
};

} // namespace velmir
