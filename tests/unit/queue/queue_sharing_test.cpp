// One queue file shared by several processes (a configuration window, a saver, the queue
// maker): each writes only what it changed, into the file as it is at that moment, so that
// nothing another process wrote is lost. Each process is a QueueState of its own here.

#include <gtest/gtest.h>

#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

class QueueSharingTest : public QueueTest {
protected:
    QueueSharingTest() {
        HandQueue q;
        q.addRecord(1, "/pics/one.jpg");
        q.entries({1});
        q.bytes[264] = 1;
        writeFile(startup.QueueFileName, q.bytes);
    }
    // A second process on the same file.
    std::unique_ptr<QueueState> otherProcess() {
        auto other = std::make_unique<QueueState>();
        EXPECT_EQ(LoadQueueFile(ctx, *other), LoadResult::Loaded);
        return other;
    }
    bool append(QueueState& q, const std::string& path) {
        int slot = 0;
        return q.Record.InitNewRecord(path, q.Header, 1024, 768) &&
               AppendQueueEntry(ctx, q, slot) == AppendResult::Added;
    }
    std::vector<std::string> storedPaths() const {
        const Bytes b = readFile(startup.QueueFileName);
        std::vector<std::string> paths;
        for (int k = 0; k < getI16(b, 268); ++k)
            paths.push_back(
                getText(b, 25600 + std::size_t(getI16(b, 13600 + 2 * std::size_t(k))) * 5120));
        return paths;
    }
};

TEST_F(QueueSharingTest, TheShowStoresItsPositionAloneOverWhatOthersWrote) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);  // the saver
    auto maker = otherProcess();
    ASSERT_TRUE(append(*maker, "/pics/two.jpg"));
    maker->Header.SetGammaOn(1);
    ASSERT_TRUE(WriteQueueHeader(ctx, *maker));
    const Bytes before = readFile(startup.QueueFileName);

    queue->Header.SetLastPosition(1);
    ASSERT_TRUE(WriteLastPosition(ctx, *queue));
    Bytes expected = before;
    putI16(expected, 4, 1);
    EXPECT_EQ(readFile(startup.QueueFileName), expected);
    // Its stale entry tables and options are not written later either.
    queue->Header.SetLastPosition(2);
    ASSERT_TRUE(WriteQueueHeader(ctx, *queue));
    putI16(expected, 4, 2);
    EXPECT_EQ(readFile(startup.QueueFileName), expected);
}

TEST_F(QueueSharingTest, AdditionsFromTwoProcessesTakeTheirOwnSlotsAndBothStay) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    auto other = otherProcess();
    // Both still believe the queue has one entry and slot 2 is free.
    ASSERT_TRUE(append(*queue, "/pics/two.jpg"));
    ASSERT_TRUE(append(*other, "/pics/three.jpg"));
    ASSERT_TRUE(append(*queue, "/pics/four.jpg"));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"/pics/one.jpg", "/pics/two.jpg",
                                                       "/pics/three.jpg", "/pics/four.jpg"}));
    // The adder's memory follows the file: its list can show what is there.
    EXPECT_EQ(queue->Header.EntryCount(), 4);
    EXPECT_EQ(queue->Header.EntryOrder(3), 4);
    // An option changed afterwards by the other process keeps every entry.
    other->Header.SetDisplayOrder(2);
    ASSERT_TRUE(WriteQueueHeader(ctx, *other));
    EXPECT_EQ(storedPaths().size(), 4u);
    EXPECT_EQ(readFile(startup.QueueFileName)[264], 2);
}

TEST_F(QueueSharingTest, AnAdditionFindsTheLimitInTheFileAndRefusesWithoutWriting) {
    HandQueue q;
    std::vector<int> slotList;
    for (int s = 1; s <= 6000; ++s) slotList.push_back(s);
    q.record(6000);
    q.entries(slotList);
    writeFile(startup.QueueFileName, q.bytes);
    queue->Header.SetEntryCount(0);  // memory that knows nothing of them
    ASSERT_TRUE(queue->Record.InitNewRecord("/x.jpg", queue->Header, 1024, 768));
    int slot = 0;
    EXPECT_EQ(AppendQueueEntry(ctx, *queue, slot), AppendResult::Full);
    EXPECT_EQ(readFile(startup.QueueFileName), q.bytes);
    EXPECT_FALSE(queue->QueueFileBusy);
}

