// Filling a queue list: order, captions, icons, the sort by name, the caption text, folder
// queues, the configuration window's hooks, the stops of the saver and preview fills, and the
// saver's lines read ahead.

#include <gtest/gtest.h>

#include <filesystem>

#include "queue/queue_lines_ahead.h"
#include "queue/queue_list.h"
#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

struct WindowHooks : QueueHooks {
    void showQueueCaption(const std::string& caption) override {
        calls.push_back("caption " + caption);
    }
    void setQueueCommandsShown(bool shown) override {
        calls.push_back(shown ? "commands shown" : "commands hidden");
    }
    void showQueueKindMenus(bool folderQueue) override {
        calls.push_back(folderQueue ? "folder menus" : "list menus");
    }
    void setBusyCursor(bool busy) override {
        calls.push_back(busy ? "hourglass" : "normal cursor");
    }
    int listViewWidth() override { return 100; }
    int captionWidth(const std::string& caption) override { return 10 * int(caption.size()); }
    bool previewBoxExists() override { return boxExists; }
    std::vector<std::string> calls;
    bool boxExists = true;
};

class QueueListTest : public QueueTest {
protected:
    // Entries in queue order: slot 2 "b", slot 1 "C", slot 3 "a" (by file name).
    void writeThreeEntries(bool sorted) {
        HandQueue q;
        q.addRecord(1, "/z/C.jpg", 0, 2);
        q.addRecord(2, " /y/b.jpg ", 1, 0);
        q.addRecord(3, "/x/a.jpg", 0, 3);
        q.entries({2, 1, 3});
        for (int slot = 1; slot <= 3; ++slot) {
            q.record(slot)[1119] = std::uint8_t(slot);  // tells the thumbnails apart
            q.commit();
        }
        q.bytes[266] = sorted ? 1 : 0;
        startup.QueueFileName = file("Holiday Pictures.qu3");
        writeFile(startup.QueueFileName, q.bytes);
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const auto& line : list.Lines) out.push_back(line.Caption);
        return out;
    }
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const auto& line : list.Lines) out.push_back(line.EntryNumber);
        return out;
    }
    QueueList list;
};

TEST_F(QueueListTest, FillsInQueueOrderWithNumbersIconsAndCaption) {
    writeThreeEntries(false);
    WindowHooks hooks;
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Filled);
    // The trailing space is part of the Linux name; the leading one is not.
    EXPECT_EQ(captions(), (std::vector<std::string>{"/y/b.jpg ", "/z/C.jpg", "/x/a.jpg"}));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Lines[0].ImageIndex, IconTiledResized);
    EXPECT_EQ(list.Lines[1].ImageIndex, IconSingleNotResized);
    EXPECT_EQ(list.Lines[2].ImageIndex, IconResizeUnknown);
    EXPECT_EQ(list.ColumnWidth, 100);  // no caption is wider than the view
    EXPECT_TRUE(flags.ListFilled);
    EXPECT_FALSE(flags.ListFilling);
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"commands hidden", "hourglass",
                                        "caption Q: Holiday Pictures (3 Files)", "list menus",
                                        "normal cursor", "commands shown"}));
    // The record buffer holds the last record read.
    EXPECT_EQ(queue->Record.ImagePath(), "/x/a.jpg");

    // A filled list is not filled again until the caller clears ListFilled.
    list.Lines.clear();
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Ignored);
    EXPECT_TRUE(list.Lines.empty());
    flags.ListFilled = false;
    flags.ListFilling = true;
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Ignored);
}

TEST_F(QueueListTest, AQueueStoredSortedFillsSortedByCaption) {
    settings.FileNameOnly = true;
    writeThreeEntries(true);
    WindowHooks hooks;
    ASSERT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Filled);
    // The locale's order, not the byte order that would put "C" first.
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "b.jpg ", "C.jpg"}));
    EXPECT_EQ(numbers(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.Lines[0].ImageIndex, IconResizeUnknown);
    EXPECT_GT(platform.fakeCollation.calls, 0);
}

