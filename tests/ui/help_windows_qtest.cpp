// The tip box, the quick help window and the help viewer: their texts and
// sizes, the user's colours in the samples, tips file text shown as plain
// text, every help keyword opening its own place of VELMIR.HLP, and the
// viewer's contents, back, forward and find. With VELMIR_SCREENSHOT_DIR set,
// the three windows are also saved there as PNG files.
#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <set>
#include <string>
#include <vector>

#include "help/help_topics.h"
#include "help/help_window.h"
#include "help/program_icons.h"
#include "help/quick_help_window.h"
#include "help/tip_box.h"
#include "modal_helper.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

// The help file is found from the test data folder; initTestCase stops the run early if it is
// missing, so every viewer test below can rely on it.
const QString HelpFile = QStringLiteral(VELMIR_TEST_DATA "/../../data/VELMIR.HLP");

// Five lines cover what the box must cope with: a lone non-ASCII byte, text that looks like HTML
// markup, an empty line and a short last line.
Tip sampleTip() {
    Tip t;
    t.heading = "Locking a record";
    t.lines = {"Lock (Ctrl+L) puts a \xBB mark on the selected row.",
               "Nobody can change a locked record until it is", "<b>not bold</b>", "", "last"};
    return t;
}

// Builds the QString from the view's pointer and length, so a keyword view that is not
// null-terminated is still read exactly to its end.
QString keyword(std::string_view k) {
    return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size()));
}

// Every control of ours that a user can reach or read has an accessible name
// (Qt's own inner widgets, such as a line edit's clear button, aside).
void expectAccessibleNames(QWidget* window) {
    // Only buttons, line edits, text browsers and labels are checked; widgets of any other kind
    // are skipped.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QTextBrowser*>(w) && !qobject_cast<QLabel*>(w))
            continue;
        // A widget with no object name, or one starting with qt_ or _q_, is taken to be an inner
        // part of a Qt widget and is not checked.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            w->objectName().startsWith(QLatin1String("_q_")))
            continue;
        // A label with neither text nor pixmap shows nothing, so it needs no accessible name.
        if (auto* label = qobject_cast<QLabel*>(w);
            label && label->text().isEmpty() && label->pixmap().isNull())
            continue;
        // The failure message is the widget's object name, so a failure points straight at the
        // control.
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
}

// The labels with text lie inside the window and do not overlap each other.
void expectLaidOutInside(QWidget* window) {
    const auto labels = window->findChildren<QLabel*>();
    // Every pair of labels is tried in both orders, but only labels under the same parent are
    // compared, because geometry is in the parent's coordinates.
    for (QLabel* a : labels) {
        QVERIFY2(window->rect().contains(a->geometry()), qPrintable(a->objectName()));
        for (QLabel* b : labels) {
            if (a != b && a->parentWidget() == b->parentWidget())
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " / " + b->objectName()));
        }
    }
}

void saveScreenshot(QWidget* w, const char* name) {
    // Screenshots are opt-in: with the variable unset or empty, nothing is grabbed or written.
    const QByteArray dir = qgetenv("VELMIR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The PNG name is joined to the directory, and a save that fails fails the test.
    QVERIFY(w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name))));
}

// The y of an anchor's block relative to the top of the browser's viewport.
int anchorTop(QTextBrowser* browser, const QString& anchor) {
    // Scans the fragments of each block for the anchor name and returns that block's layout top
    // minus the scroll position, so 0 means the block sits at the top of the view.
    QTextDocument* doc = browser->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(anchor))
                return int(doc->documentLayout()->blockBoundingRect(b).top()) -
                       browser->verticalScrollBar()->value();
    // Not found gives -1. Callers require a result of zero or more, so a missing anchor and one
    // scrolled above the view both fail.
    return -1;
}

} // namespace

class HelpWindowsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void tipBoxShowsTheTipAsPlainText();
    void tipBoxRunsModallyAndOkCloses();
    void shippedTipsFitTheBoxUnwrapped();
    void quickHelpShowsItsTextsInTheUsersColours();
    void quickHelpMoreHelpOpensTheContents();
    void helpFileHasEveryKeywordOnceAndNoBrokenLink();
    void everyKeywordOpensItsAnchor();
    void viewerGoesBackForwardAndToTheContents();
    void viewerFindsTextAndGoesRound();
    void viewerWithoutItsFileOrTopicSaysSoItself();
    void viewerOpenedFromAModalDialogIsUsableBesideIt();
    void programIconsAreBuiltIn();
};

