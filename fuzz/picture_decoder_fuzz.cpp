// Feeds arbitrary bytes to the picture decoder, with options taken from the
// first byte. Whatever happens, it returns: a picture whose rows, palette and
// indices hold together, or an error text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "pictures/jpeg_decoder.h"

using namespace velmir;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "picture decoder property failed: %s\n", what);
        std::abort();
    }
}

JpegOptions optionsFrom(std::uint8_t b) {
    JpegOptions o;
    o.numOfColors = JpegOptions::Colors(b % 3);
    o.dctMethod = JpegOptions::Dct((b / 3) % 3);
    o.dither = JpegOptions::Dither((b / 9) % 3);
    o.grayScale = b & 0x20;
    o.noSmooth = b & 0x40;
    o.onePass = b & 0x80;
    o.fastProcessing = (b % 7) == 0;
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the options; 0xFF (never a JPEG's first byte)
    // means the main window's, so that seeds of plain files work as they are.
    const bool plain = data[0] == 0xFF;
    const JpegOptions options = plain ? JpegOptions{} : optionsFrom(data[0]);
    std::span<const std::uint8_t> file(data + (plain ? 0 : 1), size - (plain ? 0 : 1));
    JpegLimits limits;
    limits.maxPixels = 4'000'000; // keeps each run short; the checks are the same
    const JpegResult r = decodeJpeg(file, options, limits);
    if (!r.ok()) {
        require(!r.error.empty(), "a failure has a text");
        return 0;
    }
    const DecodedPicture& p = *r.picture;
    require(p.width > 0 && p.height > 0, "a picture has pixels");
    require(std::uint64_t(p.width) * std::uint64_t(p.height) <= limits.maxPixels, "size limit");
    require(p.stride % 4 == 0 && p.stride >= std::size_t(p.width) * std::size_t(p.bytesPerPixel()),
            "row stride");
    require(p.pixels.size() == p.stride * std::size_t(p.height), "pixel buffer size");
    if (p.format == DecodedPicture::Format::Indexed) {
        require(!p.palette.empty() && p.palette.size() <= 256, "palette size");
        const std::size_t limit = options.numOfColors == JpegOptions::Colors::Sixteen ? 16 : 256;
        require(p.palette.size() <= limit, "palette no larger than asked");
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                require(p.row(y)[x] < p.palette.size(), "index within the palette");
    } else {
        require(options.numOfColors == JpegOptions::Colors::TrueColor, "full colour when asked");
    }
    return 0;
}
