// Applying a per-picture resize choice to a record in the queue file: one access that writes the
// resize fields back and leaves every other byte of the record as the file holds it.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#include "config/resize_rules.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"

using namespace moravin;

namespace {

// Checks that patching a record changes the resize bytes on disk and no others. The fixture writes
// a queue file with one picture, and the tests compare the whole file, read through fileBytes,
// before and after PatchImageRecord. They also look at queue.Record, the buffer the patch works
// through, and at QueueFileBusy, which has to be clear again afterwards.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ResizeApply : ::testing::Test {
    FakeProcess process;
    QueueState queue;
    QTemporaryDir folder;
    // 0 is no usable slot: the patch refuses it below.
    int slot = 0;

    void SetUp() override {
        process.startup.InstallFolder = folder.path().toStdString();
        process.startup.QueueFileName = process.startup.InstallFolder + "/q.qu3";
        ASSERT_EQ(LoadQueueFile(process.ctx, queue), LoadResult::Loaded);
        queue.Header.SetEntryCount(1);
        slot = AllocateSlot(queue);
        // Fills the buffer queue.Record, which the next call writes to the slot.
        queue.Record.InitNewRecord("/p/a.jpg", queue.Header, 1024, 768);
        ASSERT_TRUE(WriteImageRecord(process.ctx, queue, slot));
        // The entry count set above is only in memory until the header is written.
        ASSERT_TRUE(WriteQueueHeader(process.ctx, queue));
    }
};

}  // namespace

TEST_F(ResizeApply, WritesTheResizeFieldsAndKeepsWhatAnotherProcessWroteIntoTheRecord) {
    // Another process (a saver making the thumbnail) wrote the record after this one read it.
    QueueState other;
    // The record goes into the buffer of other, so queue.Record stays stale, without the thumbnail
    // written below.
    ASSERT_TRUE(ReadImageRecord(process.ctx, other, slot));
    other.Record.SetHasThumbnail(1);
    other.Record.SetPictureWidth(4000);
    const std::vector<std::uint8_t> jpeg(300, 0xAB);
    ASSERT_TRUE(other.Record.SetThumbnail(jpeg));
    ASSERT_TRUE(WriteImageRecord(process.ctx, other, slot));
    // Taken after the other write, so the expected bytes include the thumbnail and the width of
    // 4000.
    std::vector<char> before = fileBytes(process.startup.QueueFileName);

    const PictureResizeChoice choice{kMethodStretch, 1, 640, 480};
    // The patch has to read the record from the file before it runs the lambda; writing the stale
    // buffer back would lose the thumbnail.
    ASSERT_TRUE(PatchImageRecord(process.ctx, queue, slot, kPictureResizeFields,
                                 [&](ImageRecord& r) { ApplyPictureResize(r, choice); }));
    // The record buffer holds the file's record with the choice.
    EXPECT_EQ(queue.Record.HasThumbnail(), 1);
    EXPECT_EQ(queue.Record.PictureWidth(), 4000);
    EXPECT_EQ(queue.Record.FixedWidth(), 640);
    EXPECT_FALSE(queue.QueueFileBusy);

    const std::vector<char> after = fileBytes(process.startup.QueueFileName);
    ASSERT_EQ(after.size(), before.size());
    const std::size_t record = std::size_t(RecordOffset(slot));
    before[record + 269] = 1;  // ResizeMode
    before[record + 270] = 1;  // FixedSize
    // Each side takes two bytes, low byte first: 640 is 0x0280, stored as 0x80, 0x02, and 480 is
    // 0x01E0, stored as 0xE0, 0x01.
    before[record + 272] = char(640 & 0xFF);
    before[record + 273] = char(640 >> 8);
    before[record + 274] = char(480 & 0xFF);
    before[record + 275] = char(480 >> 8);
    EXPECT_EQ(after, before);
}

TEST_F(ResizeApply, RefusesWhileBusyAndWithoutAFileChangingNothing) {
    const auto apply = [](ImageRecord& r) { ApplyPictureResize(r, {kMethodNone, 0, 1024, 768}); };
    const std::vector<char> before = fileBytes(process.startup.QueueFileName);
    queue.QueueFileBusy = true;
    EXPECT_FALSE(PatchImageRecord(process.ctx, queue, slot, kPictureResizeFields, apply));
    queue.QueueFileBusy = false;
    EXPECT_FALSE(PatchImageRecord(process.ctx, queue, 0, kPictureResizeFields, apply));
    EXPECT_EQ(fileBytes(process.startup.QueueFileName), before);
    // A mode other than the kMethodNone that apply would set, so the check below shows whether the
    // buffer was touched.
    queue.Record.SetResizeMode(kMethodUseDefault);
    process.startup.QueueFileName += ".gone";
    EXPECT_FALSE(PatchImageRecord(process.ctx, queue, slot, kPictureResizeFields, apply));
    EXPECT_EQ(queue.Record.ResizeMode(), kMethodUseDefault);
    // A flag left set by the failed open would make the next patch refuse, as the first one here
    // does.
    EXPECT_FALSE(queue.QueueFileBusy);
}
