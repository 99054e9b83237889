// Loading with and without messages, thumbnails, target sizes, fitting, display depth, the
// gamma parameter and path shortening, on the fake platform.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QBuffer>
#include <QPainter>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <random>

#include "imaging/file_age.h"
#include "imaging/gamma_correction.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_loading.h"
#include "imaging/picture_pixels.h"
#include "platform/fake/fake_process.h"
#include "test_pictures.h"

namespace moravin {
namespace {

// Writes small picture files into a temporary folder and runs the loading functions on them under
// a fake platform. A file goes through LoadPictureForShow or LoadPictureChecked into a source
// buffer, CaptureThumbnail stores a small JPEG of it in the queue's record, and ComputeTargetSize
// leaves in the loading state the box that FitPicture then resamples the source into. The tests
// share the fixture's queue and loading state, so order matters: a load comes before a capture,
// and the target is computed before it is fitted. Pictures made here are noisy, which makes them
// compress poorly and gives them many colours.
QImage Picture(int w, int h, unsigned seed = 1) {
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so the thumbnail quality that fits the
    // record does not vary from run to run.
    std::mt19937 random(seed);
    // Red is a ramp with noise of 0 to 63 on it, green a plain ramp and blue pure noise. At x =
    // 10, y = 3 red is 70 plus the noise, green is 15 and blue can be anything from 0 to 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y, qRgb((x * 7 + int(random() % 64)) % 256, (y * 5) % 256, int(random() % 256)));
    return image;
}

// Peak signal-to-noise ratio of two pictures of one size, over their colour channels.
double Psnr(const QImage& a, const QImage& b) {
    // Both pictures are brought to one opaque format first, so an indexed or grey picture can be
    // compared with a colour one.
    const QImage x = a.convertToFormat(QImage::Format_RGB32),
                 y = b.convertToFormat(QImage::Format_RGB32);
    // A difference in size gives 0, which fails a test that asks for a minimum ratio, and it keeps
    // the loop below from reading outside the smaller picture.
    if (x.size() != y.size()) return 0;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    // The mean is taken over three channels a pixel. If each channel is off by 8, the mean is 64
    // and the result is 10 * log10(65025 / 64), about 30 dB.
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal pictures would divide by zero, so they get a fixed high value instead.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// FakeProcess supplies the platform, settings, flags, startup values and context that the tests
// use. GoogleTest builds a new fixture for each test, so flags and records changed in one test do
// not reach the next.
class LoadingTest : public ::testing::Test, public FakeProcess {
protected:
    LoadingTest() : FakeProcess(3) {
        // Members are built before the constructor's body runs, so dir already exists here,
        // although FakeProcess was built before it.
        platform.fakeTempFolder.folder = (dir.path() + "/private").toStdString();
        QDir().mkpath(QString::fromStdString(platform.fakeTempFolder.folder));
        // This screen is the box for a picture without a fixed size: 800 x 400 becomes 1024 x 512,
        // and 300 x 600 becomes 384 x 768.
        settings.ScreenWidth = 1024;
        settings.ScreenHeight = 768;
    }
    std::string writeJpeg(const std::string& name, const QImage& image) {
        return writeFile(name, EncodeJpeg(image, 90));
    }
    std::string writeFile(const std::string& name, const QByteArray& bytes) {
        return WriteTestFile(QDir(dir.path()), name, bytes);
    }
    // Hidden files count too, so a leftover carrier whose name starts with a dot is noticed. A
    // folder that does not exist also lists nothing, which is why the constructor creates it.
    bool privateFolderEmpty() const {
        return QDir(QString::fromStdString(platform.fakeTempFolder.folder))
            .entryList(QDir::Files | QDir::Hidden)
            .isEmpty();
    }
    // A buffer holding a picture of the given size (no file behind it).
    void hold(PictureBuffer& buffer, int w, int h) { buffer.SetFromBitmap(Picture(w, h)); }

    // The folder and its files are removed when the fixture is destroyed, so tests can reuse the
    // same file names.
    QTemporaryDir dir;
    QueueState queue;
    // CaptureThumbnail sets RecordChanged here, and ComputeTargetSize writes the target width,
    // height and stretch flag that are passed on to FitPicture.
    LoadingState loading;
};

TEST_F(LoadingTest, ShowLoaderRespectsTheGuards) {
    const std::string path = writeJpeg("a.jpg", Picture(40, 30));
    PictureBuffer buffer;
    EXPECT_TRUE(LoadPictureForShow(ctx, buffer, path));
    EXPECT_EQ(buffer.ImageFormat(), FormatJpeg);
    EXPECT_FALSE(LoadPictureForShow(ctx, buffer, path))
        << "a buffer that holds a picture is not loaded again";

    PictureBuffer other;
    // With both flags set, the first call runs the close callback and sets StopShow. The second
    // call meets StopShow first, so the count stays at 1.
    flags.Closing = true;
    flags.SaverActive = true;
    int closes = 0;
    EXPECT_FALSE(LoadPictureForShow(ctx, other, path, [&] { ++closes; }));
    EXPECT_TRUE(flags.StopShow);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(LoadPictureForShow(ctx, other, path, [&] { ++closes; }));
    EXPECT_EQ(closes, 1) << "StopShow returns before the close test";
    EXPECT_EQ(other.Contents(), 0);

    // StopShow is still set from the calls above. Without this reset the missing file would be
    // turned away by that guard, and its own failure would go untested.
    flags = {};
    EXPECT_FALSE(LoadPictureForShow(ctx, other, dir.filePath("missing.jpg").toStdString()));
    EXPECT_EQ(other.Contents(), 0);
    EXPECT_TRUE(platform.fakeDialogs.messages.empty());
}

TEST_F(LoadingTest, CheckedLoaderShowsTheTexts) {
    PictureBuffer buffer;
    const std::string missing = dir.filePath("gone/holiday.jpg").toStdString();
    LoadPictureChecked(ctx, buffer, missing);
    // This file exists but cannot be decoded, so it takes the second text. That text gives the
    // bare file name, while the text for a missing file gives the whole path.
    const std::string corrupt = writeFile(
        "broken.jpg", QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(20, 'x'));
    LoadPictureChecked(ctx, buffer, corrupt);
    ASSERT_EQ(platform.fakeDialogs.messages.size(), 2u);
    EXPECT_EQ(platform.fakeDialogs.messages[0].text, missing + " does not exist or has been moved");
    EXPECT_EQ(platform.fakeDialogs.messages[1].text,
              "There was a problem reading broken.jpg.  The file may be corrupted, or the file "
              "type is not a graphics "
              "type that this program can read.");
    for (const auto& m : platform.fakeDialogs.messages) {
        EXPECT_EQ(m.icon, MessageIcon::Information);
        EXPECT_EQ(m.buttons, MessageButtons::Ok);
    }
    EXPECT_EQ(buffer.Contents(), 0);

    // The same buffer is used again: the two failed loads left it empty, so it can still take a
    // good picture, and the message count stays at 2.
    LoadPictureChecked(ctx, buffer, writeJpeg("fine.jpg", Picture(20, 10)));
    EXPECT_EQ(platform.fakeDialogs.messages.size(), 2u);
    EXPECT_EQ(buffer.Xresolution(), 20);

    // While the program is closing, the same missing path that gave a message above gives none.
    flags.Closing = true;
    PictureBuffer idle;
    LoadPictureChecked(ctx, idle, missing);
    EXPECT_EQ(platform.fakeDialogs.messages.size(), 2u);
}

// Only regular files are read: a FIFO, a device or a folder fails at once (never waits for a
// writer); names are bytes, so a name that is not UTF-8 or that ends in a space loads.
TEST_F(LoadingTest, OpensRegularFilesByTheirBytes) {
    const std::string fifo = dir.filePath("pipe.jpg").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing ever writes to the pipe and /dev/zero has no end, so a loader that simply opened or
    // read them to the end would hang the test instead of failing it.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().toStdString()}) {
        PictureBuffer buffer;
        EXPECT_FALSE(LoadPictureForShow(ctx, buffer, path)) << path;
        EXPECT_EQ(buffer.ErrorNumber(), picture_error::CannotOpen) << path;
    }
    const QByteArray jpeg = EncodeJpeg(Picture(40, 30), 90);
    for (const std::string& name : {std::string("caf\xe9 \xff.jpg"), std::string("trailing.jpg "),
                                    std::string(" lead.png")}) {
        // The path is joined as plain bytes. Passing it through a QString would replace the bytes
        // that are not UTF-8, and the file would get another name.
        const std::string path = dir.path().toStdString() + "/" + name;
        // The lambda runs just for the name ending in png, so the contents match the extension.
        // The unnamed stream is flushed and closed at the end of this statement, before the file
        // is loaded.
        std::ofstream(path, std::ios::binary) << (name.ends_with("png") ? [] {
            QByteArray png;
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            Picture(40, 30).save(&out, "png");
            return png.toStdString();
        }() : jpeg.toStdString());
        PictureBuffer buffer;
        ASSERT_TRUE(LoadPictureForShow(ctx, buffer, path)) << name;
        EXPECT_EQ(buffer.Image().size(), QSize(40, 30)) << name;
        PictureBuffer checked;
        LoadPictureChecked(ctx, checked, path);
        EXPECT_EQ(checked.Contents(), 1) << name;
    }
    EXPECT_TRUE(platform.fakeDialogs.messages.empty());
}

// Transparent areas of a thumbnail show the background colour, as the saver shows the
// picture: the thumbnail matches the picture laid on that colour, whatever colour the file
// keeps under its transparent pixels.
TEST_F(LoadingTest, ThumbnailsOfTransparentPicturesShowTheBackground) {
    // The setting keeps red in bits 16 to 23, so this value and the QColor below are the same
    // colour. Its three channels differ, so red and blue swapped by mistake would show.
    settings.BackgroundColor = 0x00336699u;
    const QColor background(0x33, 0x66, 0x99);
    QImage rgba(608, 456, QImage::Format_ARGB32);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            // The left band is fully transparent over a hidden blue, the middle goes from
            // transparent at the top to opaque at the bottom (alpha 127 at y = 228), and the rest
            // is opaque. At 608 x 456 the picture is exactly four times the 152 x 114 thumbnail.
            const int alpha = x < 200 ? 0 : x < 400 ? (y * 255 / 455) : 255;
            rgba.setPixel(x, y,
                          qRgba(x < 200 ? 0 : (x * 3) % 256, x < 200 ? 0 : y % 256, 255, alpha));
        }
    // The same picture in a palette with a transparent entry, as GIF and PNG files keep it.
    QImage indexed(608, 456, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 255, 0), qRgb(250, 250, 250), qRgb(200, 30, 30)});
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, x < 200 ? 0 : (x / 128 + y / 128) % 2 + 1);
    for (const QImage& picture : {rgba, indexed}) {
        // Both pictures use one file name and one record, so the second round must replace the
        // first round's thumbnail to pass.
        const std::string path = dir.filePath("alpha.png").toStdString();
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "png"));
        queue.Record.SetImagePath(path);
        PictureBuffer source, work;
        ASSERT_TRUE(LoadPictureForShow(ctx, source, path));
        CaptureThumbnail(ctx, queue, loading, source, work);
        const auto bytes = queue.Record.Thumbnail();
        const QByteArray stored(reinterpret_cast<const char*>(bytes.data()),
                                qsizetype(bytes.size()));
        const QImage thumbnail = DecodeJpeg(stored, ReadJpegInfo(stored));

        QImage laid(picture.size(), QImage::Format_RGB32);
        laid.fill(background);
        // The unnamed painter ends with this statement, so the picture is finished before it is
        // scaled.
        QPainter(&laid).drawImage(0, 0, picture.convertToFormat(QImage::Format_ARGB32));
        const QImage expected =
            laid.scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // 30 dB leaves room for JPEG loss and for differences in scaling. If the hidden blue
        // showed in place of the background, the left band alone would pull the ratio down to
        // about 14 dB.
        EXPECT_GT(Psnr(thumbnail, expected), 30.0) << picture.format();
    }
}

