// A photograph's EXIF orientation: read from its APP1 block whatever the byte order, 1 for
// anything damaged or out of range, and the picture turned the right way up.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/exif_orientation.h"

using namespace moravin;

namespace {

// An APP1 block: "Exif\0\0", a TIFF header in the given byte order and one directory holding
// `before` other tags, then the orientation tag with `value` (type and count as given).
std::string exifBlock(bool bigEndian, int value, int before = 0, std::uint16_t type = 3,
                      std::uint32_t count = 1) {
    std::string b = std::string("Exif\0\0", 6) + (bigEndian ? "MM" : "II");
    const auto put16 = [&](unsigned v) {
        b += char(bigEndian ? v >> 8 : v & 0xff);
        b += char(bigEndian ? v & 0xff : v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(bigEndian ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff);
    };
    put16(42);
    put32(8);
    put16(unsigned(before + 1));
    for (int i = 0; i < before; ++i) {
        put16(0x010f), put16(2), put32(4);
        b += std::string("Cam\0", 4);
    }
    put16(0x0112), put16(type), put32(count), put16(unsigned(value)), put16(0);
    put32(0);
    return b;
}

int orientationOf(const std::string& block) {
    return ExifOrientation(reinterpret_cast<const unsigned char*>(block.data()), block.size());
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
    for (bool big : {false, true})
        for (int value = 1; value <= 8; ++value) {
            EXPECT_EQ(orientationOf(exifBlock(big, value)), value) << big;
            EXPECT_EQ(orientationOf(exifBlock(big, value, 3)), value) << big;
        }
}

TEST(ExifOrientation, AnythingDamagedOrOutOfRangeMeansAsStored) {
    std::string cut = exifBlock(false, 6, 2);
    cut.resize(cut.size() - 10);  // the orientation entry runs past the block
    // A directory that claims 65535 entries, none of them the orientation within the block.
    std::string hugeDirectory = exifBlock(true, 6, 2);
    hugeDirectory[6 + 8] = char(0xff), hugeDirectory[6 + 9] = char(0xff);
    hugeDirectory[6 + 10 + 2 * 12] = 0x7f;
    std::string farOffset = exifBlock(false, 6);
    farOffset[6 + 4] = char(0xf0), farOffset[6 + 7] = char(0x7f);  // first directory far away
    std::string notExif = exifBlock(false, 6);
    notExif[0] = 'J';
    std::string badOrder = exifBlock(false, 6);
    badOrder[6] = 'X';
    const std::string cases[] = {
        exifBlock(false, 9),
        exifBlock(true, 0),
        exifBlock(false, 65535),
        exifBlock(false, 6, 0, 4),
        exifBlock(false, 6, 0, 3, 2),  // not one short
        cut,
        hugeDirectory,
        farOffset,
        notExif,
        badOrder,
        std::string("Exif\0\0", 6),
        std::string(),
    };
    for (const std::string& block : cases) EXPECT_EQ(orientationOf(block), 1);
    EXPECT_EQ(ExifOrientation(nullptr, 100), 1);
}

TEST(ExifOrientation, TurnsThePictureTheRightWayUp) {
    // A 3 x 2 picture with one red pixel at the stored top left.
    QImage stored(3, 2, QImage::Format_RGB32);
    stored.fill(Qt::black);
    stored.setPixel(0, 0, qRgb(255, 0, 0));
    struct Case {
        int orientation;
        QSize size;
        QPoint red;  // where the stored top-left pixel is shown
    } cases[] = {
        {1, {3, 2}, {0, 0}}, {2, {3, 2}, {2, 0}}, {3, {3, 2}, {2, 1}}, {4, {3, 2}, {0, 1}},
        {5, {2, 3}, {0, 0}}, {6, {2, 3}, {1, 0}}, {7, {2, 3}, {1, 2}}, {8, {2, 3}, {0, 2}},
    };
    for (const Case& c : cases) {
        const QImage shown = ApplyOrientation(stored, c.orientation);
        EXPECT_EQ(shown.size(), c.size) << c.orientation;
        EXPECT_EQ(OrientedSize(stored.size(), c.orientation), c.size) << c.orientation;
        EXPECT_EQ(shown.pixel(c.red), qRgb(255, 0, 0)) << c.orientation;
    }
}

}  // namespace
