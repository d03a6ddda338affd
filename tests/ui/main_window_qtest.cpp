// The main window on a real board file: the list's mouse and keyboard reach
// the right operations, rows are painted in their status colours, the window
// is dragged only by its zones, and the glass buttons sink and come back.
#include <functional>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "main_window_harness.h"
#include "mainwindow/qt_user_dialogs.h"
#include "mainwindow/row_colors.h"
#include "mainwindow/window_shape.h"
#include "modal_helper.h"
#include "pictures/ui/jpeg_image.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

const QRgb LimeRgb = qRgb(0x00, 0xFF, 0x00), YellowRgb = qRgb(0xFF, 0xFF, 0x00),
           WhiteRgb = qRgb(0xFF, 0xFF, 0xFF), SilverRgb = qRgb(0xC0, 0xC0, 0xC0),
           GrayRgb = qRgb(0x80, 0x80, 0x80), RedRgb = qRgb(0xFF, 0x00, 0x00);

// Row r's rectangle in viewport coordinates, the same rectangle the harness's rowPoint takes its
// centre from. The pixel probes below measure from its top edge.
QRect rowRect(const MainWindow& form, int row) {
    return form.ListBox1->visualRect(form.ListBox1->model()->index(row, 0));
}

// The bounding box of the dark (caption) pixels of a button image, inside its edges.
QRect darkBox(const QImage& img) {
    // The box starts as a null rectangle and grows with each 1x1 rectangle OR-ed in. An image with
    // no dark pixels leaves it null.
    QRect box;
    // Two pixels are skipped on every side so the bevel edges, which swap between white and gray
    // when pressed, stay out of the box. The threshold 64 keeps only near-black caption pixels:
    // qGray of the edge gray 0x808080 is 128.
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            if (qGray(img.pixel(x, y)) < 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Every slot builds its own harness or bare window, and the table-driven slots build one per case,
// so no board file, lock or window state carries over.
class MainWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void doubleClickTogglesAndWritesTheBoard();
    void keyboardReachesTheOperations();
    void mouseLeavesTheHighlightOnThePersonActedOn();
    void rightButtonPopsTheNoteMenuOnlyOverAPerson();
    void buttonsReachTheOperations();
    void rowsArePaintedInStatusColours();
    void selectionLinesFollowTheSelection();
    void dragZonesAtTheirBoundaries();
    void surfaceDragsTheWindowOnlyInTheZones();
    void glassButtonSinksWhilePressedAndComesBackTheSame();
    void restoringFromMinimisedRereadsTheBoard();
    void comingForwardDuringTheStartUpShowsOnlyTheQuestion();
};

void MainWindowTest::doubleClickTogglesAndWritesTheBoard() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QCOMPARE(h.office.slot(4).InOut, std::string("IN"));

    h.doubleClickRow(3);

    QCOMPARE(h.office.slot(4).InOut, std::string("OUT"));
    // The row is painted in the Out colours at once.
    QImage img = h.viewport()->grab().toImage();
    // grab() renders the viewport from the window's current state. x 4 lies inside the text band
    // and +8 lies below the row's top lines, so this is the fill colour straight after the
    // double-click, with no wait.
    QCOMPARE(img.pixel(4, rowRect(h.form, 3).top() + 8), YellowRgb);

    // A locked record is refused with the warning and stays as it is.
    h.doubleClickRow(2);
    // The warning must be the last recorded message. Cat's record holds the lock value 187, the
    // same value that Ctrl+L and the Lock button store in the other tests.
    QCOMPARE(h.dialogs.texts().back(),
             std::string("This record is locked. Click [Lock] to unlock it."));
    // Cat stays OUT in the file, so the refused toggle wrote nothing.
    QCOMPARE(h.office.slot(3).InOut, std::string("OUT"));
}

