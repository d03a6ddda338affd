/*
 * Copies a DecodedPicture into a QImage of the matching format, with the palette as its colour
 * table when indexed.
 */
#include "pictures/ui/picture_qimage.h"

#include <cstring>

namespace velmir {

QImage toQImage(const DecodedPicture& picture) {
    QImage::Format format = QImage::Format_Indexed8;
    if (picture.format == DecodedPicture::Format::Gray)
        format = QImage::Format_Grayscale8;
    else if (picture.format == DecodedPicture::Format::Rgb)
        format = QImage::Format_RGB888;
    QImage image(picture.width, picture.height, format);
    // A zero width or height gives a null image, returned without copying.
    if (image.isNull())
        return image;
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        table.reserve(qsizetype(picture.palette.size()));
        for (const RgbColor& c : picture.palette)
            table.append(qRgb(c.r, c.g, c.b));
        image.setColorTable(table);
    }
    // Both keep rows on four-byte boundaries; copy row by row only if not.
    const std::size_t rowBytes = std::size_t(picture.width) * std::size_t(picture.bytesPerPixel());
    // With equal strides one memcpy copies every row, padding included; for example width 10 RGB
    // has 30 row bytes, padded to 32 in both.
    if (std::size_t(image.bytesPerLine()) == picture.stride) {
        std::memcpy(image.bits(), picture.pixels.data(),
                    picture.stride * std::size_t(picture.height));
    } else {
        // Otherwise only each row's rowBytes are copied, leaving the image's padding bytes as they
        // were.
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(image.scanLine(y), picture.row(y), rowBytes);
    }
    return image;
}

} // namespace velmir
