// The picture buffer's members: lazy scaled JPEG decoding, resampling, colours, gamma,
// palette members, saving, callbacks and errors.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_pixels.h"
#include "test_pictures.h"

namespace moravin {
namespace {

// A smooth picture with detail in both directions.
QImage Gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Red runs from 0 to 255 across the width and green does so down the height; std::max keeps
    // the divisor at 1 when a side is a single pixel. Blue is x + y modulo 256, so it drops from
    // 255 to 0 wherever that sum passes 256: often in an 800 x 600 picture, but never in a 120 x
    // 90 one, whose largest sum is 208.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y,
                qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + y) % 256));
    return image;
}

// Pixels that look random but are the same on every run: std::mt19937 yields a fixed sequence for
// a given seed, and one number is drawn per pixel in row order.
QImage Noise(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        // The row pointer is fetched anew for each line because QImage may pad its rows. The top
        // byte is set to 0xFF, as Format_RGB32 expects.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image;
}

// Mean absolute difference per channel, on the 0 to 255 scale: two pictures that differ by 3 in
// red alone, at every pixel, give 1.0. Both are converted to RGB32 first, so indexed or grey
// pictures can be compared with true-colour ones.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32),
                 y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures of different sizes get a value so large that each EXPECT_LT on the result fails,
    // instead of pixels being read outside the smaller one.
    if (x.size() != y.size()) return 1e9;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

class PictureBufferTest : public ::testing::Test {
protected:
    std::string writeFile(const std::string& name, const QByteArray& bytes) {
        return WriteTestFile(QDir(dir.path()), name, bytes);
    }
    std::string writeJpeg(const std::string& name, const QImage& image) {
        return writeFile(name, EncodeJpeg(image, 92));
    }
    // The name and the format must be in place before LoadImage, which takes no arguments.
    // Exceptions pass through, so tests can wrap this call in EXPECT_THROW.
    void load(PictureBuffer& buffer, const std::string& path, int code) {
        buffer.SetFileName(path);
        buffer.SetImageFormat(code);
        buffer.LoadImage();
    }
    // GoogleTest builds a new fixture for each test, so each has its own folder, deleted with its
    // contents when the fixture goes. File names can therefore repeat between tests.
    QTemporaryDir dir;
};

// A JPEG reports its full size at once and is decoded at a reduced scale when it is resampled
// into a small picture; the result matches resampling the full decode.
TEST_F(PictureBufferTest, JpegIsDecodedAtTheScaleTheTargetNeeds) {
    const QImage original = Gradient(800, 600);
    const std::string path = writeJpeg("big.jpg", original);
    PictureBuffer source;
    load(source, path, FormatJpeg);
    EXPECT_EQ(source.Xresolution(), 800);
    EXPECT_EQ(source.Yresolution(), 600);
    EXPECT_EQ(source.ColorDepth(), 24);

    PictureBuffer work;
    work.CreateImage(24, 100, 75);
    // In mode 3 the copy is resampled to the size the destination already has, so CreateImage must
    // come first to fix the 100 x 75 target.
    work.SetAssignMode(3);
    work.CopyImageFrom(false, source, false, 0);
    const QImage small = work.GetBitmapHandle();
    EXPECT_EQ(small.size(), QSize(100, 75));
    // The tolerance leaves room for the JPEG loss and for the different route: a reduced decode
    // here, a resampling of the undamaged original there.
    EXPECT_LT(MeanDifference(small, Resample(original, 100, 75)), 3.0);
    // The source still is the whole picture.
    EXPECT_EQ(source.GetBitmapHandle().size(), QSize(800, 600));
    // An eighth of 800 x 600 is exactly 100 x 75, so that scale suffices. One more pixel of width
    // makes it too small, and the decode steps up to a quarter, 200 x 150: the decoded picture
    // must cover the target on both sides, since enlarging it would lose detail.
    EXPECT_EQ(JpegDecodeSize(ReadJpegInfo(EncodeJpeg(original, 90)), 100, 75), QSize(100, 75));
    EXPECT_EQ(JpegDecodeSize(ReadJpegInfo(EncodeJpeg(original, 90)), 101, 75), QSize(200, 150));
}

