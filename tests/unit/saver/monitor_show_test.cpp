// Another monitor's show beside the saver window's: where it starts, that it takes turns with
// the primary show, keeps its own position, fits to its own monitor, leaves the queue's
// LastPosition alone and holds the saver's close back while its change runs.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <set>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "saver/monitor_show.h"
#include "saver/slideshow_engine.h"

using namespace moravin;

namespace {

struct Window : MonitorShowActions {
    DrawingSurface& surface() override { return shown; }
    void startShowTimer(int milliseconds) override { timers.push_back(milliseconds); }
    void requestSaverClose() override { ++closeRequests; }
    ImageSurface shown;
    std::vector<int> timers;
    int closeRequests = 0;
};

class MonitorShowTest : public ::testing::Test, public FakeProcess {
protected:
    MonitorShowTest() : FakeProcess(7) {}

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 24;
        startup.InstallFolder = startup.TempFolder = folder();
        startup.QueueFileName = folder() + "/q.qu3";
        settings.ScreenWidth = 1024;
        settings.ScreenHeight = 768;
        settings.PictureSeconds = 5;
        settings.EffectDelay = 0;
        settings.AllowedEffects.count = 1;
        settings.AllowedEffects.numbers[0] = 3;
        settings.BackgroundColor = kBlack;
        flags.SaverActive = true;
    }
    std::string folder() const { return dir_.path().toStdString(); }
    // A queue of pictures of these colours, 1600 x 1200 each, large ones fitted to the screen.
    void makeQueue(const std::vector<QColor>& colours, int order = 1, const char* format = "png") {
        QueueState making;
        ASSERT_EQ(LoadQueueFile(ctx, making), LoadResult::Loaded);
        making.Header.SetDisplayOrder(order);
        making.Header.SetLargeResizeMode(ResizeProportional);
        making.Header.SetLargeFixedSize(0);
        int n = 0;
        for (const QColor& colour : colours) {
            const std::string path = picturePath(++n, format);
            paint(path, colour);
            making.Header.SetEntryCount(n);
            ASSERT_TRUE(making.Record.InitNewRecord(path, making.Header, 1024, 768));
            ASSERT_TRUE(WriteImageRecord(ctx, making, AllocateSlot(making)));
        }
        ASSERT_TRUE(WriteQueueHeader(ctx, making));
        ASSERT_EQ(LoadQueueFile(ctx, queue), LoadResult::Loaded);
        flags.ListFilled = false;
        ASSERT_EQ(FillQueueList(ctx, queue, list), FillResult::Filled);
    }
    std::string picturePath(int n, const char* format = "png") const {
        return folder() + "/p" + std::to_string(n) + "." + format;
    }
    void paint(const std::string& path, QColor colour) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
    }
    // One change of the primary show, as the saver window makes it; its colour.
    QRgb primaryChange() {
        ShowContext show{ctx, queue, loading};
        ShowHost host{list, main, scratch, 1024, 768};
        EXPECT_TRUE(ChooseNextPicture(show, host));
        const QImage image = main.GetBitmapHandle();
        main.ClearImage();
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
    }
    QRgb shownAt(int x, int y) { return window.shown.image().pixel(x, y) & 0xFFFFFF; }
    int storedLastPosition() {
        QueueState reader;
        LoadQueueFile(ctx, reader);
        return reader.Header.LastPosition();
    }

    QTemporaryDir dir_;
    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    SaverState saver;
    Window window;
};

constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

}  // namespace

