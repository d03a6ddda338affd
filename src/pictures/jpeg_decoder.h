#pragma once
// The JPEG decoder of the background pictures, over the system's libjpeg.
// It never ends the program: every failure, libjpeg's own included, comes
// back as an error text, and nothing of a failed decode is kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmir {

// The picture control's decoding options. The defaults are the main
// window's: accurate integer inverse DCT, smooth (fancy) upsampling, two-pass
// quantisation to 256 colours with Floyd-Steinberg dithering, colour output.
struct JpegOptions {
    enum class Colors { Sixteen, TwoHundredFiftySix, TrueColor }; // NumOfColors
    enum class Dct { Integer, FastInteger, FloatingPoint };       // DCTMethod
    enum class Dither { None, FloydSteinberg, Ordered };          // Dither

    Colors numOfColors = Colors::TwoHundredFiftySix;
    Dct dctMethod = Dct::Integer;
    Dither dither = Dither::FloydSteinberg;
    // One-pass quantisation, ordered dither, fast integer DCT and no smooth
    // upsampling, whatever the options above say. The colour count stays
    // numOfColors' (216 would apply only where no count is given, and
    // numOfColors always gives one or asks for full colour).
    bool fastProcessing = false;
    bool grayScale = false; // decode to grey
    bool noSmooth = false;  // no smooth (fancy) upsampling
    bool onePass = false;   // one-pass instead of two-pass quantisation

    bool operator==(const JpegOptions&) const = default;
};

// Bounds that keep a hostile file from taking the machine: checked before
// anything of the picture is allocated, and while scans are read.
struct JpegLimits {
    std::uint32_t maxSide = 16384;        // pixels, either way
    std::uint64_t maxPixels = 40'000'000; // width x height (an 8K screen is 33 M)
    int maxScans = 256;                   // a progressive file has about ten
    std::size_t maxMemory = 512u << 20;   // libjpeg's own working memory
    std::size_t maxFileBytes = 64u << 20; // a file read whole into memory
};

struct RgbColor {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RgbColor&) const = default;
};

struct DecodedPicture {
    enum class Format {
        Indexed, // one palette index per pixel
        Gray,    // one grey sample per pixel (full colour, grey)
        Rgb,     // three samples per pixel (full colour)
    };
    int width = 0;
    int height = 0;
    Format format = Format::Indexed;
    std::vector<RgbColor> palette;    // Indexed only: at most 256 entries
    std::size_t stride = 0;           // bytes from one row to the next (a multiple of 4)
    std::vector<std::uint8_t> pixels; // height rows of stride bytes, top row first

    int bytesPerPixel() const { return format == Format::Rgb ? 3 : 1; }
    const std::uint8_t* row(int y) const { return pixels.data() + stride * std::size_t(y); }
    // The colour of pixel (x, y), whatever the format.
    RgbColor colorAt(int x, int y) const;
};

// A decoded picture, or the reason there is none.
struct JpegResult {
    std::optional<DecodedPicture> picture;
    std::string error; // libjpeg's own message, "There are warnings", or ours

    bool ok() const { return picture.has_value(); }
};

// The message of a picture that decoded with warnings.
inline constexpr const char* JpegWarningsText = "There are warnings";

// Decodes a whole JPEG file held in memory. Comment and application markers
// are skipped. A file that makes libjpeg warn (damaged or cut short) fails
// with JpegWarningsText at the first warning.
JpegResult decodeJpeg(std::span<const std::uint8_t> file, const JpegOptions& options = {},
                      const JpegLimits& limits = {});

// The whole content of a regular file at a native path, or an error text. A
// folder, a FIFO or a device in the file's place, and a file larger than
// maxBytes, are refused without blocking.
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::string error; // empty when read
};
FileBytes readWholeFile(const std::string& nativePath, std::size_t maxBytes);

} // namespace velmir
