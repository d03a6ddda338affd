// The message window: its controls, captions, hints and size, the hint strip
// fed by the control under the pointer, typing (the changed flag and
// characters Windows-1252 cannot hold), Esc, Send, the name list and Help.
// With VELMIR_SCREENSHOT_DIR set the window is also saved there as
// message_window.png.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "help/help_viewer.h"
#include "help/program_icons.h"
#include "messages/message_alerts.h"
#include "messages/message_files.h"
#include "messages/message_window.h"
#include "messages/qt_message_alerts.h"
#include "platform/paths.h"
#include "support/board_text.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

// Help viewer that opens nothing and keeps each requested topic in order, so a test can check
// which topic Help asked for.
class RecordingHelp : public HelpViewer {
  public:
    QStringList topics;
    void showTopic(std::string_view keyword) override {
        // The string_view is turned into a QString from its data and length, so it need not end in
        // a null.
        topics << QString::fromUtf8(keyword.data(), static_cast<qsizetype>(keyword.size()));
    }
};

// Records 1 to 3 and 5 in use; 4 a free place between them, 6 to 100 free
// places after the last person. The board file is written too: a person's
// files are the files of the name on the board.
MessageWindowRequest request(const TempFolder& dir, int selected = 2) {
    // Folder, a hundred name entries and the selected person: entry n - 1 is record n, and its
    // flag is true only for records 1 to 3 and 5.
    MessageWindowRequest r;
    r.folder = heldPath(dir.path());
    const char* names[] = {" Rev Uraru", " Rev Udida", " Mira Castell\xE9", " ", " Ola Brandt"};
    // The board is written only when the folder has none, so a second request on the same folder
    // keeps any file a test already wrote there.
    if (!dir.exists("staffx.dat"))
        dir.write("staffx.dat", boardWithNames({names[0], names[1], names[2], names[3], names[4]}));
    for (int n = 1; n <= 100; ++n)
        r.names.push_back({n <= 5 ? names[n - 1] : " ", n <= 5 && n != 4});
    // Defaults to person 2, so a window opened on this request shows 2.msg.
    r.selected = selected;
    return r;
}

// A key press as the keyboard delivers it, with its text.
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // Key code 0 with the character as text, so the window gets characters that no key
        // produces, such as those outside Latin-1, just as typed text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

void hover(QWidget* w) {
    // An enter event at (1, 1), inside any control, as the pointer moving onto it would send.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &enter);
}

void leave(QWidget* w) {
    // The matching leave event, as the pointer moving off the control would send.
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Each slot builds its own window on a fresh temporary folder, with recording dialogs and help, so
// no test depends on another.
class MessageWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void controlsCaptionsAndSize();
    void hintStripShowsTheHintUnderThePointer();
    void typingSetsChangedAndShowsUnstorableCharactersAsQuestionMarks();
    void sendButtonWritesTheFileAndTheFlag();
    void sendKeepsEveryByteOfTheLinesNotTyped();
    void nameListShowsAnotherPersonAndAFreeSlotTakesNoTyping();
    void escAsksAboutAChangedTextAndCloses();
    void helpOpensTheMessageTopic();
    void attentionBoxIsAboveAllWindows();
    void flashingIconReachesTheWindowSystem();
};