// Shrinking averages areas (a fine checkerboard becomes an even grey, not black or white);
// enlarging interpolates between neighbours.
TEST_F(PictureBufferTest, ResamplingAveragesWhenShrinkingAndInterpolatesWhenEnlarging) {
    QImage checker(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    PictureBuffer source, work;
    source.SetFromBitmap(checker);
    work.CreateImage(24, 10, 10);
    work.SetAssignMode(3);
    work.CopyImageFrom(false, source, false, 0);
    const QImage shrunk = work.GetBitmapHandle();
    // Each target pixel covers a 10 x 10 block with 50 white and 50 black pixels, a mean of 127.5.
    // Picking single pixels would give 0 or 255 and fail.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_NEAR(qRed(shrunk.pixel(x, y)), 128, 3) << x << "," << y;

    QImage pair(2, 1, QImage::Format_RGB32);
    pair.setPixel(0, 0, qRgb(0, 0, 0));
    pair.setPixel(1, 0, qRgb(240, 240, 240));
    source.SetFromBitmap(pair);
    // The work buffer still has assign mode 3 from the shrinking half, so only its size is set
    // again.
    work.CreateImage(24, 8, 1);
    work.CopyImageFrom(false, source, false, 0);
    const QImage grown = work.GetBitmapHandle();
    // Counts pixels clearly between the two source greys. Repeating the nearest neighbour would
    // produce only 0 and 240, and the count would stay at 0.
    int between = 0;
    for (int x = 0; x < 8; ++x)
        between += qRed(grown.pixel(x, 0)) > 10 && qRed(grown.pixel(x, 0)) < 230;
    EXPECT_GE(between, 2);
    EXPECT_LE(qRed(grown.pixel(0, 0)), qRed(grown.pixel(7, 0)));
}

// AssignMode 0 takes the source's picture as it is, lazily decoded JPEG included.
TEST_F(PictureBufferTest, CopyReplacesAndClearEmpties) {
    PictureBuffer source, copy;
    load(source, writeJpeg("a.jpg", Gradient(64, 48)), FormatJpeg);
    // No mode has been set on this buffer, so the default applies. Nothing has asked the source
    // for its pixels yet, which makes this a copy of a JPEG still waiting to be decoded.
    copy.CopyImageFrom(false, source, false, 0);
    EXPECT_EQ(copy.Contents(), 1);
    EXPECT_EQ(copy.Xresolution(), 64);
    EXPECT_EQ(copy.ColorDepth(), 24);
    EXPECT_LT(MeanDifference(copy.GetBitmapHandle(), source.GetBitmapHandle()), 0.01);
    copy.ClearImage(2);
    EXPECT_EQ(copy.Contents(), 0);
    EXPECT_EQ(copy.ColorDepth(), 0);
    PictureBuffer empty;
    // The error number is recorded on the buffer that was asked to copy, not on the empty source.
    EXPECT_THROW(copy.CopyImageFrom(false, empty, false, 0), PictureBufferError);
    EXPECT_EQ(copy.ErrorNumber(), picture_error::NoPicture);
}

// Parameter 5 is gamma 1 and changes nothing; others apply 255 * (v/255)^(1/g) per channel.
TEST_F(PictureBufferTest, GammaAppliesTheExponentOnEveryChannel) {
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(64, 128, 255));
    image.setPixel(1, 0, qRgb(0, 32, 200));
    image.setPixel(2, 0, qRgb(10, 20, 30));
    // The last pair checks a parameter between whole steps: from 1 to 5 gamma falls from 2 to 1, a
    // quarter per unit, so 1.04 gives 2 - 0.04 / 4 = 1.99.
    struct Case {
        double parameter, gamma;
    } cases[] = {{5.0, 1.0}, {1.0, 2.0}, {7.5, 0.5}, {1.04, 1.99}};
    for (const Case c : cases) {
        PictureBuffer buffer;
        buffer.SetFromBitmap(image);
        buffer.ApplyGamma(c.parameter);
        const QImage out = buffer.GetBitmapHandle();
        for (int x = 0; x < 3; ++x) {
            const QRgb in = image.pixel(x, 0), got = out.pixel(x, 0);
            // For example, 64 at gamma 2 becomes 255 * sqrt(64 / 255) = 127.7, rounded to 128, and
            // at gamma 0.5 it becomes 16. The ends 0 and 255 stay put at any gamma.
            const auto expect = [&](int v) {
                return int(std::lround(255.0 * std::pow(v / 255.0, 1.0 / c.gamma)));
            };
            EXPECT_EQ(qRed(got), expect(qRed(in))) << c.parameter;
            EXPECT_EQ(qGreen(got), expect(qGreen(in))) << c.parameter;
            EXPECT_EQ(qBlue(got), expect(qBlue(in))) << c.parameter;
        }
    }
    // An indexed picture has its palette corrected.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(64, 64, 64), qRgb(255, 0, 0)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    PictureBuffer buffer;
    buffer.SetFromBitmap(indexed);
    buffer.ApplyGamma(1.0);
    // Palette entries come back with red in the lowest byte, the reverse of QRgb. The grey 64 has
    // become 128 as in the direct-colour case, and the picture is still indexed: two colours count
    // as a depth of 1 bit.
    EXPECT_EQ(buffer.GetPaletteEntry(0), 128 | 128 << 8 | 128 << 16);
    EXPECT_EQ(buffer.ColorDepth(), 1);
}

