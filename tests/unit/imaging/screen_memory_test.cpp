// The memory of screen-sized images let go is handed to the next ones while a reuse lives.

#include <gtest/gtest.h>

#include <QImage>

#include "imaging/effect_image.h"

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
