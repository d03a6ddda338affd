#pragma once
// The decoded picture as the image the window paints: an indexed image with
// the decoder's palette (at most 256 colours), or a grey or RGB image for a
// full-colour decode.
#include <QImage>

#include "pictures/jpeg_decoder.h"

namespace velmir {

QImage toQImage(const DecodedPicture& picture);

} // namespace velmir
