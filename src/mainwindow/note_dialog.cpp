/*
 * Builds the fixed-size note dialog: a note box, a preset list, a "Back by" group with three small
 * buttons, and OK, Cancel and Help. Notes cross the dialog's edge as Windows-1252 strings,
 * converted with fromAnsi and toAnsi. lastText_ holds the text the dialog last put in the box or
 * accepted from typing, and limitTyping measures edits against it. QtNoteDialogLauncher::run
 * builds the dialog for one request, centres it on the screen, runs it modally and returns the
 * note only on OK.
 */
#include "mainwindow/note_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "board/back_by.h"
#include "board/board_codec.h"
#include "mainwindow/accessible_names.h"
#include "mainwindow/qt_user_dialogs.h"
#include "platform/cp1252.h"
#include "platform/ui/ansi_text.h"

namespace velmir {

namespace {

// Each button is 29 by 24; at x 6, 41 and 76 the three sit 6 pixels apart inside the group.
QToolButton* speedButton(QWidget* parent, const char* caption, const char* hint, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromLatin1(caption));
    b->setToolTip(QString::fromLatin1(hint));
    b->setFocusPolicy(Qt::TabFocus); // a click leaves the focus in the note box
    b->setGeometry(x, y, 29, 24);
    return b;
}

} // namespace

