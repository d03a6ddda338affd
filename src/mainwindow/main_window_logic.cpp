#include "mainwindow/main_window_logic.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "board/back_by.h"
#include "board/board_codec.h"
#include "board/record_edits.h"
#include "mainwindow/main_window_ports.h"
#include "platform/clock.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

constexpr const char* StatusOpening = "Are you sure you want to change the status for";
constexpr const char* ClearNoteOpening = "Are you sure you want to clear the note for";
constexpr const char* LockOpening = "Are you sure you want to change the Lock for";
constexpr const char* NoteOpening = "Are you sure you want to change the note for";

// Virtual key codes of the navigation keys: Page Up, Page Down, End, Home and
// the four arrows.
constexpr int KeyFirstNavigation = 0x21, KeyLastNavigation = 0x28;

bool isNoteKey(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

} // namespace

MainWindowLogic::MainWindowLogic(Session& session, MainWindowView& view,
                                 NoteDialogLauncher& noteDialog)
    : session_(session), dialogs_(session.dialogs()), view_(view), noteDialog_(noteDialog),
      presenter_(session.store(), view) {
    for (std::size_t i = 0; i < popupCaptions_.size(); ++i)
        popupCaptions_[i] = "Note" + std::to_string(i + 1);
    session_.addObserver(*this);
    session_.store().addObserver(static_cast<BoardObserver&>(*this));
}

MainWindowLogic::~MainWindowLogic() {
    session_.store().removeObserver(static_cast<BoardObserver&>(*this));
    session_.removeObserver(*this);
}

void MainWindowLogic::boardChanged(const BoardChange& change) {
    if (!change.read)
        return;
    shownAt_ = session_.clock().now();
    boardStale_ = false;
}

void MainWindowLogic::settingsChanged() {
    // New column widths or colours: every row is built again, whether or not
    // a board cycle follows.
    presenter_.setLook(RowLook::of(settings()));
    updatePresetMenu();
}

bool MainWindowLogic::start(const std::vector<std::string>& args, const std::string& defaultIniPath,
                            const std::string& logPath) {
    if (!session_.start(args, defaultIniPath, logPath) && session_.boardUnreachable())
        return false;

    presenter_.showSelection();

    if (settings().CheckForMessages) {
        view_.startNewMessageTimer();
        log().trace("Check for messages timer activated");
    }
    if (session_.aborted())
        return false;
    // Last of all: a start that found its settings file offers the tip of
    // the day (StartNum was counted when the settings were read).
    if (settings().tipsFlag)
        view_.showTipOfTheDay();
    return true;
}

std::string MainWindowLogic::presetMenuCaption(int index) const {
    if (index < 0 || index >= static_cast<int>(popupCaptions_.size()))
        return {};
    return popupCaptions_[static_cast<std::size_t>(index)];
}

// ---- the common rules -------------------------------------------------------

bool MainWindowLogic::ownRecord(int n) const {
    return store().board().slot(n).Name == settings().DefaultStaffName;
}

record::EditRules MainWindowLogic::editRules(int n) const {
    record::EditRules rules;
    rules.ownRecord = ownRecord(n);
    rules.hasDefaultOutNote = settings().HasDefaultOutNote;
    rules.defaultOutNote = settings().DefaultOutNote;
    rules.noteMakesOut = settings().NoteMakesOut;
    rules.backByText = settings().BackByText;
    return rules;
}

bool MainWindowLogic::lockGuard(int n) {
    if (store().board().slot(n).Lock == LockOff)
        return true;
    dialogs_.warning(record::LockedWarning);
    return false;
}

// The edit, decided on the record as shown, goes to the store and the cycle.
// The question comes first where one is asked (opening not null). While a box
// or dialog is open the board can be re-read (a restore from the taskbar):
// the edit then goes to the record it was decided on, and only while that
// record is still in use and, unless the edit is the lock itself, unlocked;
// the cycle checks the same again on the record it reads from the file.
bool MainWindowLogic::commit(int n, record::Edit edit, const char* opening) {
    if (opening && edit.name != settings().DefaultStaffName &&
        session_.officeOptions().ConfirmChanges) {
        if (!dialogs_.confirm(opening + edit.name + "?"))
            return false;
    }
    if (!store().addEdit(n, std::move(edit)))
        return false;
    presenter_.refreshRow(n);
    return true;
}

