// The wallpaper from the last picture, on the fake desktop: the bitmap file, the desktop's
// values, the guard flag and the emptied buffer.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "imaging/wallpaper_output.h"
#include "platform/fake/fake_process.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;

// Follows a picture from the buffer through the bitmap file and the desktop's registry values to
// the fake wallpaper service. The fixture is itself the fake process, so a test reads and changes
// the same startup paths, flags and platform that SetWallpaperFromPicture gets through the
// context. SetUp fills the buffer and keeps the same picture as the expected result. Each call
// that gets a picture empties the buffer, whether or not it succeeds, so a test that calls again
// has to fill it first.
class WallpaperOutputTest : public ::testing::Test, public FakeProcess {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("moravin-wallpaper-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        startup.WallpaperBitmapPath = (dir / "moravin.bmp").string();
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 60));
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, 0, qRgb(0, 0, 255));  // the top row tells up from down
        expected = picture;
        buffer.SetFromBitmap(picture);
    }
    void TearDown() override { fs::remove_all(dir); }

    // An absent value gives nullopt, so a test can tell "not written" from "written as empty
    // text".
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
    // The flag is sampled from inside the message pump, since it is already cleared again when the
    // call returns.
    platform.fakeEventPump.script([&] { runningDuringApply = flags.TransitionRunning; });
    EXPECT_TRUE(SetWallpaperFromPicture(context, buffer, true));

    EXPECT_EQ(desktopValue(kTileWallpaperValue), "1");
    EXPECT_EQ(desktopValue(kWallpaperValue), startup.WallpaperBitmapPath);
    QImageReader reader(QString::fromStdString(startup.WallpaperBitmapPath));
    // Asked before read(), while the reader still stands at the start of the file. It looks at the
    // file's content, so a different format under the .bmp name would show.
    EXPECT_EQ(reader.format(), "bmp");
    // The loaded bitmap may come in another pixel format, so both sides are brought to RGB32
    // before they are compared.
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
    // Starting from "1" shows that the call overwrites an earlier tiling value and does not just
    // leave it out.
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kDesktopKey, kTileWallpaperValue,
                                     RegValue::string("1"));
    SetWallpaperFromPicture(context, buffer, false);
    EXPECT_EQ(desktopValue(kTileWallpaperValue), "0");
    ASSERT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_FALSE(platform.fakeWallpaper.applied[0].tiled);
}

TEST_F(WallpaperOutputTest, EmptyBufferChangesNothing) {
    buffer.ClearImage(2);
    // Counted after the setup, so the comparison below shows writes by this call alone.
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
    // The wallpaper value is not written when the file fails, so the desktop does not point at a
    // bitmap that is not there.
    EXPECT_FALSE(desktopValue(kWallpaperValue));

    // A store that refuses writes does not keep the picture off the desktop.
    startup.WallpaperBitmapPath = (dir / "moravin.bmp").string();
    // The failed call above has emptied the buffer; without a new picture the second half would
    // fail for that reason.
    buffer.SetFromBitmap(expected);
    platform.fakeRegistry.failWrites = true;
    EXPECT_TRUE(SetWallpaperFromPicture(context, buffer, true));
    EXPECT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    EXPECT_FALSE(flags.TransitionRunning);
}

// A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WallpaperOutputTest, NothingPlantedAtTheNameIsWrittenThrough) {
    const fs::path victim = dir / "victim";
    const fs::path bitmap = dir / "shared" / "moravin.bmp";
    startup.WallpaperBitmapPath = bitmap.string();
    // Giving a file to another user needs root. Without it the "theirs" file stays the user's own,
    // and the case then expects it to be replaced, hence !root in the table.
    const bool root = ::geteuid() == 0;
    // Mode 01777 is a folder anyone may write to, with the sticky bit, like /tmp; 0700 is the
    // user's alone. The same symlink is refused in the first and replaced in the second.
    const struct {
        const char* what;
        fs::perms folderMode;
        std::function<void()> plant;
        bool taken;
    } cases[] = {
        {"a symlink in a shared folder", fs::perms(01777),
         [&] { fs::create_symlink(victim, bitmap); }, false},
        {"another user's file in a shared folder", fs::perms(01777),
         [&] {
             std::ofstream(bitmap) << "theirs";
             if (root) {
                 ASSERT_EQ(::chown(bitmap.c_str(), 65534, 65534), 0);
             }
         },
         !root},
        {"a FIFO in a shared folder", fs::perms(01777),
         [&] { ASSERT_EQ(::mkfifo(bitmap.c_str(), 0600), 0); }, false},
        {"the user's own earlier bitmap in a shared folder", fs::perms(01777),
         [&] { std::ofstream(bitmap) << "mine"; }, true},
        {"a symlink in a private folder is replaced, not followed", fs::perms(0700),
         [&] { fs::create_symlink(victim, bitmap); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(dir / "shared");
        // Set separately because the umask would take bits away from the mode of a new folder.
        fs::permissions(dir / "shared", c.folderMode);
        std::ofstream(victim) << "precious";
        const std::string before = [&] {
            c.plant();
            // Links and FIFOs are not read: a link would give the victim's text, and opening a
            // FIFO would block until something writes to it.
            return fs::is_symlink(bitmap) || fs::is_fifo(bitmap) ? std::string() : contents(bitmap);
        }();
        // Both are reset for each case: the fake keeps earlier calls, and the previous case
        // emptied the buffer.
        platform.fakeWallpaper.applied.clear();
        buffer.SetFromBitmap(expected);

        EXPECT_EQ(SetWallpaperFromPicture(context, buffer, false), c.taken);
        EXPECT_EQ(contents(victim), "precious");
        EXPECT_EQ(platform.fakeWallpaper.applied.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            // symlink_status does not follow links, so a link still in place fails here even if it
            // leads to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bitmap)));
            EXPECT_EQ(QImage(QString::fromStdString(bitmap.string()))
                          .convertToFormat(QImage::Format_RGB32),
                      expected);
        } else if (!before.empty()) {
            // A refused call must also leave the file it found as it was.
            EXPECT_EQ(contents(bitmap), before);
        }
        // Nothing is left behind beside the bitmap.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()),
                  1);
        EXPECT_EQ(buffer.Contents(), 0);
        EXPECT_FALSE(flags.TransitionRunning);
        fs::remove_all(dir / "shared");
    }
}

}  // namespace
}  // namespace moravin