// BackBy keeps the request's back-by text for the lifetime of the dialog; stepBackBy and
// clearBackByText hand it to the back-by helpers.
NoteDialog::NoteDialog(const NoteDialogRequest& request, const Clock& clock, QWidget* parent)
    : QDialog(parent), clock_(clock), BackBy(request.backByText) {
    setObjectName("NoteDB");
    setWindowTitle(QStringLiteral("Enter or select a note"));
    setFixedSize(327, 168);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(QApplication::font());

    NoteEditBox = new QLineEdit(this);
    NoteEditBox->setObjectName("NoteEditBox");
    NoteEditBox->setGeometry(8, 8, 311, 22);

    NoteListBox = new QListWidget(this);
    NoteListBox->setObjectName("NoteListBox");
    NoteListBox->setGeometry(8, 38, 193, 92);
    for (const auto& preset : request.presetNotes)
        NoteListBox->addItem(fromAnsi(preset));

    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::Box);
    group->setFrameShadow(QFrame::Sunken);
    group->setGeometry(208, 38, 111, 62);
    // The caption spans the group and wraps over as many lines as the font
    // needs; the buttons sit below it and the group grows to hold them.
    Label1 = new QLabel(QStringLiteral("Insert \"Back by\" time"), group);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // The label fills the group between its frame edges, and heightForWidth gives the height its
    // wrapped lines need at that width.
    const int inner = group->width() - 2 * group->frameWidth();
    Label1->setGeometry(group->frameWidth(), 4, inner, Label1->heightForWidth(inner));
    // The buttons sit at y 30 unless the label reaches lower. A label ending at y 20 gives max(30,
    // 25) = 30; one ending at y 40 gives 45.
    const int buttonsTop = std::max(30, Label1->geometry().bottom() + 5);
    SpeedButton2 = speedButton(
        group, "/\\", "Inserts and increases the 'Back by' time by 15 minutes.", 6, buttonsTop);
    SpeedButton3 = speedButton(group, "x", "Removes the 'Back by' time.", 41, buttonsTop);
    SpeedButton1 = speedButton(
        group, " \\/ ", "Inserts and decreases the 'Back by' time by 15 minutes.", 76, buttonsTop);
    // The group's height is buttonsTop plus the 24-pixel button and an 8-pixel margin. For
    // buttonsTop 30 that is 62, the height it was created with.
    group->resize(group->width(), buttonsTop + SpeedButton1->height() + 8);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton3->setObjectName("SpeedButton3");
    SpeedButton1->setObjectName("SpeedButton1");

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(88, 137, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(166, 137, 75, 25);
    NoteDBHelpButton = new QPushButton(QStringLiteral("Help"), this);
    NoteDBHelpButton->setObjectName("NoteDBHelpButton");
    NoteDBHelpButton->setGeometry(244, 137, 75, 25);

    setTabOrder(NoteEditBox, NoteListBox);
    setTabOrder(NoteListBox, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton3);
    setTabOrder(SpeedButton3, SpeedButton1);
    setTabOrder(SpeedButton1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, NoteDBHelpButton);
    enterPressesFocusedButton(this);

    group->setAccessibleName(Label1->text());
    NoteEditBox->setAccessibleDescription(QStringLiteral("Type a note, or pick a preset note"));
    nameControls(this, {{"NoteEditBox", "Note"},
                        {"NoteListBox", "Preset notes"},
                        {"SpeedButton2", "Back by 15 minutes later"},
                        {"SpeedButton3", "Remove the Back by time"},
                        {"SpeedButton1", "Back by 15 minutes earlier"}});

    // setNoteText also records the initial text as lastText_, so a starting note longer than
    // NoteEditLimit is kept whole.
    setNoteText(request.initialText);

    connect(NoteEditBox, &QLineEdit::textEdited, this, &NoteDialog::limitTyping);
    // A click on a preset note (or a change of its selection by the keyboard)
    // copies it into the note box; a double-click copies it and closes.
    connect(NoteListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { setNoteText(toAnsi(it->text())); });
    // This also fires on keyboard moves through the list. A cleared selection leaves the note box
    // as it is.
    connect(NoteListBox, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = NoteListBox->selectedItems();
        if (!selected.isEmpty())
            setNoteText(toAnsi(selected.first()->text()));
    });
    connect(NoteListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        setNoteText(toAnsi(it->text()));
        accept();
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { stepBackBy(Direction::Up); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { stepBackBy(Direction::Down); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { clearBackByText(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // openHelp is set by the launcher; while it is empty, Help does nothing.
    connect(NoteDBHelpButton, &QPushButton::clicked, this, [this] {
        if (openHelp)
            openHelp("insert_a_note");
    });
}

std::string NoteDialog::noteText() const {
    return toAnsi(NoteEditBox->text());
}

// Going through lastText_ lets the dialog's own text set the length that typing may reach. The
// caret goes to the end with nothing selected.
void NoteDialog::setNoteText(const std::string& cp1252) {
    lastText_ = fromAnsi(cp1252);
    NoteEditBox->setText(lastText_);
    NoteEditBox->deselect();
    NoteEditBox->setCursorPosition(static_cast<int>(lastText_.size()));
}

// Typing (or pasting) stops at NoteEditLimit characters; a longer text put
// there by the dialog itself stays whole, and can only be shortened.
void NoteDialog::limitTyping(const QString& text) {
    // With 20 allowed, a text of 23 characters and the cursor at 10, the excess is 3 and the cut
    // starts at 7. Characters 7 to 9, the ones just typed, are removed and the cursor returns to
    // 7. A cursor nearer the start than the excess makes the cut start at 0.
    const qsizetype allowed = std::max<qsizetype>(NoteEditLimit, lastText_.size());
    if (text.size() > allowed) {
        const qsizetype excess = text.size() - allowed;
        const int cursor = NoteEditBox->cursorPosition();
        const qsizetype cut = std::max<qsizetype>(0, cursor - excess);
        QString kept = text;
        kept.remove(cut, excess);
        NoteEditBox->setText(kept);
        NoteEditBox->setCursorPosition(static_cast<int>(cut));
    }
    // Updating after every edit means shortening a long text also lowers the allowance, down to
    // NoteEditLimit.
    lastText_ = NoteEditBox->text();
}

// The current clock time is passed so the helper can insert a back-by time when the note has none;
// the result replaces the whole note.
void NoteDialog::stepBackBy(Direction direction) {
    setNoteText(stepBackByTime(noteText(), direction, BackBy, timeText(clock_)));
}

// An empty result from clearBackBy leaves the note untouched.
void NoteDialog::clearBackByText() {
    if (auto cleared = clearBackBy(noteText(), BackBy))
        setNoteText(*cleared);
}

// The base class is shown first, and the focus and caret are set after it; setting them before
// showing would be undone.
void NoteDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (!visible)
        return;
    // On opening: the focus in the note box, the caret after the text and
    // nothing selected (showing a dialog would otherwise select it all).
    NoteEditBox->setFocus(Qt::OtherFocusReason);
    NoteEditBox->deselect();
    NoteEditBox->setCursorPosition(static_cast<int>(NoteEditBox->text().size()));
}

std::optional<std::string> QtNoteDialogLauncher::run(const NoteDialogRequest& request) {
    NoteDialog dialog(request, clock_, parent_);
    dialog.openHelp = openHelp;
    // Without a parent the primary screen is used; with no screen at all the dialog keeps its
    // default position.
    QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(screen->availableGeometry().center() -
                    QPoint(dialog.width() / 2, dialog.height() / 2));
    // Cancel, Escape or closing the window all give something other than Accepted, so the caller
    // gets nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.noteText();
}

} // namespace velmir
