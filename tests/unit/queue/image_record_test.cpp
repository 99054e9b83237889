// Text and thumbnail fields of the record buffer: stored texts keep their unused bytes, long
// texts are refused rather than cut, damaged length bytes stay inside the field.

#include <gtest/gtest.h>

#include <vector>

#include "queue/image_record.h"
#include "queue/queue_header.h"

namespace moravin {
namespace {

TEST(ImageRecord, ShorterTextsKeepTheLeftoverBytesAndLongOnesAreRefused) {
    ImageRecord r;
    ASSERT_TRUE(r.SetImagePath("/a/long/path.jpg"));
    ASSERT_TRUE(r.SetImagePath("/b.jpg"));
    EXPECT_EQ(r.ImagePath(), "/b.jpg");
    const auto bytes = r.field(RecordField::ImagePath);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[7], 'g');  // left as it was: "/a/long/path.jpg"[6]

    const std::string fits(255, 'x');
    EXPECT_TRUE(r.SetImagePath(fits));
    EXPECT_FALSE(r.SetImagePath(fits + "y"));
    EXPECT_EQ(r.StoredImagePath(), fits);
    EXPECT_EQ(r.SoundFile(), "");
}

TEST(ImageRecord, ALengthByteAboveTheCapacityReadsAsTheCapacity) {
    QueueHeader h;
    h.field(HeaderField::RelinkFolder)[0] = 250;  // the field holds 128 characters
    EXPECT_EQ(h.RelinkFolder().size(), 128u);
    EXPECT_FALSE(h.SetImageFolder(std::string(129, 'f')));
}

TEST(ImageRecord, ThumbnailsUpTo4000Bytes) {
    ImageRecord r;
    std::vector<std::uint8_t> jpeg(4000, 0xAB);
    EXPECT_TRUE(r.SetThumbnail(jpeg));
    jpeg.assign(10, 0xCD);
    EXPECT_TRUE(r.SetThumbnail(jpeg));
    EXPECT_EQ(r.Thumbnail()[9], 0xCD);
    EXPECT_EQ(r.Thumbnail()[10], 0xAB);  // leftovers of the earlier thumbnail
    jpeg.assign(4001, 0);
    EXPECT_FALSE(r.SetThumbnail(jpeg));
    EXPECT_EQ(r.Thumbnail()[0], 0xCD);
}

TEST(ImageRecord, ANewRecord) {
    QueueHeader h;
    h.SetDefaultTiled(3);
    ImageRecord r;
    r.raw().fill(0xEE);
    ASSERT_TRUE(r.InitNewRecord("/p.jpg", h, 1280, 1024));
    EXPECT_EQ(r.ImagePath(), "/p.jpg");
    EXPECT_EQ(r.Tiled(), 1);
    EXPECT_EQ(r.ResizeMode(), ResizeUseDefault);
    EXPECT_EQ(r.FixedWidth(), 1280);
    EXPECT_EQ(r.FixedHeight(), 1024);
    EXPECT_EQ(r.FileStamp(), 0);
    EXPECT_EQ(r.HasThumbnail(), 0);
    EXPECT_EQ(r.SoundChoice(), SoundDefault);
    EXPECT_EQ(r.Thumbnail()[0], 0);
    EXPECT_EQ(r.raw()[5119], 0);

    EXPECT_FALSE(r.InitNewRecord(std::string(256, 'p'), h, 1, 1));
    EXPECT_EQ(r.ImagePath(), "/p.jpg");
}

}  // namespace
}  // namespace moravin
