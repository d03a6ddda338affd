#pragma once
// The main window's behaviour, Qt-free: start-up, the operations on the board
// list, notes and the keyboard map. The window calls these and implements the
// ports; tests drive them with fakes.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/back_by.h"
#include "board/board_store.h"
#include "board/record_edits.h"
#include "mainwindow/list_presenter.h"
#include "platform/clock.h"
#include "session/session.h"

namespace velmir {

class UserDialogs;
class Clock;
class MainWindowView;
class NoteDialogLauncher;

// What a key pressed in the list asks for.
enum class KeyAction {
    None,
    ClearNote,
    Lock,
    Messages,
    Note,
    Refresh,
    Setup,
    TipsAndHelp,
    Exit,
    Minimise,
    StartNote, // open the note dialog with the key's character
    Navigate   // the list's own selection movement
};

struct KeyPress {
    int key = 0; // 'A'..'Z', '0'..'9', or one of the Key* codes below
    bool ctrl = false;
};
inline constexpr int KeyBackspace = 0x08, KeyDelete = 0x2E, KeyF1 = 0x70;

class MainWindowLogic : public SessionObserver, private BoardObserver {
  public:
    MainWindowLogic(Session& session, MainWindowView& view, NoteDialogLauncher& noteDialog);
    ~MainWindowLogic() override;
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    // The start-up sequence. args excludes the program name; defaultIniPath is
    // the held path of the default settings file; logPath that of the debug log.
    // Returns false when the program must end (start-up aborted, or the board
    // file could not be opened to read the last reset date).
    bool start(const std::vector<std::string>& args, const std::string& defaultIniPath,
               const std::string& logPath);

    // Operations on the list. row is the 0-based selected row, -1 for none.
    void select(int row);
    void toggleStatus(int row);
    void clearNote();
    void toggleLock();
    void stepBackBy(Direction direction);
    void removeBackBy();
    void editNote();
    void openNoteDialog(int key = 0);
    void pickPresetNote(int tag);
    void updatePresetMenu();
    void openNoteMenuAt(int rowUnderPointer); // right button; -1 for none
    void refresh();
    // The live board, about every second while the program is idle (no
    // dialog or message box open): when the board file has changed since it
    // was last seen, shows what it holds now and writes nothing, without the
    // folder's lock (BoardStore::showFileNow; a file caught half rewritten is
    // looked at again at the next call). With an edit of this copy pending,
    // it tries to write it (quietly) and shows the board that write read. A
    // write that met a busy folder is tried again at the next call. While the
    // folder cannot be read, the list says since when the board is shown and
    // that the user's change waits. nowMs: a steady clock's milliseconds.
    LookResult watchBoardFile(std::int64_t nowMs = steadyMilliseconds());
    static std::int64_t steadyMilliseconds();
    void minimise();
    void exit();
    // Maps a key to its action and runs it.
    KeyAction pressKey(KeyPress key);
    static KeyAction keyActionOf(KeyPress key);

    bool aborted() const { return session_.aborted(); }
    Session& session() { return session_; }
    // The main list: its rows and the selection (CurrentIndex).
    ListPresenter& presenter() { return presenter_; }
    const ListPresenter& presenter() const { return presenter_; }
    // The preset notes and the list's look have changed with the settings.
    void settingsChanged() override;
    // The caption of PopupMenu1's item i (0..9); empty for any other i.
    std::string presetMenuCaption(int index) const;

  private:
    bool ownRecord(int n) const;
    // The settings that decide an edit of slot n.
    record::EditRules editRules(int n) const;
    // True when the record may be edited; otherwise shows the lock warning.
    bool lockGuard(int n);
    // Asks before a change to someone else's record (opening: the question's
    // start, or null for none) when the office wants it, then hands the edit
    // to the store and shows the row. False when nothing is to be written.
    bool commit(int n, record::Edit edit, const char* opening);
    // CurrentIndex when it is a record in use, else 0.
    int selectedRecord() const { return presenter_.selectedRecord(); }

    BoardStore& store() { return session_.store(); }
    const BoardStore& store() const { return session_.store(); }
    const LocalSettings& settings() const { return session_.settings(); }
    const DebugLog& log() const { return session_.log(); }

    void showBoardStatus();
    // Every read of the board file (a cycle, a look) marks when the board
    // shown was read.
    void boardChanged(const BoardChange& change) override;

    Session& session_;
    UserDialogs& dialogs_;
    // When the board shown was last read, and whether a look since found the
    // folder unreadable.
    LocalTime shownAt_{};
    bool boardStale_ = false;
    std::string shownStatus_;
    MainWindowView& view_;
    NoteDialogLauncher& noteDialog_;
    ListPresenter presenter_;
    std::array<std::string, 10> popupCaptions_;
};

} // namespace velmir
