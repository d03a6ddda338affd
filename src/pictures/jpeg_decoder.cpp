#include "pictures/jpeg_decoder.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace velmir {

RgbColor DecodedPicture::colorAt(int x, int y) const {
    const std::uint8_t* p = row(y) + std::size_t(x) * std::size_t(bytesPerPixel());
    switch (format) {
    case Format::Indexed:
        return *p < palette.size() ? palette[*p] : RgbColor{};
    case Format::Gray:
        return {p[0], p[0], p[0]};
    case Format::Rgb:
        break;
    }
    return {p[0], p[1], p[2]};
}

namespace {

// libjpeg's error manager, extended with the place to return to. libjpeg
// calls error_exit on any error and must not return from it; we leave by
// longjmp to decodeInto, whose caller then destroys the decompressor.
struct ErrorManager {
    jpeg_error_mgr pub; // first, so that cinfo->err points at the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct ScanLimit {
    jpeg_progress_mgr pub; // first, as above
    int maxScans;
};

[[noreturn]] void fail(j_common_ptr cinfo, const char* message) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    std::longjmp(err->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    fail(cinfo, text);
}

// Level -1 is a warning (damaged or missing data); higher levels are traces,
// which are not asked for.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        fail(cinfo, JpegWarningsText);
}

void onProgress(j_common_ptr cinfo) {
    auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > limit->maxScans) {
        char text[96];
        std::snprintf(text, sizeof text, "The picture has more than %d scans", limit->maxScans);
        fail(cinfo, text);
    }
}

// Everything one decode holds, owned by decodeJpeg's frame so that nothing
// with a destructor lives in the frame that longjmp unwinds.
struct Session {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    ScanLimit scans{};
    DecodedPicture picture;
    std::vector<JSAMPROW> rows;
};

void applyOptions(jpeg_decompress_struct& c, const JpegOptions& o) {
    switch (o.dctMethod) {
    case JpegOptions::Dct::Integer:
        c.dct_method = JDCT_ISLOW;
        break;
    case JpegOptions::Dct::FastInteger:
        c.dct_method = JDCT_IFAST;
        break;
    case JpegOptions::Dct::FloatingPoint:
        c.dct_method = JDCT_FLOAT;
        break;
    }
    switch (o.dither) {
    case JpegOptions::Dither::None:
        c.dither_mode = JDITHER_NONE;
        break;
    case JpegOptions::Dither::FloydSteinberg:
        c.dither_mode = JDITHER_FS;
        break;
    case JpegOptions::Dither::Ordered:
        c.dither_mode = JDITHER_ORDERED;
        break;
    }
    c.do_fancy_upsampling = o.noSmooth ? FALSE : TRUE;
    c.quantize_colors = o.numOfColors == JpegOptions::Colors::TrueColor ? FALSE : TRUE;
    c.desired_number_of_colors = o.numOfColors == JpegOptions::Colors::Sixteen ? 16 : 256;
    c.two_pass_quantize = o.onePass ? FALSE : TRUE;
    if (o.grayScale)
        c.out_color_space = JCS_GRAYSCALE;
    if (o.fastProcessing) {
        c.two_pass_quantize = FALSE;
        c.dither_mode = JDITHER_ORDERED;
        c.dct_method = JDCT_IFAST;
        c.do_fancy_upsampling = FALSE;
    }
}

// Returns false with s.err.message set when the picture cannot be decoded.
// Keep this frame free of objects with destructors: longjmp returns here.
bool decodeInto(Session& s, std::span<const std::uint8_t> file, const JpegOptions& options,
                const JpegLimits& limits) {
    jpeg_decompress_struct& c = s.cinfo;
    if (setjmp(s.err.jump))
        return false;

    jpeg_create_decompress(&c);
    c.mem->max_memory_to_use = long(limits.maxMemory);
    s.scans.pub.progress_monitor = onProgress;
    s.scans.maxScans = limits.maxScans;
    c.progress = &s.scans.pub;

    // libjpeg reports an empty buffer as its own error ("Empty input file").
    static const std::uint8_t none = 0;
    jpeg_mem_src(&c, file.empty() ? &none : file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE); // comment and application markers are skipped

    if (c.image_width > limits.maxSide || c.image_height > limits.maxSide ||
        std::uint64_t(c.image_width) * c.image_height > limits.maxPixels) {
        char text[128];
        std::snprintf(text, sizeof text, "The picture is too large (%u x %u pixels)",
                      unsigned(c.image_width), unsigned(c.image_height));
        fail(reinterpret_cast<j_common_ptr>(&c), text);
    }
    if (c.out_color_space == JCS_CMYK)
        fail(reinterpret_cast<j_common_ptr>(&c), "CMYK pictures are not supported");

    applyOptions(c, options);
    jpeg_start_decompress(&c); // a two-pass quantisation reads the whole picture here

    DecodedPicture& p = s.picture;
    p.width = int(c.output_width);
    p.height = int(c.output_height);
    if (c.quantize_colors) {
        p.format = DecodedPicture::Format::Indexed;
        p.palette.resize(std::size_t(c.actual_number_of_colors));
        for (int i = 0; i < c.actual_number_of_colors; ++i) {
            const bool grey = c.out_color_components == 1;
            p.palette[std::size_t(i)] = {c.colormap[0][i], c.colormap[grey ? 0 : 1][i],
                                         c.colormap[grey ? 0 : 2][i]};
        }
    } else {
        p.format = c.out_color_components == 1 ? DecodedPicture::Format::Gray
                                               : DecodedPicture::Format::Rgb;
    }
    const std::size_t rowBytes = std::size_t(c.output_width) * std::size_t(c.output_components);
    p.stride = (rowBytes + 3) & ~std::size_t(3);
    p.pixels.resize(p.stride * c.output_height);
    s.rows.resize(c.output_height);
    for (std::size_t y = 0; y < s.rows.size(); ++y)
        s.rows[y] = p.pixels.data() + y * p.stride;

    while (c.output_scanline < c.output_height) {
        const JDIMENSION done = c.output_scanline;
        if (jpeg_read_scanlines(&c, s.rows.data() + done, c.output_height - done) == 0)
            fail(reinterpret_cast<j_common_ptr>(&c), JpegWarningsText); // cannot happen in memory
    }
    jpeg_finish_decompress(&c);
    return true;
}

} // namespace

JpegResult decodeJpeg(std::span<const std::uint8_t> file, const JpegOptions& options,
                      const JpegLimits& limits) {
    Session s;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;

    JpegResult result;
    const bool ok = decodeInto(s, file, options, limits);
    jpeg_destroy_decompress(&s.cinfo);
    if (ok)
        result.picture = std::move(s.picture);
    else
        result.error = s.err.message;
    return result;
}

FileBytes readWholeFile(const std::string& nativePath, std::size_t maxBytes) {
    FileBytes out;
    // Non-blocking, so that a FIFO in the file's place cannot hold us up.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.error = "Cannot open file \"" + nativePath + "\". " + std::strerror(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = "\"" + nativePath + "\" is not a file";
    } else if (std::uint64_t(st.st_size) > maxBytes) {
        out.error = "\"" + nativePath + "\" is too large for a picture";
    } else {
        out.bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < out.bytes.size()) {
            const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out.error = "Cannot read file \"" + nativePath + "\". " + std::strerror(errno);
                break;
            }
            if (n == 0)
                break; // the file shrank while being read: take what is there
            got += std::size_t(n);
        }
        out.bytes.resize(got);
        if (!out.error.empty())
            out.bytes.clear();
    }
    ::close(fd);
    return out;
}

} // namespace velmir