// Above 235 colours the flag must be given (error 20166); 236 colours and the completion give
// the 256-entry palette of a palette display with the picture's colours unchanged.
TEST_F(PictureBufferTest, ReductionTo236ColoursLeavesTheSystemColoursFree) {
    PictureBuffer buffer;
    buffer.SetFromBitmap(Gradient(120, 90));
    EXPECT_THROW(buffer.ReduceColors(236, false, true, true), PictureBufferError);
    EXPECT_EQ(buffer.ErrorNumber(), picture_error::PaletteNeedsFlag);
    // The refused call must leave the picture as it was, still in true colour.
    EXPECT_EQ(buffer.ColorDepth(), 24);
    buffer.ReduceColors(236, true, true, true);
    EXPECT_EQ(buffer.ColorDepth(), 8);
    EXPECT_LE(buffer.GetPaletteHandle().size(), 236);
    const QImage reduced = buffer.GetBitmapHandle().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(MeanDifference(reduced, Gradient(120, 90)), 6.0);
    buffer.CompleteReduction();
    const QList<QRgb> palette = buffer.GetPaletteHandle();
    ASSERT_EQ(palette.size(), 256);
    // The 20 system colours sit at both ends of the table, 0 to 9 and 246 to 255, which leaves
    // exactly 236 places between them for the picture.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette[i], kSystemColours[std::size_t(i)]);
        EXPECT_EQ(palette[246 + i], kSystemColours[std::size_t(10 + i)]);
    }
    // Compared as colours rather than indexes, because the picture's entries may have moved within
    // the table.
    EXPECT_EQ(buffer.GetBitmapHandle().convertToFormat(QImage::Format_RGB32), reduced);

    PictureBuffer sixteen;
    sixteen.SetFromBitmap(Gradient(40, 30));
    // 16 colours are below the limit, so the flag may stay false.
    sixteen.ReduceColors(16, false, true, true);
    EXPECT_EQ(sixteen.ColorDepth(), 4);
    EXPECT_LE(sixteen.GetPaletteHandle().size(), 16);
}

