// The main window on its background pictures: the picture behind the list
// and the buttons, the silver window around a small one, white captions on
// the dark pictures, a file that cannot be decoded, and glass buttons over a
// picture that sink while pressed and look exactly as before once released.
#include <functional>

#include <QTest>

#include "main_window_harness.h"
#include "mainwindow/background_logic.h"
#include "mainwindow/window_shape.h"
#include "pictures/ui/jpeg_image.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

using namespace velmir;
using namespace velmir::testing;

namespace {

// The thirteen pictures shipped with the program.
const std::string ShippedPictures = VELMIR_TEST_DATA "/../../data";
const QString Fixtures = QStringLiteral(VELMIR_TEST_DATA "/pictures/");
const QRgb SilverRgb = qRgb(0xC0, 0xC0, 0xC0), WhiteRgb = qRgb(0xFF, 0xFF, 0xFF),
           GrayRgb = qRgb(0x80, 0x80, 0x80);

// The main window started on a test office with BackgroundStyle=style and
// the pictures of programFolder.
struct PictureWindow {
    PictureWindow(const std::string& style, const std::string& programFolder)
        : background(h.session, h.form, programFolder) {
        writeProfileString(heldPath(h.office.dir.file("VELMIR.INI")), "Personal", "BackgroundStyle",
                           style);
    }
    MainWindowHarness h;
    BackgroundLogic background;
};

// The number of pixels inside the edges of a button's image that pass.
int countInside(const QImage& img, const std::function<bool(QRgb)>& passes) {
    int n = 0;
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            n += passes(img.pixel(x, y));
    return n;
}

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void pictureShowsBehindTheListAndThroughTheButtons();
    void smallPictureLeavesTheSilverWindowAround();
    void darkPicturesHaveWhiteCaptions();
    void undecodableFileIsWarnedAboutAndShowsNoPicture();
    void buttonOverThePictureComesBackTheSameAfterRelease();
};

void BackgroundTest::pictureShowsBehindTheListAndThroughTheButtons() {
    PictureWindow w("5", ShippedPictures);
    QVERIFY(w.h.start());
    MainWindow& form = w.h.form;
    QVERIFY(form.JPEGImage1->isVisible());
    QCOMPARE(form.JPEGImage1->objectName(), QStringLiteral("JPEGImage1"));
    QVERIFY(w.h.dialogs.shown.empty());
    const QImage picture = form.JPEGImage1->image();
    QVERIFY(picture.width() >= MainFormWidth && picture.height() >= MainFormHeight);

    // The window's surface, above the list and below the buttons, is the
    // picture at its natural size from the top-left corner.
    const QImage shot = form.grab().toImage();
    for (const QPoint at : {QPoint(30, 20), QPoint(300, 30), QPoint(400, 430), QPoint(600, 350)})
        QCOMPARE(shot.pixel(at), picture.pixel(at));
    // Not under the list.
    const QPoint inList = form.ListBox1->geometry().center();
    QCOMPARE(shot.pixel(inList), form.ListBox1->viewport()->grab().toImage().pixel(
                                     form.ListBox1->viewport()->mapFrom(&form, inList)));

    // Each glass button shows the picture beneath it: inside the edges and
    // outside its caption, every pixel is one of the picture's beneath it,
    // moved by at most one pixel.
    for (GlassButton* b : form.buttons()) {
        const QImage img = b->grab().toImage();
        const QPoint origin = b->geometry().topLeft();
        const QFontMetrics fm(b->font());
        const QRect caption =
            fm.boundingRect(b->text())
                .translated(b->margin(), (b->height() - fm.height()) / 2 + fm.ascent())
                .adjusted(-2, -2, 2, 2);
        int matched = 0, looked = 0;
        for (int y = 2; y < b->height() - 3; ++y)
            for (int x = 2; x < b->width() - 3; ++x) {
                if (caption.contains(x, y))
                    continue;
                ++looked;
                bool near = false;
                for (int dy = 0; dy <= 1 && !near; ++dy)
                    for (int dx = 0; dx <= 1 && !near; ++dx)
                        near = img.pixel(x, y) == picture.pixel(origin + QPoint(x + dx, y + dy));
                matched += near;
            }
        QVERIFY2(looked > 20 && matched == looked,
                 qPrintable(
                     QStringLiteral("%1: %2 of %3").arg(b->objectName()).arg(matched).arg(looked)));
    }
}

