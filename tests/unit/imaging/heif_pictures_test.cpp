// HEIF pictures through libheif: told apart by their brands, decoded the right size with their
// colours and alpha, and a damaged file is an error, never a crash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"

using namespace moravin;

namespace {

std::string fixture(const char* name) {
    return std::string(MORAVIN_TEST_DATA) + "/images/" + name;
}

// Gives at most the first 4096 bytes. A file that won't open fails the test here but does not stop
// it, and the caller then gets an empty vector.
std::vector<std::uint8_t> head(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = file.read(4096);
    return {bytes.begin(), bytes.end()};
}

// Peak signal-to-noise ratio in decibels, from the mean squared error over red, green and blue;
// alpha is not counted. The size is taken from `a`, so `b` must be at least as large. If every
// channel is off by 2, the error is 4 and the result about 42.1; the 40 asked for below allows an
// error of about 6.5.
double psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // pixel() gives unpremultiplied ARGB whatever the image's format, so pictures of
            // different formats can be compared.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Equal pictures would divide by zero, so they get a fixed high score.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(HeifPictures, ToldApartByTheirBrands) {
    EXPECT_TRUE(LooksLikeHeif(head(fixture("heic_colour.heic"))));
    EXPECT_TRUE(LooksLikeHeif(head(fixture("heic_alpha.heic"))));
    for (const char* other :
         {"jpeg_colour.jpg", "png_rgba.png", "webp_only_other.webp", "tiff_rgb.tif"})
        EXPECT_FALSE(LooksLikeHeif(head(fixture(other)))) << other;
    // An ISO media file of another kind (a video), and boxes too short to hold their brands.
    const auto box = [](const char* major, std::uint8_t size) {
        std::vector<std::uint8_t> b = {0, 0, 0, size, 'f', 't', 'y', 'p'};
        b.insert(b.end(), major, major + 4);
        // The buffer is 24 bytes long whatever `size` declares, so a short box still has its
        // brand's bytes behind it.
        b.resize(24, 0);
        return b;
    };
    EXPECT_FALSE(LooksLikeHeif(box("isom", 24)));
    EXPECT_TRUE(LooksLikeHeif(box("avif", 24)));
    // The declared 8 bytes cover only the box's header: "heic" follows but lies outside the box
    // and must not count.
    EXPECT_FALSE(LooksLikeHeif(box("heic", 8)));
    EXPECT_FALSE(LooksLikeHeif(std::vector<std::uint8_t>(8, 0)));
}

TEST(HeifPictures, DecodeWithTheirColoursAndAlpha) {
    // Held to ImageMagick's decode of the same files.
    const QImage reference(QString::fromStdString(fixture("heic_colour_reference.png")));
    const QImage alphaReference(QString::fromStdString(fixture("heic_alpha_reference.png")));
    ASSERT_FALSE(reference.isNull() || alphaReference.isNull());

    const HeifPicture colour = DecodeHeif(RegularFile::open(fixture("heic_colour.heic")));
    EXPECT_EQ(colour.width, 37);
    EXPECT_EQ(colour.height, 23);
    EXPECT_EQ(colour.image.format(), QImage::Format_RGB32);
    EXPECT_GT(psnr(colour.image, reference), 40.0);

    const HeifPicture alpha = DecodeHeif(RegularFile::open(fixture("heic_alpha.heic")));
    ASSERT_EQ(alpha.image.format(), QImage::Format_ARGB32);
    // psnr() ignores alpha, so it is checked on its own: 124 to 132 passes.
    EXPECT_NEAR(qAlpha(alpha.image.pixel(10, 10)), 128, 4);
    EXPECT_GT(psnr(alpha.image, alphaReference), 40.0);
}

TEST(HeifPictures, ADamagedFileIsAnErrorNeverACrash) {
    QFile whole(QString::fromStdString(fixture("heic_colour.heic")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const std::string dir = ::testing::TempDir();
    // The cuts run from 16 bytes to a file lacking only its last 40.
    for (qsizetype cut : {qsizetype(16), bytes.size() / 3, bytes.size() / 2, bytes.size() - 40}) {
        // Named for this process: the sanitizer build's run may be going on beside it.
        const std::string path = dir + "/cut-" + std::to_string(::getpid()) + ".heic";
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(cut));
        // Closing writes out what QFile still buffers, before the file is opened again by its
        // path.
        out.close();
        EXPECT_THROW(DecodeHeif(RegularFile::open(path)), PictureBufferError) << cut;
    }
}

}  // namespace