TEST(SecondaryStart, MonitorsStartAtDifferentPositionsSpreadOverTheQueue) {
    struct Case {
        int primary, count, index, shows, expected;
    };
    const Case cases[] = {
        {1, 2, 1, 2, 1},   // the primary shows 1, the other 2
        {2, 2, 1, 2, 0},   // the primary shows 2, the other 1
        {0, 10, 1, 2, 5},  // nothing shown yet: the primary shows 1 next, the other 6
        {3, 3, 1, 2, 0},   // past the end: wraps to the first
        {4, 10, 1, 3, 6},  // three monitors over ten pictures: 4, 7 and 10
        {4, 10, 2, 3, 9}, {1, 1, 1, 2, 0},  // one picture: all show it
        {2, 0, 1, 2, 2},                    // nothing to choose from: the position is kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondaryStartPosition(c.primary, c.count, c.index, c.shows), c.expected)
            << c.primary << " of " << c.count << ", show " << c.index << " of " << c.shows;
}

TEST_F(MonitorShowTest, ShowsTheNextPictureAtItsOwnSizeAndLeavesThePrimarysPosition) {
    makeQueue({Qt::red, Qt::green, Qt::blue});
    EXPECT_EQ(primaryChange(), kRed);
    ASSERT_EQ(storedLastPosition(), 1);

    // A portrait monitor: a 4:3 picture fitted to it leaves bands above and below.
    MonitorShow show(ctx, queue, list, saver, window, 400, 600);
    window.shown.image() = QImage(400, 600, QImage::Format_RGB32);
    window.shown.image().fill(Qt::white);
    show.Start(1, 2);
    EXPECT_EQ(window.timers, std::vector<int>{0});
    show.Tick();
    EXPECT_EQ(shownAt(200, 300), kGreen);
    EXPECT_EQ(shownAt(200, 10), 0u);  // fitted to 400 x 300 there, not to the primary's screen
    EXPECT_EQ(window.timers.back(), 5000);
    EXPECT_EQ(show.CurrentPosition(), 2);
    EXPECT_EQ(queue.CurrentPosition, 1);
    EXPECT_EQ(queue.Header.LastPosition(), 1);
    EXPECT_EQ(storedLastPosition(), 1);
    EXPECT_EQ(settings.ScreenWidth, 1024);  // the process's screen size stays the primary's
    EXPECT_EQ(saver.MonitorChanges, 0);

    // Both go on by one: the monitors keep showing different pictures.
    EXPECT_EQ(primaryChange(), kGreen);
    show.Tick();
    EXPECT_EQ(shownAt(200, 300), kBlue);
    EXPECT_EQ(storedLastPosition(), 2);
}

TEST_F(MonitorShowTest, WaitsItsTurnBrieflyWhileAnotherShowIsBusy) {
    makeQueue({Qt::red, Qt::green});
    MonitorShow show(ctx, queue, list, saver, window, 400, 300);
    window.shown.image() = QImage(400, 300, QImage::Format_RGB32);
    window.shown.image().fill(Qt::white);
    show.Start(1, 2);
    for (bool RunFlags::*busy :
         {&RunFlags::Presenting, &RunFlags::ChoosingPicture, &RunFlags::LoadingControls}) {
        flags.*busy = true;
        show.Tick();
        flags.*busy = false;
        EXPECT_EQ(window.timers.back(), kMonitorRetryInterval);
    }
    EXPECT_EQ(shownAt(200, 150), 0xFFFFFFu);  // nothing shown meanwhile
    show.Tick();
    EXPECT_EQ(shownAt(200, 150), kGreen);

    // Once the saver closes, nothing more is started and no timer asked for.
    const std::size_t timers = window.timers.size();
    saver.CloseRequested = true;
    show.Tick();
    EXPECT_EQ(window.timers.size(), timers);
}

TEST_F(MonitorShowTest, ACloseDuringTheChangeWaitsForItAndThenGoesOn) {
    makeQueue({Qt::red, Qt::green});
    MonitorShow show(ctx, queue, list, saver, window, 400, 300);
    window.shown.image() = QImage(400, 300, QImage::Format_RGB32);
    window.shown.image().fill(Qt::white);
    queue.CurrentPosition = 1;
    show.Start(1, 2);
    int changesSeen = -1;
    // The saver's close, as it comes from a key inside the change's first pause.
    platform.fakeEventPump.scriptAt(platform.fakeEventPump.processCalls + 1, [&] {
        changesSeen = saver.MonitorChanges;
        flags.Closing = true;
        saver.CloseRequested = true;
    });
    show.Tick();
    EXPECT_EQ(changesSeen, 1);  // the close found the change on the stack and was held back
    EXPECT_EQ(saver.MonitorChanges, 0);
    EXPECT_EQ(window.closeRequests, 1);  // and is asked for again once it is off the stack
    EXPECT_EQ(queue.CurrentPosition, 1);
    EXPECT_EQ(shownAt(200, 150), 0xFFFFFFu);
    EXPECT_FALSE(flags.ChoosingPicture);
    EXPECT_FALSE(flags.Presenting);
    EXPECT_EQ(storedLastPosition(), 0);
}

TEST_F(MonitorShowTest, RandomOrderSharesItsShownPicturesAcrossTheMonitors) {
    makeQueue({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 0);
    MonitorShow show(ctx, queue, list, saver, window, 400, 300);
    window.shown.image() = QImage(400, 300, QImage::Format_RGB32);
    show.Start(1, 2);
    std::set<QRgb> seen;
    for (int round = 0; round < 2; ++round) {
        seen.insert(primaryChange());
        show.Tick();
        seen.insert(shownAt(200, 150));
    }
    EXPECT_EQ(seen.size(), 4u);  // four changes over both monitors, no picture twice
}

TEST_F(MonitorShowTest, ItsOwnNextPictureIsMadeWhileThisOneIsShown) {
    // Uncompressed, so that another colour gives a file of the same size.
    makeQueue({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 1, "bmp");
    EXPECT_EQ(primaryChange(), kRed);
    MonitorShow show(ctx, queue, list, saver, window, 400, 300);
    window.shown.image() = QImage(400, 300, QImage::Format_RGB32);
    show.Start(1, 2);
    show.Tick();
    ASSERT_EQ(shownAt(200, 150), kBlue);
    // Made ahead: this show's next picture, not the primary's.
    const std::string fourth = picturePath(4, "bmp");
    ASSERT_TRUE(show.lookAhead().Ready(fourth, [] { return true; }));
    // Other pixels in the same file, its stamp kept: the picture made ahead is what shows.
    const auto stamp = std::filesystem::last_write_time(fourth);
    paint(fourth, Qt::red);
    std::filesystem::last_write_time(fourth, stamp);
    show.Tick();
    EXPECT_EQ(shownAt(200, 150), 0xFFFF00u);
    EXPECT_EQ(queue.CurrentPosition, 1);
}

TEST_F(MonitorShowTest, AFixedPictureIsTheFirstThatShows) {
    makeQueue({Qt::red});
    settings.FixedImage = true;
    MonitorShow show(ctx, queue, list, saver, window, 400, 300);
    window.shown.image() = QImage(400, 300, QImage::Format_RGB32);
    window.shown.image().fill(Qt::white);
    show.Start(1, 2);
    std::filesystem::rename(picturePath(1), picturePath(1) + ".away");
    show.Tick();  // nothing to show: the turn passes to the next period
    EXPECT_EQ(shownAt(200, 150), 0xFFFFFFu);
    std::filesystem::rename(picturePath(1) + ".away", picturePath(1));
    show.Tick();
    EXPECT_EQ(shownAt(200, 150), kRed);
    const std::size_t timers = window.timers.size();
    show.Tick();  // kept: no further change, no further period
    EXPECT_EQ(window.timers.size(), timers);
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
