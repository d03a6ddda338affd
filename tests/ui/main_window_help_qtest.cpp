// The main window's help and messages on a running window: the Messages
// button and Ctrl+M open the message window, "?", F1 and Ctrl+T the quick
// help in the user's colours; every Help button of the program (quick help,
// note dialog, message window) opens the program's help viewer on an
// existing anchor of VELMIR.HLP; the new-message timer shows the
// "Attention" box; the window's icon is the program's and comes back after a
// flash when a record is set IN.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <string>

#include "help/help_window.h"
#include "help/program_icons.h"
#include "help/quick_help_window.h"
#include "help/tip_box.h"
#include "main_window_harness.h"
#include "mainwindow/help_and_messages.h"
#include "messages/message_window.h"
#include "modal_helper.h"
#include "platform/cp1252.h"
#include "platform/paths.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

QImage iconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Where the program's help viewer stands: read while the dialog whose Help
// opened it is still open (the viewer's window belongs to that dialog).
struct HelpSeen {
    bool loaded = false;
    bool hasAnchor = false;
    QString fragment;
};

HelpSeen helpSeen(MainWindow& form, const QString& keyword) {
    HelpSeen seen;
    auto* viewer = dynamic_cast<QtHelpViewer*>(&form.helpViewer());
    if (HelpWindow* w = viewer ? viewer->window() : nullptr) {
        seen.loaded = w->helpFileLoaded();
        seen.hasAnchor = w->hasAnchor(keyword);
        seen.fragment = w->HelpText->source().fragment();
    }
    return seen;
}

// The window's _NET_WM_ICON as the X server holds it; empty without an X
// display or xprop.
QByteArray netWmIcon(QWidget& window) {
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (QGuiApplication::platformName() != QLatin1String("xcb") || xprop.isEmpty())
        return {};
    QProcess p;
    p.start(xprop, {QStringLiteral("-id"), QString::number(window.winId()),
                    QStringLiteral("_NET_WM_ICON")});
    p.waitForFinished(5000);
    return p.readAllStandardOutput();
}

} // namespace

class MainWindowHelpTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void firstStartShowsTheTipOfTheDayOverTheBoard();
    void messagesButtonAndCtrlMOpenTheMessageWindow();
    void tipsButtonF1AndCtrlTOpenTheQuickHelpInTheUsersColours();
    void everyHelpButtonOpensItsTopicInTheHelpFile();
    void newMessageTimerShowsTheAttentionBox();
    void iconIsTheProgramsAndComesBackOnWhenARecordIsSetIn();
};