// Checks names, captions, fixed size, layout order, accessibility and the name list against a
// window opened on person 2.
void MessageWindowTest::controlsCaptionsAndSize() {
    TempFolder dir;
    // The é is the single Windows-1252 byte 0xE9; the memo must show it as é and drop the final
    // CRLF.
    dir.write("2.msg", "Caf\xE9 at ten\r\n");
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(w.objectName(), QStringLiteral("TMessageForm"));
    QCOMPARE(w.windowTitle(), QStringLiteral("VELMIR? Messages"));
    QCOMPARE(w.size(), QSize(342, 273));
    // A minimum size equal to the maximum size means the window cannot be resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());

    QCOMPARE(w.OpenLabel->text(), QStringLiteral("Open message file for:"));
    QCOMPARE(w.OpenLabel->buddy(), w.MessageNamesComboBox);
    QCOMPARE(w.DateTimeLabel->text(),
             QStringLiteral("(Please include the date and time in your message.)"));
    QCOMPARE(w.SaveMsgButton->text(), QStringLiteral("Send File"));
    QCOMPARE(w.ClearButton->text(), QStringLiteral("Clear File"));
    QCOMPARE(w.ExitMsgButton->text(), QStringLiteral("Close"));
    QCOMPARE(w.HelpMsgButton->text(), QStringLiteral("Help"));
    QCOMPARE(w.MessageWindowMemo->objectName(), QStringLiteral("MessageWindow"));
    QCOMPARE(w.MessageWindowMemo->toPlainText(), QString::fromUtf8("Caf\xC3\xA9 at ten"));
    QCOMPARE(w.MessageWindowMemo->palette().color(QPalette::Base), QColor(Qt::yellow));
    QCOMPARE(w.MessageWindowMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Path is never shown, yet it must hold the folder the request named.
    QVERIFY(!w.Path->isVisible());
    QCOMPARE(w.Path->text(), QString::fromStdString(heldPath(dir.path())));

    // Entry n is record n; the free places after the last person are left
    // out, and the list drops down twelve rows at a time.
    QCOMPARE(w.MessageNamesComboBox->count(), 5);
    // Index 1 because entry n is record n and person 2 is selected: 2 - 1 = 1.
    QCOMPARE(w.MessageNamesComboBox->currentIndex(), 1);
    QCOMPARE(w.MessageNamesComboBox->itemText(2), QString::fromUtf8(" Mira Castell\xC3\xA9"));
    // Record 4 is a free place between people, so it stays in the list as its blank name.
    QCOMPARE(w.MessageNamesComboBox->itemText(3), QStringLiteral(" "));
    {
        // A second request on the same folder, with records 6 to 40 filled, so that forty entries
        // stay after the trailing free places are dropped.
        MessageWindowRequest many = request(dir);
        // Record n is vector index n - 1, so Person 6 goes to index 5.
        for (int n = 6; n <= 40; ++n)
            many.names[std::size_t(n - 1)] = {" Person " + std::to_string(n), true};
        MessageWindow big(many, boxes, help);
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big));
        // 40 entries: the last person is record 40, and records 41 to 100 are free places after
        // it.
        QCOMPARE(big.MessageNamesComboBox->count(), 40);
        big.MessageNamesComboBox->showPopup();
        QAbstractItemView* list = big.MessageNamesComboBox->view();
        QTRY_VERIFY(list->isVisible());
        const int row = list->sizeHintForRow(0);
        QVERIFY(row > 0);
        // The visible height divided by one row's height gives the rows shown at once; for example
        // 240 / 20 = 12.
        QCOMPARE(list->viewport()->height() / row, 12);
        big.MessageNamesComboBox->hidePopup();
    }

    // Everything lies inside the window, from top to bottom in order.
    const QList<QWidget*> order = {w.MessageNamesComboBox, w.MessageWindowMemo, w.DateTimeLabel,
                                   w.MessageHelpBox, w.SaveMsgButton};
    // Each control must lie wholly inside the window, and its top must be no higher than the
    // previous control's bottom.
    for (int i = 0; i < order.size(); ++i) {
        QVERIFY2(w.rect().contains(order[i]->geometry()), qPrintable(order[i]->objectName()));
        if (i > 0)
            QVERIFY(order[i]->geometry().top() >= order[i - 1]->geometry().bottom());
    }
    for (QPushButton* b : {w.ClearButton, w.ExitMsgButton, w.HelpMsgButton})
        QVERIFY(w.rect().contains(b->geometry()));
    // No caption is cut.
    for (QLabel* l : {w.OpenLabel, w.DateTimeLabel})
        QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->objectName()));
    // The caption ends before the name list starts, so the two do not overlap.
    QVERIFY(w.OpenLabel->geometry().right() < w.MessageNamesComboBox->geometry().left());

    // Every control has an accessible name and the controls with a hint
    // describe themselves by it.
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.OpenLabel, w.MessageNamesComboBox, w.MessageWindowMemo, w.DateTimeLabel,
             w.MessageHelpBox, w.SaveMsgButton, w.ClearButton, w.ExitMsgButton, w.HelpMsgButton})
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
    // Each control that has a hint must have an accessible description equal to its status tip.
    for (QWidget* c : std::initializer_list<QWidget*>{w.MessageNamesComboBox, w.MessageWindowMemo,
                                                      w.SaveMsgButton, w.ClearButton,
                                                      w.ExitMsgButton, w.HelpMsgButton})
        QCOMPARE(c->accessibleDescription(), c->statusTip());

    // The picture is taken only when the variable is set, so a plain run writes no file.
    const QByteArray shots = qgetenv("VELMIR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // A fuller file is written so the picture shows several lines of messages.
        dir.write("2.msg", "Mon 9:05 - Ann (accounts) rang about the\r\n"
                           "March invoice, please call her on 214.\r\n"
                           "Mon 11:40 - Parcel for you at reception.\r\n"
                           "\r\n"
                           "Tue 8:50 - Car park closed until 10. Mira\r\n");
        // Loads person 2 again, so the memo shows the file just written.
        w.logic().showMessages(2);
        // Hovering Send fills the hint strip, so the picture shows a hint as well.
        hover(w.SaveMsgButton);
        QVERIFY(w.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("message_window.png")));
    }
}

