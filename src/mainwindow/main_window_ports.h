#pragma once
// What the main window's logic asks of the window. The Qt window implements
// these; tests fake them.
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/board_view.h"

namespace velmir {

// The main window as the logic sees it: the board list (BoardView) and the
// rest of the window.
class MainWindowView : public BoardView {
  public:
    // Put the program's icon back to the IconImageOn picture.
    virtual void setIconOn() = 0;
    // Give the keyboard focus to ListBox1.
    virtual void focusList() = 0;
    // Menu item i (0..9) of PopupMenu1: shown with caption, or hidden.
    virtual void setPopupItem(int index, bool visible, const std::string& caption) = 0;
    // Pop the note menu up beside the pointer.
    virtual void popupNoteMenu() = 0;
    virtual void startIconTimer() = 0;
    virtual bool iconTimerActive() const = 0;
    virtual void startNewMessageTimer() = 0;
    virtual void minimise() = 0;
    virtual void exitProgram() = 0;
    // The Messages, Setup and Tips buttons' windows (later issues may leave
    // these as simple notices).
    virtual void openMessages() = 0;
    virtual void openSetup() = 0;
    virtual void openTipsAndHelp() = 0;
    // The tip of the day, the last step of a start-up that found its
    // settings file.
    virtual void showTipOfTheDay() = 0;
    // What the list says of itself beyond its rows (its tooltip, and after
    // its spoken name): empty while the board shown is the board file's.
    virtual void setBoardStatus(const std::string& status) = 0;
};

// What the note dialog is given and what it returns.
struct NoteDialogRequest {
    std::string initialText;              // Windows-1252
    std::vector<std::string> presetNotes; // NoteListBox
    std::string backByText;               // the hidden BackBy edit
};

class NoteDialogLauncher {
  public:
    virtual ~NoteDialogLauncher() = default;
    // Shows the note dialog modally; the text on OK, std::nullopt otherwise.
    virtual std::optional<std::string> run(const NoteDialogRequest& request) = 0;
};

} // namespace velmir
