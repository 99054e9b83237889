// The properties panel's texts: the size line, the resize lines by icon and check, the queue
// defaults, the sound lines with files that are missing or are folders, and where the
// thumbnail sits over the preview screen.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "config/properties_text.h"

using namespace moravin;

// Pins the panel's wording and the thumbnail's place by comparing results with literals, so a
// change of case, spacing or brackets fails here. Most functions get plain values; the sound ones
// are also handed SoundFileExists as their file check, so they run against real files that the
// SoundLines fixture makes in a temporary folder. The resize lines come from a table, each row
// going through one parameterised body.
TEST(PropertiesText, SizeLineWritesTheColourCountOut) {
    EXPECT_EQ(ImageSizeText(800, 600, 24), "800x600x16777216 Colors");
    EXPECT_EQ(ImageSizeText(16, 16, 1), "16x16x2 Colors");
    // The count is 2 to the power of the depth. 2 to the 32nd is one more than an unsigned 32-bit
    // number holds, so the count needs a wider type.
    EXPECT_EQ(ImageSizeText(1, 1, 32), "1x1x4294967296 Colors");
    // A depth no picture has still gives its exact power, never an overflowed number.
    EXPECT_EQ(ImageSizeText(1, 1, 64), "1x1x18446744073709551616 Colors");
    // Depth 0 gives 2 to the power 0, so the count is 1, not 0.
    EXPECT_EQ(ImageSizeText(0, 0, 0), "0x0x1 Colors");
}

TEST(PropertiesText, DefaultResizeLines) {
    EXPECT_EQ(DefaultResizeText(true, 0), "Small img: resize");
    EXPECT_EQ(DefaultResizeText(true, 1), "Small img: stretch");
    EXPECT_EQ(DefaultResizeText(true, 2), "Small img: no resize");
    EXPECT_EQ(DefaultResizeText(false, 0), "Large img: resize");
    EXPECT_EQ(DefaultResizeText(false, 1), "Large img: stretch");
    // 7 is no known mode and gets the same words as 2.
    EXPECT_EQ(DefaultResizeText(false, 7), "Large img: no resize");
}

struct ResizeCase {
    int icon;
    int mode;
    ResizeCheck check;
    ResizeLines lines;
};

// Holds no state; it only gives TEST_P its row type.
class ResizeLinesTable : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeLinesTable, ByIconModeAndCheck) {
    const ResizeCase& c = GetParam();
    EXPECT_EQ(ResizeStateLines(c.icon, c.mode, c.check, 1024, 512), c.lines);
}

// Icons 1 and 5 share the tiled lines whatever the mode. For icons 2 and 3, mode 3 puts the result
// in brackets after "Default". An Undetermined check wins over the icon. The second line is filled
// only when the check is Resizes.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeLinesTable,
    testing::Values(
        ResizeCase{1, 3, ResizeCheck::Resizes, {"Tiled and Resized", "Resizes to 1024x512"}},
        ResizeCase{5, 0, ResizeCheck::Resizes, {"Tiled and Resized", "Resizes to 1024x512"}},
        ResizeCase{5, 3, ResizeCheck::NotResized, {"Tiled, not resized", ""}},
        ResizeCase{1, 2, ResizeCheck::NotResized, {"Tiled, not resized", ""}},
        ResizeCase{2, 3, ResizeCheck::Resizes, {"Default (Will Resize)", "Resizes to 1024x512"}},
        ResizeCase{2, 0, ResizeCheck::Resizes, {"Resized", "Resizes to 1024x512"}},
        ResizeCase{2, 1, ResizeCheck::NotResized, {"Not Resized", ""}},
        ResizeCase{3, 3, ResizeCheck::NotMade, {"Default (Not Resized)", ""}},
        ResizeCase{3, 2, ResizeCheck::NotMade, {"Not resized", ""}},
        ResizeCase{4, 3, ResizeCheck::NotMade, {"Could not be determined", ""}},
        ResizeCase{0, 3, ResizeCheck::NotMade, {"Could not be determined", ""}},
        ResizeCase{4, 7, ResizeCheck::NotMade, {"Could not be determined", ""}},
        // A fixed size out of its range cannot say what the show will do.
        ResizeCase{5, 0, ResizeCheck::Undetermined, {"Could not be determined", ""}},
        ResizeCase{2, 1, ResizeCheck::Undetermined, {"Could not be determined", ""}}));