// The saver decodes a picture once for its first showing: the thumbnail is made from the
// pixels decoded for the show, and fitting finds them ready. Each decode on the worker starts
// its callbacks afresh at 1.
TEST_F(LoadingTest, FirstShowingDecodesOnce) {
    const std::string path = writeJpeg("photo.jpg", Picture(2400, 1800, 9));
    queue.Record.SetImagePath(path);
    queue.Record.SetResizeMode(ResizeProportional);
    // Without a fixed size the target is the screen, and 2400 x 1800 has the same 4:3 ratio, so
    // the fitted picture fills 1024 x 768 exactly.
    queue.Record.SetFixedSize(0);
    for (const int mode : {int(ModeSaver), int(ModePreview)}) {
        startup.RunMode = mode;
        int decodes = 0;
        PictureBuffer source, work;
        source.SetOnCallback([&](PictureBuffer&, std::int16_t& count) { decodes += count == 1; });
        ASSERT_TRUE(LoadPictureForShow(ctx, source, path));
        // Decodes that the load itself reports are set aside here, so the difference below counts
        // those made by the capture and the fitting.
        const int loads = decodes;
        CaptureThumbnail(ctx, queue, loading, source, work);
        ASSERT_TRUE(ComputeTargetSize(settings, queue, loading, source));
        FitPicture(source, work, loading.TargetWidth, loading.TargetHeight,
                   loading.StretchToTarget);
        EXPECT_EQ(source.Image().size(), QSize(1024, 768));
        EXPECT_EQ(queue.Record.HasThumbnail(), 1);
        // The preview shows the stored thumbnail, so there the picture is decoded for it alone.
        EXPECT_EQ(decodes - loads, mode == ModeSaver ? 1 : 2) << mode;
    }
}