void MainWindowHelpTest::firstStartShowsTheTipOfTheDayOverTheBoard() {
    MainWindowHarness h;
    std::string ini = h.office.dir.read("VELMIR.INI");
    ini.replace(ini.find("StartNum=50"), 11, "StartNum=5");
    h.office.dir.write("VELMIR.INI", ini);
    QString heading;
    bool boardShown = false;
    whenModalShows<TipBox>([&](TipBox* box) {
        heading = box->Heading->text();
        boardShown = h.form.isVisible();
        QTest::mouseClick(box->OKBtn, Qt::LeftButton);
    });
    QVERIFY(h.start());
    QTRY_VERIFY(!heading.isEmpty());
    QVERIFY(boardShown);
    QVERIFY(h.office.dir.read("VELMIR.INI").find("StartNum=6") != std::string::npos);
    // Tip 2 of the shipped tips file, found in the program folder.
    QFile f(QStringLiteral(VELMIR_TEST_DATA "/../../data/velmtips.dat"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::vector<Tip> tips = tipsOf(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(heading, QString::fromStdString(cp1252ToUtf8(tips.at(2).heading)));
}

void MainWindowHelpTest::messagesButtonAndCtrlMOpenTheMessageWindow() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QCOMPARE(h.form.NewMessageTimer.interval(), 60000);
    QVERIFY(!h.form.NewMessageTimer.isActive()); // CheckForMessages is off
    QCOMPARE(h.form.IconTimer.interval(), 500);

    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(1)); // Ben
    for (int way = 0; way < 2; ++way) {
        int person = 0;
        QString folder;
        whenModalShows<MessageWindow>([&](MessageWindow* w) {
            person = w->logic().person();
            folder = w->Path->text();
            QTest::mouseClick(w->ExitMsgButton, Qt::LeftButton);
        });
        if (way == 0)
            QTest::mouseClick(h.form.MessagesBtn, Qt::LeftButton);
        else
            QTest::keyClick(h.form.ListBox1, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(person, 2);
        QCOMPARE(nativePath(folder.toStdString()).value_or(""), h.office.dir.file("board"));
        QVERIFY(h.dialogs.shown.empty()); // no "later version" notice
        QCOMPARE(h.form.focusWidget(), static_cast<QWidget*>(h.form.ListBox1));
    }
}

void MainWindowHelpTest::tipsButtonF1AndCtrlTOpenTheQuickHelpInTheUsersColours() {
    MainWindowHarness h;
    QVERIFY(h.start());
    LocalSettings s = h.session.settings();
    s.InFillColor = 0x000080;
    s.OutFillColor = 0x00FFFF;
    h.session.useSettings(s);
    for (int way = 0; way < 3; ++way) {
        QColor in, out;
        whenModalShows<QuickHelpWindow>([&](QuickHelpWindow* w) {
            in = w->InSample->palette().color(QPalette::Window);
            out = w->OutSample->palette().color(QPalette::Window);
            QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
        });
        if (way == 0)
            QTest::mouseClick(h.form.TipsBtn, Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(h.form.ListBox1, Qt::Key_F1);
        else
            QTest::keyClick(h.form.ListBox1, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(in, QColor(0x00, 0x00, 0x80));
        QCOMPARE(out, QColor(0x00, 0xFF, 0xFF));
    }
    QVERIFY(h.dialogs.shown.empty());
}

void MainWindowHelpTest::everyHelpButtonOpensItsTopicInTheHelpFile() {
    MainWindowHarness h(/*realNoteDialog=*/true);
    QVERIFY(h.start());

    struct Button {
        const char* topic;
        std::function<void()> open;
    };
    HelpSeen seen;
    const Button buttons[] = {
        {"contents",
         [&] {
             whenModalShows<QuickHelpWindow>([&](QuickHelpWindow* w) {
                 QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
                 seen = helpSeen(h.form, QStringLiteral("contents"));
                 QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
             });
             QTest::mouseClick(h.form.TipsBtn, Qt::LeftButton);
         }},
        {"insert_a_note",
         [&] {
             whenModalShows<NoteDialog>([&](NoteDialog* d) {
                 QTest::mouseClick(d->NoteDBHelpButton, Qt::LeftButton);
                 seen = helpSeen(h.form, QStringLiteral("insert_a_note"));
                 QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
             });
             QTest::mouseClick(h.form.NoteBtn, Qt::LeftButton);
         }},
        {"message_overview",
         [&] {
             whenModalShows<MessageWindow>([&](MessageWindow* w) {
                 QTest::mouseClick(w->HelpMsgButton, Qt::LeftButton);
                 seen = helpSeen(h.form, QStringLiteral("message_overview"));
                 QTest::mouseClick(w->ExitMsgButton, Qt::LeftButton);
             });
             QTest::mouseClick(h.form.MessagesBtn, Qt::LeftButton);
         }},
    };
    for (const Button& b : buttons) {
        seen = {};
        b.open();
        QVERIFY2(seen.loaded, b.topic);
        QVERIFY2(seen.hasAnchor, b.topic);
        QCOMPARE(seen.fragment, QString::fromLatin1(b.topic));
    }
}

void MainWindowHelpTest::newMessageTimerShowsTheAttentionBox() {
    MainWindowHarness h;
    QVERIFY(h.start());
    h.office.dir.write("board/1.flg", "New message indicator\r\n"); // Ann, IN
    QString title;
    whenModalShows<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    // The minute's tick, sooner.
    h.form.NewMessageTimer.setInterval(1);
    h.form.NewMessageTimer.start();
    QTRY_COMPARE(title, QStringLiteral("Attention"));
    h.form.NewMessageTimer.stop();
    QVERIFY(!h.office.dir.exists("board/1.flg"));
}

void MainWindowHelpTest::iconIsTheProgramsAndComesBackOnWhenARecordIsSetIn() {
    MainWindowHarness h;
    QVERIFY(h.start());
    const QImage on = iconImage(iconImageOn());
    const QImage off = iconImage(iconImageOff());
    QVERIFY(on != off);
    QCOMPARE(iconImage(h.form.windowIcon()), iconImage(programIcon()));

    // Ticks of the flashing come from this test, not from the clock.
    h.form.IconTimer.setInterval(3600 * 1000);
    h.doubleClickRow(0); // Ann, the user, goes OUT
    QCOMPARE(h.session.store().board().slot(1).InOut, std::string("OUT"));
    QTest::mouseClick(h.form.MinimiseBtn, Qt::LeftButton);
    QVERIFY(h.form.IconTimer.isActive());
    QTRY_VERIFY(h.form.isMinimized());
    h.form.helpAndMessages()->flashIcon();
    QCOMPARE(iconImage(h.form.windowIcon()), on);
    const QByteArray netWmIconOn = netWmIcon(h.form);
    h.form.helpAndMessages()->flashIcon();
    QCOMPARE(iconImage(h.form.windowIcon()), off);
    // On X11 the taskbar sees the change.
    if (!netWmIconOn.isEmpty())
        QTRY_VERIFY(netWmIcon(h.form) != netWmIconOn);

    // Restored: the board is read again, which stops the flashing; the icon
    // keeps the last picture until a record is set IN.
    h.form.showNormal();
    QTRY_VERIFY(!h.form.IconTimer.isActive());
    QCOMPARE(iconImage(h.form.windowIcon()), off);
    h.doubleClickRow(0);
    QCOMPARE(h.session.store().board().slot(1).InOut, std::string("IN"));
    QCOMPARE(iconImage(h.form.windowIcon()), on);
}

QTEST_MAIN(MainWindowHelpTest)
#include "main_window_help_qtest.moc"