// With a first argument of 0 the sides are not judged, so 0x0 passes. With 1, each side may reach
// twice the screen's: 2048 and 1536 pass on 1024x768, 2049 and 1537 fail.
TEST(PropertiesText, OwnFixedSizeRange) {
    EXPECT_TRUE(OwnFixedSizeUsable(0, 0, 0, 1024, 768));  // the screen size is taken
    EXPECT_TRUE(OwnFixedSizeUsable(1, 32, 32, 1024, 768));
    EXPECT_TRUE(OwnFixedSizeUsable(1, 2048, 1536, 1024, 768));
    EXPECT_FALSE(OwnFixedSizeUsable(1, 0, 600, 1024, 768));
    EXPECT_FALSE(OwnFixedSizeUsable(1, 2049, 600, 1024, 768));
    EXPECT_FALSE(OwnFixedSizeUsable(1, 800, 1537, 1024, 768));
    // The cast keeps the low 16 bits: 99999 - 131072 = -31073, so this row tests a negative width.
    EXPECT_FALSE(OwnFixedSizeUsable(1, std::int16_t(99999), 600, 1024, 768));
    EXPECT_FALSE(OwnFixedSizeUsable(5, 800, 600, 1024, 768));
}

class SoundLines : public testing::Test {
protected:
    void SetUp() override {
        wav = dir.path().toStdString() + "/chime.wav";
        std::ofstream(wav) << "RIFF";
        // The folder's name ends in .wav, so only a look at the disk tells it from a sound file.
        folder = dir.path().toStdString() + "/sounds.wav";
        std::filesystem::create_directory(folder);
        missing = dir.path().toStdString() + "/gone.wav";
    }
    std::string picture(int choice, const std::string& own, bool off, const std::string& def) {
        return PictureSoundText(choice, own, off, def, &SoundFileExists);
    }
    QTemporaryDir dir;
    std::string wav, folder, missing;
};

TEST_F(SoundLines, QueueDefault) {
    EXPECT_EQ(DefaultSoundText(false, wav, &SoundFileExists), "chime.wav");
    EXPECT_EQ(DefaultSoundText(true, wav, &SoundFileExists), "(None)");
    EXPECT_EQ(DefaultSoundText(false, missing, &SoundFileExists), "(None)");
    EXPECT_EQ(DefaultSoundText(false, folder, &SoundFileExists), "(None)");
    EXPECT_EQ(DefaultSoundText(false, "", &SoundFileExists), "(None)");
}

TEST_F(SoundLines, OnePicture) {
    EXPECT_EQ(picture(0, "", false, wav), "Default chime.wav");
    EXPECT_EQ(picture(0, "", true, wav), "Default (None)");
    EXPECT_EQ(picture(0, "", false, missing), "Default (None)");
    EXPECT_EQ(picture(0, "", false, folder), "Default (None)");
    EXPECT_EQ(picture(1, wav, false, wav), "None");
    // A picture's own sound depends neither on the default's switch nor on the default file.
    EXPECT_EQ(picture(2, wav, true, ""), "chime.wav");
    // A missing own file does not fall back to the default, although that one exists.
    EXPECT_EQ(picture(2, missing, false, wav), "(None)");
    EXPECT_EQ(picture(2, folder, false, wav), "(None)");
    // An unknown choice never leaves another picture's sound on the line.
    EXPECT_EQ(picture(5, wav, false, wav), "(None)");
}

TEST(PropertiesText, ThumbnailIsCentredOverThePreviewScreen) {
    EXPECT_EQ(ThumbnailPlaceOver(34, 41, 152, 114), (ThumbnailPlace{34, 41}));
    // Half of the space left in a 152x114 area is added to the corner: 34 + (152 - 130) / 2 = 45.
    // Odd halves are cut: for a height of 85, 41 + 29 / 2 = 55.
    EXPECT_EQ(ThumbnailPlaceOver(34, 41, 130, 114), (ThumbnailPlace{45, 41}));
    EXPECT_EQ(ThumbnailPlaceOver(34, 41, 151, 85), (ThumbnailPlace{34, 55}));
    EXPECT_EQ(ThumbnailPlaceOver(12, 7, 1, 1), (ThumbnailPlace{87, 63}));
}