TEST_F(QueueListTest, TheColumnWidensToTheWidestCaption) {
    writeThreeEntries(false);
    WindowHooks hooks;
    ASSERT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Filled);
    EXPECT_EQ(list.ColumnWidth, 100);
    AppendQueueLine(list, QueueListLine{"a much longer caption", 4, IconSingleResized, false},
                    &hooks);
    EXPECT_EQ(list.ColumnWidth, 210);
}

TEST_F(QueueListTest, AFolderQueueShowsItsTwoLinesAndCountsTheFolderFiles) {
    HandQueue q;
    q.bytes[292] = 1;
    putText(q.bytes, 135, "/home/ann/Pictures/");
    q.bytes[266] = 1;
    startup.QueueFileName = file("folder.qu3");
    writeFile(startup.QueueFileName, q.bytes);
    startup.FolderFileList = {"a.jpg", "b.png", "c.gif"};
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    WindowHooks hooks;
    ASSERT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Filled);
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"Queue is derived from folder", "/home/ann/Pictures/"}));
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "folder menus"), hooks.calls.end());
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "caption Q: folder (3 Files)"),
              hooks.calls.end());

    // The saver keeps an empty hidden list for a folder queue; it shows no caption.
    startup.RunMode = ModeSaver;
    flags.ListFilled = false;
    hooks.calls.clear();
    ASSERT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Filled);
    EXPECT_TRUE(list.Lines.empty());
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"hourglass", "normal cursor"}));
}

// Messages run before the first entry and after every 64, not at each entry of thousands.
TEST_F(QueueListTest, TheSaverFillLetsMessagesRunAndStopsWhenClosing) {
    HandQueue q;
    std::vector<int> order;
    for (int slot = 1; slot <= 130; ++slot) {
        q.addRecord(slot, "/p/" + std::to_string(slot) + ".jpg");
        q.record(slot)[1119] = std::uint8_t(slot);  // tells the thumbnails apart
        q.commit();
        order.push_back(slot);
    }
    q.entries(order);
    startup.QueueFileName = file("Many.qu3");
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    startup.RunMode = ModeSaver;

    ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
    EXPECT_EQ(list.Lines.size(), 130u);
    EXPECT_EQ(platform.fakeEventPump.processCalls, 3) << "before entries 1, 65 and 129";

    std::string pathSeen;
    int thumbnailSeen = -1;
    platform.fakeEventPump.processCalls = 0;
    platform.fakeEventPump.scriptAt(2, [&] {
        // Code that runs between two records finds the last one read whole in the buffer.
        pathSeen = queue->Record.ImagePath();
        thumbnailSeen = queue->Record.Thumbnail()[0];
        flags.Closing = true;
    });
    flags.ListFilled = false;
    EXPECT_EQ(FillQueueList(ctx, *queue, list), FillResult::Stopped);
    EXPECT_EQ(pathSeen, "/p/64.jpg");
    EXPECT_EQ(thumbnailSeen, 64);
    EXPECT_EQ(list.Lines.size(), 64u);
    EXPECT_EQ(platform.fakeEventPump.processCalls, 2);
    EXPECT_FALSE(flags.ListFilling);
    EXPECT_FALSE(flags.ListFilled);

    // The configuration window's fill runs without letting messages run.
    startup.RunMode = ModeConfigure;
    flags.Closing = false;
    ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
    EXPECT_EQ(platform.fakeEventPump.processCalls, 2);
}

TEST_F(QueueListTest, ThePreviewStopsWhenItsPreviewBoxIsGone) {
    writeThreeEntries(false);
    startup.RunMode = ModePreview;
    WindowHooks hooks;
    hooks.boxExists = false;
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Stopped);
    EXPECT_TRUE(flags.Closing);
    EXPECT_TRUE(list.Lines.empty());
}

TEST_F(QueueListTest, ARecordThatCannotBeReadIsReportedAndTheListKeepsWhatWasFilled) {
    writeThreeEntries(false);
    // Another process cut the file after the load: the third entry's record is gone.
    std::filesystem::resize_file(startup.QueueFileName, RecordOffset(3) + 100);
    WindowHooks hooks;
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Failed);
    EXPECT_EQ(list.Lines.size(), 2u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Read beyond end of file"}));
    EXPECT_FALSE(flags.ListFilling);
    EXPECT_FALSE(flags.ListFilled);
    EXPECT_EQ(hooks.calls.back(), "commands shown");

    std::filesystem::remove(startup.QueueFileName);
    EXPECT_EQ(FillQueueList(ctx, *queue, list, &hooks), FillResult::Failed);
    EXPECT_EQ(messages().back(), "No such file or directory");
}

