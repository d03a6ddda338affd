// The picture control's state: a file name read and decoded at once, options
// that decode the held file again, failures that leave no picture.
#include <gtest/gtest.h>

#include <string>

#include "pictures/jpeg_picture.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

const std::string Pictures = std::string(VELMIR_PICTURES_DIR) + "/";

// A new control holds no picture and the default options. setFileName reads and decodes at once,
// returning false with error() set when it fails.
TEST(JpegPicture, SettingTheFileNameDecodesWithTheMainWindowsOptions) {
    JpegPicture control;
    EXPECT_EQ(control.picture(), nullptr);
    EXPECT_EQ(control.options(), JpegOptions{});
    ASSERT_TRUE(control.setFileName(Pictures + "3.JPG")) << control.error();
    ASSERT_NE(control.picture(), nullptr);
    EXPECT_EQ(control.picture()->format, DecodedPicture::Format::Indexed);
    // More than 16 palette entries shows the default colour count, not Sixteen, was used.
    EXPECT_GT(control.picture()->palette.size(), 16u);
    EXPECT_EQ(control.error(), "");
    EXPECT_EQ(control.fileName(), Pictures + "3.JPG");
}

TEST(JpegPicture, ChangingAnOptionDecodesTheHeldFileAgain) {
    JpegPicture control;
    ASSERT_TRUE(control.setFileName(Pictures + "5.JPG"));
    // Decodes are counted from whatever setFileName did, so only the difference is checked.
    const unsigned decodes = control.decodeCount();

    JpegOptions options;
    options.numOfColors = JpegOptions::Colors::Sixteen;
    control.setOptions(options);
    EXPECT_EQ(control.decodeCount(), decodes + 1);
    ASSERT_NE(control.picture(), nullptr);
    EXPECT_LE(control.picture()->palette.size(), 16u);

    // Options equal to the held ones cause no decode.
    control.setOptions(options); // no change, no decode
    EXPECT_EQ(control.decodeCount(), decodes + 1);

    options.grayScale = true;
    control.setOptions(options);
    options.numOfColors = JpegOptions::Colors::TrueColor;
    control.setOptions(options);
    ASSERT_NE(control.picture(), nullptr);
    EXPECT_EQ(control.picture()->format, DecodedPicture::Format::Gray);
    // Each of the two changes decodes: grey at 256 colours, then grey at true colour, which gives
    // the Gray format, making three decodes in all.
    EXPECT_EQ(control.decodeCount(), decodes + 3);

    control.setOptions(JpegOptions{});
    EXPECT_EQ(control.picture()->format, DecodedPicture::Format::Indexed);
}

// A failed decode drops the picture but keeps the bytes, so setOptions decodes them again with the
// same error. A missing file leaves nothing held. clear() empties both picture and error.
TEST(JpegPicture, AFailureLeavesNoPictureAndTheNextFileShowsAgain) {
    testing::TempFolder dir;
    const std::string bad = dir.write("4.JPG", "not a picture");
    JpegPicture control;
    ASSERT_TRUE(control.setFileName(Pictures + "1.JPG"));

    EXPECT_FALSE(control.setFileName(bad));
    EXPECT_EQ(control.picture(), nullptr);
    // The error quotes the first two bytes of the file in hex.
    EXPECT_EQ(control.error(), "Not a JPEG file: starts with 0x6e 0x6f");
    JpegOptions noDither;
    noDither.dither = JpegOptions::Dither::None;
    control.setOptions(noDither); // decodes the bad bytes again
    EXPECT_EQ(control.error(), "Not a JPEG file: starts with 0x6e 0x6f");

    EXPECT_FALSE(control.setFileName(dir.file("missing.JPG")));
    EXPECT_EQ(control.picture(), nullptr);
    JpegOptions onePass;
    onePass.onePass = true;
    control.setOptions(onePass); // nothing held: nothing to decode, no error
    EXPECT_EQ(control.picture(), nullptr);

    EXPECT_TRUE(control.setFileName(Pictures + "1.JPG"));
    EXPECT_NE(control.picture(), nullptr);
    EXPECT_EQ(control.error(), "");

    // Empty data given directly fails with the same text as an empty file.
    EXPECT_FALSE(control.setData({}));
    EXPECT_EQ(control.error(), "Empty input file");
    control.clear();
    EXPECT_EQ(control.picture(), nullptr);
    EXPECT_EQ(control.error(), "");
}

} // namespace
} // namespace velmir