// Each case starts from DefaultRecords in a fresh harness. That way a lock, a cleared note or a
// minimised window from one case cannot affect the next.
void MainWindowTest::keyboardReachesTheOperations() {
    struct Case {
        const char* name;
        // A list row; the slot number and CurrentIndex for it are one higher.
        int row; // selected before the key
        int key;
        Qt::KeyboardModifiers mods;
        // exits counts exitRequested emissions, because Ctrl+X and the Exit button only signal and
        // close nothing themselves.
        std::function<void(MainWindowHarness&, int exits)> check;
    };
    // The highlight and CurrentIndex agree on the row.
    auto selectedIs = [](int row) {
        return [row](MainWindowHarness& h, int) {
            QCOMPARE(h.form.ListBox1->selectedRow(), row);
            // CurrentIndex counts from 1 like the board slots, so row 2 must give 3.
            QCOMPARE(h.currentIndex(), row + 1);
        };
    };
    auto noteDialogWith = [](const char* text) {
        return [text](MainWindowHarness& h, int) {
            // Exactly one request means the key opened the scripted dialog once. Its starting text
            // is the key's character, upper-cased for D with or without Shift, or Ben's existing
            // note for Ctrl+N.
            QCOMPARE(h.scriptedNotes.requests.size(), size_t(1));
            QCOMPARE(h.scriptedNotes.requests[0].initialText, std::string(text));
        };
    };
    // Rows: 0 Ann IN, 1 Ben OUT with a note, 2 Cat OUT and locked, 3 Dan IN, 4 and on free.
    const std::vector<Case> cases = {
        {"Ctrl+L locks", 3, Qt::Key_L, Qt::ControlModifier,
         [](MainWindowHarness& h, int) { QCOMPARE(int(h.office.slot(4).Lock), 187); }},
        {"letter starts a note in capitals", 3, Qt::Key_D, Qt::NoModifier, noteDialogWith("D")},
        {"shifted letter too", 3, Qt::Key_D, Qt::ShiftModifier, noteDialogWith("D")},
        {"digit starts a note", 3, Qt::Key_7, Qt::NoModifier, noteDialogWith("7")},
        {"Ctrl+N opens the note as it is", 1, Qt::Key_N, Qt::ControlModifier,
         noteDialogWith("Out to lunch")},
        {"Backspace clears the note", 1, Qt::Key_Backspace, Qt::NoModifier,
         [](MainWindowHarness& h, int) { QCOMPARE(h.office.slot(2).Note, std::string(" ")); }},
        {"Delete clears the note", 1, Qt::Key_Delete, Qt::NoModifier,
         [](MainWindowHarness& h, int) { QCOMPARE(h.office.slot(2).Note, std::string(" ")); }},
        {"Ctrl+X exits", 3, Qt::Key_X, Qt::ControlModifier,
         [](MainWindowHarness&, int exits) { QCOMPARE(exits, 1); }},
        {"Ctrl+Z minimises and starts the icon timer", 3, Qt::Key_Z, Qt::ControlModifier,
         [](MainWindowHarness& h, int) {
             QVERIFY(h.form.windowState() & Qt::WindowMinimized);
             QVERIFY(h.form.IconTimer.isActive());
         }},
        // Ctrl+M, F1 and Ctrl+T open their windows: main_window_help_qtest.
        {"other Ctrl letters do nothing", 3, Qt::Key_Q, Qt::ControlModifier,
         [](MainWindowHarness& h, int exits) {
             QVERIFY(h.scriptedNotes.requests.empty());
             QVERIFY(h.dialogs.shown.empty());
             QCOMPARE(exits, 0);
             // For Ctrl+Q, Dan's slot as stored on disk must still match the session's in-memory
             // copy.
             QCOMPARE(h.office.slot(4).sameStoredFields(h.session.store().board().slot(4)), true);
         }},
        {"arrows move the selection and CurrentIndex", 1, Qt::Key_Down, Qt::NoModifier,
         selectedIs(2)},
        {"Left moves up", 2, Qt::Key_Left, Qt::NoModifier, selectedIs(1)},
        {"Right moves down", 1, Qt::Key_Right, Qt::NoModifier, selectedIs(2)},
        {"Down past the last person stays there", 3, Qt::Key_Down, Qt::NoModifier, selectedIs(3)},
        {"Page Down past the last person too", 0, Qt::Key_PageDown, Qt::NoModifier, selectedIs(0)},
    };
    // A move onto a free row is refused, as the last two cases expect. Down from Dan stays on Dan,
    // and Page Down from Ann, which would land beyond Dan, leaves Ann selected.
    for (const Case& c : cases) {
        qInfo("%s", c.name);
        MainWindowHarness h;
        QVERIFY(h.start());
        int exits = 0;
        // exits lives in the same iteration as the harness whose window emits, so the lambda's
        // reference never outlives it.
        connect(&h.form, &MainWindow::exitRequested, [&exits] { ++exits; });
        QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(c.row));
        // Confirms that the click alone set CurrentIndex before the key is sent, so a failed check
        // below points at the key.
        QCOMPARE(h.currentIndex(), c.row + 1);

        QTest::keyClick(h.form.ListBox1, Qt::Key(c.key), c.mods);
        c.check(h, exits);
        // A failing QCOMPARE inside a check lambda returns only from the lambda. This test stops
        // the loop so later cases do not run on top of a failure.
        if (QTest::currentTestFailed())
            return;
    }
}