// ---- selection and status ---------------------------------------------------

void MainWindowLogic::select(int row) {
    presenter_.click(row);
}

void MainWindowLogic::toggleStatus(int row) {
    log().trace("List box double-clicked.");
    if (row < 0 || row >= MaxStaff)
        return;
    presenter_.setCurrentIndex(row + 1);
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    record::Edit edit = record::statusToggled(store().board().slot(n), editRules(n));
    const bool goesIn = edit.inOut == "IN";
    if (!commit(n, std::move(edit), StatusOpening))
        return;
    if (goesIn)
        view_.setIconOn();
    store().update();
}

void MainWindowLogic::clearNote() {
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    record::Edit edit = record::noteCleared(store().board().slot(n), editRules(n));
    const bool goesIn = edit.inOut == "IN";
    if (!commit(n, std::move(edit), ClearNoteOpening))
        return;
    if (goesIn)
        view_.setIconOn();
    store().update();
}

void MainWindowLogic::toggleLock() {
    log().trace("LOCK button clicked.");
    int n = selectedRecord();
    if (n == 0)
        return;

    if (commit(n, record::lockToggled(store().board().slot(n)), LockOpening))
        store().update();
}

// ---- back-by time -----------------------------------------------------------

void MainWindowLogic::stepBackBy(Direction direction) {
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    record::Edit edit = record::backByStepped(store().board().slot(n), direction, editRules(n),
                                              timeText(session_.clock()));
    if (!commit(n, std::move(edit), nullptr))
        return;
    view_.focusList();
    store().update();
}

void MainWindowLogic::removeBackBy() {
    log().trace("Clear Back By Time button clicked.");
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    std::optional<record::Edit> edit = record::backByRemoved(store().board().slot(n), editRules(n));
    if (!edit || !commit(n, std::move(*edit), nullptr))
        return;
    view_.focusList();
    store().update();
}

// ---- notes ------------------------------------------------------------------

void MainWindowLogic::editNote() {
    log().trace("NOTES button clicked.");
    openNoteDialog();
}

void MainWindowLogic::openNoteDialog(int key) {
    int n = selectedRecord();
    if (n == 0)
        return;

    NoteDialogRequest request;
    const StaffRecord shown = store().board().slot(n);
    if (isNoteKey(key))
        request.initialText = std::string(1, static_cast<char>(key));
    else
        request.initialText = shown.Note == " " ? std::string() : shown.Note;
    if (!lockGuard(n))
        return;
    request.presetNotes = settings().presetNotes;
    request.backByText = settings().BackByText;

    std::optional<std::string> text = noteDialog_.run(request);
    if (!text)
        return;
    // The note is decided on OK, for the record it was typed for. The board
    // may have been re-read while the dialog was open: the record as the list
    // shows it now decides the status under NoteMakesOut, as long as it is
    // still that record; if it is not (or is locked now), nothing is asked.
    if (!store().recordInUse(n) || store().board().slot(n).Name != shown.Name || !lockGuard(n))
        return;
    record::Edit edit = record::noteSet(store().board().slot(n), *text, editRules(n));
    if (commit(n, std::move(edit), NoteOpening))
        store().update();
}

void MainWindowLogic::pickPresetNote(int tag) {
    if (tag < 0 || tag >= static_cast<int>(popupCaptions_.size()))
        return;
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    record::Edit edit = record::noteSet(
        store().board().slot(n), popupCaptions_[static_cast<std::size_t>(tag)], editRules(n));
    if (commit(n, std::move(edit), NoteOpening))
        store().update();
}

void MainWindowLogic::updatePresetMenu() {
    const std::vector<std::string>& presets = settings().presetNotes;
    for (std::size_t i = 0; i < popupCaptions_.size(); ++i) {
        const std::string text = i < presets.size() ? presets[i] : std::string();
        if (text.size() > 1) {
            popupCaptions_[i] = text;
            view_.setPopupItem(static_cast<int>(i), true, text);
        } else {
            view_.setPopupItem(static_cast<int>(i), false, popupCaptions_[i]);
        }
    }
}

// ---- mouse and keyboard -----------------------------------------------------