TEST_F(QueueListTest, EveryLineMatchesItsRecordWhateverTheOrderOfTheSlots) {
    // Runs of consecutive slots longer than one read, then slots in falling order.
    std::vector<int> order;
    for (int s = 1; s <= 100; ++s) order.push_back(s);
    for (int s = 130; s > 100; --s) order.push_back(s);
    HandQueue q;
    for (int s = 1; s <= 130; ++s) q.addRecord(s, "/p/" + std::to_string(s) + ".jpg", s % 2, s % 4);
    q.entries(order);
    Bytes& last = q.record(101);
    last[1119] = 0xFF;
    last[5000] = 0x42;
    q.commit();
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
    ASSERT_EQ(list.Lines.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int slot = order[i];
        ASSERT_EQ(list.Lines[i].Caption, "/p/" + std::to_string(slot) + ".jpg");
        ASSERT_EQ(list.Lines[i].EntryNumber, int(i) + 1);
        const int mode = slot % 4;
        const bool tiled = slot % 2 != 0;
        const int icon = mode == 3   ? IconResizeUnknown
                         : mode == 2 ? (tiled ? 1 : 3)
                                     : (tiled ? 5 : 2);
        ASSERT_EQ(list.Lines[i].ImageIndex, icon) << slot;
    }
    // The record buffer holds the last record read, thumbnail included.
    EXPECT_EQ(queue->Record.ImagePath(), "/p/101.jpg");
    EXPECT_EQ(queue->Record.Thumbnail()[0], 0xFF);
    EXPECT_EQ(queue->Record.Thumbnail()[5000 - 1119], 0x42);
}

// The lines a saver has read ahead (in parts, for a long queue) are the lines, icons, order
// and last record its own fill reads; a read that fails is reported the same way.
TEST_F(QueueListTest, TheSaversLinesReadAheadAreTheLinesItsFillReads) {
    struct Case {
        const char* name;
        int entries;
        bool sorted, fileNameOnly, cut;
    };
    const Case cases[] = {{"a few entries", 130, false, false, false},
                          {"read in four parts", 1100, false, false, false},
                          {"sorted by name, file names only", 700, true, true, false},
                          {"records cut off from the third part on", 1100, false, false, true}};
    startup.RunMode = ModeSaver;
    for (const Case& c : cases) {
        // Slots in falling order after the first half: the runs break where parts meet too.
        std::vector<int> order;
        for (int slot = 1; slot <= c.entries / 2; ++slot) order.push_back(slot);
        for (int slot = c.entries; slot > c.entries / 2; --slot) order.push_back(slot);
        HandQueue q;
        for (int slot = 1; slot <= c.entries; ++slot) {
            q.addRecord(slot, "/p" + std::to_string(slot % 7) + "/" + std::to_string(slot) + ".jpg",
                        slot % 2, slot % 4);
            q.record(slot)[1119] = std::uint8_t(slot);
            q.commit();
        }
        q.entries(order);
        q.bytes[266] = c.sorted ? 1 : 0;
        writeFile(startup.QueueFileName, q.bytes);
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded) << c.name;
        // Another process cut the file after the load: slots from 1000 on are gone, the
        // first of them at entry 551 (slot 1100), where the third part begins.
        if (c.cut) std::filesystem::resize_file(startup.QueueFileName, RecordOffset(1000) + 100);
        settings.FileNameOnly = c.fileNameOnly;

        flags.ListFilled = false;
        const FillResult readHere = FillQueueList(ctx, *queue, list);
        const QueueList expected = list;
        const ImageRecord expectedRecord = queue->Record;
        const std::size_t messagesBefore = messages().size();

        QueueLinesAhead ahead;
        ahead.start(startup.QueueFileName, queue->Header, settings.FileNameOnly);
        queue->Record = ImageRecord();
        flags.ListFilled = false;
        list = QueueList{};
        EXPECT_EQ(FillQueueList(ctx, *queue, list, nullptr, &ahead), readHere) << c.name;
        EXPECT_FALSE(ahead.isFor(queue->Header)) << c.name << ": taken once";
        ASSERT_EQ(list.Lines.size(), expected.Lines.size()) << c.name;
        for (std::size_t i = 0; i < list.Lines.size(); ++i) {
            ASSERT_EQ(list.Lines[i].Caption, expected.Lines[i].Caption) << c.name << " " << i;
            ASSERT_EQ(list.Lines[i].EntryNumber, expected.Lines[i].EntryNumber) << c.name;
            ASSERT_EQ(list.Lines[i].ImageIndex, expected.Lines[i].ImageIndex) << c.name;
        }
        EXPECT_EQ(list.ColumnWidth, expected.ColumnWidth) << c.name;
        EXPECT_TRUE(queue->Record.raw() == expectedRecord.raw()) << c.name;
        if (c.cut) {
            EXPECT_EQ(readHere, FillResult::Failed);
            EXPECT_EQ(expected.Lines.size(), 550u);
            ASSERT_EQ(messages().size(), messagesBefore + 1);
            EXPECT_EQ(messages().back(), messages()[messagesBefore - 1]);
        }
    }
}