void BackgroundTest::smallPictureLeavesTheSilverWindowAround() {
    TempFolder program;
    QVERIFY(QFile::copy(Fixtures + "sub420.jpg", QString::fromStdString(program.file("9.JPG"))));
    PictureWindow w("9", program.path());
    QVERIFY(w.h.start());
    const QImage picture = w.h.form.JPEGImage1->image();
    QCOMPARE(picture.size(), QSize(123, 77));
    const QImage shot = w.h.form.grab().toImage();
    QCOMPARE(shot.pixel(15, 30), picture.pixel(15, 30));
    QCOMPARE(shot.pixel(122, 40), picture.pixel(122, 40));
    QCOMPARE(shot.pixel(123, 40), SilverRgb);
    QCOMPARE(shot.pixel(300, 20), SilverRgb);
    QCOMPARE(shot.pixel(400, 430), SilverRgb);
}

void BackgroundTest::darkPicturesHaveWhiteCaptions() {
    struct Case {
        const char* style;
        bool white;
    };
    for (const Case c : {Case{"3", true}, Case{"6", true}, Case{"10", false}, Case{"0", false}}) {
        PictureWindow w(c.style, ShippedPictures);
        QVERIFY(w.h.start());
        QCOMPARE(w.h.form.JPEGImage1->isVisible(), std::string(c.style) != "0");
        for (GlassButton* b : w.h.form.buttons()) {
            QCOMPARE(b->palette().color(QPalette::WindowText),
                     QColor(c.white ? Qt::white : Qt::black));
            // The caption's own pixels (its antialiased edges aside).
            const int n = countInside(b->grab().toImage(), [&](QRgb p) {
                return c.white ? qGray(p) >= 0xE0 : qGray(p) <= 0x20;
            });
            QVERIFY2(n >= 3, qPrintable(b->objectName() + QStringLiteral(" on ") + c.style));
        }
    }
}

void BackgroundTest::undecodableFileIsWarnedAboutAndShowsNoPicture() {
    TempFolder program;
    QVERIFY(
        QFile::copy(Fixtures + "png_renamed.JPG", QString::fromStdString(program.file("3.JPG"))));
    PictureWindow w("3", program.path());
    QVERIFY(w.h.start());
    MainWindow& form = w.h.form;
    QVERIFY(!form.JPEGImage1->isVisible());
    QVERIFY(form.JPEGImage1->image().isNull());
    QCOMPARE(w.h.dialogs.shown.size(), size_t(1));
    QCOMPARE(w.h.dialogs.shown[0].kind, std::string("warning"));
    // The decoder's own reason, with the file.
    JpegPicture decoder;
    QVERIFY(!decoder.setFileName(program.file("3.JPG")));
    QVERIFY(!decoder.error().empty());
    QCOMPARE(w.h.dialogs.shown[0].text,
             unreadableBackgroundText(program.file("3.JPG"), decoder.error()));
    // The plain silver window with black captions; the board is there.
    const QImage shot = form.grab().toImage();
    QCOMPARE(shot.pixel(300, 20), SilverRgb);
    QCOMPARE(form.LockBtn->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(form.ListBox1->model()->rowCount() > 0, true);
}

void BackgroundTest::buttonOverThePictureComesBackTheSameAfterRelease() {
    PictureWindow w("11", ShippedPictures);
    QVERIFY(w.h.start());
    MainWindow& form = w.h.form;
    for (GlassButton* b : {form.NoteBtn, form.ExitBtn, form.SetupBtn}) {
        const int bw = b->width(), bh = b->height();
        const QRect area = b->geometry();
        const QImage up = b->grab().toImage();
        const QImage windowUp = form.grab(area).toImage();
        QCOMPARE(up.pixel(0, bh / 2), WhiteRgb);
        QCOMPARE(up.pixel(bw - 1, bh / 2), GrayRgb);

        QTest::mousePress(b, Qt::LeftButton);
        const QImage down = b->grab().toImage();
        QVERIFY(down != up);
        QCOMPARE(down.pixel(0, bh / 2), GrayRgb);
        QCOMPARE(down.pixel(bw - 1, bh / 2), WhiteRgb);
        // The image inside moves one pixel right and down (squeezed by one
        // pixel into the sunken frame, so give or take one more).
        for (int y = 3; y < bh - 4; ++y)
            for (int x = 3; x < bw - 4; ++x) {
                const QRgb moved = down.pixel(x + 1, y + 1);
                QVERIFY(moved == up.pixel(x, y) || moved == up.pixel(x + 1, y) ||
                        moved == up.pixel(x, y + 1) || moved == up.pixel(x + 1, y + 1) ||
                        moved == up.pixel(x - 1, y) || moved == up.pixel(x, y - 1) ||
                        moved == up.pixel(x - 1, y - 1));
            }

        QTest::mouseRelease(b, Qt::LeftButton);
        QCOMPARE(b->grab().toImage(), up);
        QCoreApplication::processEvents(); // the repaint asked for by the release
        QCOMPARE(form.grab(area).toImage(), windowUp);
    }
}

QTEST_MAIN(BackgroundTest)
#include "background_qtest.moc"