// Whatever the mouse does, the row highlighted is the one the next operation
// acts on, and a row once chosen stays chosen.
void MainWindowTest::mouseLeavesTheHighlightOnThePersonActedOn() {
    struct Case {
        const char* name;
        // Every gesture starts with Ben selected; rows 4 and on are free.
        std::function<void(MainWindowHarness&)> gesture; // with Ben (row 1) selected
        int selected;
    };
    const std::vector<Case> cases = {
        {"click on a free row",
         [](MainWindowHarness& h) {
             QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(6));
         },
         1},
        {"drag from Dan onto a free row",
         [](MainWindowHarness& h) {
             // Pressing on Dan and dragging across free rows leaves Dan (row 3) selected, because
             // the selection never follows onto a free row.
             QTest::mousePress(h.viewport(), Qt::LeftButton, {}, h.rowPoint(3));
             QTest::mouseMove(h.viewport(), h.rowPoint(5));
             QTest::mouseMove(h.viewport(), h.rowPoint(6));
             QTest::mouseRelease(h.viewport(), Qt::LeftButton, {}, h.rowPoint(6));
         },
         3},
        {"double-click on a free row", [](MainWindowHarness& h) { h.doubleClickRow(6); }, 1},
        {"Ctrl+click on the selected row",
         [](MainWindowHarness& h) {
             // Ctrl+click on the selected row must not deselect it, or the next operation would
             // have no person.
             QTest::mouseClick(h.viewport(), Qt::LeftButton, Qt::ControlModifier, h.rowPoint(1));
         },
         1},
        {"Ctrl+click on another row",
         [](MainWindowHarness& h) {
             QTest::mouseClick(h.viewport(), Qt::LeftButton, Qt::ControlModifier, h.rowPoint(3));
         },
         3},
    };
    for (const Case& c : cases) {
        qInfo("%s", c.name);
        MainWindowHarness h;
        QVERIFY(h.start());
        QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(1));
        // A snapshot of the board file before the gesture. A double-click on a free row, for
        // instance, must toggle nobody.
        const std::string board = h.office.dir.read("board/staffx.dat");

        c.gesture(h);
        QCOMPARE(h.form.ListBox1->selectedRow(), c.selected);
        QCOMPARE(h.currentIndex(), c.selected + 1);
        QCOMPARE(h.office.dir.read("board/staffx.dat"), board); // nobody's status changed
        // The next operation reaches the highlighted person.
        QTest::keyClick(h.form.ListBox1, Qt::Key_L, Qt::ControlModifier);
        // Ctrl+L acts on the highlighted row, so that row's slot (row + 1) must carry the lock
        // value.
        QCOMPARE(int(h.office.slot(c.selected + 1).Lock), 187);
    }
}

