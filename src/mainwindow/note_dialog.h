#pragma once
// NoteDialog, the note dialog: type a note, pick a preset note, or step the
// "Back by" time inside it. The dialog only edits its text; the caller stores
// it when the dialog closes with OK.
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "board/back_by.h"
#include "mainwindow/main_window_ports.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace velmir {

class Clock;

// Typing in the note box stops at this many characters.
inline constexpr int NoteEditLimit = 69;

class NoteDialog : public QDialog {
    Q_OBJECT
  public:
    NoteDialog(const NoteDialogRequest& request, const Clock& clock, QWidget* parent = nullptr);

    // The note as typed, in Windows-1252 (not cut: storing cuts it).
    std::string noteText() const;
    // Replaces the note box's text (Windows-1252), caret at the end.
    void setNoteText(const std::string& cp1252);

    // Opens a help topic by its keyword; nothing happens when unset.
    std::function<void(const std::string& topic)> openHelp;

    QLineEdit* NoteEditBox = nullptr;
    QListWidget* NoteListBox = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* SpeedButton2 = nullptr; // "/\"
    QToolButton* SpeedButton3 = nullptr; // "x"
    QToolButton* SpeedButton1 = nullptr; // " \/ "
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* NoteDBHelpButton = nullptr;

    void setVisible(bool visible) override;

  private:
    void stepBackBy(Direction direction);
    void clearBackByText();
    void limitTyping(const QString& text);

    const Clock& clock_;
    std::string BackBy; // the back-by words the main window hands over
    QString lastText_;
};

// Shows NoteDialog modally, centred on the screen.
class QtNoteDialogLauncher : public NoteDialogLauncher {
  public:
    explicit QtNoteDialogLauncher(const Clock& clock, QWidget* parent = nullptr)
        : clock_(clock), parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> run(const NoteDialogRequest& request) override;

    std::function<void(const std::string& topic)> openHelp;

  private:
    const Clock& clock_;
    QWidget* parent_;
};

} // namespace velmir