void HelpWindowsTest::initTestCase() {
    QVERIFY2(QFile::exists(HelpFile), qPrintable(HelpFile));
}

void HelpWindowsTest::tipBoxShowsTheTipAsPlainText() {
    // The object name, title and fixed size are checked first.
    TipBox box(sampleTip());
    QCOMPARE(box.objectName(), QStringLiteral("TTipBoxForm"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Did You Know..."));
    QCOMPARE(box.size(), QSize(352, 205));
    QCOMPARE(box.Title->text(), QStringLiteral("VELMIR? Quick Tip"));
    QVERIFY(box.Title->font().bold() && box.Title->font().italic());
    QCOMPARE(box.Heading->text(), QStringLiteral("Locking a record"));
    QVERIFY(box.Heading->font().bold());
    // The lone byte in the tip's first line must reach the label as the character written here, so
    // the box does not read tip text as UTF-8.
    QCOMPARE(box.Lines[0]->text(), QString::fromUtf8("Lock (Ctrl+L) puts a \u00BB mark on the "
                                                     "selected row."));
    // Tip text that looks like markup is shown as it stands: the tags stay visible and the label
    // is set to plain text.
    QCOMPARE(box.Lines[2]->text(), QStringLiteral("<b>not bold</b>"));
    QCOMPARE(box.Lines[2]->textFormat(), Qt::PlainText);
    // An empty tip line still gets its own label, left blank, so later lines keep their places.
    QCOMPARE(box.Lines[3]->text(), QString());
    // Index 4 is the fifth label, named Line5, so the labels are numbered from 1.
    QCOMPARE(box.Lines[4]->objectName(), QStringLiteral("Line5"));
    // OK is the default button, which lets the modal test close the box with Return alone.
    QVERIFY(box.OKBtn->isDefault());
    QVERIFY(!box.IconImage->pixmap().isNull());
    expectAccessibleNames(&box);
    expectLaidOutInside(&box);
    // The box is shown and exposed before the grab, so the screenshot holds the painted window.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    saveScreenshot(&box, "tip_box.png");
}

void HelpWindowsTest::shippedTipsFitTheBoxUnwrapped() {
    // The shipped tips file lies beside VELMIR.HLP, and its raw bytes go to tipsOf unconverted.
    QFile f(QStringLiteral(VELMIR_TEST_DATA "/../../data/velmtips.dat"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::vector<Tip> tips = tipsOf(std::string_view(bytes.constData(), bytes.size()));
    // Exactly 16 tips are expected, so adding or removing one in the shipped file means changing
    // this count.
    QCOMPARE(tips.size(), std::size_t(16));
    for (std::size_t k = 0; k < tips.size(); ++k) {
        TipBox box(tips[k]);
        for (QLabel* label :
             {box.Heading, box.Lines[0], box.Lines[1], box.Lines[2], box.Lines[3], box.Lines[4]})
            QVERIFY2(label->sizeHint().width() <= label->width(),
                     qPrintable(QStringLiteral("tip %1: ").arg(k) + label->text()));
    }
}

void HelpWindowsTest::tipBoxRunsModallyAndOkCloses() {
    bool seen = false;
    // The callback is set before showTipBox because that call blocks in the box's modal loop. The
    // callback runs once the box is shown and must close it, or the test hangs.
    whenModalShows<TipBox>([&](TipBox* box) {
        seen = box->Heading->text() == QStringLiteral("Locking a record");
        QTest::keyClick(box, Qt::Key_Return); // OK is the default button
    });
    showTipBox(sampleTip());
    QVERIFY(seen);
    // Once showTipBox returns, no TipBox may remain the active modal widget.
    QVERIFY(QApplication::topLevelWidgets().count() == 0 ||
            !qobject_cast<TipBox*>(QApplication::activeModalWidget()));
}

void HelpWindowsTest::quickHelpShowsItsTextsInTheUsersColours() {
    QuickHelpColours colours;
    // Colours are given as 0xRRGGBB numbers, as the QColor checks below confirm.
    colours.inText = 0xFFFFFF; // white on navy
    colours.inFill = 0x000080;
    colours.outText = 0xFF0000; // red on aqua
    colours.outFill = 0x00FFFF;
    QuickHelpWindow w(colours);
    QCOMPARE(w.objectName(), QStringLiteral("TQuickHelp"));
    QCOMPARE(w.windowTitle(), QStringLiteral("VELMIR? Tips"));
    QCOMPARE(w.size(), QSize(465, 255));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const QImage img = w.grab().toImage();
    // A pixel in the middle, three above the bottom edge, must be white: the window's own
    // background does not take the user's colours.
    QCOMPARE(img.pixelColor(w.width() / 2, w.height() - 3), QColor(Qt::white));
    auto background = [&](QLabel* l) {
        // The sample's fill is read three pixels inside its top-left corner, past any frame, in
        // the grabbed window's coordinates.
        return img.pixelColor(l->geometry().topLeft() + QPoint(3, 3));
    };
    QCOMPARE(w.InSample->text(), QStringLiteral("IN"));
    QCOMPARE(background(w.InSample), QColor(0x00, 0x00, 0x80));
    QCOMPARE(w.InSample->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(w.OutSample->text(), QStringLiteral("OUT"));
    QCOMPARE(background(w.OutSample), QColor(0x00, 0xFF, 0xFF));
    QCOMPARE(w.OutSample->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Expected texts are compared exactly, embedded newlines and the trailing space included.
    const struct {
        QLabel* label;
        const char* text;
    } texts[] = {
        {w.ColourCodes, "Colour Codes:"},
        {w.Memo1, "To change these colour \ncodes, \nclick the [Setup] button."},
        {w.Label1, "To change the status of a person:"},
        {w.Memo3, "Double-click anywhere on their row to toggle the status between IN and OUT. "},
        {w.Label2, "To insert a note:"},
        {w.Memo2, "You can insert a note for the selected person by clicking [Note] or "
                  "'right-clicking' on the \nname in the staff list. Then either, enter a new "
                  "note or select one from your list of \npreset notes. \n(You can edit your "
                  "preset notes by clicking [Setup] )."},
        {w.Label3, "To clear a note:"},
        {w.Memo4, "Click on the person's row the either press the [Backspace] or [Del] key on "
                  "the keyboard."},
        {w.Label4, "v3.0"},
    };
    // The literals are plain ASCII, so reading them as Latin-1 gives the intended text.
    for (const auto& t : texts)
        QCOMPARE(t.label->text(), QString::fromLatin1(t.text));
    // The four headings stay navy and bold whatever colours the user chose.
    for (QLabel* title : {w.ColourCodes, w.Label1, w.Label2, w.Label3}) {
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x80));
        QVERIFY(title->font().bold());
    }
    QCOMPARE(w.HelpBtn->text(), QStringLiteral("More Help ..."));
    QCOMPARE(w.CancelBtn->text(), QStringLiteral("Cancel"));
    QVERIFY(!w.Image1->pixmap().isNull());
    // The picture must sit in the window's top-right corner: its right edge within 20 pixels of
    // the side, its top within 20 of the top.
    QVERIFY(w.Image1->geometry().right() > w.width() - 20 && w.Image1->y() < 20);
    expectAccessibleNames(&w);
    expectLaidOutInside(&w);
    // The texts stay above the buttons.
    QVERIFY(w.Memo4->geometry().bottom() < w.HelpBtn->y());
    saveScreenshot(&w, "quick_help.png");

    // Escape hides the window as Cancel would.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void HelpWindowsTest::quickHelpMoreHelpOpensTheContents() {
    std::vector<std::string> opened;
    bool cancelled = false;
    // Clicking More Help calls the callback while the dialog stays up; Cancel then closes it and
    // lets showQuickHelp return.
    whenModalShows<QuickHelpWindow>([&](QuickHelpWindow* w) {
        QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
        QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
        cancelled = true;
    });
    showQuickHelp(QuickHelpColours{}, [&](std::string_view k) { opened.emplace_back(k); });
    QVERIFY(cancelled);
    // Exactly one topic, "contents", is opened: one More Help click, one call.
    QCOMPARE(opened, std::vector<std::string>{"contents"});
}

void HelpWindowsTest::helpFileHasEveryKeywordOnceAndNoBrokenLink() {
    QFile f(HelpFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    std::set<QString> anchors;
    // Only double-quoted name attributes are collected as anchors. Anchors written any other way
    // would not count, and their links would show as broken.
    QRegularExpression anchorRe(QStringLiteral("<a name=\"([^\"]+)\""));
    for (auto m = anchorRe.globalMatch(html); m.hasNext();) {
        const QString name = m.next().captured(1);
        // A false insert result means the anchor name already appeared earlier in the file.
        QVERIFY2(anchors.insert(name).second, qPrintable("anchor twice: " + name));
    }
    for (std::string_view k : help::AllTopics)
        QVERIFY2(anchors.count(keyword(k)), qPrintable(keyword(k)));
    QRegularExpression linkRe(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    // The links counter goes up once per matched link, after its check.
    for (auto m = linkRe.globalMatch(html); m.hasNext(); ++links) {
        const QString target = m.next().captured(1);
        QVERIFY2(anchors.count(target), qPrintable("broken link: " + target));
    }
    // More than 20 links must be found, so a pattern that matches nothing cannot pass the
    // broken-link check.
    QVERIFY(links > 20);
}

void HelpWindowsTest::everyKeywordOpensItsAnchor() {
    // window() is read only after showTopic, which brings the viewer's window up.
    QtHelpViewer viewer(HelpFile.toStdString());
    std::vector<std::string_view> keywords(help::AllTopics.begin(), help::AllTopics.end());
    // The Help buttons of the setup and administration pages name theirs too.
    for (int page = 0; page < 6; ++page)
        keywords.push_back(help::setupDialogTopic(page));
    for (int page = 0; page < 3; ++page)
        keywords.push_back(help::adminDialogTopic(page));
    for (std::string_view k : keywords) {
        viewer.showTopic(k);
        HelpWindow* w = viewer.window();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY2(w->hasAnchor(keyword(k)), qPrintable(keyword(k)));
        // The browser's source fragment is the keyword itself, so keywords double as anchor names.
        QCOMPARE(w->HelpText->source().fragment(), keyword(k));
        // The topic's heading is in view, at the top unless the text ends first.
        const int top = anchorTop(w->HelpText, keyword(k));
        // The anchor's block must be in the upper half of the viewport, not exactly at the top,
        // since a topic near the end of the file cannot scroll that far.
        QVERIFY2(top >= 0 && top < w->HelpText->viewport()->height() / 2,
                 qPrintable(keyword(k) + " at " + QString::number(top)));
    }
    // The last page of each dialog maps to a named topic: setup page 5 to EditTheSchedule, admin
    // page 2 to FileMaintenance.
    QCOMPARE(help::setupDialogTopic(5), help::EditTheSchedule);
    QCOMPARE(help::adminDialogTopic(2), help::FileMaintenance);
    viewer.showTopic(help::Contents);
    saveScreenshot(viewer.window(), "help_contents.png");
    viewer.showTopic(help::SettingUpTheResetOption);
    saveScreenshot(viewer.window(), "help_viewer.png");
}

void HelpWindowsTest::viewerGoesBackForwardAndToTheContents() {
    // HelpWindow is used directly here, without QtHelpViewer, and built from the file path.
    HelpWindow w(HelpFile);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showTopic(help::InsertANote);
    w.showTopic(help::MessageOverview);
    // Two topics make a history of two: Back is enabled and Forward is not while at the newest
    // entry.
    QVERIFY(w.BackBtn->isEnabled());
    QVERIFY(!w.ForwardBtn->isEnabled());
    QTest::mouseClick(w.BackBtn, Qt::LeftButton);
    // Going back lands on the InsertANote topic, whose fragment is insert_a_note.
    QCOMPARE(w.HelpText->source().fragment(), QStringLiteral("insert_a_note"));
    QVERIFY(w.ForwardBtn->isEnabled());
    QTest::mouseClick(w.ForwardBtn, Qt::LeftButton);
    QCOMPARE(w.HelpText->source().fragment(), QStringLiteral("message_overview"));
    QTest::mouseClick(w.ContentsBtn, Qt::LeftButton);
    QCOMPARE(w.HelpText->source().fragment(), QStringLiteral("contents"));
    expectAccessibleNames(&w);
}

void HelpWindowsTest::viewerFindsTextAndGoesRound() {
    HelpWindow w(HelpFile);
    w.show();
    // The search starts from the FileMaintenance topic, which fixes where "before" and "after"
    // fall.
    w.showTopic(help::FileMaintenance);
    // "velmir-board" is after this topic; "Getting started" only before it.
    QTest::keyClicks(w.FindBox, QStringLiteral("Getting started"));
    QTest::keyClick(w.FindBox, Qt::Key_Return);
    // Return in the find box searches onward. The text occurs only before the topic, so finding
    // and selecting it shows the search went round from the end.
    QCOMPARE(w.HelpText->textCursor().selectedText(), QStringLiteral("Getting started"));
    // A match, even one found after going round, leaves the status text empty.
    QVERIFY(w.FindStatus->text().isEmpty());
    QVERIFY(w.findNext(QStringLiteral("velmir-board show")));
    QVERIFY(!w.findNext(QStringLiteral("no such words here")));
    // A failed search returns false and sets the status to "Not found".
    QCOMPARE(w.FindStatus->text(), QStringLiteral("Not found"));
}

void HelpWindowsTest::viewerWithoutItsFileOrTopicSaysSoItself() {
    HelpWindow missing(QStringLiteral("/nonexistent/VELMIR.HLP"));
    missing.show();
    missing.showTopic(help::Contents);
    QVERIFY(!missing.helpFileLoaded());
    // With no file, the viewer shows its own message in the browser rather than staying blank.
    QVERIFY(missing.HelpText->toPlainText().contains(QStringLiteral("could not be found")));

    HelpWindow w(HelpFile);
    w.show();
    // An unknown topic falls back to the contents anchor.
    w.showTopic("no_such_topic");
    QCOMPARE(w.HelpText->source().fragment(), QStringLiteral("contents"));
}

void HelpWindowsTest::viewerOpenedFromAModalDialogIsUsableBesideIt() {
    QWidget main;
    main.show();
    QtHelpViewer viewer(HelpFile.toStdString(), &main);
    viewer.showTopic(help::Contents);
    // Given a parent, the viewer's window takes that parent.
    QCOMPARE(viewer.window()->parentWidget(), &main);

    // A click through the window system, which refuses input to windows that
    // a modal dialog blocks: "Not found" shows only if the click got through.
    auto clickFindIn = [](HelpWindow* w) {
        w->FindBox->setText(QStringLiteral("no such words here"));
        // The status is cleared first, so "Not found" can only come from this click.
        w->FindStatus->clear();
        const QPoint at = w->FindBtn->mapTo(w, w->FindBtn->rect().center());
        // The click goes to the window handle at the button's window coordinates, so the window
        // system's modal blocking applies.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
        return w->FindStatus->text() == QStringLiteral("Not found");
    };
    QWidget* owner = nullptr;
    bool viewerTakesClicks = false;
    // Starts true, so the final check fails if the callback never runs.
    bool blockedWindowTakesClicks = true;
    // Owned by the main window and shown before the dialog, so the modal dialog blocks it.
    HelpWindow beside(HelpFile, &main); // owned by the main window: blocked
    beside.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beside));
    whenModalShows<QuickHelpWindow>([&](QuickHelpWindow* w) {
        QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
        // While the dialog is up, the viewer's window must have some owner other than the main
        // window.
        owner = viewer.window()->parentWidget();
        viewerTakesClicks = clickFindIn(viewer.window());
        blockedWindowTakesClicks = clickFindIn(&beside);
        // reject closes the dialog and ends showQuickHelp's modal loop.
        w->reject();
    });
    showQuickHelp(
        QuickHelpColours{}, [&](std::string_view k) { viewer.showTopic(k); }, &main);
    QVERIFY(owner && owner != &main);
    QVERIFY(viewerTakesClicks);
    QVERIFY(!blockedWindowTakesClicks);
    // The dialog is gone and its viewer with it; the next topic makes a new one.
    QTRY_VERIFY(!viewer.window());
    viewer.showTopic(help::InsertANote);
    // With no dialog open, the new window is parented to the main window again.
    QCOMPARE(viewer.window()->parentWidget(), &main);
}

void HelpWindowsTest::programIconsAreBuiltIn() {
    for (const QIcon& icon : {programIcon(), iconImageOn(), iconImageOff()}) {
        QVERIFY(!icon.isNull());
        // Each icon must give a full 32 by 32 pixmap at that size.
        QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
    }
    QVERIFY(programIcon().pixmap(32, 32).toImage() != iconImageOff().pixmap(32, 32).toImage());
    // The program icon matches the on image pixel for pixel and differs from the off image.
    QCOMPARE(programIcon().pixmap(32, 32).toImage(), iconImageOn().pixmap(32, 32).toImage());
}

QTEST_MAIN(HelpWindowsTest)
#include "help_windows_qtest.moc"