void MainWindowTest::rightButtonPopsTheNoteMenuOnlyOverAPerson() {
    MainWindowHarness h;
    QVERIFY(h.start());
    // The menu offers the preset notes; the items without one are hidden.
    QCOMPARE(h.form.PopupItems[0]->text(), QString("Out to lunch"));
    QVERIFY(h.form.PopupItems[1]->isVisible());
    QVERIFY(!h.form.PopupItems[2]->isVisible());
    // "&" is shown as itself, not taken as a shortcut mark.
    QCOMPARE(h.form.PopupItems[1]->text(), QString("Tea && cake"));

    // Below the last person: the row is selected, no menu.
    QTest::mousePress(h.viewport(), Qt::RightButton, {}, h.rowPoint(6));
    // Unlike the left-button cases, a right press on free row 6 does select it, but no menu opens.
    QVERIFY(!h.form.PopupMenu1->isVisible());
    QCOMPARE(h.form.ListBox1->selectedRow(), 6);

    // Over Dan: his row is selected and the menu pops up; a choice stores it.
    QTest::mousePress(h.viewport(), Qt::RightButton, {}, h.rowPoint(3));
    QCOMPARE(h.form.ListBox1->selectedRow(), 3);
    // The check waits, because the menu may appear only after further events are processed.
    QTRY_VERIFY(h.form.PopupMenu1->isVisible());
    h.form.PopupItems[1]->trigger();
    // trigger() does not dismiss the menu, so it is closed by hand. The stored note has the single
    // ampersand.
    h.form.PopupMenu1->close();
    QCOMPARE(h.office.slot(4).Note, std::string("Tea & cake"));
}

void MainWindowTest::buttonsReachTheOperations() {
    struct Case {
        const char* name;
        // A member pointer lets each case name its button before any harness exists; .* applies it
        // to the fresh harness's window.
        GlassButton* MainWindow::*button;
        std::function<void(MainWindowHarness&, int exits)> check;
    };
    const std::vector<Case> cases = {
        {"Lock", &MainWindow::LockBtn,
         [](MainWindowHarness& h, int) { QCOMPARE(int(h.office.slot(4).Lock), 187); }},
        {"Back by up", &MainWindow::IncBackbyBtn,
         [](MainWindowHarness& h, int) {
             // With the harness clock at 14:05 and Dan having no back-by time, Up writes 2:15 and
             // Down 1:45, in 12-hour form. Up also sets him OUT.
             QCOMPARE(h.office.slot(4).Note, std::string("Back by 2:15"));
             QCOMPARE(h.office.slot(4).InOut, std::string("OUT"));
         }},
        {"Back by down", &MainWindow::DecBackbyBtn,
         [](MainWindowHarness& h, int) {
             QCOMPARE(h.office.slot(4).Note, std::string("Back by 1:45"));
         }},
        {"Note", &MainWindow::NoteBtn,
         [](MainWindowHarness& h, int) { QCOMPARE(h.scriptedNotes.requests.size(), size_t(1)); }},
        {"Refresh", &MainWindow::RefreshBtn,
         [](MainWindowHarness& h, int) {
             // The session shows Dan OUT only because his record was rewritten on disk before the
             // click and the button re-read the board.
             QCOMPARE(h.session.store().board().slot(4).InOut, std::string("OUT"));
         }},
        {"Exit", &MainWindow::ExitBtn, [](MainWindowHarness&, int exits) { QCOMPARE(exits, 1); }},
        {"Minimise", &MainWindow::MinimiseBtn,
         [](MainWindowHarness& h, int) {
             QVERIFY(h.form.windowState() & Qt::WindowMinimized);
             QVERIFY(h.form.IconTimer.isActive());
         }},
        {"Setup", &MainWindow::SetupBtn,
         [](MainWindowHarness& h, int) {
             QVERIFY(h.dialogs.texts().empty()); // no setup attached here: nothing opens
         }},
    };
    for (const Case& c : cases) {
        qInfo("%s", c.name);
        MainWindowHarness h;
        QVERIFY(h.start());
        int exits = 0;
        connect(&h.form, &MainWindow::exitRequested, [&exits] { ++exits; });
        QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(3));
        // Another copy sets Dan OUT meanwhile; only a refresh shows it.
        auto records = DefaultRecords;
        records[3] = "|1 Dan Dray|2 204|3 |4OUT|532|6 |7 |8 |9";
        // Only the Refresh case rewrites the file, so the other cases act on the board as it was
        // started.
        if (std::string(c.name) == "Refresh")
            h.office.writeBoard(records);

        QTest::mouseClick(h.form.*c.button, Qt::LeftButton);
        c.check(h, exits);
        if (QTest::currentTestFailed())
            return;
        // The buttons never take the keyboard from the list.
        QVERIFY(!(h.form.*c.button)->hasFocus());
    }
}

