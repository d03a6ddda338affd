// The note dialog edits only its own text (preset notes, back-by buttons, the
// typing limit, Windows-1252 on the way in and out); through the main window
// its text is stored on OK and nothing on Cancel.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "main_window_harness.h"
#include "mainwindow/note_dialog.h"
#include "modal_helper.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

// The third preset holds é as the single Windows-1252 byte 0xE9, so the list must decode it.
NoteDialogRequest request(std::string initial) {
    NoteDialogRequest r;
    r.initialText = std::move(initial);
    r.presetNotes = {"Out to lunch", "In a meeting", "Caf\xE9"};
    r.backByText = "Back by";
    return r;
}

// The centre of the item's rectangle, in viewport coordinates, which is where the mouse events are
// sent.
QPoint itemPoint(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

// Each slot makes its own dialog with a fixed clock, so back-by times do not depend on the real
// time.
class NoteDialogTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void backByButtonsEditTheText();
    void presetNotesAreCopiedAndDoubleClickAccepts();
    void typingStopsAt69ButBuiltTextStaysWhole();
    void textCrossesAsWindows1252();
    void opensWithTheCaretAfterTheText();
    void okStoresTheNoteAndCancelNothing();
};

void NoteDialogTest::backByButtonsEditTheText() {
    // At 14:05: button 2 on an empty note gives 2:15 and button 1 gives 1:45; button 2 moves an
    // existing 2:15 on to 2:30; other text keeps its place before the back-by part; button 3
    // removes the back-by part and its space, and leaves a note without one as it is.
    FixedClock clock{LocalTime{2024, 3, 5, 14, 5, 0}};
    const struct {
        const char* start;
        const char* button;
        const char* result;
    } cases[] = {
        {"", "SpeedButton2", "Back by 2:15"},
        {"", "SpeedButton1", "Back by 1:45"},
        {"Back by 2:15", "SpeedButton2", "Back by 2:30"},
        {"Dentist", "SpeedButton2", "Dentist Back by 2:15"},
        {"Dentist Back by 2:30", "SpeedButton3", "Dentist"},
        {"Back by 2:30", "SpeedButton3", ""},
        {"Out to lunch", "SpeedButton3", "Out to lunch"},
    };
    for (const auto& c : cases) {
        // Logs which case is running, so a failure shows the button and the starting text.
        qInfo("%s on '%s'", c.button, c.start);
        NoteDialog dialog(request(c.start), clock);
        // Buttons are found by object name, as the table lists them.
        QTest::mouseClick(dialog.findChild<QToolButton*>(c.button), Qt::LeftButton);
        QCOMPARE(dialog.noteText(), std::string(c.result));
        // No case closes the dialog, so its result stays Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open, nothing accepted
    }
    NoteDialog dialog(request(""), clock);
    QCOMPARE(dialog.SpeedButton2->toolTip(),
             QString("Inserts and increases the 'Back by' time by 15 minutes."));
    QCOMPARE(dialog.Label1->text(), QString("Insert \"Back by\" time"));
}

