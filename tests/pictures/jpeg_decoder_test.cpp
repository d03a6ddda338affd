// The decoder against djpeg, libjpeg's own command-line decoder, on the same
// files with the same options; and every kind of bad file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pictures/jpeg_decoder.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colors = JpegOptions::Colors;
using Dct = JpegOptions::Dct;
using Dither = JpegOptions::Dither;

// Both prefixes come from macros the build must define, and each ends in a slash so tests can
// append a bare file name.
const std::string Fixtures = std::string(VELMIR_TEST_DATA) + "/pictures/";
const std::string Pictures = std::string(VELMIR_PICTURES_DIR) + "/";

// Reads the file as raw bytes; a missing or unreadable file gives an empty vector instead of an
// error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A PPM or PGM picture as djpeg writes it.
struct Pnm {
    // channels is 1 for a P5 grey picture and 3 otherwise; djpeg() leaves it 0 when reading fails,
    // and callers test that as the failure signal.
    int width = 0, height = 0, channels = 0;
    Bytes samples;
    RgbColor at(int x, int y) const {
        // Samples are packed row by row with channels bytes per pixel. In a 10-wide RGB picture,
        // pixel (2, 1) starts at (1 * 10 + 2) * 3 = 36. Grey samples are widened to three equal
        // components so they compare with RGB colours.
        const std::uint8_t* p = &samples[(std::size_t(y) * width + x) * channels];
        return channels == 1 ? RgbColor{p[0], p[0], p[0]} : RgbColor{p[0], p[1], p[2]};
    }
};

// Runs djpeg through the shell with the given switches and reads the binary PNM it writes to the
// pipe. A failed popen, a header without maxval 255, or a short read all leave channels at 0.
Pnm djpeg(const std::string& path, const std::string& args) {
    Pnm pnm;
    // The path is single-quoted so a name with spaces reaches djpeg as one argument; args is left
    // unquoted so it can carry several switches.
    const std::string command = std::string(VELMIR_DJPEG) + " " + args + " '" + path + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return pnm;
    char magic[3] = {};
    int maxval = 0;
    // %2s fills the three-byte magic buffer, e.g. P5 or P6. The fgetc consumes the one whitespace
    // byte that ends a PNM header, so fread starts at the first sample.
    if (std::fscanf(out, "%2s %d %d %d", magic, &pnm.width, &pnm.height, &maxval) == 4 &&
        std::fgetc(out) != EOF && maxval == 255) {
        pnm.channels = std::string(magic) == "P5" ? 1 : 3;
        // The size is computed in size_t; a 667 x 449 RGB picture needs 667 * 449 * 3 = 898,449
        // bytes.
        pnm.samples.resize(std::size_t(pnm.width) * pnm.height * pnm.channels);
        if (std::fread(pnm.samples.data(), 1, pnm.samples.size(), out) != pnm.samples.size())
            pnm.channels = 0;
    }
    ::pclose(out);
    return pnm;
}

// Compares colours, not bytes: the picture's palette index looked up against
// the colour djpeg wrote.
void expectSamePixels(const std::string& path, const JpegOptions& options,
                      const std::string& djpegArgs) {
    SCOPED_TRACE(path + " / djpeg " + djpegArgs);
    // An empty VELMIR_DJPEG leaves no reference decoder to run, so the check stops here with the
    // install hint.
    ASSERT_STRNE(VELMIR_DJPEG, "") << "djpeg is missing: run scripts/install-deps";
    const JpegResult ours = decodeJpeg(readFile(path), options);
    ASSERT_TRUE(ours.ok()) << ours.error;
    const Pnm ref = djpeg(path, djpegArgs);
    ASSERT_GT(ref.channels, 0) << "djpeg failed";
    // ours.picture is dereferenced only after ok() was asserted.
    const DecodedPicture& p = *ours.picture;
    ASSERT_EQ(p.width, ref.width);
    ASSERT_EQ(p.height, ref.height);
    // colorAt turns a palette index into its colour, so indexed output is compared by colour. Only
    // the first differing pixel is reported by position, and the total count follows.
    int differences = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!(p.colorAt(x, y) == ref.at(x, y)) && ++differences == 1)
                ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
    EXPECT_EQ(differences, 0);
}

// These switches mirror the default JpegOptions: the shipped-picture test decodes with
// JpegOptions{} and expects these exact pixels.
const char* const MainWindowArgs = "-colors 256 -dither fs -dct int";