// For each control with a hint, entering it must show that hint whole and leaving it must empty
// the strip.
void MessageWindowTest::hintStripShowsTheHintUnderThePointer() {
    TempFolder dir;
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const std::pair<QWidget*, const char*> hints[] = {
        {w.MessageNamesComboBox, "Select a person to edit their message file."},
        {w.MessageWindowMemo,
         "Click in the window to add or edit messages then click [Send File]."},
        {w.SaveMsgButton, "Resend the current message file."},
        {w.ClearButton, "Clears the message file for this person."},
        {w.ExitMsgButton, "Go back to the main screen."},
        {w.HelpMsgButton, "Help for reading and sending messages"},
    };
    // The pairs are checked one after another, and each leave must empty the strip before the next
    // control is entered.
    for (const auto& [control, hint] : hints) {
        hover(control);
        QCOMPARE(w.MessageHelpBox->text(), QString::fromLatin1(hint));
        // Whole, on at most two lines of the window's font.
        QVERIFY(w.MessageHelpBox->wordWrap());
        // The height the wrapped text needs at the strip's current width must fit in the strip's
        // height, or the hint would be cut off.
        QVERIFY2(w.MessageHelpBox->heightForWidth(w.MessageHelpBox->width()) <=
                     w.MessageHelpBox->height(),
                 hint);
        leave(control);
        QCOMPARE(w.MessageHelpBox->text(), QString());
    }
}

// The memo starts as "No messages." because the folder has no 2.msg.
void MessageWindowTest::typingSetsChangedAndShowsUnstorableCharactersAsQuestionMarks() {
    TempFolder dir;
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.logic().changed());
    w.MessageWindowMemo->moveCursor(QTextCursor::End);
    // The caret is already at the end, so Right moves nothing and must leave the changed flag
    // clear.
    QTest::keyClick(w.MessageWindowMemo, Qt::Key_Right); // moves, changes nothing
    QVERIFY(!w.logic().changed());

    // Return inserts a line break, which is a change.
    QTest::keyClick(w.MessageWindowMemo, Qt::Key_Return);
    QVERIFY(w.logic().changed());
    // Typed: a euro sign, "5", a space, a snowman, a space and an L with a stroke.
    typeText(w.MessageWindowMemo, QString::fromUtf8("\xE2\x82\xAC"
                                                    "5 \xE2\x98\x83 \xC5\x81"));
    // Windows-1252 has the euro but neither the snowman nor the stroked L, so each of those two
    // shows as "?".
    QCOMPARE(w.MessageWindowMemo->toPlainText(), QString::fromUtf8("No messages.\n\xE2\x82\xAC"
                                                                   "5 ? ?"));
    // A character outside the Basic Multilingual Plane takes two UTF-16 units but becomes a single
    // "?"; é and the line break are kept.
    QCOMPARE(storableText(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                            "b\ncaf\xC3\xA9")),
             QString::fromUtf8("a?b\ncaf\xC3\xA9"));

    // The file is written in Windows-1252 with CRLF line ends, so the euro becomes byte 0x80.
    w.SaveMsgButton->click();
    QCOMPARE(dir.read("2.msg"), std::string("No messages.\r\n\x80"
                                            "5 ? ?\r\n"));
}

