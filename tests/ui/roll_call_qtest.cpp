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
#include "main_window_harness.h"
#include "mainwindow/roll_call_preview.h"
#include "modal_helper.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

Board demoBoard() {
    QFile f(QStringLiteral(VELMIR_TEST_DATA "/../../data/demo/board/staffx.dat"));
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

} // namespace

class RollCallTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void inFirstThenOutWithNotes();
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
        printRollCall(rollCall(demoBoard(), "Back by"),
                      keep.isEmpty() ? FireDrill : QDateTime::currentDateTime(), pdf);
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