TEST_F(QueueSharingTest, HeaderWritesRefuseAFileThatIsNoLongerAQueue) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    const Bytes other = {'n', 'o', 't', ' ', 'a', ' ', 'q', 'u', 'e', 'u', 'e'};
    writeFile(startup.QueueFileName, other);
    queue->Header.SetGammaOn(1);
    queue->Header.SetLastPosition(1);
    EXPECT_FALSE(WriteQueueHeaderOnce(ctx, *queue));
    EXPECT_FALSE(WriteLastPosition(ctx, *queue));
    int slot = 0;
    EXPECT_EQ(AppendQueueEntry(ctx, *queue, slot), AppendResult::Failed);
    EXPECT_EQ(readFile(startup.QueueFileName), other);
    EXPECT_FALSE(queue->QueueFileBusy);
}

// A showing stores what it learnt of its picture (size, colours, thumbnail) without undoing
// what a configuration window stored in the same record while the picture loaded.
TEST_F(QueueSharingTest, AThumbnailWriteKeepsTheSettingsAnotherProcessStoredMeanwhile) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);  // the saver
    ASSERT_TRUE(ReadImageRecord(ctx, *queue, 1));
    auto window = otherProcess();
    ASSERT_TRUE(ReadImageRecord(ctx, *window, 1));
    window->Record.SetTiled(1);
    window->Record.SetResizeMode(1);
    ASSERT_TRUE(window->Record.SetSoundFile("/snd/bell.wav"));
    ASSERT_TRUE(WriteImageRecord(ctx, *window, 1));

    queue->Record.SetPictureWidth(640);
    queue->Record.SetPictureHeight(480);
    queue->Record.SetColorBits(24);
    queue->Record.SetHasThumbnail(1);
    const std::vector<std::uint8_t> thumb(4000, 0x5A);
    ASSERT_TRUE(queue->Record.SetThumbnail(thumb));
    queue->Record.SetFileStamp(12345);
    ASSERT_EQ(WriteThumbnailFields(ctx, *queue, 1), RecordPatch::Written);

    const Bytes b = readFile(startup.QueueFileName);
    const std::size_t r = 25600 + 5120;
    EXPECT_EQ(b[r + 260], 1);  // Tiled
    EXPECT_EQ(b[r + 269], 1);  // ResizeMode
    EXPECT_EQ(getText(b, r + 277), "/snd/bell.wav");
    EXPECT_EQ(getI32(b, r + 256), 12345);
    EXPECT_EQ(b[r + 261], 24);
    EXPECT_EQ(getI16(b, r + 264), 640);
    EXPECT_EQ(getI16(b, r + 266), 480);
    EXPECT_EQ(b[r + 268], 1);
    EXPECT_EQ(b[r + 1119], 0x5A);
    EXPECT_EQ(b[r + 1119 + 3999], 0x5A);
}

TEST_F(QueueSharingTest, AThumbnailIsNotWrittenIntoASlotThatNowHoldsAnotherPicture) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    ASSERT_TRUE(ReadImageRecord(ctx, *queue, 1));
    // Meanwhile another process deleted the entry and gave its slot to a new picture.
    auto window = otherProcess();
    ASSERT_TRUE(window->Record.InitNewRecord("/pics/other.jpg", window->Header, 1024, 768));
    ASSERT_TRUE(WriteImageRecord(ctx, *window, 1));
    const Bytes before = readFile(startup.QueueFileName);

    queue->Record.SetHasThumbnail(1);
    queue->Record.SetPictureWidth(640);
    EXPECT_EQ(WriteThumbnailFields(ctx, *queue, 1), RecordPatch::Moved);
    EXPECT_EQ(readFile(startup.QueueFileName), before);
    // A slot past the file's end is no record of this picture either.
    EXPECT_EQ(WriteThumbnailFields(ctx, *queue, 7), RecordPatch::Moved);
    EXPECT_EQ(readFile(startup.QueueFileName), before);
}

}  // namespace
}  // namespace moravin
