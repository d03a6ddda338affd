// The main window for screen readers and the keyboard: every button's name
// and description, each row read as a sentence that follows the record, and
// the keys that stand in for the mouse (Enter and Space for a double-click,
// the menu key for a right click).
#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "main_window_harness.h"
#include "mainwindow/note_dialog.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

QString spoken(MainWindowHarness& h, int row) {
    return h.form.ListBox1->item(row)->data(Qt::AccessibleTextRole).toString();
}

} // namespace

class MainWindowAccessTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void buttonsHaveNamesAndHints();
    void rowsAreReadAsSentences();
    void keysStandInForTheMouse();
    void noteDialogIsNamedAndTabbable();
};

void MainWindowAccessTest::buttonsHaveNamesAndHints() {
    MainWindowHarness h;
    QVERIFY(h.start());
    for (GlassButton* b : h.form.buttons()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        QVERIFY(a);
        const QString name = a->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && name == name.trimmed() && name.size() > 1, qPrintable(name));
        QCOMPARE(a->text(QAccessible::Description), b->toolTip().trimmed());
    }
    QCOMPARE(h.form.TipsBtn->accessibleName(), QString("Tips and Help"));
    QCOMPARE(h.form.NoteBtn->accessibleName(), QString("Note"));
    // The look stays: the captions are as they were.
    QCOMPARE(h.form.TipsBtn->text(), QString("  ?"));
}

void MainWindowAccessTest::rowsAreReadAsSentences() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QCOMPARE(spoken(h, 0), QString("Ann Able, 201, in"));
    QCOMPARE(spoken(h, 2), QString("Cat Cole, 203, out, Dentist, back by 2:30, locked"));
    QCOMPARE(spoken(h, 4), QString("free"));
    // The painted text is the row text, not the sentence.
    QVERIFY(h.form.ListBox1->item(0)->text().startsWith(" Ann Able"));
    // Read through the list's accessible children, as a screen reader does.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.form.ListBox1);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QString("Staff list"));
    bool found = false;
    for (int i = 0; i < list->childCount() && !found; ++i)
        found = list->child(i)->text(QAccessible::Name) == "Ben Best, 202, out, Out to lunch";
    QVERIFY(found);
    // A change of the record is read at once, with since when it stands
    // (the change journal's time of it); the tooltip says the same.
    QCOMPARE(h.form.ListBox1->item(1)->toolTip(), QString());
    h.doubleClickRow(1);
    QCOMPARE(spoken(h, 1), QString("Ben Best, 202, in since 14:05, Out to lunch"));
    QCOMPARE(h.form.ListBox1->item(1)->toolTip(), QString("In since 14:05"));
}

void MainWindowAccessTest::keysStandInForTheMouse() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(3));
    QCOMPARE(h.currentIndex(), 4);
    QTest::keyClick(h.form.ListBox1, Qt::Key_Return);
    QCOMPARE(h.office.slot(4).InOut, std::string("OUT"));
    // A change takes the selection back to the user's own row; the arrow
    // keys move it down again.
    QCOMPARE(h.currentIndex(), 1);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(h.form.ListBox1, Qt::Key_Down);
    QCOMPARE(h.currentIndex(), 4);
    QTest::keyClick(h.form.ListBox1, Qt::Key_Space);
    QCOMPARE(h.office.slot(4).InOut, std::string("IN"));
    QTest::keyClick(h.form.ListBox1, Qt::Key_Menu);
    QTRY_VERIFY(h.form.PopupMenu1->isVisible());
    h.form.PopupMenu1->close();
    QTest::keyClick(h.form.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(h.form.PopupMenu1->isVisible());
    h.form.PopupMenu1->close();
}

void MainWindowAccessTest::noteDialogIsNamedAndTabbable() {
    NoteDialogRequest r;
    r.presetNotes = {"Out to lunch"};
    r.backByText = "Back by";
    FixedClock clock{LocalTime{2024, 3, 5, 14, 5, 0}};
    NoteDialog d(r, clock);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.NoteEditBox->accessibleName(), QString("Note"));
    QCOMPARE(d.SpeedButton2->accessibleName(), QString("Back by 15 minutes later"));
    QCOMPARE(d.SpeedButton2->accessibleDescription(), d.SpeedButton2->toolTip());
    // Tab walks the layout: note, presets, the three back-by buttons, OK,
    // Cancel, Help, and round again.
    const QList<QWidget*> order = {d.NoteListBox,      d.SpeedButton2, d.SpeedButton3,
                                   d.SpeedButton1,     d.OKBtn,        d.CancelBtn,
                                   d.NoteDBHelpButton, d.NoteEditBox};
    QCOMPARE(QApplication::focusWidget(), d.NoteEditBox);
    for (QWidget* w : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w);
    }
    // Space on a back-by button steps the time, and the focus stays.
    d.SpeedButton2->setFocus();
    QTest::keyClick(d.SpeedButton2, Qt::Key_Space);
    QCOMPARE(d.noteText(), std::string("Back by 2:15"));
    // Enter presses the focused button too; in the note box it takes OK.
    QTest::keyClick(d.SpeedButton2, Qt::Key_Return);
    QCOMPARE(d.noteText(), std::string("Back by 2:30"));
    QVERIFY(d.isVisible());
    d.NoteEditBox->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

QTEST_MAIN(MainWindowAccessTest)
#include "main_window_access_qtest.moc"
