/*
 * Wraps a JpegPicture in a widget. Each setter passes the change on, then takeResult turns a new
 * decode into the QImage that sizeHint and paintEvent use. An unchanged decode count means nothing
 * new to convert or signal.
 */
#include "pictures/ui/jpeg_image.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>

#include "pictures/ui/picture_qimage.h"

namespace velmir {

JpegImage::JpegImage(QWidget* parent) : QWidget(parent) {
    setObjectName("JPEGImage1");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool JpegImage::setFileName(const QString& nativePath) {
    // QFile::encodeName gives the path's bytes in the local file-name encoding, and fileName()
    // turns them back with decodeName.
    picture_.setFileName(QFile::encodeName(nativePath).toStdString());
    takeResult();
    // Success is judged by the converted image, so a QImage that could not be made also counts as
    // failure.
    return !image_.isNull();
}

QString JpegImage::fileName() const {
    return QFile::decodeName(QByteArray::fromStdString(picture_.fileName()));
}

void JpegImage::clear() {
    picture_.clear();
    takeResult();
}

void JpegImage::setOptions(const JpegOptions& options) {
    picture_.setOptions(options);
    takeResult();
}
QString JpegImage::errorText() const {
    return QString::fromStdString(picture_.error());
}

QSize JpegImage::sizeHint() const {
    return image_.isNull() ? QSize(0, 0) : image_.size();
}

// Converts a new decode (and only a new one) into the image painted.
void JpegImage::takeResult() {
    // setOptions with unchanged options runs no decode, so no conversion, repaint or imageChanged
    // follows.
    if (picture_.decodeCount() == shownDecode_)
        return;
    shownDecode_ = picture_.decodeCount();
    const DecodedPicture* p = picture_.picture();
    image_ = p ? toQImage(*p) : QImage();
    updateGeometry();
    update();
    Q_EMIT imageChanged();
}

void JpegImage::paintEvent(QPaintEvent* event) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), image_);
}

} // namespace velmir
