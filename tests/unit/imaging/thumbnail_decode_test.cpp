// A thumbnail decoded from the record's bytes gives exactly what the picture buffer holds
// after loading the same 4000 bytes through the carrier file and decoding them in full.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/thumbnail_decode.h"
#include "platform/fake/fake_process.h"

namespace moravin {
namespace {

// A fixture that cannot be opened is reported by name, but the test goes on with an empty array.
QByteArray Fixture(const char* name) {
    QFile file(QString(MORAVIN_TEST_DATA) + "/images/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A photograph-like thumbnail of the panel's size, as the thumbnail capture writes it.
QByteArray StoredThumbnail() {
    QImage image(152, 101, QImage::Format_RGB32);
    // The fixed seed gives the same picture in each run. Noise of 0 to 31 goes into red alone, and
    // the gradients wrap at 256: at x = 100 with noise 10, red is 310 % 256 = 54.
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 3 + int(random() % 32)) % 256, (y * 2) % 256, (x + y) % 256));
    return EncodeJpeg(image, 70);
}

// One field to decode: jpeg, then leftover as often as needed, cut at 4000 bytes. leftover must
// not be empty, or the loop that fills the field would not end.
struct Case {
    const char* what;
    QByteArray jpeg;      // at the start of the field
    QByteArray leftover;  // the rest of the field, repeated
};

class ThumbnailDecodeTest : public ::testing::Test, public FakeProcess {
protected:
    // Both places that name the temporary folder get the same one, so the check at the end of the
    // test looks where the carrier file was written. Members are built before this body runs, so
    // dir already exists here.
    ThumbnailDecodeTest() {
        platform.fakeTempFolder.folder = dir.path().toStdString();
        startup.TempFolder = platform.fakeTempFolder.folder;
    }
    QTemporaryDir dir;
};

TEST_F(ThumbnailDecodeTest, GivesWhatTheBufferHoldsAfterTheCarrierLoad) {
    const QByteArray colour = Fixture("jpeg_colour.jpg");
    const Case cases[] = {
        {"a stored thumbnail, the field's end zero", StoredThumbnail(), QByteArray(1, '\0')},
        {"leftovers of an earlier thumbnail after it", Fixture("jpeg_grey.jpg"), StoredThumbnail()},
        {"a grey picture", Fixture("jpeg_grey.jpg"), QByteArray(1, '\0')},
        {"a CMYK picture", Fixture("jpeg_cmyk.jpg"), QByteArray(1, '\0')},
        {"a picture turned by its EXIF orientation", Fixture("jpeg_orientation6.jpg"),
         QByteArray(1, '\0')},
        {"a stream cut short", colour.left(colour.size() / 2), QByteArray(1, '\0')},
        {"a JPEG start and nothing after it", QByteArray::fromHex("ffd8ffe0"), QByteArray(1, '\0')},
        {"a PNG", Fixture("png_palette.png"), QByteArray(1, '\0')},
        {"an empty field", QByteArray(), QByteArray(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray field = c.jpeg;
        while (field.size() < 4000) field += c.leftover;
        // With 1000 bytes of jpeg and 1400 of leftover the field grows to 2400, 3800 and 5200
        // bytes, then is cut to 4000. The empty case becomes 4000 zero bytes.
        field.truncate(4000);
        QueueState queue;
        ASSERT_TRUE(queue.Record.SetThumbnail(std::span(
            reinterpret_cast<const std::uint8_t*>(field.constData()), std::size_t(field.size()))));
        queue.Record.SetHasThumbnail(1);

        // The queue and the buffer are new for each case, so a picture from the case before cannot
        // pass for this one's.
        PictureBuffer buffer;
        LoadThumbnail(ctx, queue, buffer);
        bool decoded = true;
        ThumbnailPicture picture;
        // Only PictureBufferError counts as "no picture". Another exception leaves the test body
        // and fails the test.
        try {
            picture = DecodeThumbnail(queue.Record.Thumbnail());
        } catch (const PictureBufferError&) {
            decoded = false;
        }
        // The table does not say which cases decode. What is required is that both ways agree, so
        // a case refused by both passes and has no pixels to compare.
        ASSERT_EQ(decoded, buffer.Contents() == 1);
        if (!decoded) continue;
        const QImage expected = buffer.GetBitmapHandle();
        EXPECT_EQ(picture.depth, buffer.ColorDepth());
        EXPECT_EQ(picture.image.size(), QSize(buffer.Xresolution(), buffer.Yresolution()));
        EXPECT_EQ(picture.image.format(), expected.format());
        EXPECT_TRUE(picture.image == expected) << "the pixels differ";
    }
    // Looked at once, after all the cases: a carrier file left by any of them, hidden or not,
    // would show here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace moravin