// statusFillColor and statusTextColor match the status exactly. "in", a blank and "OUT " with a
// trailing space all fall back to white fill and black text.
void MainWindowTest::rowsArePaintedInStatusColours() {
    // The colour of a status: exact, case-sensitive.
    LocalSettings s;
    s.InFillColor = Lime;
    s.OutFillColor = Yellow;
    s.InTextColor = Green;
    s.OutTextColor = Red;
    const struct {
        const char* status;
        Rgb fill, text;
    } colours[] = {{"IN", Lime, Green},
                   {"OUT", Yellow, Red},
                   {"in", White, Black},
                   {" ", White, Black},
                   {"OUT ", White, Black}};
    for (const auto& c : colours) {
        QCOMPARE(statusFillColor(c.status, s), c.fill);
        QCOMPARE(statusTextColor(c.status, s), c.text);
    }

    MainWindowHarness h;
    QVERIFY(h.start());
    const BoardList& list = *h.form.ListBox1;
    const int textWidth = list.fontMetrics().horizontalAdvance(list.item(0)->text());
    // The strip must be wider than the text, with room left to probe the first pixel past the
    // band.
    QVERIFY(textWidth < ListScrollExtent - 10);
    // A locked record shows » between the phone and the note.
    QVERIFY(list.item(2)->text().contains(QString::fromUtf8(" 203  \u00BBDentist")));

    // Row r painted into a strip with two pixels to spare above it.
    auto paint = [&](int row) {
        // The strip is ListRowHeight + 4 tall and the row is drawn at y 2. That keeps the lines
        // drawn two pixels above the row, and those at its bottom, inside the image.
        QImage img(ListScrollExtent, ListRowHeight + 4, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        list.paintRow(p, row, QRect(0, 2, ListScrollExtent, ListRowHeight));
        return img;
    };
    // Row 10 is a free slot with no record.
    const QImage in = paint(0), out = paint(1), free = paint(10);
    // 8 pixels into a row drawn at y 2, clear of the separator lines.
    const int mid = 2 + 8;
    // The band is exactly as wide as the text, on every row.
    QCOMPARE(in.pixel(textWidth - 1, mid), LimeRgb);
    // The band ends exactly at textWidth: pixel textWidth - 1 is the fill and textWidth is the
    // white strip behind.
    QCOMPARE(in.pixel(textWidth, mid), WhiteRgb);
    QCOMPARE(out.pixel(textWidth - 1, mid), YellowRgb);
    QCOMPARE(out.pixel(textWidth, mid), WhiteRgb);
    QCOMPARE(free.pixel(2, mid), WhiteRgb);
    // Engraved separators: silver over gray at both ends of the row.
    const int x = ListScrollExtent - 5, top = 2, bottom = 2 + ListRowHeight;
    for (const QImage* img : {&in, &out, &free}) {
        QCOMPARE(img->pixel(x, top - 2), SilverRgb);
        QCOMPARE(img->pixel(x, top - 1), GrayRgb);
        QCOMPARE(img->pixel(x, top), GrayRgb);
        QCOMPARE(img->pixel(x, bottom - 2), SilverRgb);
        QCOMPARE(img->pixel(x, bottom - 1), GrayRgb);
        QCOMPARE(img->pixel(x, bottom), GrayRgb);
    }
}

void MainWindowTest::selectionLinesFollowTheSelection() {
    MainWindowHarness h;
    QVERIFY(h.start());
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.rowPoint(2));
    // 450 is far enough right to miss the row's text, so only the lines and background are probed.
    const int x = 450; // right of the band's start, inside the viewport
    auto linesAt = [&](const QImage& img, int row) {
        const QRect r = rowRect(h.form, row);
        const int top = r.top(), bottom = r.top() + r.height();
        // These are the same offsets where rowsArePaintedInStatusColours finds silver and gray on
        // unselected rows.
        return std::vector<QRgb>{img.pixel(x, top - 2), img.pixel(x, top), img.pixel(x, bottom - 2),
                                 img.pixel(x, bottom)};
    };
    const std::vector<QRgb> red(4, RedRgb);

    QImage img = h.viewport()->grab().toImage();
    QCOMPARE(linesAt(img, 2), red);
    // The selected row keeps its status colours; no system highlight.
    QCOMPARE(img.pixel(4, rowRect(h.form, 2).top() + 8), YellowRgb);

    QTest::keyClick(h.form.ListBox1, Qt::Key_Down);
    img = h.viewport()->grab().toImage();
    QCOMPARE(linesAt(img, 3), red);
    // Only row 2's top lines are checked after the move. Its bottom positions are row 3's top
    // positions, which are now red.
    QCOMPARE(linesAt(img, 2)[0], SilverRgb);
    QCOMPARE(img.pixel(x, rowRect(h.form, 2).top()), GrayRgb);
}