void MainWindowLogic::openNoteMenuAt(int rowUnderPointer) {
    if (rowUnderPointer < 0 || rowUnderPointer >= MaxStaff)
        return;
    int n = rowUnderPointer + 1;
    presenter_.selectSlot(n);
    if (store().recordInUse(n))
        view_.popupNoteMenu();
}

KeyAction MainWindowLogic::keyActionOf(KeyPress key) {
    if (key.key == KeyBackspace || key.key == KeyDelete)
        return KeyAction::ClearNote;
    if (key.key == KeyF1)
        return KeyAction::TipsAndHelp;
    if (key.key >= KeyFirstNavigation && key.key <= KeyLastNavigation)
        return KeyAction::Navigate;
    if (key.ctrl) {
        switch (key.key) {
        case 'L':
            return KeyAction::Lock;
        case 'M':
            return KeyAction::Messages;
        case 'N':
            return KeyAction::Note;
        case 'R':
            return KeyAction::Refresh;
        case 'S':
            return KeyAction::Setup;
        case 'T':
            return KeyAction::TipsAndHelp;
        case 'X':
            return KeyAction::Exit;
        case 'Z':
            return KeyAction::Minimise;
        default:
            return KeyAction::None;
        }
    }
    return isNoteKey(key.key) ? KeyAction::StartNote : KeyAction::None;
}

KeyAction MainWindowLogic::pressKey(KeyPress key) {
    KeyAction action = keyActionOf(key);
    switch (action) {
    case KeyAction::ClearNote:
        clearNote();
        break;
    case KeyAction::Lock:
        toggleLock();
        break;
    case KeyAction::Messages:
        view_.openMessages();
        break;
    case KeyAction::Note:
        editNote();
        break;
    case KeyAction::Refresh:
        // A refresh without ReadStaffFile's check for a missing board file.
        store().update();
        break;
    case KeyAction::Setup:
        view_.openSetup();
        break;
    case KeyAction::TipsAndHelp:
        view_.openTipsAndHelp();
        break;
    case KeyAction::Exit:
        exit();
        break;
    case KeyAction::Minimise:
        minimise();
        break;
    case KeyAction::StartNote:
        openNoteDialog(key.key);
        break;
    case KeyAction::Navigate:
    case KeyAction::None:
        break;
    }
    return action;
}

// ---- window buttons ---------------------------------------------------------

void MainWindowLogic::refresh() {
    store().readBoard();
}

LookResult MainWindowLogic::watchBoardFile(std::int64_t nowMs) {
    // A tick that comes while a cycle waits for a busy folder (the window
    // keeps painting meanwhile) starts nothing.
    if (store().operating())
        return LookResult::Pending;
    LookResult result = LookResult::Unchanged;
    if (store().hasPendingEdits()) {
        // The user's change waits (the folder was busy, or could not be
        // reached): each look tries to write it, and takes the others'
        // changes with it; a look that cannot write shows nothing.
        const CycleOutcome outcome = store().writePendingQuietly();
        result = outcome.written ? LookResult::Shown
                 : outcome.busy  ? LookResult::Busy
                                 : LookResult::Unreadable;
    } else {
        // Read only when the file changed; a file that cannot be read is
        // said once, until it changes.
        result = store().showFileNow(nowMs);
    }
    if (result == LookResult::Unreadable)
        boardStale_ = true; // (a read clears it)
    showBoardStatus();
    // The journal's lines of other copies' changes (a copy writes them just
    // after its board), and back-by times that have passed meanwhile.
    presenter_.lookAtJournal();
    return result;
}

std::int64_t MainWindowLogic::steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MainWindowLogic::showBoardStatus() {
    std::string status;
    if (boardStale_) {
        const LocalTime& t = shownAt_;
        char when[8];
        std::snprintf(when, sizeof when, "%02d:%02d", t.hour % 100, t.minute % 100);
        status =
            "The board folder cannot be read: the board is shown as of " + std::string(when) + ".";
        if (store().hasPendingEdits())
            status += " Your change waits to be saved.";
    }
    if (status != shownStatus_) {
        shownStatus_ = status;
        view_.setBoardStatus(status);
    }
}

void MainWindowLogic::minimise() {
    log().trace("MINIMISE button clicked.");
    if (!view_.iconTimerActive())
        view_.startIconTimer();
    view_.minimise();
}

void MainWindowLogic::exit() {
    view_.exitProgram();
}

} // namespace velmir
