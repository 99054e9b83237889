// Text and thumbnail fields of the record buffer: stored texts keep their unused bytes, long
// texts are refused rather than cut, damaged length bytes stay inside the field.

#include <gtest/gtest.h>

#include <vector>

#include "queue/image_record.h"
#include "queue/queue_header.h"

namespace moravin {
namespace {

// Checks the fixed-size fields of ImageRecord and QueueHeader through their setters, their getters
// and the raw bytes. A text field is a length byte followed by the characters, so character i sits
// at byte i + 1 and a shorter text leaves the end of the longer one behind it. Texts and
// thumbnails that do not fit are refused and the field stays as it was, while picture sides are
// clamped instead.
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
    // 255 is the largest length that the single length byte can express.
    EXPECT_FALSE(r.SetImagePath(fits + "y"));
    EXPECT_EQ(r.StoredImagePath(), fits);
    EXPECT_EQ(r.SoundFile(), "");
}

TEST(ImageRecord, ALengthByteAboveTheCapacityReadsAsTheCapacity) {
    QueueHeader h;
    h.field(HeaderField::RelinkFolder)[0] = 250;  // the field holds 128 characters
    // Taking the 250 at its word would read past the end of the field.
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
    // The refused thumbnail was all zeros, so 0xCD here shows that nothing of it was written.
    EXPECT_EQ(r.Thumbnail()[0], 0xCD);
}

TEST(ImageRecord, ANewRecord) {
    QueueHeader h;
    h.SetDefaultTiled(3);
    ImageRecord r;
    // Filled with junk so that a byte InitNewRecord forgets to clear shows up, down to the last
    // one, 5119.
    r.raw().fill(0xEE);
    ASSERT_TRUE(r.InitNewRecord("/p.jpg", h, 1280, 1024));
    EXPECT_EQ(r.ImagePath(), "/p.jpg");
    // The header's default of 3 is not copied into the record, which starts at 1.
    EXPECT_EQ(r.Tiled(), 1);
    EXPECT_EQ(r.ResizeMode(), ResizeUseDefault);
    EXPECT_EQ(r.FixedWidth(), 1280);
    EXPECT_EQ(r.FixedHeight(), 1024);
    EXPECT_EQ(r.FileStamp(), 0);
    EXPECT_EQ(r.HasThumbnail(), 0);
    EXPECT_EQ(r.SoundChoice(), SoundDefault);
    EXPECT_EQ(r.Thumbnail()[0], 0);
    EXPECT_EQ(r.raw()[5119], 0);

    // A refused path must leave the record that was there intact.
    EXPECT_FALSE(r.InitNewRecord(std::string(256, 'p'), h, 1, 1));
    EXPECT_EQ(r.ImagePath(), "/p.jpg");
}

TEST(ImageRecord, PictureSidesAboveTheFieldAreStoredAsTheLargestItHolds) {
    ImageRecord r;
    // Cut to 16 bits, 40000 would read back as -25536 and 65636 as 100; both are stored as 32767,
    // and a negative side as 0.
    const struct {
        int given, stored;
    } cases[] = {{40000, 32767}, {65536 + 100, 32767}, {32767, 32767}, {5640, 5640}, {-3, 0}};
    for (const auto& c : cases) {
        r.SetPictureWidth(c.given);
        r.SetPictureHeight(c.given);
        EXPECT_EQ(r.PictureWidth(), c.stored) << c.given;
        EXPECT_EQ(r.PictureHeight(), c.stored) << c.given;
    }
    r.SetPictureWidth(40000);
    // 32767 is 0x7FFF, stored low byte first.
    EXPECT_EQ(r.field(RecordField::PictureWidth)[0], 0xFF);
    EXPECT_EQ(r.field(RecordField::PictureWidth)[1], 0x7F);
}

TEST(ImageRecord, LinuxPathsAreBytesToTheirLastSpace) {
    // A path with a '/' keeps its trailing spaces, since they may belong to the name; one without
    // it loses them, so three blanks read as an empty text.
    const struct {
        std::string stored, read;
    } cases[] = {
        {"/pics/name ends in a space ", "/pics/name ends in a space "},
        {"/pics/Latin-1 \xe9t\xe9.jpg", "/pics/Latin-1 \xe9t\xe9.jpg"},
        {"  /pics/a.jpg\r\n", "/pics/a.jpg"},          // blanks before and control characters after
        {"C:\\pics\\old.jpg  ", "C:\\pics\\old.jpg"},  // stored by a Windows copy: trimmed
        {"   ", ""},
    };
    for (const auto& c : cases) {
        ImageRecord r;
        ASSERT_TRUE(r.SetImagePath(c.stored));
        EXPECT_EQ(r.ImagePath(), c.read) << c.stored;
    }
}

}  // namespace
}  // namespace moravin
