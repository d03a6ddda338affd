// Decoding each background picture as the main window does, against the
// floor: libjpeg's own decode of the same bytes with the same options into a
// buffer allocated once, with its default error handling and nothing else.
// "Ours" includes our error manager, the limits, the palette copy and the
// allocation of the result; with the window library it also includes the
// conversion to the image painted.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "pictures/jpeg_decoder.h"
#ifdef VELMIR_BENCH_QIMAGE
#include "pictures/ui/picture_qimage.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& picture(int n) {
    static std::vector<Bytes> files = [] {
        std::vector<Bytes> v(14);
        for (int i = 1; i <= 13; ++i) {
            std::ifstream in(std::string(VELMIR_PICTURES_DIR) + "/" + std::to_string(i) + ".JPG",
                             std::ios::binary);
            v[std::size_t(i)] = Bytes(std::istreambuf_iterator<char>(in), {});
        }
        return v;
    }();
    return files[std::size_t(n)];
}

void floorDecode(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    std::vector<std::uint8_t> buffer(4096u * 4096u);
    std::vector<JSAMPROW> rows(4096);
    for (auto _ : state) {
        jpeg_decompress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&c, TRUE);
        c.dct_method = JDCT_ISLOW;
        c.do_fancy_upsampling = TRUE;
        c.quantize_colors = TRUE;
        c.desired_number_of_colors = 256;
        c.two_pass_quantize = TRUE;
        c.dither_mode = JDITHER_FS;
        jpeg_start_decompress(&c);
        for (JDIMENSION y = 0; y < c.output_height; ++y)
            rows[y] = buffer.data() + std::size_t(y) * c.output_width;
        while (c.output_scanline < c.output_height)
            jpeg_read_scanlines(&c, rows.data() + c.output_scanline,
                                c.output_height - c.output_scanline);
        benchmark::DoNotOptimize(c.colormap[0][0]);
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ourDecode(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    for (auto _ : state) {
        velmir::JpegResult r = velmir::decodeJpeg(file);
        benchmark::DoNotOptimize(r.picture->pixels.data());
    }
}

#ifdef VELMIR_BENCH_QIMAGE
void ourDecodeAndImage(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    for (auto _ : state) {
        velmir::JpegResult r = velmir::decodeJpeg(file);
        QImage image = velmir::toQImage(*r.picture);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void imageOnly(benchmark::State& state) {
    const velmir::JpegResult r = velmir::decodeJpeg(picture(int(state.range(0))));
    for (auto _ : state) {
        QImage image = velmir::toQImage(*r.picture);
        benchmark::DoNotOptimize(image.constBits());
    }
}
#endif

} // namespace

BENCHMARK(floorDecode)->DenseRange(1, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(ourDecode)->DenseRange(1, 13)->Unit(benchmark::kMillisecond);
#ifdef VELMIR_BENCH_QIMAGE
BENCHMARK(ourDecodeAndImage)->DenseRange(1, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(imageOnly)->DenseRange(1, 13)->Unit(benchmark::kMicrosecond);
#endif