void MainWindowTest::dragZonesAtTheirBoundaries() {
    const struct {
        int x, y;
        bool drags;
    } points[] = {
        {534, 64, true},   {535, 64, false}, {534, 65, false}, {535, 300, false},
        {535, 301, true},  {600, 301, true}, {100, 20, true},  {550, 163, false},
        {534, 100, false}, {0, 448, true},   {0, 0, true},     {640, 0, false},
    };
    for (const auto& p : points) {
        qInfo("(%d, %d)", p.x, p.y);
        // isDragZone is checked on its own, with no window, before the window-level test below.
        QCOMPARE(isDragZone(p.x, p.y), p.drags);
    }
}

void MainWindowTest::surfaceDragsTheWindowOnlyInTheZones() {
    const struct {
        QPoint press;
        bool moves;
    } cases[] = {{{100, 20}, true}, {{300, 420}, true}, {{550, 163}, false}, {{534, 100}, false}};
    for (const auto& c : cases) {
        // A bare MainWindow with no harness or board is enough, since dragging depends only on
        // where the press lands.
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint before = form.pos();
        QTest::mousePress(&form, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(&form, c.press + QPoint(40, 30));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, c.press + QPoint(40, 30));
        // QTRY is used because the window system may apply the move after the events are
        // processed.
        if (c.moves)
            QTRY_COMPARE(form.pos(), before + QPoint(40, 30));
        else
            QCOMPARE(form.pos(), before);
    }
}

