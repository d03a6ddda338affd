#include "mainwindow/main_window_logic.h"

#include <utility>

#include "board/back_by.h"
#include "board/board_codec.h"
#include "board/record_edits.h"
#include "mainwindow/main_window_ports.h"
#include "platform/clock.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

constexpr const char* LockedWarning = "This record is locked. Click [Lock] to unlock it.";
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

bool isBlankNote(const std::string& note) {
    return note.empty() || note == " ";
}

} // namespace

MainWindowLogic::MainWindowLogic(Session& session, MainWindowView& view,
                                 NoteDialogLauncher& noteDialog, FileChangeWatch::Stat boardStat)
    : session_(session), dialogs_(session.dialogs()), view_(view), noteDialog_(noteDialog),
      presenter_(session.store(), view), boardWatch_(std::move(boardStat)) {
    for (std::size_t i = 0; i < popupCaptions_.size(); ++i)
        popupCaptions_[i] = "Note" + std::to_string(i + 1);
    session_.addObserver(*this);
}

MainWindowLogic::~MainWindowLogic() {
    session_.removeObserver(*this);
}

void MainWindowLogic::settingsChanged() {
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
    return !session_.aborted();
}

std::string MainWindowLogic::presetMenuCaption(int index) const {
    if (index < 0 || index >= static_cast<int>(popupCaptions_.size()))
        return {};
    return popupCaptions_[static_cast<std::size_t>(index)];
}

// ---- the common rules -------------------------------------------------------

bool MainWindowLogic::ownRecord(int n) const {
    return store().board.slot(n).Name == settings().DefaultStaffName;
}

bool MainWindowLogic::confirmChange(int n, const std::string& opening, bool mustBeUnlocked) {
    if (ownRecord(n) || !session_.officeOptions().ConfirmChanges)
        return true;
    const std::string name = store().board.slot(n).Name;
    return dialogs_.confirm(opening + name + "?") && stillHolds(n, name, mustBeUnlocked);
}

bool MainWindowLogic::stillHolds(int n, const std::string& name, bool mustBeUnlocked) {
    if (!store().recordInUse(n) || store().board.slot(n).Name != name)
        return false;
    return !mustBeUnlocked || lockGuard(n);
}

bool MainWindowLogic::lockGuard(int n) {
    if (store().board.slot(n).Lock == LockOff)
        return true;
    dialogs_.warning(LockedWarning);
    return false;
}

void MainWindowLogic::finish(int n) {
    presenter_.refreshRow(n);
    store().board.slot(n).Changed = true;
    store().update();
}

// Whatever a user types or picks goes through the field cleaning, so that no
// note can break the board file's line for another copy.
void MainWindowLogic::setNote(int n, std::string_view text) {
    record::setNote(store().board.slot(n), text);
}

void MainWindowLogic::applyNoteMakesOut(int n) {
    if (!settings().NoteMakesOut)
        return;
    StaffRecord& r = store().board.slot(n);
    bool blank = isBlankNote(r.Note);
    if (blank && r.InOut == "OUT")
        r.InOut = "IN";
    else if (!blank && r.InOut == "IN")
        r.InOut = "OUT";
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
    if (n == 0 || !lockGuard(n) || !confirmChange(n, StatusOpening))
        return;

    StaffRecord& r = store().board.slot(n);
    if (!record::toggleStatus(r)) {
        if (settings().HasDefaultOutNote && ownRecord(n))
            setNote(n, settings().DefaultOutNote);
    } else {
        if (settings().HasDefaultOutNote)
            r.Note = " ";
        view_.setIconOn();
    }
    finish(n);
}

void MainWindowLogic::clearNote() {
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n) || !confirmChange(n, ClearNoteOpening))
        return;

    StaffRecord& r = store().board.slot(n);
    r.Note = " ";
    if (settings().NoteMakesOut && r.InOut == "OUT") {
        r.InOut = "IN";
        view_.setIconOn();
    }
    finish(n);
}

void MainWindowLogic::toggleLock() {
    log().trace("LOCK button clicked.");
    int n = selectedRecord();
    if (n == 0 || !confirmChange(n, LockOpening, /*mustBeUnlocked=*/false))
        return;

    record::toggleLock(store().board.slot(n));
    finish(n);
}

// ---- back-by time -----------------------------------------------------------

void MainWindowLogic::stepBackBy(Direction direction) {
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    record::stepBackBy(store().board.slot(n), direction, settings().BackByText,
                       timeText(session_.clock()));
    presenter_.refreshRow(n);
    view_.focusList();
    store().update();
}

void MainWindowLogic::removeBackBy() {
    log().trace("Clear Back By Time button clicked.");
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n))
        return;

    if (!record::removeBackBy(store().board.slot(n), settings().BackByText))
        return;
    presenter_.refreshRow(n);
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
    const std::string name = store().board.slot(n).Name;
    const std::string& note = store().board.slot(n).Note;
    if (isNoteKey(key))
        request.initialText = std::string(1, static_cast<char>(key));
    else
        request.initialText = note == " " ? std::string() : note;
    if (!lockGuard(n))
        return;
    request.presetNotes = settings().presetNotes;
    request.backByText = settings().BackByText;

    std::optional<std::string> text = noteDialog_.run(request);
    if (!text)
        return;
    // The board may have been re-read while the dialog was open (a restore from
    // the taskbar): the note goes to the record it was typed for, and only while
    // that record is still in use and unlocked.
    if (!stillHolds(n, name, true) || !confirmChange(n, NoteOpening))
        return;

    setNote(n, *text);
    store().board.slot(n).Changed = true;
    applyNoteMakesOut(n);
    presenter_.refreshRow(n);
    store().update();
}

void MainWindowLogic::pickPresetNote(int tag) {
    if (tag < 0 || tag >= static_cast<int>(popupCaptions_.size()))
        return;
    int n = selectedRecord();
    if (n == 0 || !lockGuard(n) || !confirmChange(n, NoteOpening))
        return;

    setNote(n, popupCaptions_[static_cast<std::size_t>(tag)]);
    store().board.slot(n).Changed = true;
    applyNoteMakesOut(n);
    presenter_.refreshRow(n);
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

LookResult MainWindowLogic::watchBoardFile() {
    if (!boardWatch_.changed(store().files().board()))
        return LookResult::Unchanged;
    const LookResult result = store().showFileNow();
    // Pending or busy: looked at again at the next call. A file that cannot
    // be read is looked at again once it changes.
    if (result == LookResult::Shown || result == LookResult::Unreadable)
        boardWatch_.markSeen();
    return result;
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