TEST_F(PictureBufferTest, PromotionAndPaletteMembers) {
    QImage indexed(4, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    for (int x = 0; x < 4; ++x) indexed.setPixel(x, 0, x % 2);
    PictureBuffer buffer;
    buffer.SetFromBitmap(indexed);
    EXPECT_EQ(buffer.ColorDepth(), 1);
    EXPECT_EQ(buffer.GetPaletteEntry(1), 200 | 100 << 8 | 50 << 16);
    buffer.SetPaletteEntry(0, 0x00FF0000);  // blue as 0x00BBGGRR
    EXPECT_EQ(buffer.GetBitmapHandle().pixel(0, 0), qRgb(0, 0, 255));
    // The table has two entries, so 1 is the last valid index.
    EXPECT_THROW(buffer.GetPaletteEntry(2), PictureBufferError);
    buffer.PromoteColorDepth(32);
    EXPECT_EQ(buffer.ColorDepth(), 32);
    EXPECT_TRUE(buffer.GetPaletteHandle().isEmpty());
    EXPECT_EQ(buffer.GetBitmapHandle().pixel(1, 0), qRgb(200, 100, 50));
    // Pixel 2 used index 0, so it shows that the edited palette entry, not the original colour, is
    // what promotion writes into the pixels.
    EXPECT_EQ(buffer.GetBitmapHandle().pixel(2, 0), qRgb(0, 0, 255));
}

// A grey JPEG raised to true colour before it is decoded decodes as true colour.
TEST_F(PictureBufferTest, PromotedGreyJpegDecodesInTrueColour) {
    PictureBuffer buffer;
    load(buffer, std::string(MORAVIN_TEST_DATA) + "/images/jpeg_grey.jpg", FormatJpeg);
    EXPECT_EQ(buffer.ColorDepth(), 8);
    // This must come before the first request for pixels, which is GetBitmapHandle below;
    // otherwise the test would promote a decoded picture instead.
    buffer.PromoteColorDepth(24);
    EXPECT_EQ(buffer.ColorDepth(), 24);
    const QImage image = buffer.GetBitmapHandle();
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_TRUE(buffer.GetPaletteHandle().isEmpty());
    const QRgb p = image.pixel(10, 10);
    EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
}

TEST_F(PictureBufferTest, SavesBmpAndJpegAndReportsWriteErrors) {
    PictureBuffer buffer;
    buffer.SetFromBitmap(Gradient(50, 40));
    buffer.SetFileName(dir.filePath("out.bmp").toStdString());
    buffer.SetImageFormat(FormatBmp);
    buffer.SaveImage();
    PictureBuffer back;
    load(back, buffer.FileName(), FormatBmp);
    // BMP loses nothing, so the pixels must match exactly, unlike the JPEG below.
    EXPECT_EQ(back.GetBitmapHandle().convertToFormat(QImage::Format_RGB32), Gradient(50, 40));

    buffer.SetFileName(dir.filePath("out.jpg").toStdString());
    buffer.SetImageFormat(FormatJpeg);
    buffer.SetWriteCompression(95);
    buffer.SaveImage();
    // The size has to be taken now, because the next SaveImage overwrites the same file.
    const qint64 at95 = QFileInfo(dir.filePath("out.jpg")).size();
    buffer.SetWriteCompression(10);
    buffer.SaveImage();
    EXPECT_LT(QFileInfo(dir.filePath("out.jpg")).size(), at95);
    load(back, buffer.FileName(), FormatJpeg);
    // The file on disk is the one saved at setting 10, hence the wide tolerance.
    EXPECT_LT(MeanDifference(back.GetBitmapHandle(), Gradient(50, 40)), 12.0);

    buffer.SetFileName(dir.filePath("no/such/folder/out.jpg").toStdString());
    EXPECT_THROW(buffer.SaveImage(), PictureBufferError);
    EXPECT_EQ(buffer.ErrorNumber(), picture_error::WriteFailed);
}

TEST_F(PictureBufferTest, CreateImageRefusesImpossiblePictures) {
    PictureBuffer buffer;
    // In turn: no width, a negative height, an unsupported depth, a side one above 32767, and a
    // picture whose sides are each below that but which would hold 400 million pixels, 1.6 GB at
    // 32 bits.
    for (auto [bits, w, h] :
         {std::tuple{24, 0, 10}, {24, 10, -1}, {7, 10, 10}, {24, 32768, 10}, {32, 20000, 20000}}) {
        EXPECT_THROW(buffer.CreateImage(bits, w, h), PictureBufferError)
            << bits << " " << w << "x" << h;
        EXPECT_EQ(buffer.ErrorNumber(), picture_error::BadArgument);
        EXPECT_EQ(buffer.Contents(), 0);
    }
    buffer.CreateImage(8, 30, 20);
    EXPECT_EQ(buffer.ColorDepth(), 8);
    EXPECT_EQ(buffer.GetBitmapHandle().pixel(5, 5), qRgb(0, 0, 0));
}

// While a large picture decodes, OnCallback fires on the calling thread; setting the count to
// 0 abandons the load and leaves the buffer empty; a call into the buffer from the handler is
// refused.
TEST_F(PictureBufferTest, CallbacksFireDuringALoadAndCanAbandonIt) {
    // Random pixels barely compress, so the PNG keeps close to 13 MB of data and takes long enough
    // to decode for callbacks to occur.
    const QImage noise = Noise(2400, 1800, 7);
    const std::string path = dir.filePath("noise.png").toStdString();
    ASSERT_TRUE(noise.save(QString::fromStdString(path), "png", 0));

    PictureBuffer buffer;
    std::vector<int> counts;
    bool busyRefused = false;
    buffer.SetOnCallback([&](PictureBuffer& sender, std::int16_t& count) {
        counts.push_back(count);
        // The refusal is caught inside the handler so that the load itself can carry on and
        // finish.
        try {
            sender.CreateImage(8, 2, 2);
        } catch (const PictureBufferError& e) {
            busyRefused = e.number() == picture_error::Busy;
        }
    });
    load(buffer, path, FormatPng);
    EXPECT_EQ(buffer.Contents(), 1);
    EXPECT_EQ(buffer.Xresolution(), 2400);
    ASSERT_FALSE(counts.empty());
    // The count starts at 1 and rises by one with each call, with no gaps.
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], int(i) + 1);
    EXPECT_TRUE(busyRefused);

    PictureBuffer abandoned;
    // The count is passed by reference; writing 0 to it is how a handler asks for the load to
    // stop.
    abandoned.SetOnCallback([](PictureBuffer&, std::int16_t& count) { count = 0; });
    EXPECT_THROW(load(abandoned, path, FormatPng), PictureBufferError);
    EXPECT_EQ(abandoned.ErrorNumber(), picture_error::LoadAbandoned);
    EXPECT_EQ(abandoned.Contents(), 0);

    // ClearImage from the handler abandons the load too.
    PictureBuffer cleared;
    // Unlike CreateImage, ClearImage is accepted from the handler during a load.
    cleared.SetOnCallback([](PictureBuffer& sender, std::int16_t&) { sender.ClearImage(2); });
    EXPECT_THROW(load(cleared, path, FormatPng), PictureBufferError);
    EXPECT_EQ(cleared.Contents(), 0);
}

// The flag works once: the first erase request after it is set answers true and resets it, so the
// next request answers false again.
TEST_F(PictureBufferTest, SuppressPaintAnswersOneEraseRequest) {
    PictureBuffer buffer;
    EXPECT_FALSE(buffer.EraseBackgroundRequest());
    buffer.SetSuppressPaint(true);
    EXPECT_TRUE(buffer.EraseBackgroundRequest());
    EXPECT_FALSE(buffer.SuppressPaint());
    EXPECT_FALSE(buffer.EraseBackgroundRequest());
}

}  // namespace
}  // namespace moravin