void MainWindowTest::glassButtonSinksWhilePressedAndComesBackTheSame() {
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    GlassButton* b = form.LockBtn;
    const int w = b->width(), h = b->height();

    const QImage up = b->grab().toImage();
    // Up state: white left edge and gray right and bottom edges. 10 pixels in from the right is
    // clear of the caption and the bevel.
    QCOMPARE(up.pixel(0, h / 2), WhiteRgb);
    QCOMPARE(up.pixel(w - 1, h / 2), GrayRgb);
    QCOMPARE(up.pixel(w / 2, h - 1), GrayRgb);
    QCOMPARE(up.pixel(w - 10, h / 2), SilverRgb); // the window's silver shows through

    QTest::mousePress(b, Qt::LeftButton);
    const QImage down = b->grab().toImage();
    QVERIFY(down != up);
    // Pressed, the edges swap, white for gray, which makes the button look sunk.
    QCOMPARE(down.pixel(0, h / 2), GrayRgb);
    QCOMPARE(down.pixel(w - 1, h / 2), WhiteRgb);
    QCOMPARE(down.pixel(w / 2, h - 1), WhiteRgb);
    // The caption moves one pixel right and down.
    QCOMPARE(darkBox(down).topLeft(), darkBox(up).topLeft() + QPoint(1, 1));

    QTest::mouseRelease(b, Qt::LeftButton);
    // After release the button renders pixel for pixel as before the press.
    QCOMPARE(b->grab().toImage(), up);

    // Whatever lies beneath shows through the glass.
    QVERIFY(form.showPicture(VELMIR_TEST_DATA "/../../data/3.JPG").empty());
    const QImage picture = form.JPEGImage1->image();
    // The probe is the same point as the silver check above, taken in the parent's coordinates
    // where the picture lies. Any of the four pixels nearest it is accepted.
    const QPoint under = b->geometry().topLeft() + QPoint(w - 10, h / 2);
    const QRgb shown = b->grab().toImage().pixel(w - 10, h / 2);
    QVERIFY(shown == picture.pixel(under) || shown == picture.pixel(under + QPoint(1, 0)) ||
            shown == picture.pixel(under + QPoint(0, 1)) ||
            shown == picture.pixel(under + QPoint(1, 1)));
}

void MainWindowTest::restoringFromMinimisedRereadsTheBoard() {
    MainWindowHarness h;
    QVERIFY(h.start());
    auto records = DefaultRecords;
    records[3] = "|1 Dan Dray|2 204|3Gone home|4OUT|532|6 |7 |8 |9";
    h.office.writeBoard(records);

    h.form.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    // Minimising alone does not re-read the board: the session still has Dan IN.
    QCOMPARE(h.session.store().board().slot(4).InOut, std::string("IN"));
    h.form.setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(h.session.store().board().slot(4).InOut, std::string("OUT"));
    // The list text shows the new note as well, not just the session's status.
    QVERIFY(h.form.ListBox1->item(3)->text().contains("Gone home"));

    // A later copy's request to come forward restores the window the same way.
    records[3] = "|1 Dan Dray|2 204|3 |4IN|532|6 |7 |8 |9";
    h.office.writeBoard(records);
    h.form.setWindowState(Qt::WindowMinimized);
    // comeForward on a minimised window restores it and re-reads the board, as a plain restore
    // does.
    h.form.comeForward();
    QVERIFY(!(h.form.windowState() & Qt::WindowMinimized));
    QTRY_COMPARE(h.session.store().board().slot(4).InOut, std::string("IN"));
}

// A later copy started while this one still asks its start-up question must
// not bring up the empty window behind the question.
void MainWindowTest::comingForwardDuringTheStartUpShowsOnlyTheQuestion() {
    MainWindow form;
    // A window never shown stays hidden when asked to come forward.
    form.comeForward();
    QVERIFY(!form.isVisible());

    QtUserDialogs dialogs(&form);
    bool windowShown = true, questionShown = false;
    // The question is open while this runs. comeForward is called then, and both windows are
    // checked before answering No.
    whenModalShows<QMessageBox>([&](QMessageBox* box) {
        form.comeForward();
        windowShown = form.isVisible();
        questionShown = box->isVisible();
        box->button(QMessageBox::No)->click();
    });
    // Answering No makes confirm return false.
    QVERIFY(!dialogs.confirm("Go on?"));
    QVERIFY(questionShown);
    QVERIFY(!windowShown);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
