// The picture control: an indexed image of the decoded picture, painted at
// its natural size from the top-left corner over whatever lies beneath it;
// an error text and no picture for a bad file.
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "pictures/jpeg_decoder.h"
#include "pictures/ui/jpeg_image.h"
#include "pictures/ui/picture_qimage.h"
#include "support/temp_folder.h"

#include <fstream>
#include <iterator>

using namespace velmir;

namespace {

// Fixture pictures sit in the test data folder's pictures directory.
const QString Fixtures = QStringLiteral(VELMIR_TEST_DATA "/pictures/");

// Reads the whole file as bytes. A failed decode gives a default DecodedPicture, which sameColors
// can only match on size.
DecodedPicture decodeFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    JpegResult r = decodeJpeg(bytes);
    return r.ok() ? *r.picture : DecodedPicture{};
}

// Sizes must match first, and then every pixel. qRgb sets full alpha, so the image's pixels must
// be opaque too.
bool sameColors(const QImage& image, const DecodedPicture& p) {
    if (image.width() != p.width || image.height() != p.height)
        return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const RgbColor c = p.colorAt(x, y);
            if (image.pixel(x, y) != qRgb(c.r, c.g, c.b))
                return false;
        }
    return true;
}

} // namespace

class JpegImageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void convertsEveryFormatToTheSameColors();
    void paintsAtNaturalSizeFromTheTopLeftOverTheParent();
    void aBadFileGivesAnErrorAndNoPicture();
};

void JpegImageTest::convertsEveryFormatToTheSameColors() {
    // Each fixture is decoded twice, with default options and with true colour, and both results
    // must convert to the same colours.
    for (const char* name : {"sub420.jpg", "grey.jpg"}) {
        std::ifstream in((Fixtures + name).toStdString(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        JpegOptions trueColor;
        trueColor.numOfColors = JpegOptions::Colors::TrueColor;
        for (const JpegOptions& options : {JpegOptions{}, trueColor}) {
            const JpegResult r = decodeJpeg(bytes, options);
            QVERIFY(r.ok());
            const QImage image = toQImage(*r.picture);
            QVERIFY(sameColors(image, *r.picture));
            // Only indexed pictures must become 8-bit indexed images, with at most 256 colours.
            if (r.picture->format == DecodedPicture::Format::Indexed) {
                QCOMPARE(image.format(), QImage::Format_Indexed8);
                QVERIFY(image.colorCount() <= 256);
            }
        }
    }
}

void JpegImageTest::paintsAtNaturalSizeFromTheTopLeftOverTheParent() {
    QWidget window;
    window.resize(200, 120);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    window.setPalette(pal);
    // The parent fills itself with silver, so any area the picture does not cover shows that
    // colour.
    window.setAutoFillBackground(true);
    JpegImage control(&window);
    QCOMPARE(control.objectName(), QStringLiteral("JPEGImage1"));
    QVERIFY(control.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The control covers the whole 200 by 120 window, larger than the picture, so painting at
    // natural size leaves silver to the right and below.
    control.setGeometry(window.rect());
    QSignalSpy changed(&control, &JpegImage::imageChanged);
    QVERIFY(control.setFileName(Fixtures + "sub420.jpg")); // 123 x 77
    QCOMPARE(changed.count(), 1);
    QCOMPARE(control.image().size(), QSize(123, 77));
    QCOMPARE(control.image().format(), QImage::Format_Indexed8);
    QVERIFY(sameColors(control.image(), decodeFile(Fixtures + "sub420.jpg")));

    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.copy(0, 0, 123, 77), control.image().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(shot.pixel(150, 100), qRgb(0xC0, 0xC0, 0xC0)); // beyond the picture: silver
    // Point (122, 90) lies within the picture's columns but below its 77 rows.
    QCOMPARE(shot.pixel(122, 90), qRgb(0xC0, 0xC0, 0xC0));

    JpegOptions sixteen;
    sixteen.numOfColors = JpegOptions::Colors::Sixteen;
    // setOptions decodes again and emits imageChanged once more, two in all; the Sixteen setting
    // keeps the palette at 16 colours or fewer.
    control.setOptions(sixteen); // decodes again
    QCOMPARE(changed.count(), 2);
    QVERIFY(control.image().colorCount() <= 16);
}

void JpegImageTest::aBadFileGivesAnErrorAndNoPicture() {
    velmir::testing::TempFolder dir;
    JpegImage control;
    control.setObjectName("SampleJPG"); // the setup dialog's preview
    // A good picture is loaded first, so the failing load below must also clear an image that is
    // already there.
    QVERIFY(control.setFileName(Fixtures + "grey.jpg"));
    QVERIFY(!control.setFileName(Fixtures + "png_renamed.JPG"));
    QVERIFY(control.image().isNull());
    // The error text names the file's first two bytes.
    QCOMPARE(control.errorText(), QStringLiteral("Not a JPEG file: starts with 0x89 0x50"));
    const std::string cut = dir.write("7.JPG", std::string("\xFF\xD8\xFF", 3));
    // A three-byte file also fails, with a different error text, and leaves no image.
    QVERIFY(!control.setFileName(QString::fromStdString(cut)));
    QCOMPARE(control.errorText(), QStringLiteral("There are warnings"));
    QVERIFY(control.image().isNull());
}

QTEST_MAIN(JpegImageTest)
#include "jpeg_image_qtest.moc"
