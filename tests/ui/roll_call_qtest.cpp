// The roll-call page ("Who is in") as printed from the main window: the demo
// office's people In before those Out, the notes of those Out, an empty
// board, and the page written as a PDF. VELMIR_ROLLCALL_PDF names a file to
// keep the demo office's page in (docs/rollcall.pdf is made so).
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTest>

#include "board/board_codec.h"
#include "board/change_journal.h"
#include "main_window_harness.h"
#include "mainwindow/roll_call_preview.h"
#include "modal_helper.h"
#include "platform/paths.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

const char* const DemoFolder = VELMIR_TEST_DATA "/../../data/demo/board";

Board demoBoard() {
    QFile f(QString::fromUtf8(DemoFolder) + QStringLiteral("/staffx.dat"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no demo office");
    const QByteArray bytes = f.readAll();
    auto decoded = decodeBoardFile(std::string_view(bytes.constData(), bytes.size()));
    const auto& file = std::get<BoardFile>(decoded);
    Board board;
    board.slots = file.slots;
    board.NumReg = file.numReg();
    return board;
}

const QDateTime FireDrill(QDate(2026, 12, 11), QTime(14, 5));

// The demo office's roll-call at the fire drill, with what its change journal
// tells of since when each status has stood.
RollCall demoRollCall() {
    static FixedClock clock(LocalTime{2026, 12, 11, 14, 5, 0});
    static JournalFollower journal(BoardFolder(heldPath(DemoFolder)));
    journal.look();
    const Board board = demoBoard();
    return rollCall(board, "Back by", [&](int slot) {
        return rowTimes(presenceTimes(board.slot(slot), "Back by", journal, clock), clock);
    });
}

} // namespace

class RollCallTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void inFirstThenOutWithNotes();
    void sinceAndOverdueFromTheJournal();
    void emptyBoard();
    void writtenAsPdf();
    void ctrlPOpensThePreview();
};

void RollCallTest::inFirstThenOutWithNotes() {
    const QString html = rollCallHtml(rollCall(demoBoard(), "Back by"), FireDrill);
    QVERIFY(html.contains("Who is in"));
    QVERIFY(html.contains("Friday 11 December 2026, 14:05"));
    QVERIFY(html.contains("In (5)"));
    QVERIFY(html.contains("Out (4)"));
    // In board order within each group, everyone In before anyone Out.
    const QStringList order = {
        "Alice Moreton",    "David Ashworth", "Frank Holloway", "Grace Lindqvist",
        "Zo\u00eb Hartley", "Out (4)",        "Brian Castell",  "Out to lunch",
        "Carla Jennings",   "Dentist",        "2:30",           "Hugo Marchetti"};
    qsizetype at = 0;
    for (const QString& s : order) {
        const qsizetype next = html.indexOf(s, at);
        QVERIFY2(next >= 0, qPrintable(s));
        at = next;
    }
    // Text from the board is text, never markup.
    Board board;
    board.NumReg = 1;
    board.slot(1).Name = " <b>Eve</b> & co";
    board.slot(1).InOut = "IN";
    const QString escaped = rollCallHtml(rollCall(board, "Back by"), FireDrill);
    QVERIFY(escaped.contains("&lt;b&gt;Eve&lt;/b&gt; &amp; co"));
}

void RollCallTest::sinceAndOverdueFromTheJournal() {
    const QString html = rollCallHtml(demoRollCall(), FireDrill);
    // Each person's row, from the name on: since when (the journal's newest
    // line of their status), and the back-by time, overdue where it has
    // passed; nothing where the journal does not know (Grace's status, Zoe).
    const QStringList rows = {
        "Alice Moreton</td><td>201</td><td></td><td>08:55</td>",
        "Grace Lindqvist</td><td>207</td><td>Working from home</td><td></td>",
        "Zo\u00eb Hartley</td><td>209</td><td></td><td></td>",
        "Brian Castell</td><td>202</td><td>Out to lunch</td><td>12:05</td><td></td>",
        "Carla Jennings</td><td>203</td><td>Dentist</td><td>12:50</td><td>2:30</td>",
        "Elena Varga</td><td>205</td><td>In a meeting</td><td>10:40</td><td>11:15 "
        "<b>overdue</b></td>",
        "Hugo Marchetti</td><td>208</td><td>On holiday until the 14th</td><td>7 Dec 08:01</td>",
    };
    for (const QString& row : rows)
        QVERIFY2(html.contains(row), qPrintable(row));
    QCOMPARE(html.count("overdue"), 1);
}

void RollCallTest::emptyBoard() {
    const QString html = rollCallHtml(rollCall(Board{}, "Back by"), FireDrill);
    QVERIFY(html.contains("Who is in"));
    QVERIFY(html.contains("Nobody is on the board."));
    QVERIFY(!html.contains("<table"));
}

void RollCallTest::writtenAsPdf() {
    QTemporaryDir dir;
    const QByteArray keep = qgetenv("VELMIR_ROLLCALL_PDF");
    const QString path =
        keep.isEmpty() ? dir.filePath("rollcall.pdf") : QString::fromLocal8Bit(keep);
    {
        QPdfWriter pdf(path);
        pdf.setTitle(QStringLiteral("Who is in"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        printRollCall(demoRollCall(), FireDrill, pdf);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/Type /Page"));
}

void RollCallTest::ctrlPOpensThePreview() {
    MainWindowHarness h;
    QVERIFY(h.start());
    bool shown = false;
    whenModalShows<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        shown = d->windowTitle() == "Who is in";
        d->reject();
    });
    QTest::keyClick(h.form.ListBox1, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(shown);
    // The key opened no note and changed nothing.
    QCOMPARE(h.office.slot(1).Note, std::string(" "));
}

QTEST_MAIN(RollCallTest)
#include "roll_call_qtest.moc"