// A single click on a preset copies it into the text; a double click copies it and accepts.
void NoteDialogTest::presetNotesAreCopiedAndDoubleClickAccepts() {
    FixedClock clock;
    NoteDialog dialog(request("typed"), clock);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Row 1 replaces the typed text with "In a meeting" and the dialog stays open.
    QTest::mouseClick(dialog.NoteListBox->viewport(), Qt::LeftButton, {},
                      itemPoint(dialog.NoteListBox, 1));
    QCOMPARE(dialog.noteText(), std::string("In a meeting"));
    QVERIFY(dialog.isVisible());

    // A double-click as the system delivers it: press, release, double-click, release.
    const QPoint first = itemPoint(dialog.NoteListBox, 0);
    // A click before the double click, because the first press of a double click reaches the
    // widget as an ordinary press.
    QTest::mouseClick(dialog.NoteListBox->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(dialog.NoteListBox->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(dialog.NoteListBox->viewport(), Qt::LeftButton, {}, first);
    // The double click accepted the dialog with row 0's text.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.noteText(), std::string("Out to lunch"));

    // Help names its topic.
    std::string topic;
    NoteDialog other(request(""), clock);
    // The help hook receives the topic name instead of opening a viewer.
    other.openHelp = [&topic](const std::string& t) { topic = t; };
    QTest::mouseClick(other.NoteDBHelpButton, Qt::LeftButton);
    QCOMPARE(topic, std::string("insert_a_note"));
}

// Typing is held to 69 characters, but a stored note and back-by text may go past that.
void NoteDialogTest::typingStopsAt69ButBuiltTextStaysWhole() {
    FixedClock clock{LocalTime{2024, 3, 5, 14, 5, 0}};
    {
        NoteDialog dialog(request(""), clock);
        // Of 75 presses only the first 69 are kept.
        QTest::keyClicks(dialog.NoteEditBox, QString(75, 'a'));
        QCOMPARE(dialog.noteText(), std::string(69, 'a'));
    }
    {
        // A stored note of 70 characters arrives whole and can only shrink.
        NoteDialog dialog(request(std::string(70, 'b')), clock);
        QCOMPARE(dialog.noteText().size(), size_t(70));
        // At 70 characters, already past the limit, a typed C is refused and the length stays 70.
        QTest::keyClick(dialog.NoteEditBox, Qt::Key_C);
        QCOMPARE(dialog.noteText().size(), size_t(70));
        // Backspace still shortens the text, to 69.
        QTest::keyClick(dialog.NoteEditBox, Qt::Key_Backspace);
        QCOMPARE(dialog.noteText(), std::string(69, 'b'));
    }
    {
        // The back-by buttons are not held to the typing limit.
        NoteDialog dialog(request(std::string(69, 'c')), clock);
        QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
        // 69 + 13 = 82 characters: the appended " Back by 2:15" is not cut.
        QCOMPARE(dialog.noteText(), std::string(69, 'c') + " Back by 2:15");
    }
}

void NoteDialogTest::textCrossesAsWindows1252() {
    FixedClock clock;
    // The bytes 0xE9 and 0x80 arrive as é and €.
    NoteDialog dialog(request("Caf\xE9 \x80"), clock);
    QCOMPARE(dialog.NoteEditBox->text(), QString::fromUtf8("Café €"));
    QCOMPARE(dialog.NoteListBox->item(2)->text(), QString::fromUtf8("Café"));
    // Reading the text out gives back the same two bytes.
    QCOMPARE(dialog.noteText(), std::string("Caf\xE9 \x80"));
    // What Windows-1252 cannot hold becomes "?".
    dialog.NoteEditBox->setText(QString::fromUtf8("Ω meeting"));
    // Ω has no Windows-1252 byte, so it becomes "?".
    QCOMPARE(dialog.noteText(), std::string("? meeting"));
}

void NoteDialogTest::opensWithTheCaretAfterTheText() {
    FixedClock clock;
    NoteDialog dialog(request("Out to lunch"), clock);
    QCOMPARE(dialog.windowTitle(), QString("Enter or select a note"));
    QCOMPARE(dialog.size(), QSize(327, 168));
    // OK is the default button, so Return accepts.
    QVERIFY(dialog.OKBtn->isDefault());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The back-by caption is shown whole: its text inside the label, the label
    // inside its group and clear of the buttons below it.
    const QLabel* label = dialog.Label1;
    const QRect room = label->contentsRect();
    // The label's alignment plus word wrap, when set, are the flags its text is drawn with, so the
    // bounding rectangle matches what is shown.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The text's drawn box must fit inside the label's contents, or the caption would be clipped.
    QVERIFY(room.contains(label->fontMetrics().boundingRect(room, flags, label->text())));
    QVERIFY(label->parentWidget()->contentsRect().contains(label->geometry()));
    QVERIFY(label->geometry().bottom() < dialog.SpeedButton2->geometry().top());
    QVERIFY(label->parentWidget()->contentsRect().contains(dialog.SpeedButton1->geometry()));
    // The whole group ends above OK.
    QVERIFY(label->parentWidget()->geometry().bottom() < dialog.OKBtn->geometry().top());
    QCOMPARE(QApplication::focusWidget(), dialog.NoteEditBox);
    QVERIFY(!dialog.NoteEditBox->hasSelectedText());
    // No selection, and the caret is at 12, the length of "Out to lunch", so typing adds to the
    // end instead of replacing the note.
    QCOMPARE(dialog.NoteEditBox->cursorPosition(), 12);
    // Esc closes the dialog as Rejected.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void NoteDialogTest::okStoresTheNoteAndCancelNothing() {
    MainWindowHarness h(/*realNoteDialog=*/true);
    QVERIFY(h.start());
    // Selects the row whose note the checks below read as slot 4.
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(3));

    // A letter in the list opens the dialog with that capital; OK stores it.
    QString shown;
    // The handler is set before the key, because the key opens a modal dialog that blocks until
    // the dialog closes.
    whenModalShows<NoteDialog>([&shown](NoteDialog* d) {
        shown = d->NoteEditBox->text();
        // The dialog already holds "D", so these keys make "Dentist".
        QTest::keyClicks(d->NoteEditBox, "entist");
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    QTest::keyClick(h.form.ListBox1, Qt::Key_D);
    QCOMPARE(shown, QString("D"));
    // OK stored the whole text in the selected slot.
    QCOMPARE(h.office.slot(4).Note, std::string("Dentist"));

    // Cancel (or Esc) stores nothing.
    whenModalShows<NoteDialog>([](NoteDialog* d) {
        QTest::keyClicks(d->NoteEditBox, "xyz");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // The Note button opens the same dialog.
    QTest::mouseClick(h.form.NoteBtn, Qt::LeftButton);
    QCOMPARE(h.office.slot(4).Note, std::string("Dentist"));
    // No modal window is left open after Esc.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(NoteDialogTest)
#include "note_dialog_qtest.moc"
