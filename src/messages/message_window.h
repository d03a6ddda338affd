#pragma once
// TMessageForm, the message window: a person's message file in a yellow text
// area, the name list to choose another person, Send File, Clear File, Close
// and Help, and the strip MessageHelpBox that shows the hint of the control
// under the mouse pointer. It shows what MessageWindowLogic tells it and hands
// every user action to it.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>

#include "messages/message_ports.h"
#include "messages/message_window_logic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmir {

class UserDialogs;
class HelpViewer;

// The text area. Text is held as Unicode on the screen and stored as
// Windows-1252: a typed or pasted character that Windows-1252 cannot hold is
// put in as "?" straight away, so the user sees what will be sent. It tells
// when a key press has changed the text.
class MessageTextArea : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit MessageTextArea(QWidget* parent = nullptr);

  Q_SIGNALS:
    void characterTyped();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    quint64 changesSeen_ = 0;
};

// A text as Windows-1252 can hold it: each character it lacks becomes "?".
QString storableText(const QString& text);

class MessageWindow : public QDialog, private MessageWindowView {
    Q_OBJECT
  public:
    MessageWindow(const MessageWindowRequest& request, UserDialogs& dialogs, HelpViewer& help,
                  QWidget* parent = nullptr);
    ~MessageWindow() override;

    MessageWindowLogic& logic() { return *logic_; }

    // The controls, under the names the help and the log use.
    QLabel* OpenLabel = nullptr;
    QComboBox* MessageNamesComboBox = nullptr;
    MessageTextArea* MessageWindowMemo = nullptr; // objectName "MessageWindow"
    QLabel* DateTimeLabel = nullptr;
    QLabel* MessageHelpBox = nullptr;
    QPushButton* SaveMsgButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* ExitMsgButton = nullptr;
    QPushButton* HelpMsgButton = nullptr;
    QLineEdit* Path = nullptr;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // MessageWindowView
    void setLines(const std::vector<std::string>& lines) override;
    std::vector<std::string> lines() const override;
    void setEditable(bool editable) override;
    void selectName(int n) override;
    void setNames(const std::vector<MessageName>& names) override;
    // The name list: the people, up to the last one in use (or shown).
    void fillNames(const std::vector<MessageName>& names, int shown);
    void closeWindow() override;

    std::unique_ptr<MessageWindowLogic> logic_;
    bool centred_ = false;
};

// Opens the message window for the main window.
class QtMessageWindowLauncher : public MessageWindowLauncher {
  public:
    QtMessageWindowLauncher(UserDialogs& dialogs, HelpViewer& help, QWidget* parent = nullptr)
        : dialogs_(dialogs), help_(help), parent_(parent) {}
    void run(const MessageWindowRequest& request) override;

  private:
    UserDialogs& dialogs_;
    HelpViewer& help_;
    QPointer<QWidget> parent_;
};

} // namespace velmir
