// The memory of screen-sized images let go is handed to the next ones while a reuse lives.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <thread>

#include "imaging/effect_image.h"
#include "imaging/jpeg_codec.h"

namespace moravin {
namespace {

const uchar* memoryOf(const QImage& image) {
    return image.constBits();
}

TEST(ScreenMemoryReuse, NextImageOfTheSameOrASomewhatSmallerSizeTakesTheMemoryLetGo) {
    ScreenMemoryReuse reuse;
    QImage shown = ScreenImage(1920, 1080);
    ASSERT_FALSE(shown.isNull());
    const uchar* first = memoryOf(shown);
    shown = QImage();
    EXPECT_GE(reuse.keptBytes(), std::size_t(1920) * 1080 * 4);

    QImage same = ScreenImage(1920, 1080);
    EXPECT_EQ(memoryOf(same), first);
    EXPECT_EQ(reuse.keptBytes(), 0u);
    same.fill(0xFF112233u);  // the memory is the image's own
    EXPECT_EQ(same.pixel(1919, 1079), 0xFF112233u);
    same = QImage();

    // A picture fitted to the same screen, transparent: the same block.
    const QImage fitted = ScreenImage(1728, 1080, QImage::Format_ARGB32);
    EXPECT_EQ(memoryOf(fitted), first);
    EXPECT_EQ(fitted.format(), QImage::Format_ARGB32);
}

TEST(ScreenMemoryReuse, KeepsAtMostItsCountAndDropsBlocksOfAnEarlierSmallerScreen) {
    ScreenMemoryReuse reuse(2, std::size_t(64) << 20);
    const std::size_t block = std::size_t(32) << 20;  // 3840 x 2160 on 2 MB pages
    {
        QImage a = ScreenImage(3840, 2160), b = ScreenImage(3840, 2160),
               c = ScreenImage(3840, 2160);
    }
    EXPECT_EQ(reuse.keptBytes(), 2 * block);

    // A much smaller image does not take a block that would be mostly wasted...
    const QImage small = ScreenImage(1920, 1080);
    EXPECT_FALSE(small.isNull());
    EXPECT_EQ(reuse.keptBytes(), 2 * block);
    // ...and a larger screen lets the kept blocks go.
    const QImage large = ScreenImage(5120, 2880);
    EXPECT_FALSE(large.isNull());
    EXPECT_EQ(reuse.keptBytes(), 0u);
}

TEST(ScreenMemoryReuse, KeepsNoMoreThanItsBytes) {
    ScreenMemoryReuse reuse;  // 24 MB: two 1920 x 1080 images, no 3840 x 2160 one
    {
        QImage a = ScreenImage(1920, 1080), b = ScreenImage(1920, 1080),
               c = ScreenImage(1920, 1080);
    }
    EXPECT_EQ(reuse.keptBytes(), std::size_t(16) << 20);
    { const QImage large = ScreenImage(3840, 2160); }
    EXPECT_EQ(reuse.keptBytes(), 0u) << "the large image found no block, and was not kept";
    // Nor is a picture above one 1920 x 1080 image's share, though two would fit.
    { const QImage decoded = ScreenImage(2560, 1600); }
    EXPECT_EQ(reuse.keptBytes(), 0u);
}

// A show's first images take blocks made ready before they were asked for; blocks the reuse
// would not keep are not made.
TEST(ScreenMemoryReuse, BlocksMadeReadyAheadAreTakenByTheFirstImages) {
    const std::size_t block = ScreenImageBlockBytes(1920, 1080);
    EXPECT_EQ(block, std::size_t(8) << 20);
    EXPECT_EQ(ScreenImageBlockBytes(640, 480), 0u) << "small images take ordinary memory";
    {
        ScreenMemoryReuse reuse;
        reuse.prepare(block);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reuse.keptBytes() < 2 * block && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(reuse.keptBytes(), 2 * block);
        QImage frame = ScreenImage(1920, 1080), picture = ScreenImage(1920, 1080);
        EXPECT_EQ(reuse.keptBytes(), 0u);
        frame.fill(0xFF102030u);
        picture.fill(0xFF405060u);
        EXPECT_EQ(frame.pixel(1919, 1079), 0xFF102030u);
        EXPECT_EQ(picture.pixel(0, 0), 0xFF405060u);
    }
    {
        // A block no first image took goes once the first picture is shown; blocks images let
        // go stay.
        ScreenMemoryReuse reuse;
        reuse.prepare(block);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reuse.keptBytes() < 2 * block && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QImage frame = ScreenImage(1920, 1080);
        LetGoOfPreparedScreenMemory();
        EXPECT_EQ(reuse.keptBytes(), 0u);
        frame = QImage();
        LetGoOfPreparedScreenMemory();
        EXPECT_EQ(reuse.keptBytes(), block);
    }
    {
        ScreenMemoryReuse reuse;  // a 3840 x 2160 block is above one image's share
        reuse.prepare(ScreenImageBlockBytes(3840, 2160));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(reuse.keptBytes(), 0u);
    }
    // Ending while the blocks are still being made waits for them, and frees them.
    for (int i = 0; i < 20; ++i) {
        ScreenMemoryReuse reuse;
        reuse.prepare(block);
    }
}

// A progressive JPEG whose coefficients take much memory lets go of what is kept first, even
// when the picture it gives is small.
TEST(ScreenMemoryReuse, AProgressivePicturesCoefficientsTakeTheKeptMemoryBack) {
    QImage scene(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x) scene.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    QByteArray jpeg;
    QBuffer device(&jpeg);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(scene));

    ScreenMemoryReuse reuse;
    { const QImage shown = ScreenImage(1920, 1080); }
    ASSERT_GT(reuse.keptBytes(), 0u);
    const QImage small = DecodeJpeg(jpeg, ReadJpegInfo(jpeg), 375, 250);  // at 1/8
    EXPECT_EQ(small.size(), QSize(375, 250));
    EXPECT_EQ(reuse.keptBytes(), 0u);
}

TEST(ScreenMemoryReuse, ImagesBelowTheLargeSizeAndImagesOutlivingTheReuseAreLeftAlone) {
    QImage survivor;
    {
        ScreenMemoryReuse reuse;
        { const QImage thumbnail = ScreenImage(152, 114); }
        EXPECT_EQ(reuse.keptBytes(), 0u);
        survivor = ScreenImage(1920, 1080);
    }
    survivor = QImage();  // freed at once; the sanitizer build sees a leak or a stale reuse
}

}  // namespace
}  // namespace moravin
