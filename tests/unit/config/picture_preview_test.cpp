// The open dialog's picture preview on real files: format probing, the information line, the
// fix for 1-bit pictures whose colours are both black, the animated-GIF mark, the colour depth
// matched to the preview box's device, the shrink to the drawn size, and the silent failures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/picture_preview.h"

using namespace moravin;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(MORAVIN_TEST_DATA) + "/images/" + name;
}

// A buffer whose loads fail with scripted error numbers, to watch the codes probing tries.
struct ScriptedBuffer {
    std::vector<std::int32_t> errors;  // error of each load in turn; past the end: success
    std::vector<int> tried;
    std::string fileName;
    int format = 0;
    std::int32_t error = 0;

    void SetFileName(const std::string& path) { fileName = path; }
    void SetImageFormat(int code) { format = code; }
    int ImageFormat() const { return format; }
    std::int32_t ErrorNumber() const { return error; }
    void LoadImage() {
        tried.push_back(format);
        if (tried.size() <= errors.size()) {
            error = errors[tried.size() - 1];
            throw PictureBufferError(error, "scripted");
        }
    }
};

QImage ManyColours(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    return image;
}

int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) colours.insert(rgb.pixel(x, y));
    return int(colours.size());
}

PicturePreview Preview(const std::string& path, int deviceBits = 24, double ratio = 1.0) {
    PictureBuffer buffer, scratch;
    PicturePreview preview = PreparePicturePreview(buffer, scratch, path, deviceBits, ratio);
    // The buffers are emptied after every preview.
    EXPECT_EQ(buffer.Contents(), 0);
    EXPECT_EQ(scratch.Contents(), 0);
    return preview;
}

class PicturePreviewTest : public ::testing::Test {
protected:
    std::string file(const char* name) {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST(ProbePictureFormats, MovesOnOnlyForNotThisFormatErrorsAndSkipsEight) {
    struct Case {
        std::vector<std::int32_t> errors;
        bool loaded;
        std::vector<int> tried;
    } const cases[] = {
        {{}, true, {1}},
        {{20101, 20181, 20183, 20196}, true, {1, 2, 3, 4, 5}},
        {{20101, 20101, 20101, 20101, 20101, 20101, 20101}, true, {1, 2, 3, 4, 5, 6, 7, 9}},
        // Every format refuses it: nothing to preview.
        {{20101, 20101, 20101, 20101, 20101, 20101, 20101, 20101}, false, {1, 2, 3, 4, 5, 6, 7, 9}},
        // Any other error ends the probing: a corrupt picture of the first format.
        {{20101, 20104}, false, {1, 2}},
        {{20100}, false, {1}},
    };
    for (const Case& c : cases) {
        ScriptedBuffer buffer;
        buffer.errors = c.errors;
        EXPECT_EQ(ProbePictureFormats(buffer, "/p.x"), c.loaded);
        EXPECT_EQ(buffer.tried, c.tried);
        EXPECT_EQ(buffer.fileName, "/p.x");
    }
}

TEST_F(PicturePreviewTest, ShowsAPictureWithItsInformationLine) {
    const PicturePreview preview = Preview(Fixture("jpeg_colour.jpg"));
    ASSERT_FALSE(preview.empty());
    EXPECT_EQ(preview.info, "37x23x16777216 Colors");
    EXPECT_EQ(QSize(preview.width, preview.height), QSize(37, 23));
    // Smaller than the screen: kept whole, the drawing enlarges it.
    EXPECT_EQ(preview.image.size(), QSize(37, 23));
    EXPECT_FALSE(preview.animated);
    EXPECT_EQ(Preview(Fixture("pcx_8bit.pcx")).info, "37x23x256 Colors");  // found by probing
}

TEST_F(PicturePreviewTest, ALargePictureIsShrunkToTheDrawnSizeInDevicePixels) {
    ASSERT_TRUE(ManyColours(2400, 1600).save(QString::fromStdString(file("big.png"))));
    const PicturePreview once = Preview(file("big.png"), 24, 1.0);
    EXPECT_EQ(once.info, "2400x1600x16777216 Colors");  // the full picture's size
    EXPECT_EQ(once.image.size(), QSize(120, 80));
    EXPECT_EQ(Preview(file("big.png"), 24, 2.0).image.size(), QSize(240, 160));
}

TEST_F(PicturePreviewTest, ABlackOnBlackOneBitPictureShowsBlackOnWhite) {
    QImage mono(16, 8, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int x = 8; x < 16; ++x)
        for (int y = 0; y < 8; ++y) mono.setPixel(x, y, 1);
    ASSERT_TRUE(mono.save(QString::fromStdString(file("blackblack.bmp")), "BMP"));
    const PicturePreview preview = Preview(file("blackblack.bmp"));
    ASSERT_FALSE(preview.empty());
    EXPECT_EQ(preview.info, "16x8x2 Colors");
    EXPECT_EQ(QColor(preview.image.pixel(2, 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(preview.image.pixel(12, 2)), QColor(Qt::white));

    // A 1-bit picture with two colours of its own keeps them.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    ASSERT_TRUE(mono.save(QString::fromStdString(file("blackred.bmp")), "BMP"));
    EXPECT_EQ(QColor(Preview(file("blackred.bmp")).image.pixel(12, 2)), QColor(Qt::red));
}

TEST_F(PicturePreviewTest, AGifOfSeveralImagesIsMarkedAnimated) {
    EXPECT_TRUE(Preview(Fixture("gif_three_images.gif")).animated);
    EXPECT_FALSE(Preview(Fixture("gif_single.gif")).animated);
}

TEST_F(PicturePreviewTest, TheColourDepthFollowsThePreviewBoxsDevice) {
    ASSERT_TRUE(ManyColours(100, 75).save(QString::fromStdString(file("colours.png"))));
    EXPECT_GT(DistinctColours(Preview(file("colours.png"), 32).image), 236);
    // An 8-bit device: 236 colours, never 256; 12 bits count as 8.
    EXPECT_LE(DistinctColours(Preview(file("colours.png"), 8).image), 236);
    EXPECT_LE(DistinctColours(Preview(file("colours.png"), 12).image), 236);
    EXPECT_LE(DistinctColours(Preview(file("colours.png"), 4).image), 16);
}

TEST_F(PicturePreviewTest, WhatCannotBeReadPreviewsNothingSilently) {
    QFile junk(QString::fromStdString(file("junk.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    // A JPEG's signature before bytes that are no JPEG.
    QFile damaged(QString::fromStdString(file("damaged.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(600, '\x01'));
    damaged.close();
    for (const std::string& path :
         {file("junk.jpg"), file("damaged.jpg"), file("missing.png"), dir.path().toStdString(),
          std::string("/dev/null"), std::string()}) {
        const PicturePreview preview = Preview(path);
        EXPECT_TRUE(preview.empty()) << path;
        EXPECT_EQ(preview.info, "") << path;
    }
}
