// The wallpaper from the last picture, on the fake desktop: the bitmap file, the desktop's
// values, the guard flag and the emptied buffer.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <filesystem>

#include "imaging/wallpaper_output.h"
#include "platform/fake/fake_process.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;

class WallpaperOutputTest : public ::testing::Test, public FakeProcess {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("moravin-wallpaper-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        startup.WallpaperBitmapPath = (dir / "moravin.bmp").string();
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 60));
        for (int x = 0; x < 40; ++x) picture.setPixel(x, 0, qRgb(0, 0, 255));  // the top row tells up from down
        expected = picture;
        buffer.SetFromBitmap(picture);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::optional<std::string> desktopValue(const char* name) {
        auto value = platform.registry().readValue(RegistryRoot::CurrentUser, kDesktopKey, name);
        if (!value) return std::nullopt;
        return value->text;
    }

    ProcessContext& context = ctx;
    PictureBuffer buffer;
    QImage expected;
    fs::path dir;
};

TEST_F(WallpaperOutputTest, TiledPictureBecomesTheTiledWallpaperThroughABitmapFile) {
    bool runningDuringApply = false;
    platform.fakeEventPump.script([&] { runningDuringApply = flags.TransitionRunning; });
    EXPECT_TRUE(SetWallpaperFromPicture(context, buffer, true));

    EXPECT_EQ(desktopValue(kTileWallpaperValue), "1");
    EXPECT_EQ(desktopValue(kWallpaperValue), startup.WallpaperBitmapPath);
    QImageReader reader(QString::fromStdString(startup.WallpaperBitmapPath));
    EXPECT_EQ(reader.format(), "bmp");
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), expected);
    ASSERT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_EQ(platform.fakeWallpaper.applied[0].path, startup.WallpaperBitmapPath);
    EXPECT_TRUE(platform.fakeWallpaper.shownTiled);
    EXPECT_EQ(platform.fakeWallpaper.shown.convertToFormat(QImage::Format_RGB32), expected);

    EXPECT_EQ(buffer.Contents(), 0);
    EXPECT_TRUE(runningDuringApply) << "TransitionRunning is set while messages run";
    EXPECT_FALSE(flags.TransitionRunning);
}

TEST_F(WallpaperOutputTest, CentredPictureWritesZero) {
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kDesktopKey, kTileWallpaperValue,
                                     RegValue::string("1"));
    SetWallpaperFromPicture(context, buffer, false);
    EXPECT_EQ(desktopValue(kTileWallpaperValue), "0");
    ASSERT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_FALSE(platform.fakeWallpaper.applied[0].tiled);
}

TEST_F(WallpaperOutputTest, EmptyBufferChangesNothing) {
    buffer.ClearImage(2);
    const int writes = platform.fakeRegistry.writeCount;
    EXPECT_FALSE(SetWallpaperFromPicture(context, buffer, true));
    EXPECT_EQ(platform.fakeRegistry.writeCount, writes);
    EXPECT_FALSE(desktopValue(kTileWallpaperValue));
    EXPECT_FALSE(fs::exists(startup.WallpaperBitmapPath));
    EXPECT_TRUE(platform.fakeWallpaper.applied.empty());
    EXPECT_EQ(platform.fakeEventPump.processCalls, 0);
    EXPECT_FALSE(flags.TransitionRunning);
}

TEST_F(WallpaperOutputTest, UnwritableBitmapOrReadOnlyStoreLeavesNoFlagSet) {
    // No file can be written: the desktop keeps its wallpaper, the buffer is emptied anyway.
    startup.WallpaperBitmapPath = (dir / "no-such-folder" / "moravin.bmp").string();
    EXPECT_FALSE(SetWallpaperFromPicture(context, buffer, false));
    EXPECT_TRUE(platform.fakeWallpaper.applied.empty());
    EXPECT_EQ(buffer.Contents(), 0);
    EXPECT_FALSE(flags.TransitionRunning);
    EXPECT_FALSE(desktopValue(kWallpaperValue));

    // A store that refuses writes does not keep the picture off the desktop.
    startup.WallpaperBitmapPath = (dir / "moravin.bmp").string();
    buffer.SetFromBitmap(expected);
    platform.fakeRegistry.failWrites = true;
    EXPECT_TRUE(SetWallpaperFromPicture(context, buffer, true));
    EXPECT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_FALSE(flags.TransitionRunning);
}

}  // namespace
}  // namespace moravin
