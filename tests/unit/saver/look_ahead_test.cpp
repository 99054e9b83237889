// The look-ahead and the kept fitted picture on the fake platform with real files: the picture
// predicted is the one the engine then chooses (sequential, random, missing files, folders),
// a picture made ahead or kept is taken only while its file is unchanged and the show still
// fits it the same way, and the small hosts take their last fitted thumbnail again.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <map>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/look_ahead.h"
#include "saver/slideshow_engine.h"
#include "saver_folder_fixture.h"

using namespace moravin;
using moravin::testing::SaverShowInFolder;
namespace fs = std::filesystem;

namespace {

// Colours without alpha; pixels are masked with 0xFFFFFF before they are compared with these.
constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Joins the base's show to a look-ahead. picture() notes the colour painted under each path and
// next() returns the colour actually shown, so a test can tell from one pixel which file, or which
// earlier state of it, was used.
class LookAheadShow : public SaverShowInFolder {
protected:
    LookAheadShow() : SaverShowInFolder(7) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SaverShowInFolder::SetUp());
        host.lookAhead = &lookAhead;
    }

    // Uncompressed, so that another colour gives a file of the same size.
    std::string picture(const std::string& name, QColor colour, int w = 2048, int h = 1536) {
        const std::string path = folder() + "/" + name;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        colours[path] = colour.rgb() & 0xFFFFFF;
        return path;
    }
    // Other pixels in the same file, its size, inode and modification time kept: to the show
    // it is the same picture.
    void repaintInPlace(const std::string& path, QColor colour) {
        const auto stamp = fs::last_write_time(path);
        // picture() paints at its default 2048 x 1536 directly in folder(), so this suits only
        // files made there at that size. It also overwrites the entry in colours, which is why
        // tests that repaint compare with the colour constants.
        picture(fs::path(path).filename().string(), colour);
        fs::last_write_time(path, stamp);
    }
    // What the saver does after each change: the next picture is asked for ahead.
    void lookAheadNow() {
        // No request means that there is nothing to make ahead, and the look-ahead is left as it
        // is.
        if (auto request = PeekNextPicture(show, host)) lookAhead.Start(std::move(*request));
    }
    // Makes one change and returns the colour at the picture's centre. Without a picture it
    // returns nullopt, which equals no colour, so a comparison with a colour fails then too.
    std::optional<QRgb> next() {
        if (!ChooseNextPicture(show, host)) return std::nullopt;
        const QImage image = main.GetBitmapHandle();
        shownWidth = image.width();
        // The local image shares the pixels by reference count and can still be read after the
        // buffer is emptied.
        main.ClearImage();
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
    }

    LookAhead lookAhead;
    std::map<std::string, QRgb> colours;
    int shownWidth = 0;
};

}  // namespace

// A peek must foresee the choice without making it: record, position and shown flags are copied
// before it and compared after it. Only then does next() choose for real. Ten changes over at most
// four pictures also cross the end of the queue, where the order starts again.
TEST_F(LookAheadShow, ThePictureAskedForAheadIsTheOneChosenAtItsTurn) {
    struct Case {
        const char* name;
        int order;
        bool missing;  // the second picture's file is gone
    };
    const Case cases[] = {{"sequential", 1, false},
                          {"sequential, a file missing", 1, true},
                          {"random", 2, false},
                          {"random, a file missing", 2, true}};
    for (const Case& c : cases) {
        // Otherwise the queue of the previous case would still be in the file.
        fs::remove(startup.QueueFileName);
        const std::vector<std::string> files = {
            picture("a.bmp", Qt::red, 64, 48), picture("b.bmp", Qt::green, 64, 48),
            picture("c.bmp", Qt::blue, 64, 48), picture("d.bmp", Qt::yellow, 64, 48)};
        makeQueue(files, c.order);
        // Removed only after the queue is made, so its record remains and both the peek and the
        // choice have to pass over it.
        if (c.missing) fs::remove(files[1]);
        for (int change = 0; change < 10; ++change) {
            const ImageRecord heldRecord = queue.Record;
            const int position = queue.CurrentPosition;
            const auto shown = queue.ShownFlags;
            const std::optional<FitRequest> request = PeekNextPicture(show, host);
            ASSERT_TRUE(request) << c.name;
            EXPECT_TRUE(queue.Record.raw() == heldRecord.raw()) << c.name;
            EXPECT_EQ(queue.CurrentPosition, position) << c.name;
            for (std::size_t i = 0; i < shown.size(); ++i)
                ASSERT_EQ(queue.ShownFlags[i], shown[i]) << c.name;
            // Each file has its own colour, so the colour identifies the file. A path that was
            // never painted would give 0, which is none of them.
            EXPECT_EQ(next(), colours[request->path]) << c.name << ", change " << change;
        }
    }
}