TEST(LoadErrorTexts, CoverTheTable) {
    EXPECT_EQ(LoadErrorText(20136, "x"),
              "The system is too low on memory for Pictovo to perform this action.");
    EXPECT_EQ(LoadErrorText(20184, "x"),
              "A file write error occurred.  There may be inadequate disk space available, or the "
              "file may be read-only.");
    // A search backwards from position 0 can match just at the start, so a result of 0 means that
    // the text begins with this sentence; the rest of the text is left open.
    EXPECT_EQ(LoadErrorText(20174, "a.jpg")
                  .rfind("a.jpg is in a JPEG file type not supported by Pictovo.", 0),
              0u);
    EXPECT_EQ(LoadErrorText(20201, "c.jpg"),
              "c.jpg has a colorspace (perhaps CMYK?) that this program cannot read.");
    EXPECT_EQ(LoadErrorText(20169, "t.tif").rfind("This TIFF file was compressed with LZW.", 0),
              0u);
    EXPECT_EQ(LoadErrorText(20133, "x"),
              "This appears to be a format that has an unsupported compression scheme.  Pictovo "
              "cannot read it.");
    EXPECT_EQ(
        LoadErrorText(12345, "x"),
        "Unexpected error number 12345 occurred.  Please contact the author to let him know this.");
}

