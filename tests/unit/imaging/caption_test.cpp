// The caption under a picture: its text for each mode and for names that are no plain text,
// the date a camera recorded (and the dates that are no real ones), and the drawing, readable
// on a white and a black picture alike.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/caption.h"
#include "imaging/exif_date.h"
#include "imaging/presentation.h"
#include "platform/fake/fake_process.h"
#include "settings/settings_catalogue.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A TIFF-structured block with a first directory pointing to an EXIF directory that holds
// DateTimeOriginal (ASCII, count given) as text; little or big endian.
Bytes exifBlock(const std::string& date, bool bigEndian = false, std::uint32_t count = 20) {
    // The offsets are fixed by the sizes: the header takes 8 bytes and each directory 2 + 12 + 4 =
    // 18, so the second directory starts at 8 + 18 = 26 and the text at 26 + 18 = 44. Another
    // entry in either directory would shift every later offset. A 19-character date and its NUL
    // end the block at 64 bytes.
    Bytes b;
    const auto u16 = [&](std::uint16_t v) {
        if (bigEndian)
            b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    // The halves change places as well as the bytes within them: 8 becomes 00 00 00 08 in big
    // endian and 08 00 00 00 in little endian.
    const auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(std::uint16_t(v >> 16));
            u16(std::uint16_t(v));
        } else {
            u16(std::uint16_t(v));
            u16(std::uint16_t(v >> 16));
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);
    // First directory at 8: one entry, the EXIF directory's offset (26).
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    // EXIF directory at 26: one entry, DateTimeOriginal at 44.
    u16(1);
    // An ASCII value of more than four bytes does not fit the entry's value field, so the field
    // holds the offset 44 instead. The count includes the closing NUL: 19 characters + 1 = 20.
    u16(0x9003), u16(2), u32(count), u32(44);
    u32(0);
    b.insert(b.end(), date.begin(), date.end());
    b.push_back(0);
    return b;
}

// A JPEG's start: SOI, an APP0, the APP1 "Exif" segment, then the start of the picture data.
Bytes jpegStart(const Bytes& exif) {
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
    // A JPEG segment's length counts its own two bytes and the six of "Exif" with two zeros, but
    // not the marker: a 64-byte block gives 64 + 6 + 2 = 72. It is written high byte first
    // whatever the byte order inside the block.
    const std::size_t length = exif.size() + 6 + 2;
    b.insert(b.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
    b.insert(b.end(), {'E', 'x', 'i', 'f', 0, 0});
    b.insert(b.end(), exif.begin(), exif.end());
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02});
    return b;
}

TEST(ExifDate, DateTimeOriginalIsReadInEitherByteOrder) {
    const QDateTime expected(QDate(2019, 7, 14), QTime(10, 21, 5));
    for (bool big : {false, true}) {
        const Bytes b = exifBlock("2019:07:14 10:21:05", big);
        EXPECT_EQ(ExifDateTimeOriginal(b.data(), b.size()), expected) << big;
    }
    const Bytes jpeg = jpegStart(exifBlock("2019:07:14 10:21:05"));
    EXPECT_EQ(ExifDateInFileStart(jpeg.data(), jpeg.size()), expected);
}

TEST(ExifDate, DatesThatAreNoneAndDamagedBlocksGiveNothing) {
    // Each text has the 19 characters of a proper date, so it is refused for its content and not
    // its length. The last one is a real calendar day, refused for its early year.
    for (const char* date : {"0000:00:00 00:00:00", "    :  :     :  :  ", "2019:02:30 10:00:00",
                             "2019:13:01 10:00:00", "2019:07:14 25:00:00", "garbage-garbage-gar",
                             "1700:01:01 00:00:00"}) {
        const Bytes b = exifBlock(date);
        EXPECT_FALSE(ExifDateTimeOriginal(b.data(), b.size())) << date;
    }
    const Bytes good = exifBlock("2019:07:14 10:21:05");
    // Cuts the 64-byte block at every length from 0 to 62. At 62 the last digit of the seconds is
    // missing; 63 is left out because there all 19 characters are present and just the NUL is
    // gone.
    for (std::size_t cut = 0; cut < good.size() - 1; ++cut)
        EXPECT_FALSE(ExifDateTimeOriginal(good.data(), cut)) << cut;
    // The text is whole, but a count of 4 declares a value too short for a date, so the declared
    // count has to be respected.
    const Bytes shortCount = exifBlock("2019:07:14 10:21:05", false, 4);
    EXPECT_FALSE(ExifDateTimeOriginal(shortCount.data(), shortCount.size()));
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_FALSE(ExifDateInFileStart(png.data(), png.size()));
}

class PictureDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/moravin-caption-XXXXXX";
        folder = ::mkdtemp(name);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string file(const std::string& name, const Bytes& bytes, std::time_t modified) {
        const std::string path = folder + "/" + name;
        // The stream is a temporary that closes at the end of this statement. The time must be set
        // after that, as a later flush would replace it with the current time.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const utimbuf times{modified, modified};
        ::utime(path.c_str(), &times);
        return path;
    }
    std::string folder;
};

TEST_F(PictureDateTest, TheCamerasDateElseTheFilesModificationTime) {
    // A fixed "now" keeps the result independent of the clock: the year 2999 lies after it and
    // falls back to the file's time, while 2019 is accepted.
    const QDateTime now(QDate(2027, 1, 3), QTime(12, 0));
    const std::time_t modified = QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch();
    const QDateTime fileTime = QDateTime::fromSecsSinceEpoch(modified);
    struct Case {
        const char* name;
        Bytes bytes;
        QDateTime expected;
    } cases[] = {
        {"camera.jpg", jpegStart(exifBlock("2019:07:14 10:21:05")),
         QDateTime(QDate(2019, 7, 14), QTime(10, 21, 5))},
        {"tiff.tif", exifBlock("2018:01:02 03:04:05"),
         QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5))},
        {"future.jpg", jpegStart(exifBlock("2999:01:01 00:00:00")), fileTime},
        {"unset.jpg", jpegStart(exifBlock("0000:00:00 00:00:00")), fileTime},
        {"plain.png", Bytes{0x89, 'P', 'N', 'G'}, fileTime},
        {"empty.jpg", Bytes{}, fileTime},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureDateTaken(file(c.name, c.bytes, modified), now), c.expected) << c.name;
    EXPECT_FALSE(PictureDateTaken(folder + "/missing.jpg", now).isValid());
}