// The saver asks for its first picture before the list is filled: the same one, except where
// only the filled list knows it (a queue sorted by name).
TEST_F(LookAheadShow, TheFirstPictureIsAskedForBeforeTheListIsFilled) {
    struct Case {
        const char* name;
        int order;
        bool missing;  // the first picture's file is gone
        bool sorted;
    };
    const Case cases[] = {{"sequential", 1, false, false},
                          {"sequential, the first file missing", 1, true, false},
                          {"random", 2, false, false},
                          {"random, the first file missing", 2, true, false},
                          {"sorted by name", 1, false, true}};
    for (const Case& c : cases) {
        fs::remove(startup.QueueFileName);
        // The entries stand in the order d, a, c, b, so the first by name is not the first entry,
        // and a guess from the entries alone would be wrong for the sorted queue.
        const std::vector<std::string> files = {
            picture("d.bmp", Qt::yellow, 64, 48), picture("a.bmp", Qt::red, 64, 48),
            picture("c.bmp", Qt::blue, 64, 48), picture("b.bmp", Qt::green, 64, 48)};
        makeQueue(files, c.order);
        if (c.sorted) {
            queue.Header.SetSortedByName(1);
            flags.ListFilled = false;
            ASSERT_EQ(FillQueueList(ctx, queue, list), FillResult::Filled);
        }
        if (c.missing) fs::remove(files[0]);
        // A second host with an empty list: whatever the first peek finds must come from the queue
        // itself.
        QueueList unfilled;
        ShowHost beforeFill{unfilled, main, scratch, 1024, 768};
        const ImageRecord heldRecord = queue.Record;
        const std::optional<FitRequest> first = PeekFirstPicture(show, beforeFill);
        EXPECT_TRUE(queue.Record.raw() == heldRecord.raw()) << c.name;
        // For a sorted queue no answer is right before the fill; naming d here would prepare the
        // wrong picture.
        if (c.sorted) {
            EXPECT_FALSE(first) << c.name;
            continue;
        }
        ASSERT_TRUE(first) << c.name;
        // The peek before the fill, the one after it and the real choice must all agree, in random
        // order as well, so neither peek may use up the random pick.
        const std::optional<FitRequest> afterFill = PeekNextPicture(show, host);
        ASSERT_TRUE(afterFill) << c.name;
        EXPECT_EQ(first->path, afterFill->path) << c.name;
        EXPECT_EQ(next(), colours[first->path]) << c.name;
    }
}

TEST_F(LookAheadShow, AFolderQueuesNextFileIsAskedForAhead) {
    const std::string pictures = folder() + "/pictures/";
    fs::create_directories(pictures);
    picture("pictures/one.bmp", Qt::red, 64, 48);
    picture("pictures/two.bmp", Qt::green, 64, 48);
    makeQueue({});
    queue.Header.SetFolderQueue(1);
    queue.ImageFolder = pictures;
    // The first change reads the folder; the peeks start from the list it leaves. Three more
    // changes over two files then pass the end of that list.
    ASSERT_TRUE(next());
    for (int change = 0; change < 3; ++change) {
        const std::optional<FitRequest> request = PeekNextPicture(show, host);
        ASSERT_TRUE(request);
        EXPECT_EQ(next(), colours[request->path]);
    }
}

