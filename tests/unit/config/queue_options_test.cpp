// The display order and "Start With First Image": what the window shows and what reaches the
// queue file.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "config/queue_options.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"

using namespace moravin;

// Checks how the stored order and start flag become button states, and how changes to them reach
// the disk. The first two tests call plain functions. Those on the QueueOptions fixture load a
// queue from a temporary folder, change it in memory, call StoreQueueOptions and read the file
// again through stored().
TEST(DisplayOrderView, RandomHidesTheStartFlagButKeepsIt) {
    DisplayOrderView sequentialWithFlag{true, false, true, false, true, true};
    EXPECT_EQ(DisplayOrderViewOf(kSequentialOrder, 1), sequentialWithFlag);
    DisplayOrderView sequential{true, false, true, false, true, false};
    EXPECT_EQ(DisplayOrderViewOf(kSequentialOrder, 0), sequential);
    // The last field is false even for a flag of 1, so both flag values give one view.
    DisplayOrderView random{false, true, false, true, false, false};
    EXPECT_EQ(DisplayOrderViewOf(kRandomOrder, 1), random);
    EXPECT_EQ(DisplayOrderViewOf(kRandomOrder, 0), random);
}

TEST(DisplayOrderButtons, EachButtonSwitchesToTheOtherOrder) {
    // The tag names the button that was pressed, not the order wanted.
    EXPECT_EQ(DisplayOrderAfterClick(kSequentialButtonTag), kRandomOrder);
    EXPECT_EQ(DisplayOrderAfterClick(kRandomButtonTag), kSequentialOrder);
}

struct QueueOptions : ::testing::Test {
    FakeProcess process;
    QueueState queue;
    QTemporaryDir folder;
    // Passed to each store call of a test, so it carries over from one failed write to the next.
    bool reported = false;

    void SetUp() override {
        process.startup.RunMode = ModeConfigure;
        process.startup.InstallFolder = folder.path().toStdString();
        process.startup.TempFolder = process.startup.InstallFolder;
        process.startup.QueueFileName = process.startup.InstallFolder + "/options.qu3";
        // The new folder holds no queue file yet, and the load must still report Loaded.
        ASSERT_EQ(LoadQueueFile(process.ctx, queue), LoadResult::Loaded);
    }
    QueueHeader stored() {
        // Reading into a separate state keeps a value that is only in memory from passing as
        // stored.
        QueueState again;
        EXPECT_EQ(LoadQueueFile(process.ctx, again), LoadResult::Loaded);
        return again.Header;
    }
};

TEST_F(QueueOptions, StartWithFirstResetsBothPositionsOnlyWhenItBecomesSet) {
    queue.Header.SetLastPosition(7);
    queue.CurrentPosition = 7;
    EXPECT_TRUE(ToggleStartWithFirst(queue));
    EXPECT_EQ(queue.Header.StartWithFirst(), 1);
    EXPECT_EQ(queue.Header.LastPosition(), 0);
    EXPECT_EQ(queue.CurrentPosition, 0);
    ASSERT_TRUE(StoreQueueOptions(process.ctx, queue, reported));
    EXPECT_EQ(stored().StartWithFirst(), 1);

    queue.Header.SetLastPosition(3);
    queue.CurrentPosition = 3;
    // The result is the new state of the flag. Clearing it leaves both positions at 3.
    EXPECT_FALSE(ToggleStartWithFirst(queue));
    EXPECT_EQ(queue.Header.LastPosition(), 3);
    EXPECT_EQ(queue.CurrentPosition, 3);
    ASSERT_TRUE(StoreQueueOptions(process.ctx, queue, reported));
    EXPECT_EQ(stored().StartWithFirst(), 0);
}

TEST_F(QueueOptions, TheOrderReachesTheFileAndAReadOnlyFileKeepsItInMemory) {
    queue.Header.SetDisplayOrder(DisplayOrderAfterClick(kSequentialButtonTag));
    ASSERT_TRUE(StoreQueueOptions(process.ctx, queue, reported));
    EXPECT_EQ(stored().DisplayOrder(), kRandomOrder);

    // A queue file that can no longer be written (here: a folder in its place, which even
    // root cannot open for writing).
    std::filesystem::remove(process.startup.QueueFileName);
    // The file had to be removed first, as a folder cannot be created under a name that a file
    // holds.
    std::filesystem::create_directory(process.startup.QueueFileName);
    queue.Header.SetDisplayOrder(kSequentialOrder);
    EXPECT_FALSE(StoreQueueOptions(process.ctx, queue, reported));
    EXPECT_EQ(queue.Header.DisplayOrder(), kSequentialOrder);
    // Told once, not at every change.
    EXPECT_FALSE(StoreQueueOptions(process.ctx, queue, reported));
    // Two failed stores leave one message, which names the file without its folder.
    ASSERT_EQ(process.platform.fakeDialogs.messages.size(), 1u);
    EXPECT_EQ(process.platform.fakeDialogs.messages[0].text,
              "options.qu3" + std::string(kQueueUnchangeableTail));
}
