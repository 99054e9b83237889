// The slide-show engine on the fake platform with real picture and queue files: the choice of
// the next position, skipping missing files, random order without repeats, folder queues, the
// thumbnail refresh and the last position written back.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/folder_files.h"
#include "saver/slideshow_engine.h"
#include "saver_folder_fixture.h"

using namespace moravin;
using moravin::testing::SaverInFolder;
namespace fs = std::filesystem;

namespace {

class Engine : public SaverInFolder {
protected:
    Engine() : SaverInFolder(42) {}

    std::string picture(const std::string& name, QColor colour, int w = 64, int h = 48) {
        const std::string path = folder() + "/" + name;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // Makes the queue file of these pictures and loads it as the saver does.
    void makeQueue(const std::vector<std::string>& pictures, int order = 1) {
        QueueState making;
        ASSERT_EQ(LoadQueueFile(ctx, making), LoadResult::Loaded);
        making.Header.SetDisplayOrder(order);
        for (const auto& path : pictures) {
            making.Header.SetEntryCount(making.Header.EntryCount() + 1);
            ASSERT_TRUE(making.Record.InitNewRecord(path, making.Header, 1024, 768));
            ASSERT_TRUE(WriteImageRecord(ctx, making, AllocateSlot(making)));
        }
        ASSERT_TRUE(WriteQueueHeader(ctx, making));
        reload();
    }
    void reload() {
        ASSERT_EQ(LoadQueueFile(ctx, queue), LoadResult::Loaded);
        flags.ListFilled = false;
        list = QueueList{};
        ASSERT_EQ(FillQueueList(ctx, queue, list), FillResult::Filled);
    }
    // One picture change as a host makes it; the colour of the prepared picture, or none.
    std::optional<QRgb> next() {
        const bool ok = ChooseNextPicture(show, host);
        if (!ok) return std::nullopt;
        const QImage image = main.GetBitmapHandle();
        main.ClearImage();  // the presentation empties the buffer
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
    }
    int storedLastPosition() {
        QueueState reader;
        LoadQueueFile(ctx, reader);
        return reader.Header.LastPosition();
    }

    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    ShowContext show{ctx, queue, loading};
    ShowHost host{list, main, scratch, 1024, 768};
};

constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

}  // namespace

TEST_F(Engine, SequentialOrderWrapsAndStoresTheLastPosition) {
    makeQueue({picture("a.png", Qt::red), picture("b.png", Qt::green), picture("c.png", Qt::blue)});
    queue.CurrentPosition = 3;
    EXPECT_EQ(next(), kRed);
    EXPECT_EQ(queue.CurrentPosition, 1);
    EXPECT_EQ(storedLastPosition(), 1);
    EXPECT_EQ(next(), kGreen);
    EXPECT_EQ(next(), kBlue);
    EXPECT_EQ(storedLastPosition(), 3);
    EXPECT_FALSE(flags.ChoosingPicture);
    EXPECT_FALSE(flags.LoadingControls);
}

TEST_F(Engine, AHostThatDoesNotStoreThePositionLeavesTheHeaderAlone) {
    makeQueue({picture("a.png", Qt::red), picture("b.png", Qt::green)});
    const auto storedHeader = [this] {
        std::ifstream file(startup.QueueFileName, std::ios::binary);
        std::string header(kHeaderSize, '\0');
        file.read(header.data(), kHeaderSize);
        return header;
    };
    const std::string before = storedHeader();
    host.storesLastPosition = false;
    EXPECT_EQ(next(), kRed);
    EXPECT_EQ(queue.CurrentPosition, 1);
    EXPECT_EQ(queue.Header.LastPosition(), 0);
    EXPECT_TRUE(storedHeader() == before);  // not a byte of it written
}

TEST_F(Engine, MissingFileIsSkippedInListOrder) {
    const std::string b = picture("b.png", Qt::green);
    makeQueue({picture("a.png", Qt::red), b, picture("c.png", Qt::blue)});
    fs::remove(b);
    queue.CurrentPosition = 1;
    EXPECT_EQ(next(), kBlue);
    EXPECT_EQ(queue.CurrentPosition, 3);
}

TEST_F(Engine, NoExistingFileShowsNothingAndClearsTheGuards) {
    makeQueue({picture("a.png", Qt::red), picture("b.png", Qt::green)});
    fs::remove(folder() + "/a.png");
    fs::remove(folder() + "/b.png");
    flags.TransitionRunning = true;
    EXPECT_EQ(next(), std::nullopt);
    EXPECT_FALSE(flags.TransitionRunning);
    EXPECT_FALSE(flags.ChoosingPicture);
    EXPECT_EQ(main.Contents(), 0);
}

TEST_F(Engine, RandomOrderShowsEachOnceBeforeAnyRepeat) {
    makeQueue({picture("a.png", Qt::red), picture("b.png", Qt::green), picture("c.png", Qt::blue)},
              2);
    for (int cycle = 0; cycle < 5; ++cycle) {
        std::set<QRgb> seen;
        for (int i = 0; i < 3; ++i) {
            const auto colour = next();
            ASSERT_TRUE(colour);
            seen.insert(*colour);
        }
        EXPECT_EQ(seen.size(), 3u) << "cycle " << cycle;
    }
}

TEST_F(Engine, GuardsRefuseAChoiceUnderWay) {
    makeQueue({picture("a.png", Qt::red)});
    for (bool RunFlags::*guard : {&RunFlags::ChoosingPicture, &RunFlags::LoadingControls}) {
        flags.*guard = true;
        EXPECT_EQ(next(), std::nullopt);
        flags.*guard = false;
    }
    queue.QueueFileBusy = true;
    EXPECT_EQ(next(), std::nullopt);
    queue.QueueFileBusy = false;
    EXPECT_EQ(next(), kRed);
}

TEST_F(Engine, CloseRequestDuringTheLoadStopsThePreparation) {
    makeQueue({picture("a.png", Qt::red)});
    platform.fakeEventPump.script([this] { flags.Closing = true; });
    EXPECT_EQ(next(), std::nullopt);
    EXPECT_FALSE(flags.LoadingControls);
    EXPECT_FALSE(flags.ChoosingPicture);
}

TEST_F(Engine, GammaIsAppliedWhenTheQueueAsksAndTheValueIsNotOne) {
    makeQueue({picture("grey.png", QColor(128, 128, 128))});
    struct Case {
        int gammaOn;
        float gamma;
        QRgb expected;
    };
    // Gamma 2 raises a mid grey to 255 * (128/255)^(1/2) = 181 (within rounding).
    for (const Case& c :
         {Case{1, 1.0f, 0x808080}, Case{0, 2.0f, 0x808080}, Case{1, 2.0f, 0xB5B5B5}}) {
        queue.Header.SetGammaOn(c.gammaOn);
        settings.GammaValue = c.gamma;
        const auto colour = next();
        ASSERT_TRUE(colour);
        EXPECT_NEAR(qRed(*colour), qRed(c.expected), 1) << c.gammaOn << " " << c.gamma;
    }
}

TEST_F(Engine, StopShowAtAnyPauseBeforeTheLastLeavesTheLastPositionUnsaved) {
    makeQueue({picture("a.png", Qt::red)});
    ASSERT_TRUE(next());  // makes the thumbnail, so that every later change pauses alike
    // Between trials the buffers are emptied as a presentation would, since a stopped
    // preparation leaves its picture in them.
    const auto resetPosition = [&] {
        main.ClearImage();
        scratch.ClearImage();
        flags.StopShow = false;
        queue.CurrentPosition = 0;
        queue.Header.SetLastPosition(0);
        ASSERT_TRUE(WriteQueueHeader(ctx, queue));
    };
    resetPosition();
    int before = platform.fakeEventPump.processCalls;
    ASSERT_TRUE(next());
    const int pauses = platform.fakeEventPump.processCalls - before;
    ASSERT_GE(pauses, 2);
    for (int k = 1; k <= pauses; ++k) {
        resetPosition();
        before = platform.fakeEventPump.processCalls;
        platform.fakeEventPump.scriptAt(before + k, [this] { flags.StopShow = true; });
        next();
        // Only the last pause comes after every test of StopShow.
        EXPECT_EQ(storedLastPosition(), k == pauses ? 1 : 0)
            << "StopShow at pause " << k << " of " << pauses;
        EXPECT_FALSE(flags.LoadingControls);
        EXPECT_FALSE(flags.ChoosingPicture);
    }
}

TEST_F(Engine, ChangedFileGetsANewThumbnailAndSize) {
    const std::string a = picture("a.png", Qt::red, 64, 48);
    makeQueue({a});
    ASSERT_EQ(next(), kRed);
    ASSERT_TRUE(ReadImageRecord(ctx, queue, 1));
    EXPECT_EQ(queue.Record.HasThumbnail(), 1);
    EXPECT_EQ(queue.Record.PictureWidth(), 64);
    const auto stamp = queue.Record.FileStamp();
    EXPECT_NE(stamp, 0);

    std::this_thread::sleep_for(
        std::chrono::milliseconds(2100));  // file times have two-second steps
    picture("a.png", Qt::blue, 80, 60);
    ASSERT_EQ(next(), kBlue);
    ASSERT_TRUE(ReadImageRecord(ctx, queue, 1));
    EXPECT_EQ(queue.Record.PictureWidth(), 80);
    EXPECT_EQ(queue.Record.PictureHeight(), 60);
    EXPECT_NE(queue.Record.FileStamp(), stamp);
}

TEST_F(Engine, PreviewHostsShowTheStoredThumbnailScaledToTheirSize) {
    makeQueue({picture("a.png", Qt::green, 1024, 768)});
    ASSERT_EQ(next(), kGreen);  // the saver makes the thumbnail
    startup.RunMode = ModePreview;
    ShowHost small{list, main, scratch, 152, 114};
    ASSERT_TRUE(ChooseNextPicture(show, small));
    EXPECT_EQ(main.Xresolution(), 152);
    EXPECT_EQ(main.Yresolution(), 114);
}

// The preview holds only the 152 x 114 thumbnail; small or large is still the picture's own
// size, as in the saver, and the result is the saver's screen scaled to the preview.
TEST_F(Engine, PreviewClassesPicturesByTheirOwnSizeNotTheThumbnails) {
    struct Case {
        int small, large;  // resize methods: 0 Proportional, 2 None
        int width, height;
        int shownWidth, shownHeight;
    };
    const Case cases[] = {
        {2, 0, 2048, 1536, 152, 114},  // large, fitted: inside the preview
        {0, 2, 2048, 1536, 304, 228},  // large, not resized: twice the screen, as in the saver
        {2, 0, 512, 384, 76, 57},      // small, not resized
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + " small " + std::to_string(c.small);
        startup.RunMode = ModeSaver;
        fs::remove(startup.QueueFileName);
        makeQueue({picture("p.png", Qt::green, c.width, c.height)});
        queue.Header.SetSmallResizeMode(c.small);
        queue.Header.SetLargeResizeMode(c.large);
        queue.Header.SetSmallFixedSize(0);
        queue.Header.SetLargeFixedSize(0);
        queue.Header.SetThresholdWidth(1024);
        queue.Header.SetThresholdHeight(768);
        ASSERT_TRUE(next()) << label;  // the saver makes the thumbnail and stores the size
        startup.RunMode = ModePreview;
        ShowHost small{list, main, scratch, 152, 114};
        ASSERT_TRUE(ChooseNextPicture(show, small)) << label;
        EXPECT_EQ(main.Xresolution(), c.shownWidth) << label;
        EXPECT_EQ(main.Yresolution(), c.shownHeight) << label;
        main.ClearImage();
    }
}

TEST_F(Engine, FolderQueueRescansOnlyWhenTheWatcherSaysSo) {
    const std::string pictures = folder() + "/pictures/";
    fs::create_directories(pictures);
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(pictures + "one.png"));
    makeQueue({});
    queue.Header.SetFolderQueue(1);
    queue.ImageFolder = pictures;
    ASSERT_TRUE(next());
    EXPECT_EQ(startup.FolderFileList.size(), 1u);
    // With one file the folder is listed again at every choice.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(pictures + "two.png"));
    ASSERT_TRUE(next());
    EXPECT_EQ(startup.FolderFileList.size(), 2u);
    // With two, only a change the watcher reports makes a new list.
    queue.FolderChanged = false;
    startup.FolderFileList.push_back("not-listed-again.png");
    next();  // the stale list is used as it is
    EXPECT_EQ(startup.FolderFileList.size(), 3u);
    queue.FolderChanged = true;
    next();
    EXPECT_EQ(startup.FolderFileList.size(), 2u);
    EXPECT_FALSE(queue.FolderChanged);
    // A folder that is gone makes every choice do nothing.
    fs::remove_all(pictures);
    queue.FolderChanged = true;
    EXPECT_EQ(next(), std::nullopt);
}

TEST(FolderFiles, MasksMatchWithoutCaseAndTheListIsSortedWithoutCase) {
    QTemporaryDir dir;
    for (const char* name :
         {"b.JPG", "A.png", "c.txt", "d.jpeg", "e.HEIC", "f.tiff", "g.webp", "h.avif", "i.heif"})
        std::ofstream(dir.path().toStdString() + "/" + name) << "x";
    std::vector<std::string> list{"old"};
    ASSERT_TRUE(ListFolderFiles(list, dir.path().toStdString(), kImageFileMask));
    EXPECT_EQ(list, (std::vector<std::string>{"A.png", "b.JPG", "d.jpeg", "e.HEIC", "f.tiff",
                                              "g.webp", "h.avif", "i.heif"}));
    EXPECT_FALSE(ListFolderFiles(list, dir.path().toStdString() + "/missing", kImageFileMask));
    EXPECT_EQ(list.size(), 8u);
}

int main(int argc, char** argv) {
    // Pictures are saved and decoded through Qt's image plugins, which need an application.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
