// A slide show of a folder tree on the fake platform with real files: the setting decides
// whether the subfolders' pictures are shown, and random order without repeats covers a tree
// larger than a list queue can hold.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/slideshow_engine.h"
#include "saver_folder_fixture.h"

using namespace moravin;
using moravin::testing::SaverInFolder;
namespace fs = std::filesystem;

namespace {

// Holds one show's whole state over a real folder. Members are initialised in the order declared,
// so show and host, which are built from queue, loading, list, main and scratch, must stay below
// them.
class TreeShow : public SaverInFolder {
protected:
    TreeShow() : SaverInFolder(7) {}

    void SetUp() override {
        // A fatal assertion returns only from the function it stands in; the macro ends this one
        // too if the base's setup failed.
        ASSERT_NO_FATAL_FAILURE(SaverInFolder::SetUp());
        root = folder() + "/";
        pictures = root + "library/";
        fs::create_directories(pictures);
    }
    // Turns the queue into one of the pictures folder, in memory only: the header is not written
    // back. ListFilled is cleared before the fill because the order and the folder have just
    // changed.
    void folderQueue(int order) {
        ASSERT_EQ(LoadQueueFile(ctx, queue), LoadResult::Loaded);
        queue.Header.SetFolderQueue(1);
        queue.Header.SetDisplayOrder(order);
        queue.ImageFolder = pictures;
        flags.ListFilled = false;
        ASSERT_EQ(FillQueueList(ctx, queue, list), FillResult::Filled);
    }

    std::string root, pictures;
    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    ShowContext show{ctx, queue, loading};
    ShowHost host{list, main, scratch, 1024, 768};
};

TEST_F(TreeShow, PicturesTwoLevelsDownAreShownOnlyWithSubfolders) {
    fs::create_directories(pictures + "2024/summer");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(pictures + "2024/summer/beach.png")));
    folderQueue(1);
    EXPECT_FALSE(ChooseNextPicture(show, host));
    EXPECT_TRUE(startup.FolderFileList.empty());

    settings.IncludeSubfolders = true;
    // The folder was already looked through without its subfolders; this flag has the next choice
    // list it again under the new setting.
    queue.FolderChanged = true;
    ASSERT_TRUE(ChooseNextPicture(show, host));
    ASSERT_EQ(startup.FolderFileList.size(), 1u);
    EXPECT_EQ(startup.FolderFileList[0], "2024/summer/beach.png");
    EXPECT_EQ(main.GetBitmapHandle().pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(queue.Parts.FullPath, pictures + "2024/summer/beach.png");
}

TEST_F(TreeShow, RandomOrderShowsEveryPictureOfALargeTreeOnceBeforeAnyRepeat) {
    // Empty files: each choice picks and marks its position, then fails to load quickly.
    constexpr int kPictures = 6500;
    // 65 folders of 100 files make 6500 pictures, above the 6000 entries at which a list queue is
    // full.
    for (int folder = 0; folder < 65; ++folder) {
        const std::string sub = pictures + "f" + std::to_string(folder) + "/";
        fs::create_directory(sub);
        for (int i = 0; i < 100; ++i) std::ofstream(sub + std::to_string(i) + ".jpg");
    }
    settings.IncludeSubfolders = true;
    folderQueue(0);
    std::set<int> seen;
    for (int i = 0; i < kPictures; ++i) {
        // The result is ignored, since an empty file cannot be shown; only the position taken
        // counts.
        ChooseNextPicture(show, host);
        ASSERT_TRUE(seen.insert(queue.CurrentPosition).second) << "repeat at choice " << i;
    }
    EXPECT_EQ(startup.FolderFileList.size(), std::size_t(kPictures));
    // 6500 different positions with 1 as the smallest and 6500 as the largest leave no position
    // out.
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), kPictures);
    ChooseNextPicture(show, host);  // a new cycle begins
    EXPECT_EQ(seen.count(queue.CurrentPosition), 1u);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which reads the variable when it is built; a
    // platform already named in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
