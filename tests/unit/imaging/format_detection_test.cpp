// Format codes, signatures and the decoders behind them, on the fixtures of tests/data/images
// (made by make_fixtures.py) and on hostile files made here.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"

namespace moravin {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(MORAVIN_TEST_DATA) + "/images/" + name;
}

struct FormatCase {
    const char* file;
    int code;
    int depth;
    int images;
};

const FormatCase kCases[] = {
    {"pcx_1bit.pcx", FormatPcx, 1, 1},
    {"pcx_4bit.pcx", FormatPcx, 4, 1},
    {"pcx_8bit.pcx", FormatPcx, 8, 1},
    {"pcx_24bit.pcx", FormatPcx, 24, 1},
    {"png_rgba.png", FormatPng, 32, 1},
    {"png_palette.png", FormatPng, 8, 1},
    {"bmp_24bit.bmp", FormatBmp, 24, 1},
    {"bmp_rle8.bmp", FormatBmp, 8, 1},
    {"bmp_rle4.rle", FormatBmp, 4, 1},
    {"gif_single.gif", FormatGif, 8, 1},
    {"gif_three_images.gif", FormatGif, 8, 3},
    {"tga_colormapped.tga", FormatTga, 8, 1},
    {"tga_colormapped_rle.tga", FormatTga, 8, 1},
    {"tga_truecolor.tga", FormatTga, 24, 1},
    {"tga_truecolor_rle.tga", FormatTga, 24, 1},
    {"tga_grey.tga", FormatTga, 8, 1},
    {"tga_grey_rle.tga", FormatTga, 8, 1},
    {"tga_truecolor_alpha_rle.tga", FormatTga, 32, 1},
    {"tga_top_left.tga", FormatTga, 24, 1},
    {"tiff_rgb.tif", FormatTiff, 24, 1},
    {"jpeg_colour.jpg", FormatJpeg, 24, 1},
    {"jpeg_grey.jpg", FormatJpeg, 8, 1},
    {"jpeg_cmyk.jpg", FormatJpeg, 24, 1},
    {"webp_only_other.webp", FormatOther, 24, 1},
    {"heic_colour.heic", FormatOther, 24, 1},
    {"heic_alpha.heic", FormatOther, 32, 1},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// Each file loads under its own code only, with its depth, size and image count; every other
// code (8 included) refuses it as "not this format".
TEST_P(FormatTest, LoadsUnderItsOwnCodeOnly) {
    const FormatCase c = GetParam();
    PictureBuffer buffer;
    buffer.SetFileName(Fixture(c.file));
    ASSERT_TRUE(RunFormatDetection(buffer)) << c.file << " error " << buffer.ErrorNumber();
    EXPECT_EQ(buffer.ImageFormat(), c.code);
    EXPECT_EQ(buffer.Contents(), 1);
    EXPECT_EQ(buffer.ColorDepth(), c.depth);
    EXPECT_EQ(buffer.ImageCount(), c.images);
    EXPECT_EQ(buffer.Xresolution(), 37);
    EXPECT_EQ(buffer.Yresolution(), 23);
    EXPECT_EQ(buffer.GetBitmapHandle().size(), QSize(37, 23));
    for (int code = 1; code <= 9; ++code) {
        if (code == c.code) continue;
        PictureBuffer other;
        other.SetFileName(Fixture(c.file));
        other.SetImageFormat(code);
        EXPECT_THROW(other.LoadImage(), PictureBufferError) << c.file << " taken by code " << code;
        EXPECT_EQ(other.ErrorNumber(), picture_error::NotThisFormat) << c.file << " code " << code;
        EXPECT_EQ(other.Contents(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FormatTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// ImageMagick's decoding as RGBA bytes, oriented as the file says.
std::vector<unsigned char> ImageMagickPixels(const std::string& path) {
    const std::string command = "/usr/bin/convert '" + path + "' -auto-orient -depth 8 rgba:-";
    std::vector<unsigned char> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    int ch;
    while ((ch = fgetc(pipe)) != EOF) out.push_back(static_cast<unsigned char>(ch));
    pclose(pipe);
    return out;
}

std::vector<unsigned char> OurPixels(const std::string& path) {
    PictureBuffer buffer;
    buffer.SetFileName(path);
    if (!RunFormatDetection(buffer)) return {};
    const QImage rgba = buffer.GetBitmapHandle().convertToFormat(QImage::Format_RGBA8888);
    std::vector<unsigned char> out;
    for (int y = 0; y < rgba.height(); ++y)
        out.insert(out.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    return out;
}

// The PCX and TGA handlers give ImageMagick's pixels exactly.
// A phone's photograph, stored sideways with EXIF orientation 6: its sizes are the shown ones
// and its pixels stand upright.
TEST(ExifOrientation, ASidewaysPhotographStandsUpright) {
    QImage upright(QString::fromStdString(Fixture("tiff_rgb.tif")));
    upright = upright.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_RGB32);
    PictureBuffer buffer;
    buffer.SetFileName(Fixture("jpeg_orientation6.jpg"));
    ASSERT_TRUE(RunFormatDetection(buffer));
    EXPECT_EQ(buffer.ImageFormat(), FormatJpeg);
    EXPECT_EQ(buffer.Xresolution(), 23);
    EXPECT_EQ(buffer.Yresolution(), 37);
    const QImage shown = buffer.GetBitmapHandle().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(23, 37));
    double error = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 23; ++x) {
            const QRgb a = shown.pixel(x, y), b = upright.pixel(x, y);
            error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(error / (23 * 37 * 3), 4.0) << "mean difference per channel";
}

TEST(MagickHandlers, MatchImageMagickPixelForPixel) {
    if (!QFile::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
    for (const char* file :
         {"pcx_4bit.pcx", "pcx_8bit.pcx", "pcx_24bit.pcx", "tga_colormapped.tga",
          "tga_colormapped_rle.tga", "tga_truecolor.tga", "tga_truecolor_rle.tga", "tga_grey.tga",
          "tga_grey_rle.tga", "tga_truecolor_alpha_rle.tga", "tga_top_left.tga"}) {
        const auto expected = ImageMagickPixels(Fixture(file));
        ASSERT_EQ(expected.size(), 37u * 23u * 4u) << file;
        EXPECT_EQ(OurPixels(Fixture(file)), expected) << file;
    }
}

// On 1-bit PCX files ImageMagick ignores the palette in the header and shows the bits
// inverted; ours follow the file's palette (entry 0 black, entry 1 white), so the two are
// exact inverses of each other.
TEST(MagickHandlers, OneBitPcxFollowsItsPalette) {
    if (!QFile::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
    auto expected = ImageMagickPixels(Fixture("pcx_1bit.pcx"));
    ASSERT_EQ(expected.size(), 37u * 23u * 4u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (i % 4 != 3) expected[i] = static_cast<unsigned char>(255 - expected[i]);
    EXPECT_EQ(OurPixels(Fixture("pcx_1bit.pcx")), expected);
}

// A CMYK JPEG (inks stored inverted, as Adobe writers do) shows the colours of the picture it
// was made from.
TEST(JpegColourSpaces, CmykShowsTheOriginalColours) {
    const auto cmyk = OurPixels(Fixture("jpeg_cmyk.jpg"));
    const auto original = OurPixels(Fixture("pcx_24bit.pcx"));
    ASSERT_EQ(cmyk.size(), original.size());
    double sum = 0;
    for (std::size_t i = 0; i < cmyk.size(); ++i) sum += std::abs(int(cmyk[i]) - int(original[i]));
    EXPECT_LT(sum / double(cmyk.size()), 5.0);
}

// GIF frames come out of the plugin in true colour; the buffer keeps them in their palette
// without changing a pixel, and ImageNumber picks a frame.
TEST(GifFrames, KeepTheirColoursAndCanBePicked) {
    const std::string path = Fixture("gif_three_images.gif");
    PictureBuffer first, second;
    first.SetFileName(path);
    first.SetImageFormat(FormatGif);
    first.LoadImage();
    EXPECT_EQ(first.GetBitmapHandle().format(), QImage::Format_Indexed8);
    EXPECT_EQ(first.GetBitmapHandle().convertToFormat(QImage::Format_ARGB32),
              QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32));
    second.SetFileName(path);
    second.SetImageFormat(FormatGif);
    second.SetImageNumber(2);
    second.LoadImage();
    EXPECT_NE(second.GetBitmapHandle().convertToFormat(QImage::Format_RGB32),
              first.GetBitmapHandle().convertToFormat(QImage::Format_RGB32));
    second.SetImageNumber(4);
    EXPECT_THROW(second.LoadImage(), PictureBufferError);
}

// Records the codes the detection tries.
struct RecordingBuffer {
    std::vector<int> tried;
    int format = 0;
    int readsAs = 0;  // the code that succeeds, 0 for none
    void SetImageFormat(int code) { format = code; }
    int ImageFormat() const { return format; }
    void SetImageNumber(int) {}
    void LoadImage() {
        tried.push_back(format);
        if (format != readsAs) throw PictureBufferError(picture_error::NotThisFormat, "no");
    }
};

TEST(FormatDetection, TriesOneToSevenThenNineAndNeverEight) {
    RecordingBuffer other;
    other.readsAs = FormatOther;
    EXPECT_TRUE(RunFormatDetection(other));
    EXPECT_EQ(other.tried, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));

    RecordingBuffer never;
    never.readsAs = FormatNever;
    EXPECT_FALSE(RunFormatDetection(never));
    EXPECT_EQ(never.tried, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));

    RecordingBuffer jpeg;
    jpeg.readsAs = FormatJpeg;
    EXPECT_TRUE(RunFormatDetection(jpeg));
    EXPECT_EQ(jpeg.tried.size(), 7u);
}

class HostileFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path.toStdString();
    }
    std::int32_t loadError(const std::string& path) {
        PictureBuffer buffer;
        buffer.SetFileName(path);
        EXPECT_FALSE(RunFormatDetection(buffer)) << path;
        EXPECT_EQ(buffer.Contents(), 0);
        return buffer.ErrorNumber();
    }
    QTemporaryDir dir;
};

// Files that claim a huge picture with almost no data are refused before any decoder takes
// memory for them, and read as unreadable pictures.
TEST_F(HostileFiles, HugeClaimsAreRefusedAsUnreadable) {
    QByteArray pcx(200, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
    pcx[8] = char(0x2F), pcx[9] = char(0x75), pcx[10] = char(0x2F),
    pcx[11] = char(0x75);  // 30000 x 30000
    pcx[66] = char(0x30), pcx[67] = char(0x75);
    QByteArray tga(64, '\0');
    tga[2] = 2, tga[12] = char(0xFF), tga[13] = char(0xFF), tga[14] = char(0xFF),
    tga[15] = char(0xFF), tga[16] = 24;
    QByteArray png =
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
    png.append(QByteArray(64, '\0'));
    QByteArray jpeg =
        QByteArray::fromHex("ffd8ffc0001108ffffffff03012200021101031101");  // SOF0 65535 x 65535
    jpeg.append(QByteArray(64, '\0'));
    for (const auto& [name, bytes] :
         {std::pair{"huge.pcx", pcx}, {"huge.tga", tga}, {"huge.png", png}, {"huge.jpg", jpeg}}) {
        const std::int32_t error = loadError(write(name, bytes));
        EXPECT_NE(LoadErrorText(error, name).find("There was a problem reading"), std::string::npos)
            << name << " error " << error;
    }
}

TEST_F(HostileFiles, CutAndForeignFilesFailCleanly) {
    QFile jpeg(QString::fromStdString(Fixture("jpeg_colour.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray whole = jpeg.readAll();
    // A JPEG cut inside its header has no picture.
    EXPECT_EQ(loadError(write("cut.jpg", whole.left(40))), picture_error::CorruptData);
    // Text is no picture of any format.
    EXPECT_EQ(loadError(write("notes.jpg", "just some text, not a picture at all\n")),
              picture_error::NotThisFormat);
    EXPECT_EQ(loadError(write("empty.png", QByteArray())), picture_error::NotThisFormat);
    // A JPEG cut inside its data still shows what was there.
    PictureBuffer buffer;
    buffer.SetFileName(write("half.jpg", whole.left(whole.size() / 2)));
    ASSERT_TRUE(RunFormatDetection(buffer));
    EXPECT_EQ(buffer.GetBitmapHandle().size(), QSize(37, 23));
}

}  // namespace
}  // namespace moravin