// Each shipped picture 1.JPG to 13.JPG is checked against djpeg, then decoded alone. It must be
// indexed with at most 256 palette entries, under 204,800 bytes on disk, and at least 667 x 449.
TEST(JpegDecoder, ShippedPicturesDecodeAsDjpegDoesAndCoverTheWindow) {
    for (int n = 1; n <= 13; ++n) {
        const std::string path = Pictures + std::to_string(n) + ".JPG";
        expectSamePixels(path, JpegOptions{}, MainWindowArgs);
        const Bytes file = readFile(path);
        EXPECT_LT(file.size(), 200u * 1024) << path;
        const JpegResult r = decodeJpeg(file);
        ASSERT_TRUE(r.ok()) << path;
        EXPECT_EQ(r.picture->format, DecodedPicture::Format::Indexed);
        EXPECT_LE(r.picture->palette.size(), 256u);
        EXPECT_GE(r.picture->width, 667) << path;
        EXPECT_GE(r.picture->height, 449) << path;
    }
}

TEST(JpegDecoder, OddFilesDecodeAsDjpegDoes) {
    // All smaller than the window; grey.jpg gives a grey palette (two-pass
    // quantisation needs colour, so libjpeg quantises grey in one pass).
    for (const char* name : {"progressive.jpg", "grey.jpg", "sub420.jpg", "sub444.jpg",
                             "restart.jpg", "comment.jpg", "arithmetic.jpg"})
        expectSamePixels(Fixtures + name, JpegOptions{}, MainWindowArgs);
}

// Each case changes one or two JpegOptions fields and names the djpeg switches that must give
// identical pixels; every case runs on both files below.
TEST(JpegDecoder, EveryOptionDecodesAsTheMatchingDjpegSwitch) {
    struct Case {
        JpegOptions options;
        const char* args;
    };
    // with() starts from the default JpegOptions and applies the lambda, so each case states only
    // what it changes.
    auto with = [](auto change) {
        JpegOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {with([](JpegOptions& o) { o.numOfColors = Colors::Sixteen; }),
         "-colors 16 -dither fs -dct int"},
        {with([](JpegOptions& o) { o.numOfColors = Colors::TrueColor; }), "-dct int"},
        {with([](JpegOptions& o) { o.dctMethod = Dct::FastInteger; }),
         "-colors 256 -dither fs -dct fast"},
        {with([](JpegOptions& o) { o.dctMethod = Dct::FloatingPoint; }),
         "-colors 256 -dither fs -dct float"},
        {with([](JpegOptions& o) { o.dither = Dither::None; }), "-colors 256 -dither none"},
        {with([](JpegOptions& o) { o.dither = Dither::Ordered; }),
         "-colors 256 -dither ordered"}, // two-pass quantisation dithers FS anyway
        {with([](JpegOptions& o) { o.onePass = true; }), "-colors 256 -onepass"},
        {with([](JpegOptions& o) {
             o.onePass = true;
             o.dither = Dither::Ordered;
         }),
         "-colors 256 -onepass -dither ordered"},
        {with([](JpegOptions& o) { o.noSmooth = true; }), "-colors 256 -nosmooth"},
        {with([](JpegOptions& o) { o.grayScale = true; }), "-colors 256 -grayscale"},
        {with([](JpegOptions& o) {
             // Grey at true colour is matched by -grayscale with no -colors switch, so djpeg
             // writes a P5 picture that Pnm::at widens to RGB.
             o.grayScale = true;
             o.numOfColors = Colors::TrueColor;
         }),
         "-grayscale"},
        {with([](JpegOptions& o) { o.fastProcessing = true; }), "-fast -colors 256"},
        {with([](JpegOptions& o) {
             o.fastProcessing = true;
             o.numOfColors = Colors::TrueColor;
         }),
         "-fast"},
    };
    for (const std::string& path : {Fixtures + "sub420.jpg", Pictures + "7.JPG"})
        for (const Case& c : cases)
            expectSamePixels(path, c.options, c.args);
}

