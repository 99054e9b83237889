// The presentation on the fake platform: placement and tiling in the Frame, the guards and
// the stops, sound, wallpaper and show timer by mode, a close request during the effect,
// and the release of the source picture however the effect ends.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "imaging/presentation.h"
#include "platform/fake/fake_process.h"
#include "test_pictures.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;

// Takes the place of the real window: PresentPicture draws on an ImageSurface whose pixels the
// tests can read, and the other requests are only counted or stored, so a test can tell that a
// call was made and how often.
class TestWindow : public PresentingWindow {
public:
    DrawingSurface& surface() override { return shown; }
    // An arbitrary non-zero handle; the saver mode test looks for the same value in the sound
    // device, which shows that it was passed through.
    WindowHandle soundNotifyWindow() override { return 0x4711; }
    void enableSlideTimer() override { ++timerEnabled; }
    // Nothing is closed here, so the surface and the flags can still be examined after a close
    // request.
    void closeSaverWindow() override { ++closeRequests; }
    void adoptPalette(const QList<QRgb>& palette) override { palettes.push_back(palette); }

    ImageSurface shown;
    int timerEnabled = 0;
    int closeRequests = 0;
    std::vector<QList<QRgb>> palettes;
};

// Each test gets a fresh fixture in saver mode with an old picture already on the surface, changes
// what it needs, fills source and calls present(). FakeProcess supplies the settings, flags and
// platform fakes that PresentPicture works on.
class PresentationTest : public ::testing::Test, public FakeProcess {
protected:
    PresentationTest() : FakeProcess(3) {}

public:
    // Public like the members below it, because the case table of a later test reaches them
    // through a PresentationTest reference, which protected access from a derived test class would
    // forbid.
    void SetUp() override {
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 32;
        settings.BackgroundColor = 0x204060;
        settings.EffectDelay = 0;
        settings.ScreenWidth = 1024;
        settings.ScreenHeight = 768;
        flags.SaverActive = true;
        window.shown.image() = old;
        queue.Record.SetSoundChoice(SoundNone);
    }

    // With a single entry allowed, the choice of effect is fixed and the test does not depend on
    // chance. A count of zero, set directly by one test, means no effect at all.
    void allow(int effect) {
        settings.AllowedEffects.count = 1;
        settings.AllowedEffects.numbers[0] = effect;
    }
    void present(int w = 1024, int h = 768) {
        PresentPicture(context, queue, state, window, source, wallpaper, w, h);
    }
    // The BackgroundColor of SetUp, 0x204060, split into red, green and blue; the two have to be
    // changed together.
    QRgb background() const { return qRgb(0x20, 0x40, 0x60); }

    ProcessContext& context = ctx;
    QueueState queue;
    PresentationState state;
    TestWindow window;
    PictureBuffer source;
    PictureBuffer wallpaper;
    // What is on the screen before a test presents anything. Tests that expect no drawing compare
    // the whole surface with it.
    QImage old = Pattern(1024, 768, 9);
};