// The thumbnail box: up to a ratio of 1.33 the height is 114, above it the width is 152.
TEST_F(LoadingTest, ThumbnailSizeFollowsTheRatioRule) {
    // 800 x 700 gives 114 * 800 / 700 = 130.3, cut to 130. 133 x 100 is exactly 1.33, so it still
    // takes the height rule, and 151.62 is cut to 151. 2000 x 10 would give a height of 0.76,
    // which is raised to 1.
    struct Case {
        int w, h, tw, th;
    } cases[] = {{1024, 768, 152, 114}, {800, 700, 130, 114}, {133, 100, 151, 114},
                 {400, 300, 152, 114},  {300, 600, 57, 114},  {2000, 10, 152, 1}};
    for (const Case c : cases) {
        PictureBuffer source, work;
        hold(source, c.w, c.h);
        // The source has no file behind it here, and the thumbnail is still made; it stays in the
        // work buffer, where its size is read.
        CaptureThumbnail(ctx, queue, loading, source, work);
        EXPECT_EQ(work.Xresolution(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(work.Yresolution(), c.th) << c.w << "x" << c.h;
    }
}

// A noisy picture needs a quality well below 95 to fit; the record then holds a valid JPEG of
// at most 4000 bytes, the picture's size and depth, and the file's stamp.
TEST_F(LoadingTest, CaptureThumbnailFillsTheRecord) {
    const std::string path = writeJpeg("photo.jpg", Picture(1024, 768, 5));
    ASSERT_TRUE(queue.Record.SetImagePath("  " + path));  // leading blanks are trimmed
    PictureBuffer source, work;
    ASSERT_TRUE(LoadPictureForShow(ctx, source, path));
    CaptureThumbnail(ctx, queue, loading, source, work);
    EXPECT_FALSE(queue.QueueFileBusy);
    EXPECT_TRUE(loading.RecordChanged);
    EXPECT_EQ(queue.Record.HasThumbnail(), 1);
    EXPECT_EQ(queue.Record.PictureWidth(), 1024);
    EXPECT_EQ(queue.Record.PictureHeight(), 768);
    EXPECT_EQ(queue.Record.ColorBits(), 24);
    EXPECT_EQ(queue.Record.FileStamp(), FileAge(path));
    // FileAge gives -1 for a file it cannot find, so the equality above would also hold if both
    // sides had failed.
    EXPECT_NE(queue.Record.FileStamp(), -1);
    EXPECT_TRUE(privateFolderEmpty()) << "the carrier file is deleted";

    const auto bytes = queue.Record.Thumbnail();
    const QByteArray stored(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // The JPEG ends with its end marker ffd9, so its length is the marker's position plus 2,
    // whatever bytes follow it in the record's field.
    const int end = int(stored.lastIndexOf(QByteArray::fromHex("ffd9")));
    ASSERT_GT(end, 0);
    EXPECT_LE(end + 2, 4000);
    EXPECT_GT(end + 2, 2000) << "the highest quality that fits is taken";
    const QImage thumb = DecodeJpeg(stored, ReadJpegInfo(stored));
    EXPECT_EQ(thumb.size(), QSize(152, 114));

    PictureBuffer shown;
    // This is the way back: the record's bytes go through a carrier file into a buffer, and the
    // private folder must be empty again afterwards.
    LoadThumbnail(ctx, queue, shown);
    EXPECT_EQ(shown.Xresolution(), 152);
    EXPECT_EQ(shown.Yresolution(), 114);
    EXPECT_FALSE(queue.QueueFileBusy);
    EXPECT_TRUE(privateFolderEmpty());
}

TEST_F(LoadingTest, ThumbnailOperationsWaitWhileTheQueueFileIsBusy) {
    PictureBuffer source, work;
    // The source holds a picture, so the busy flag is what stops the capture.
    hold(source, 100, 100);
    queue.QueueFileBusy = true;
    CaptureThumbnail(ctx, queue, loading, source, work);
    LoadThumbnail(ctx, queue, work);
    EXPECT_EQ(work.Contents(), 0);
    EXPECT_EQ(queue.Record.HasThumbnail(), 0);
    EXPECT_FALSE(loading.RecordChanged);
    // A call that finds the flag set leaves it set, because it belongs to whoever is using the
    // queue file.
    EXPECT_TRUE(queue.QueueFileBusy);

    // An empty record thumbnail loads as nothing; a carrier that cannot be written is passed on.
    queue.QueueFileBusy = false;
    PictureBuffer shown;
    LoadThumbnail(ctx, queue, shown);
    EXPECT_EQ(shown.Contents(), 0);
    platform.fakeTempFolder.folder = dir.filePath("no/such/folder").toStdString();
    startup.TempFolder = platform.fakeTempFolder.folder;
    // The buffer holds a picture before the failing call, so the size check after it shows that a
    // failed load leaves the old picture in place.
    hold(shown, 5, 5);
    // The record still has no thumbnail, yet the call throws: the missing folder is noticed even
    // when there is nothing to load. The busy flag must be released on this way out too.
    EXPECT_THROW(LoadThumbnail(ctx, queue, shown), ThumbnailFileError);
    EXPECT_EQ(shown.Xresolution(), 5);
    EXPECT_FALSE(queue.QueueFileBusy);
}

// Modes 0, 1 and 2 are proportional, stretch and none; a record mode of 3 takes the queue's
// default for small or large pictures. When result is false, the target fields are not compared.
struct TargetCase {
    const char* name;
    int w, h;
    int recordMode;
    int fixedSize, fixedW, fixedH;
    int smallMode, largeMode;
    bool result;
    int tw, th;
    int stretch;
};

// LoadingTest already derives from testing::Test, so the parameter comes from the interface class.
// TestWithParam would bring in a second Test base.
class TargetSizeTest : public LoadingTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetSizeTest, Computes) {
    const TargetCase c = GetParam();
    // A 640 x 480 picture counts as large and 639 x 480 as small. Small defaults fit the screen,
    // while large ones fit a box of 800 x 800, so 640 x 480 becomes 800 x 600.
    queue.Header.SetThresholdWidth(640);
    queue.Header.SetThresholdHeight(480);
    queue.Header.SetSmallResizeMode(c.smallMode);
    queue.Header.SetLargeResizeMode(c.largeMode);
    queue.Header.SetSmallFixedSize(0);
    queue.Header.SetLargeFixedSize(1);
    queue.Header.SetLargeFixedWidth(800);
    queue.Header.SetLargeFixedHeight(800);
    queue.Record.SetResizeMode(c.recordMode);
    queue.Record.SetFixedSize(c.fixedSize);
    queue.Record.SetFixedWidth(c.fixedW);
    queue.Record.SetFixedHeight(c.fixedH);
    PictureBuffer buffer;
    buffer.CreateImage(24, c.w, c.h);
    ASSERT_EQ(ComputeTargetSize(settings, queue, loading, buffer), c.result);
    if (!c.result) return;
    EXPECT_EQ(loading.TargetWidth, c.tw);
    EXPECT_EQ(loading.TargetHeight, c.th);
    EXPECT_EQ(loading.StretchToTarget, c.stretch);
}

// Cases with a proportional or stretch mode of their own set both defaults to none, and OwnNone
// does the reverse, so using the wrong mode changes the result. The last argument makes the names
// the test suffixes, so they must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetSizeTest,
    ::testing::Values(
        TargetCase{"ProportionalSameRatio", 640, 480, 0, 0, 0, 0, 2, 2, true, 1024, 768, 0},
        TargetCase{"ProportionalWide", 800, 400, 0, 0, 0, 0, 2, 2, true, 1024, 512, 0},
        TargetCase{"ProportionalTall", 300, 600, 0, 0, 0, 0, 2, 2, true, 384, 768, 0},
        TargetCase{"HalfRoundsToEven", 4, 1, 0, 1, 10, 10, 2, 2, true, 10, 2, 0},
        TargetCase{"StretchFixed", 300, 600, 1, 1, 500, 400, 2, 2, true, 500, 400, 1},
        TargetCase{"OwnNone", 300, 600, 2, 0, 0, 0, 0, 0, false, 0, 0, 0},
        TargetCase{"DefaultSmallNone", 639, 480, 3, 0, 0, 0, 2, 0, false, 0, 0, 0},
        TargetCase{"ThresholdIsLarge", 640, 480, 3, 0, 0, 0, 2, 0, true, 800, 600, 0},
        TargetCase{"DefaultLargeNone", 2000, 1500, 3, 0, 0, 0, 0, 2, false, 0, 0, 0},
        TargetCase{"DefaultSmallStretchScreen", 100, 479, 3, 0, 0, 0, 1, 2, true, 1024, 768, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, FitPictureResamplesIntoTheBox) {
    struct Case {
        int w, h, boxW, boxH, stretch, outW, outH;
    } cases[] = {{800, 400, 1024, 768, 0, 1024, 512},
                 {300, 600, 1024, 768, 0, 384, 768},
                 {4, 1, 10, 10, 0, 10, 2},  // 2.5 rounds to the even 2
                 {640, 480, 1024, 768, 0, 1024, 768},
                 {300, 600, 500, 400, 1, 500, 400}};
    for (const Case c : cases) {
        PictureBuffer source, work;
        hold(source, c.w, c.h);
        FitPicture(source, work, c.boxW, c.boxH, c.stretch);
        EXPECT_EQ(source.Xresolution(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(source.Yresolution(), c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(source.GetBitmapHandle().size(), QSize(c.outW, c.outH));
        // The work buffer is scratch space, and after the fit it is empty again.
        EXPECT_EQ(work.Contents(), 0);
    }
    // An 8-bit picture stays 8-bit with its own palette.
    QImage indexed(60, 40, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) indexed.setPixel(x, y, (x / 10 + y / 10) % 3);
    PictureBuffer source, work;
    source.SetFromBitmap(indexed);
    FitPicture(source, work, 30, 20, 0);
    // The depth reads 4 for this picture of three colours. Blending neighbours while resampling
    // would make new colours, so keeping the low depth and the first three palette entries shows
    // that none were mixed in.
    EXPECT_EQ(source.ColorDepth(), 4);
    EXPECT_EQ(source.GetPaletteHandle().mid(0, 3), indexed.colorTable());
}

// 8 bits reduce to 236 colours with the system colours completed; 15 bits and more never
// reduce; a deeper display raises the picture's depth.
TEST_F(LoadingTest, MatchDisplayDepthFollowsTheDisplay) {
    PictureBuffer eight;
    // 64 x 48 noisy pixels hold far more than 256 colours, so the reduction has real work to do.
    // The 236 colours kept and 20 system colours fill the palette of 256.
    hold(eight, 64, 48);
    MatchDisplayDepth(eight, 8);
    EXPECT_EQ(eight.ColorDepth(), 8);
    EXPECT_EQ(eight.GetPaletteHandle().size(), 256);
    EXPECT_EQ(eight.GetPaletteHandle()[255], qRgb(255, 255, 255));

    PictureBuffer four;
    hold(four, 64, 48);
    MatchDisplayDepth(four, 4);
    EXPECT_EQ(four.ColorDepth(), 4);
    EXPECT_LE(four.GetPaletteHandle().size(), 16);

    PictureBuffer sixteen;
    hold(sixteen, 64, 48);
    // QImage shares its pixels until one copy is written to, so this copy keeps the old picture
    // even if the buffer's own is changed.
    const QImage before = sixteen.GetBitmapHandle();
    MatchDisplayDepth(sixteen, 16);
    EXPECT_EQ(sixteen.ColorDepth(), 24);
    EXPECT_EQ(sixteen.GetBitmapHandle(), before);

    PictureBuffer promoted;
    promoted.CreateImage(8, 10, 10);
    // Depth moves up here, from 8 to 32, whereas the 24-bit picture above was not lowered for a
    // 16-bit display.
    MatchDisplayDepth(promoted, 32);
    EXPECT_EQ(promoted.ColorDepth(), 32);
    PictureBuffer empty;
    MatchDisplayDepth(empty, 8);
    EXPECT_EQ(empty.Contents(), 0);
}

TEST(GammaParameterRule, MapsAndMapsBack) {
    // The expected values lie on two lines that meet at 5: above 1.0 the parameter falls by 4 for
    // each unit of gamma (1.5 gives 3), and below it rises by 5 (0.01 gives 9.95).
    EXPECT_DOUBLE_EQ(GammaParameter(1.0), 5.0);
    EXPECT_NEAR(GammaParameter(1.99), 1.04, 1e-9);
    EXPECT_NEAR(GammaParameter(0.01), 9.95, 1e-9);
    EXPECT_NEAR(GammaParameter(1.5f), 3.0, 1e-6);
    // The values lie on both sides of 1.0 and on it, so the way back is checked on each line and
    // where they meet.
    for (double g : {0.01, 0.3, 1.0, 1.25, 1.99})
        EXPECT_NEAR(GammaOfParameter(GammaParameter(g)), g, 1e-9) << g;
}

TEST(FileAgeForm, PacksDosDateAndTime) {
    // The date is in the high 16 bits, with years counted from 1980 (2024 is 44), and the time in
    // the low 16. Seconds are kept in steps of two, so 31 is stored as 15.
    EXPECT_EQ(PackDosDateTime(2024, 3, 15, 13, 45, 31),
              std::int32_t((44u << 9 | 3u << 5 | 15u) << 16 | (13u << 11 | 45u << 5 | 15u)));
    // The format has no years before 1980, so the start of 1970 packs to the earliest date it can
    // hold.
    EXPECT_EQ(PackDosDateTime(1970, 1, 1, 0, 0, 0), PackDosDateTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(FileAge("/no/such/file"), -1);
}

}  // namespace
}  // namespace moravin