TEST(CaptionText, EachModeAndNamesThatAreNoPlainText) {
    // A fixed locale keeps the machine's regional settings out of the expected date text.
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime taken(QDate(2019, 7, 14), QTime(10, 21));
    const QString date = locale.toString(taken, QLocale::ShortFormat);
    // Newline and tab each turn into one U+FFFD, and so does the lone byte E9, which is not valid
    // UTF-8; the pair C3 A9 is valid and stays an é. A mode outside the known ones, here 7, gives
    // no text.
    struct Case {
        int mode;
        std::string path;
        QString expected;
    } cases[] = {
        {CaptionNone, "/p/beach.jpg", ""},
        {CaptionFileName, "/p/beach.jpg", "beach.jpg"},
        {CaptionFileNameAndDate, "/p/beach.jpg", "beach.jpg  \u2013  " + date},
        {CaptionFileName, "/p/line\nbreak\t.jpg", "line\uFFFDbreak\uFFFD.jpg"},
        {CaptionFileName, "/p/caf\xe9.jpg", "caf\uFFFD.jpg"},
        {CaptionFileName, "/p/caf\xc3\xa9.jpg", "caf\u00e9.jpg"},
        {7, "/p/beach.jpg", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionText(c.mode, c.path, taken, locale), c.expected) << c.path;
    // Without a date (the file is gone) the name stands alone.
    EXPECT_EQ(CaptionText(CaptionFileNameAndDate, "/p/a.jpg", QDateTime(), locale), "a.jpg");
}

// Pixels of the bottom-left caption area that are near white and near black.
std::pair<int, int> lightAndDark(const QImage& image) {
    // Looks at the left half of the lowest three caption heights. Greys from 80 to 200 count as
    // neither, so the softened edges of letters do not blur the result.
    int light = 0, dark = 0;
    const int size = CaptionPixelSize(image.height());
    for (int y = image.height() - 3 * size; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x) {
            const int grey = qGray(image.pixel(x, y));
            light += grey > 200;
            dark += grey < 80;
        }
    return {light, dark};
}

TEST(DrawCaption, ReadsOnWhiteAndOnBlackAndStaysInItsCorner) {
    EXPECT_EQ(CaptionPixelSize(1080), 27);
    EXPECT_EQ(CaptionPixelSize(2160), 54);
    EXPECT_EQ(CaptionPixelSize(114), 8);
    // Both colours are needed: on white the background alone satisfies the light count, so the
    // dark pixels must come from the caption, and on black it is the reverse.
    for (const QColor colour : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(colour);
        const QImage before = image;
        DrawCaption(image, QStringLiteral("IMG_0001.JPG"));
        if (const char* keep = std::getenv("MORAVIN_KEEP_CAPTION"))
            image.save(QString::fromUtf8(keep) + colour.name() + ".png");
        const auto [light, dark] = lightAndDark(image);
        EXPECT_GT(light, 50) << colour.name().toStdString();
        EXPECT_GT(dark, 50) << colour.name().toStdString();
        // The top 400 rows and the right 240 columns must stay as they were, which confines the
        // caption to the lower left 400 x 80 pixels.
        EXPECT_EQ(image.copy(0, 0, 640, 400), before.copy(0, 0, 640, 400));
        EXPECT_EQ(image.copy(400, 0, 240, 480), before.copy(400, 0, 240, 480));
    }
    // QPainter cannot paint on an 8-bit indexed image, so such a picture is expected back
    // unchanged.
    QImage indexed(64, 48, QImage::Format_Indexed8);
    indexed.setColorCount(1);
    indexed.setColor(0, qRgb(1, 2, 3));
    indexed.fill(0);
    const QImage before = indexed;
    DrawCaption(indexed, QStringLiteral("a.jpg"));
    EXPECT_EQ(indexed, before);
}

// Gives PresentPicture a surface in memory whose pixels can be read afterwards; the timer, sound
// and closing requests have no effect here.
class CaptionWindow : public PresentingWindow {
public:
    DrawingSurface& surface() override { return shown; }
    WindowHandle soundNotifyWindow() override { return 0; }
    void enableSlideTimer() override {}
    void closeSaverWindow() override {}
    ImageSurface shown;
};

class CaptionPresentation : public ::testing::Test, public FakeProcess {
protected:
    CaptionPresentation() : FakeProcess(5) {}
    void SetUp() override {
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 32;
        settings.BackgroundColor = kBlack;
        // With a single effect allowed, the choice of transition cannot vary between runs.
        settings.AllowedEffects.count = 1;
        settings.AllowedEffects.numbers[0] = 3;
        settings.EffectDelay = 0;
        flags.SaverActive = true;
        queue.Parts.FullPath = "/pictures/beach.jpg";
        window.shown.image() = QImage(640, 480, QImage::Format_RGB32);
    }
    void present() {
        // A white picture of the window's full size covers the black background, so any dark pixel
        // counted later belongs to a caption.
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::white);
        source.SetFromBitmap(picture);
        PresentPicture(ctx, queue, state, window, source, wallpaper, 640, 480);
    }
    QueueState queue;
    PresentationState state;
    CaptionWindow window;
    PictureBuffer source, wallpaper;
};

TEST_F(CaptionPresentation, ShownAfterTheTransitionNeverInTheFrameOrTheWallpaper) {
    settings.CaptionMode = CaptionFileName;
    settings.MakeWallpaper = true;
    char name[] = "/tmp/moravin-caption-wallpaper-XXXXXX";
    const std::string folder = ::mkdtemp(name);
    startup.WallpaperBitmapPath = folder + "/moravin.bmp";
    present();
    // The folder can go before the checks, because the wallpaper is examined through the image the
    // fake holds in memory.
    fs::remove_all(folder);
    EXPECT_GT(lightAndDark(window.shown.image()).second, 50);
    EXPECT_EQ(lightAndDark(state.Frame).second, 0);
    ASSERT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_EQ(
        lightAndDark(platform.fakeWallpaper.shown.convertToFormat(QImage::Format_RGB32)).second, 0);

    // The window still shows the first caption here, so a dark count of 0 also proves that the new
    // picture covered it.
    settings.CaptionMode = CaptionNone;
    present();
    EXPECT_EQ(lightAndDark(window.shown.image()).second, 0);
}

}  // namespace
}  // namespace moravin

int main(int argc, char** argv) {
    // Must be set before the application object exists, since that is when Qt picks its platform.
    // "offscreen" lets the tests run without a display, and a value already in the environment
    // wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text needs Qt's font system, which requires a living QGuiApplication, so it is
    // created before the tests and outlasts them.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