TEST_F(LookAheadShow, APictureMadeAheadIsShownWithoutBeingDecodedAgain) {
    const std::string a = picture("a.bmp", Qt::red), b = picture("b.bmp", Qt::green);
    makeQueue({a, b});
    ASSERT_EQ(next(), kRed);  // makes the thumbnails
    ASSERT_EQ(next(), kGreen);
    lookAheadNow();  // a, ahead of its turn
    // Wait until the picture is finished before repainting: a decoding still under way could read
    // the new pixels.
    ASSERT_TRUE(lookAhead.Ready(a, [] { return true; }));
    repaintInPlace(a, Qt::blue);
    // The file now holds blue, so red can come only from the copy made before the repaint.
    EXPECT_EQ(next(), kRed) << "the picture made ahead is the one shown";
    // 2048 x 1536 fitted to the 1024 x 768 screen is 1024 wide, so the copy was kept at its fitted
    // size.
    EXPECT_EQ(shownWidth, 1024);
}

TEST_F(LookAheadShow, AQueueOfOnePictureShowsItAgainWithoutDecodingIt) {
    // Both ways of showing a large picture are tried, as the kept copy differs: fitted it is 1024
    // wide, unresized it keeps its 2048.
    for (const int largeResize : {ResizeProportional, ResizeNone}) {
        fs::remove(startup.QueueFileName);
        // Both rounds use the same path, so what the first one kept is dropped before the second
        // starts.
        lookAhead.Drop();
        const std::string a = picture("a.bmp", Qt::red);
        makeQueue({a});
        queue.Header.SetLargeResizeMode(largeResize);
        queue.Header.SetLargeFixedSize(0);
        ASSERT_EQ(next(), kRed);
        for (int showing = 0; showing < 3; ++showing) {
            lookAheadNow();
            EXPECT_FALSE(lookAhead.Running()) << "nothing to make: the picture is kept";
            repaintInPlace(a, Qt::blue);
            EXPECT_EQ(next(), kRed) << "resize " << largeResize;
            EXPECT_EQ(shownWidth, largeResize == ResizeNone ? 2048 : 1024);
        }
    }
}

TEST_F(LookAheadShow, AChangedFileOrAnotherScreenSizeIsPreparedAnew) {
    const std::string a = picture("a.bmp", Qt::red), b = picture("b.bmp", Qt::green);
    makeQueue({a, b});
    ASSERT_EQ(next(), kRed);
    ASSERT_EQ(next(), kGreen);

    lookAheadNow();
    ASSERT_TRUE(lookAhead.Ready(a, [] { return true; }));
    picture("a.bmp", Qt::blue);  // a new modification time
    // Moved on by three seconds, so that the time differs even where the file system's clock is
    // too coarse to tell the two saves apart.
    fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(3));
    EXPECT_EQ(next(), kBlue);
    EXPECT_EQ(next(), kGreen);

    lookAheadNow();
    ASSERT_TRUE(lookAhead.Ready(a, [] { return true; }));
    // The file is unchanged this time, so blue would be right from either copy; the width of 800
    // is what shows that the one made for 1024 x 768 was not used.
    settings.ScreenWidth = 800;  // the show's window was resized
    settings.ScreenHeight = 600;
    EXPECT_EQ(next(), kBlue);
    EXPECT_EQ(shownWidth, 800);
}