TEST_F(PresentationTest, CentredPicturesLandAtTheirOffsets) {
    struct Case {
        int w, h, x0, y0;
    };
    // Offsets are half the space left over: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. A
    // picture larger than the screen gets negative ones, (1024 - 1200) / 2 = -88, and odd
    // remainders round down: 723 / 2 gives 361.
    for (const Case c :
         {Case{640, 480, 192, 144}, Case{1200, 900, -88, -66}, Case{301, 201, 361, 283}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QImage picture = Pattern(c.w, c.h, 1);
        source.SetFromBitmap(picture);
        allow(SpiralIn);
        present();
        const QImage& shown = window.shown.image();
        ASSERT_EQ(shown.size(), QSize(1024, 768));
        // Points that fall off the screen are skipped. For 1200x900 both corners do, and only the
        // inner point (600, 300), shown at (512, 234), is compared.
        for (auto [x, y] : {std::pair{0, 0}, {c.w - 1, c.h - 1}, {c.w / 2, c.h / 3}}) {
            const int sx = c.x0 + x, sy = c.y0 + y;
            if (sx >= 0 && sy >= 0 && sx < 1024 && sy < 768) {
                EXPECT_EQ(shown.pixel(sx, sy), picture.pixel(x, y));
            }
        }
        // The pixels just left of the picture's top left corner and just right of its bottom right
        // one must be background, so a picture shifted or widened by one pixel is noticed.
        if (c.x0 > 0) {
            EXPECT_EQ(shown.pixel(c.x0 - 1, c.y0), background());
            EXPECT_EQ(shown.pixel(c.x0 + c.w, c.y0 + c.h - 1), background());
        } else {
            // Cropped evenly: the surface's corner shows picture pixel (-x0, -y0).
            EXPECT_EQ(shown.pixel(0, 0), picture.pixel(-c.x0, -c.y0));
            // For 1200x900 this is picture pixel (1111, 833), which leaves 88 columns and 66 rows
            // cut off at the far sides, as many as at the near ones.
            EXPECT_EQ(shown.pixel(1023, 767), picture.pixel(1023 - c.x0, 767 - c.y0));
        }
        EXPECT_TRUE(shown == state.Frame);
        EXPECT_EQ(source.Contents(), 0);
    }
}

// A picture of exactly the screen's size is shown from its own memory, without a copy; a
// transparent one of that size is still laid on the background.
TEST_F(PresentationTest, APictureThatFillsTheScreenIsTheFrameItself) {
    const QImage picture = Pattern(1024, 768, 4);
    source.SetFromBitmap(picture);
    // constBits() does not detach the image, so finding the same address in the Frame later means
    // the same memory, not merely equal pixels.
    const uchar* pixels = source.Image().constBits();
    allow(TopToBottom);
    present();
    EXPECT_EQ(state.Frame.constBits(), pixels);
    EXPECT_TRUE(window.shown.image() == picture);

    QImage transparent(1024, 768, QImage::Format_ARGB32);
    // Red with zero opacity: copied unblended it would keep its red value, so only a picture laid
    // on the background passes.
    transparent.fill(qRgba(255, 0, 0, 0));
    source.SetFromBitmap(transparent);
    present();
    EXPECT_EQ(window.shown.image().pixel(500, 400), background());
}

// A picture that leaves some of the screen to the background is drawn into the surface's own
// memory, with no frame composed; the next transition starts from it as shown.
TEST_F(PresentationTest, ASmallerPictureIsDrawnInPlaceAndTheNextEffectStartsFromIt) {
    // A deep copy, because a plain assignment shares its pixels with old, and the first write
    // would then move the surface to new memory and change the address compared below.
    window.shown.image() = old.copy();
    const uchar* memory = window.shown.image().constBits();
    const QImage first = Pattern(640, 480, 1);
    QImage expected;
    ComposeFrame(expected, first, 1024, 768, QColor(background()), false, 192, 144);
    source.SetFromBitmap(first);
    allow(SpiralIn);
    present();
    EXPECT_EQ(window.shown.image().constBits(), memory);
    EXPECT_TRUE(window.shown.image() == expected);
    EXPECT_EQ(state.Frame.constBits(), memory);  // the Frame is what is shown
    EXPECT_EQ(source.Contents(), 0);

    // The second picture, on another background, is closed a third of the way down: below
    // what its effect drew, the first picture and its background are still shown.
    const QImage second = Pattern(300, 200, 5);  // at (362, 284)
    source.SetFromBitmap(second);
    // A different background makes the rows drawn by the second effect distinguishable from the
    // first picture's surroundings.
    settings.BackgroundColor = 0x00FF00;
    allow(TopToBottom);
    settings.EffectDelay = 1;
    // Counted from the calls already made, since the first presentation has used up some of them.
    platform.fakeEventPump.scriptAt(platform.fakeEventPump.processCalls + 40,
                                    [&] { flags.Closing = true; });
    present();
    const QImage& shown = window.shown.image();
    EXPECT_EQ(shown.constBits(), memory);
    EXPECT_EQ(shown.pixel(5, 10), qRgb(0, 255, 0));              // drawn
    EXPECT_EQ(shown.pixel(400, 290), second.pixel(38, 6));       // drawn
    // Row 500 is inside the first picture (rows 144 to 623) but below the second (rows 284 to
    // 483); the stopped effect must not have reached it.
    EXPECT_EQ(shown.pixel(600, 500), expected.pixel(600, 500));  // the first picture
    EXPECT_EQ(shown.pixel(5, 700), background());                // and its background
    EXPECT_EQ(window.closeRequests, 1);
}

TEST_F(PresentationTest, TiledPictureStartsAtTheCornerAndIsCutAtTheEdges) {
    // Counts round up so that a cut tile covers the remainder: 768 / 200 is 3.84 and gives 4,
    // while 600 / 200 divides evenly and gives 3 with no extra tile.
    EXPECT_EQ(TileCount(768, 200), 4);
    EXPECT_EQ(TileCount(1024, 300), 4);
    EXPECT_EQ(TileCount(600, 200), 3);
    const QImage picture = Pattern(300, 200, 2);
    source.SetFromBitmap(picture);
    queue.Record.SetTiled(1);
    present();
    const QImage& shown = window.shown.image();
    EXPECT_TRUE(state.ShowTiled);
    // The points take in the last pixel of the first tile, the first of its neighbour, the start
    // of the cut corner tile at (900, 600) and the screen's last pixel, which is tile pixel (123,
    // 167).
    for (auto [x, y] : {std::pair{0, 0}, {299, 199}, {300, 0}, {900, 600}, {1023, 767}, {650, 450}})
        EXPECT_EQ(shown.pixel(x, y), picture.pixel(x % 300, y % 200)) << x << "," << y;
}

TEST_F(PresentationTest, FolderQueueTakesTilingAndSoundFromTheQueueDefaults) {
    const fs::path sound =
        fs::temp_directory_path() / ("moravin-present-" + std::to_string(::getpid()) + ".WAV");
    const char header[] = "RIFF\x24\0\0\0WAVEfmt ";
    // The length comes from sizeof, less the terminator, because the header contains zero bytes at
    // which a string length would stop.
    std::ofstream(sound, std::ios::binary).write(header, sizeof header - 1);
    // The record says the opposite of the queue on both counts, untiled here and SoundNone from
    // SetUp, so the test passes only if the folder queue's defaults win.
    queue.Header.SetFolderQueue(1);
    queue.Header.SetDefaultTiled(1);
    queue.Record.SetTiled(0);
    queue.DefaultSound = sound.string();
    source.SetFromBitmap(Pattern(300, 200, 2));
    present();
    EXPECT_TRUE(state.ShowTiled);
    EXPECT_EQ(platform.fakeSound.waveformPlaying, sound.string());
    fs::remove(sound);
}

TEST_F(PresentationTest, SaverModePlaysTheSoundFollowsWithTheWallpaperAndRestartsTheTimer) {
    const fs::path dir =
        fs::temp_directory_path() / ("moravin-present-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    startup.WallpaperBitmapPath = (dir / "moravin.bmp").string();
    std::ofstream(dir / "tune.mid") << "MThd";
    queue.Record.SetSoundChoice(SoundOwn);
    queue.Record.SetSoundFile((dir / "tune.mid").string());
    settings.MakeWallpaper = true;
    const QImage picture = Pattern(640, 480, 4);
    source.SetFromBitmap(picture);
    allow(TopToBottom);
    present();

    // Checked with count() first, since the subscript below would itself create a missing entry.
    ASSERT_EQ(platform.fakeSound.devices.count("canyon"), 1u);
    EXPECT_EQ(platform.fakeSound.devices["canyon"].notifyWindow, 0x4711u);
    EXPECT_TRUE(state.WallpaperCopyReady);
    ASSERT_EQ(platform.fakeWallpaper.applied.size(), 1u);
    // QImage equality also compares formats, so the wallpaper is brought to RGB32 before the
    // comparison.
    EXPECT_EQ(platform.fakeWallpaper.shown.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(wallpaper.Contents(), 0);
    EXPECT_EQ(window.timerEnabled, 1);
    EXPECT_EQ(window.closeRequests, 0);
    EXPECT_EQ(source.Contents(), 0);
    EXPECT_FALSE(flags.Presenting);
    EXPECT_FALSE(source.SuppressPaint());
    fs::remove_all(dir);
}

TEST_F(PresentationTest, PreviewsPlayNoSoundLeaveTheWallpaperAndTheTimer) {
    // The counters and logs are not reset between the two modes, so neither may add anything to
    // them.
    for (int mode : {ModeConfigure, ModePreview}) {
        startup.RunMode = mode;
        // Wallpaper and sound are both asked for, which leaves the run mode as the reason that
        // neither happens.
        settings.MakeWallpaper = true;
        queue.DefaultSound = "/nonexistent/tune.wav";
        queue.Record.SetSoundChoice(SoundDefault);
        window.shown.image() = Pattern(152, 114, 8);
        source.SetFromBitmap(Pattern(152, 114, 5));
        allow(LeftToRight);
        present(152, 114);
        EXPECT_TRUE(window.shown.image() == state.Frame);
        EXPECT_TRUE(platform.fakeSound.log.empty());
        EXPECT_TRUE(platform.fakeWallpaper.applied.empty());
        EXPECT_FALSE(state.WallpaperCopyReady);
        EXPECT_EQ(window.timerEnabled, 0);
        EXPECT_EQ(source.Contents(), 0);
    }
}

TEST_F(PresentationTest, EmptySourceLeavesThePreviousPictureAndClearsTheGuards) {
    // Set beforehand as if left over from loading; the early return for an empty source has to
    // clear them as well.
    flags.LoadingControls = true;
    flags.TransitionRunning = true;
    source.SetSuppressPaint(true);
    present();
    EXPECT_TRUE(window.shown.image() == old);
    EXPECT_FALSE(flags.Presenting);
    EXPECT_FALSE(flags.TransitionRunning);
    EXPECT_FALSE(flags.LoadingControls);
    EXPECT_FALSE(source.SuppressPaint());
    EXPECT_EQ(window.timerEnabled, 0);
    // Not even a repaint of the same pixels took place, which comparing the pictures could not
    // reveal.
    EXPECT_TRUE(window.shown.changes.empty());
}

TEST_F(PresentationTest, StopsBeforeTheEffectKeepTheSourcePicture) {
    struct Case {
        const char* name;
        std::function<void(PresentationTest&)> arrange;
    };
    const Case cases[] = {
        {"saver not active yet", [](PresentationTest& t) { t.flags.SaverActive = false; }},
        {"password prompt open", [](PresentationTest& t) { t.flags.PasswordPromptOpen = true; }},
        {"close while messages run",
         [](PresentationTest& t) {
             t.platform.fakeEventPump.script([&t] { t.flags.Closing = true; });
         }},
        {"close while the wallpaper is set",
         [](PresentationTest& t) {
             // The loop resets the flags but not the settings, so MakeWallpaper would stay on for
             // a case added after this one and upset the count of wallpapers below.
             t.settings.MakeWallpaper = true;
             t.startup.WallpaperBitmapPath =
                 (std::filesystem::temp_directory_path() / "moravin-stop.bmp").string();
             // Scripted actions are used up one per run of messages; the empty one takes the first
             // run, so that the close arrives in the second, after the wallpaper.
             t.platform.fakeEventPump.script([] {});  // step 7
             t.platform.fakeEventPump.script([&t] { t.flags.Closing = true; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flags = RunFlags{};
        flags.SaverActive = true;
        source.SetFromBitmap(Pattern(64, 48, 1));
        allow(TopToBottom);
        c.arrange(*this);
        present();
        EXPECT_TRUE(window.shown.image() == old);
        // Before the effect starts a stop keeps the picture; once the effect has begun, source is
        // emptied even on a close or an error.
        EXPECT_EQ(source.Contents(), 1);
        EXPECT_FALSE(source.SuppressPaint());
        EXPECT_FALSE(flags.Presenting);
        EXPECT_FALSE(flags.TransitionRunning);
        EXPECT_EQ(window.timerEnabled, 0);
        source.ClearImage(2);
    }
    EXPECT_EQ(platform.fakeWallpaper.applied.size(),
              1u);  // the last case got as far as the wallpaper
    std::filesystem::remove(startup.WallpaperBitmapPath);
}

TEST_F(PresentationTest, APresentationUnderWayIsNotEntered) {
    flags.Presenting = true;
    source.SetFromBitmap(Pattern(64, 48, 1));
    present();
    EXPECT_EQ(source.Contents(), 1);
    // The flag belongs to the presentation already running, so the refused call must not clear it
    // on its way out.
    EXPECT_TRUE(flags.Presenting);
    EXPECT_TRUE(window.shown.image() == old);
}

TEST_F(PresentationTest, CloseRequestDuringTheEffectEndsThePresentation) {
    // Messages run at step 7 (call 1) and after composing (call 2); the effect's steps follow.
    const QImage picture = Pattern(1024, 768, 6);
    source.SetFromBitmap(picture);
    allow(TopToBottom);
    settings.EffectDelay = 1;  // paced, so the first steps show before the close
    // Calls 1 and 2 precede the effect, so calls 3 to 9 let it draw some strips before the close.
    platform.fakeEventPump.scriptAt(10, [&] { flags.Closing = true; });
    present();
    const QImage& shown = window.shown.image();
    EXPECT_EQ(shown.pixel(5, 0), picture.pixel(5, 0));  // the first strips were drawn
    EXPECT_EQ(shown.pixel(5, 767), old.pixel(5, 767));  // the rest never shows
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_EQ(window.timerEnabled, 0);
    EXPECT_EQ(source.Contents(), 0);
    EXPECT_FALSE(flags.Presenting);
    EXPECT_FALSE(flags.TransitionRunning);
    EXPECT_FALSE(source.SuppressPaint());
}

TEST_F(PresentationTest, AnErrorInsideTheEffectStillReleasesTheSource) {
    source.SetFromBitmap(Pattern(200, 100, 6));
    allow(Dissolve);
    // Call 4 is past the two runs before the effect, so the exception arises inside it and has to
    // pass through the clean-up.
    platform.fakeEventPump.scriptAt(4, [] { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(present(), std::runtime_error);
    EXPECT_EQ(source.Contents(), 0);
    EXPECT_FALSE(flags.Presenting);
    EXPECT_FALSE(flags.TransitionRunning);
    EXPECT_FALSE(source.SuppressPaint());
    EXPECT_EQ(window.timerEnabled, 0);
}

TEST_F(PresentationTest, NoEffectShowsTheNewPictureAtOnceAndDesktopColourResolves) {
    settings.AllowedEffects.count = 0;
    settings.BackgroundColor = kDesktopColor;
    source.SetFromBitmap(Pattern(10, 10, 1));
    present(40, 30);
    EXPECT_EQ(state.Effects.CurrentEffect, NoEffect);
    EXPECT_EQ(window.shown.image().size(), QSize(40, 30));
    // The 10x10 picture sits at (15, 10), so this corner is background. The mask drops the opacity
    // byte that pixel() returns with the colour.
    EXPECT_EQ(window.shown.image().pixel(0, 0) & 0xFFFFFFu, platform.fakeDesktopColor.color);
    EXPECT_EQ(window.shown.changes.size(), 1u);
    EXPECT_EQ(window.timerEnabled, 1);
}

TEST_F(PresentationTest, PaletteDisplaysGiveThePictureControlThePalette) {
    startup.DisplayColorBits = 8;
    QImage indexed = Pattern(32, 16, 1).convertToFormat(QImage::Format_Indexed8);
    source.SetFromBitmap(indexed);
    present(64, 32);
    ASSERT_EQ(window.palettes.size(), 1u);
    EXPECT_FALSE(window.palettes[0].isEmpty());
    // The same indexed picture on the same 8-bit display, but in a preview: the list must stay at
    // the one palette adopted in saver mode.
    startup.RunMode = ModePreview;
    source.SetFromBitmap(indexed);
    present(64, 32);
    EXPECT_EQ(window.palettes.size(), 1u);
}

}  // namespace
}  // namespace moravin