void MessageWindowTest::sendButtonWritesTheFileAndTheFlag() {
    TempFolder dir;
    // A flag file for person 2 is already there, as a new message would have left one.
    dir.write("2.FLG", FlagFileText);
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    // Opening person 2 removes the flag before the window is even shown.
    QVERIFY(!dir.exists("2.FLG")); // opening took the alert away
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.MessageWindowMemo->moveCursor(QTextCursor::End);
    // Return first, so "Back at 3" becomes a line of its own.
    QTest::keyClick(w.MessageWindowMemo, Qt::Key_Return);
    QTest::keyClicks(w.MessageWindowMemo, "Back at 3");
    QTest::mouseClick(w.SaveMsgButton, Qt::LeftButton);
    QCOMPARE(dir.read("2.msg"), std::string("No messages.\r\nBack at 3\r\n"));
    // Sending writes the flag again, with its single line of text.
    QCOMPARE(dir.read("2.flg"), std::string("New message indicator\r\n"));
    // Exactly one box is shown: the confirmation that the file was sent.
    QCOMPARE(boxes.shown.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(boxes.shown[0].text),
             QStringLiteral("The new message has been updated."));
    // A successful send clears the changed flag.
    QVERIFY(!w.logic().changed());
}

// Send writes back the lines shown byte for byte: a no-break space (0xA0)
// stays one, and so does every other byte a line can hold (the five bytes
// Windows-1252 has no character for included), in lines nobody touched and
// in the line typed into.
void MessageWindowTest::sendKeepsEveryByteOfTheLinesNotTyped() {
    // The file covers every byte value except CR and LF, all on a single line.
    TempFolder dir;
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            everyByte += static_cast<char>(b);
    // Four lines: one with no-break spaces inside it, every byte, two no-break spaces alone, and
    // "End".
    const std::string file = "10\xA0"
                             "a.m.\xA0meeting\r\n" +
                             everyByte + "\r\n\xA0\xA0\r\nEnd\r\n";
    dir.write("2.msg", file);
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The memo drops the final CRLF, so its end is just after "End".
    w.MessageWindowMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.MessageWindowMemo, " ok");
    QTest::keyClick(w.MessageWindowMemo, Qt::Key_Return);
    QTest::keyClicks(w.MessageWindowMemo, "Back at 3");
    w.SaveMsgButton->click();
    // Only the tail changes: "End\r\n" becomes "End ok\r\nBack at 3\r\n"; every byte before it
    // must be written back as it was read.
    QCOMPARE(dir.read("2.msg"), file.substr(0, file.size() - 2) + " ok\r\nBack at 3\r\n");
}

// Down in the list moves from person 2 to person 3, then on to free record 4.
void MessageWindowTest::nameListShowsAnotherPersonAndAFreeSlotTakesNoTyping() {
    TempFolder dir;
    dir.write("3.msg", "For three\r\n");
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The list needs focus for Down to move its selection.
    w.MessageNamesComboBox->setFocus();
    QTest::keyClick(w.MessageNamesComboBox, Qt::Key_Down);
    QCOMPARE(w.logic().person(), 3);
    QCOMPARE(w.MessageWindowMemo->toPlainText(), QStringLiteral("For three"));
    // A person in use can be edited.
    QVERIFY(!w.MessageWindowMemo->isReadOnly());

    // Index 3 is record 4, the free place.
    QTest::keyClick(w.MessageNamesComboBox, Qt::Key_Down); // a free slot
    QCOMPARE(w.logic().person(), 4);
    QCOMPARE(w.MessageWindowMemo->toPlainText(), QStringLiteral("No messages."));
    // A free place shows "No messages." read-only, so typing in it changes nothing.
    QVERIFY(w.MessageWindowMemo->isReadOnly());
    QTest::keyClicks(w.MessageWindowMemo, "x");
    QVERIFY(!w.logic().changed());
    // No box at all, since neither person's text was changed before the selection moved.
    QVERIFY(boxes.shown.empty());
}