// Lines read for another header (the queue changed and was loaded again) are not taken.
TEST_F(QueueListTest, LinesReadAheadForAnotherHeaderAreNotTaken) {
    writeThreeEntries(false);
    startup.RunMode = ModeSaver;
    QueueHeader before = queue->Header;
    before.SetDisplayOrder(before.DisplayOrder() == 1 ? 2 : 1);
    QueueLinesAhead ahead;
    ahead.start(startup.QueueFileName, before, false);
    EXPECT_FALSE(ahead.isFor(queue->Header));
    ASSERT_EQ(FillQueueList(ctx, *queue, list, nullptr, &ahead), FillResult::Filled);
    EXPECT_EQ(list.Lines.size(), 3u);
    EXPECT_TRUE(ahead.isFor(before)) << "still there, not taken";
}

TEST(QueueCaptionText, RunsTheNumberInto) {
    EXPECT_EQ(QueueCaptionText("untitled", 12), "Q: untitled (12 Files)");
}

TEST(ListIconFor, FollowsTheTableForTiledAndSinglePictures) {
    struct Case {
        int resizeMode, width, height, smallMode, largeMode;
        int tiledIcon, singleIcon;
    };
    // Threshold 100 x 100.
    const Case cases[] = {
        {2, 50, 50, 0, 0, 1, 3},    // not resized
        {0, 0, 0, 0, 0, 5, 2},      // proportional
        {1, 500, 500, 2, 2, 5, 2},  // stretched
        {3, 0, 0, 2, 2, 1, 3},      // default, both defaults keep the size: size not needed
        {3, 0, 0, 0, 2, 4, 4},      // default, size not known yet
        {3, 100, 500, 2, 0, 1, 3},  // small (a side equal to the threshold counts as small)
        {3, 101, 101, 2, 0, 5, 2},  // large, large ones are resized
        {3, 101, 101, 0, 2, 1, 3},  // large, large ones keep their size
        {3, 50, 500, 0, 2, 5, 2},   // small, small ones are resized
        {7, 50, 50, 2, 2, 4, 4},    // no such resize mode
    };
    QueueState q;
    q.Header.SetThresholdWidth(100);
    q.Header.SetThresholdHeight(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.resizeMode << " " << c.width << "x" << c.height
                                          << " " << c.smallMode << "/" << c.largeMode);
        q.Header.SetSmallResizeMode(c.smallMode);
        q.Header.SetLargeResizeMode(c.largeMode);
        q.Record.SetResizeMode(c.resizeMode);
        q.Record.SetPictureWidth(c.width);
        q.Record.SetPictureHeight(c.height);
        q.Record.SetTiled(1);
        EXPECT_EQ(ListIconFor(q), c.tiledIcon);
        q.Record.SetTiled(0);
        EXPECT_EQ(ListIconFor(q), c.singleIcon);
    }
    q.Header.SetFolderQueue(1);
    EXPECT_EQ(ListIconFor(q), IconFolderQueue);
}

}  // namespace
}  // namespace moravin