// Finds the first SOF0 or SOF2 marker (0xFF 0xC0 or 0xFF 0xC2) and overwrites its big-endian
// height and width. These sit 5 to 8 bytes past the 0xFF, after the two-byte length and the
// precision byte. Width 65000 is written as 0xFD, 0xE8.
Bytes withDimensions(Bytes file, unsigned width, unsigned height) {
    for (std::size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = std::uint8_t(height >> 8);
            file[i + 6] = std::uint8_t(height);
            file[i + 7] = std::uint8_t(width >> 8);
            file[i + 8] = std::uint8_t(width);
            return file;
        }
    // With no frame header the file comes back unchanged, so the case using it also fails its own
    // expectations.
    ADD_FAILURE() << "no frame header";
    return file;
}

// Every case must fail with exactly its error text. Cut or damaged streams all share
// JpegWarningsText instead of a message of their own.
TEST(JpegDecoder, BadFilesGiveAnErrorTextAndNoPicture) {
    const Bytes good = readFile(Pictures + "1.JPG");
    const Bytes small = readFile(Fixtures + "sub420.jpg");
    Bytes trailingJunk = small;
    trailingJunk.insert(trailingJunk.end() - 2, {0x12, 0x34, 0x56}); // bytes before EOI
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    // 60000 x 8 is only 480,000 pixels yet is refused, so the size limit is not on area alone. A
    // zero width draws the empty-image message instead of the too-large one.
    const Case cases[] = {
        {"empty", {}, "Empty input file"},
        {"a text file", {'H', 'e', 'l', 'l', 'o', '\n'}, "Not a JPEG file: starts with 0x48 0x65"},
        {"a PNG renamed", readFile(Fixtures + "png_renamed.JPG"),
         "Not a JPEG file: starts with 0x89 0x50"},
        {"only the start marker", {0xFF, 0xD8}, JpegWarningsText},
        {"cut in the header", Bytes(good.begin(), good.begin() + 300), JpegWarningsText},
        {"cut in the middle", Bytes(good.begin(), good.begin() + long(good.size() / 2)),
         JpegWarningsText},
        {"junk in the data", trailingJunk, JpegWarningsText},
        {"absurd dimensions", withDimensions(small, 65000, 65000),
         "The picture is too large (65000 x 65000 pixels)"},
        {"wider than any screen", withDimensions(small, 60000, 8),
         "The picture is too large (60000 x 8 pixels)"},
        {"no width", withDimensions(small, 0, 77), "Empty JPEG image (DNL not supported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegResult r = decodeJpeg(c.file);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(JpegDecoder, LimitsStopHostileFilesEarly) {
    const Bytes progressive = readFile(Fixtures + "progressive.jpg");
    JpegLimits fewScans;
    fewScans.maxScans = 3;
    // maxScans 3 stops the progressive fixture, which decodes under the default limits, and the
    // error names the limit.
    EXPECT_EQ(decodeJpeg(progressive, {}, fewScans).error, "The picture has more than 3 scans");
    EXPECT_TRUE(decodeJpeg(progressive).ok());

    JpegLimits littleMemory;
    // A 16 KiB memory cap must make 2.JPG fail; any non-empty error text is accepted.
    littleMemory.maxMemory = 16 * 1024;
    const JpegResult r = decodeJpeg(readFile(Pictures + "2.JPG"), {}, littleMemory);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
}

// readWholeFile takes a byte cap. Three bytes over a cap of 2, a folder, and a FIFO each give a
// quoted-path error. A FIFO is refused as "not a file" instead of being opened, since opening one
// for reading waits for a writer.
TEST(JpegDecoder, ReadsRegularFilesOnlyAndNeverBlocks) {
    testing::TempFolder dir;
    const std::string file = dir.write("1.JPG", "abc");
    EXPECT_EQ(readWholeFile(file, 100).bytes, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(readWholeFile(file, 100).error, "");
    EXPECT_EQ(readWholeFile(file, 2).error, "\"" + file + "\" is too large for a picture");
    EXPECT_EQ(readWholeFile(dir.path(), 100).error, "\"" + dir.path() + "\" is not a file");
    const std::string fifo = dir.file("2.JPG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(fifo, 100).error, "\"" + fifo + "\" is not a file");
    const FileBytes missing = readWholeFile(dir.file("3.JPG"), 100);
    // A missing file gives the system's error text after the quoted name, and no bytes.
    EXPECT_EQ(missing.error,
              "Cannot open file \"" + dir.file("3.JPG") + "\". No such file or directory");
    EXPECT_TRUE(missing.bytes.empty());
}

} // namespace
} // namespace velmir