TEST_F(LookAheadShow, APictureMadeAheadBringsItsThumbnail) {
    const std::string a = picture("a.bmp", Qt::red), b = picture("b.bmp", Qt::green);
    makeQueue({a, b});
    ASSERT_EQ(next(), kRed);  // b's thumbnail is still to be made
    lookAheadNow();
    ASSERT_TRUE(lookAhead.Ready(b, [] { return true; }));
    // Blue in the file and green in the stored thumbnail together show that the thumbnail came
    // from the picture made ahead, not from a later decoding.
    repaintInPlace(b, Qt::blue);
    ASSERT_EQ(next(), kGreen);
    // Read back from the queue file, to check what was stored and not what memory still held.
    ASSERT_TRUE(ReadImageRecord(ctx, queue, 2));
    EXPECT_EQ(queue.Record.HasThumbnail(), 1);
    EXPECT_EQ(queue.Record.PictureWidth(), 2048);
    EXPECT_EQ(queue.Record.PictureHeight(), 1536);
    EXPECT_GT(queue.Record.FileStamp(), 0);
    const auto thumbnail = queue.Record.Thumbnail();
    const QImage stored = QImage::fromData(thumbnail.data(), int(thumbnail.size()), "JPEG");
    ASSERT_FALSE(stored.isNull());
    // 2048 x 1536 scaled to a width of 152 is 1536 * 152 / 2048 = 114 high.
    EXPECT_EQ(stored.size(), QSize(152, 114));
    // JPEG does not keep colours exactly, so the centre pixel is checked against limits instead of
    // an exact green.
    EXPECT_EQ(qGreen(stored.pixel(76, 57)) > 200 && qRed(stored.pixel(76, 57)) < 60, true);
}

TEST_F(LookAheadShow, ACloseWhileThePictureIsStillBeingMadeStopsTheChange) {
    // Large enough that it is still being decoded when the change asks for it.
    const std::string a = picture("a.bmp", Qt::red, 6000, 4000), b = picture("b.bmp", Qt::green);
    makeQueue({a, b});
    ASSERT_EQ(next(), kRed);
    ASSERT_EQ(next(), kGreen);
    lookAheadNow();
    // Runs from the event pump while the change waits, as a close by the user would arrive.
    platform.fakeEventPump.script([this] { flags.Closing = true; });
    EXPECT_EQ(next(), std::nullopt);
    // A change that gives up must still clear its busy flags, or later work would go on finding
    // the show occupied.
    EXPECT_FALSE(flags.ChoosingPicture);
    EXPECT_FALSE(flags.LoadingControls);
}

TEST_F(LookAheadShow, APreviewTakesItsLastFittedThumbnailAgainWhileTheThumbnailIsTheSame) {
    const std::string a = picture("a.bmp", Qt::red, 1024, 768);
    makeQueue({a});
    ASSERT_EQ(next(), kRed);  // the saver makes the thumbnail
    startup.RunMode = ModePreview;
    FittedPictureCache fitted;
    ShowHost small{list, main, scratch, 152, 114};
    small.fitted = &fitted;
    ASSERT_TRUE(ChooseNextPicture(show, small));
    main.ClearImage();
    ASSERT_TRUE(fitted.kept());
    // The cache holds the pixels itself, so they outlive main.ClearImage() and their address is
    // not given to another picture. The same address at the next change therefore means the same
    // pixels, not an equal copy.
    const uchar* keptPixels = fitted.kept()->picture->Image().constBits();
    ASSERT_TRUE(ChooseNextPicture(show, small));
    EXPECT_EQ(main.GetBitmapHandle().constBits(), keptPixels) << "not decoded again";
    main.ClearImage();
    // Another thumbnail in the record: made anew.
    startup.RunMode = ModeSaver;
    picture("a.bmp", Qt::green, 1024, 768);
    fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(3));
    // The small show fits the thumbnail in the record, so the saver has to show the changed file
    // first and store a new one.
    ASSERT_EQ(next(), kGreen);
    startup.RunMode = ModePreview;
    ASSERT_TRUE(ChooseNextPicture(show, small));
    const QImage shown = main.GetBitmapHandle();
    EXPECT_GT(qGreen(shown.pixel(76, 57)), 200);
}

int main(int argc, char** argv) {
    // Replaces whatever the environment names, and must come before the application object, which
    // reads it when it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