// Esc with no change closes at once; after a change it asks about sending before closing.
void MessageWindowTest::escAsksAboutAChangedTextAndCloses() {
    TempFolder dir;
    RecordingDialogs boxes;
    RecordingHelp help;
    {
        MessageWindow w(request(dir), boxes, help);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // No question is asked because nothing was typed.
        QVERIFY(boxes.shown.empty());
    }
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClicks(w.MessageWindowMemo, "Note");
    // The recorder answers yes to the next question, which is the question about sending.
    boxes.answers = {true};
    QTest::keyClick(w.MessageWindowMemo, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(QString::fromStdString(boxes.shown.at(0).text),
             QStringLiteral("The previous message was changed. Do you want to send it?"));
    // The yes answer sends the text, so 2.msg now exists.
    QVERIFY(dir.exists("2.msg"));
}

void MessageWindowTest::helpOpensTheMessageTopic() {
    TempFolder dir;
    RecordingDialogs boxes;
    RecordingHelp help;
    MessageWindow w(request(dir), boxes, help);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.HelpMsgButton->click();
    // Help opens exactly one topic, message_overview.
    QCOMPARE(help.topics, QStringList{QStringLiteral("message_overview")});
}

// The new-message alert must be a message box titled Attention that stays above all windows.
void MessageWindowTest::attentionBoxIsAboveAllWindows() {
    QMessageBox* seen = nullptr;
    QString title, text;
    bool onTop = false;
    // The timer fires from the box's own event loop; attention() returns only after the lambda
    // accepts the box, and the checks after it depend on that.
    QTimer::singleShot(0, [&] {
        // QTRY_VERIFY waits until a modal widget appears, and returns from the lambda if none
        // does.
        QTRY_VERIFY(QApplication::activeModalWidget());
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If something other than a message box is modal, seen stays null and the check after
        // attention() fails.
        if (!seen)
            return;
        title = seen->windowTitle();
        text = seen->text();
        onTop = seen->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Accepting the box lets attention() return.
        seen->accept();
    });
    QtNewMessageAlert alert;
    alert.attention(NewMessageText);
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Attention"));
    QCOMPARE(text, QStringLiteral("There is an VELMIR? message for you.\nPlease click VELMIR's "
                                  "[Message] button to open it."));
    QVERIFY(onTop);
}

// On X11 the taskbar reads the window's _NET_WM_ICON: each tick of the
// flashing must change it. Runs only on an X display (with xprop at hand).
void MessageWindowTest::flashingIconReachesTheWindowSystem() {
    // xprop reads properties only from an X server, so every other platform is skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        QSKIP("needs xprop");
    QWidget window;
    window.setWindowIcon(iconImageOn());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Runs xprop on this window's id and returns what it prints for _NET_WM_ICON, waiting at most
    // five seconds.
    auto netWmIcon = [&] {
        QProcess p;
        p.start(xprop, {QStringLiteral("-id"), QString::number(window.winId()),
                        QStringLiteral("_NET_WM_ICON")});
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    };
    const QByteArray on = netWmIcon();
    // The On icon is the baseline, and the property must actually be set.
    QVERIFY(on.contains("_NET_WM_ICON(CARDINAL)"));

    QtTaskbarIcon icon(&window, iconImageOn(), iconImageOff());
    // The taskbar icon acts only while the window is minimised, so minimising is awaited before
    // any switch.
    window.showMinimized();
    QTRY_VERIFY(icon.minimised());
    // Off and a repaint must change the property from the baseline.
    icon.setIcon(IconPicture::Off);
    icon.repaintTaskbarButton();
    QTRY_VERIFY(netWmIcon() != on);
    // Switching back to On must give the very same bytes as the baseline.
    icon.setIcon(IconPicture::On);
    icon.repaintTaskbarButton();
    QTRY_COMPARE(netWmIcon(), on);
}

QTEST_MAIN(MessageWindowTest)
#include "message_window_qtest.moc"
