// Damaged queue files: reported once, never read or written outside their slotList, and the
// pictures that can still be trusted stay in the queue.

#include <gtest/gtest.h>

#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

class QueueDamageTest : public QueueTest {
protected:
    std::string damagedMessage() const {
        return startup.QueueFileName +
               " is damaged: some of its entries could not be trusted and were left out of the "
               "queue.  The other "
               "pictures are kept.";
    }
    std::vector<int> order() const {
        std::vector<int> slotList;
        for (int k = 0; k < queue->Header.EntryCount(); ++k)
            slotList.push_back(queue->Header.EntryOrder(k));
        return slotList;
    }
};

TEST_F(QueueDamageTest, AShortQueueHeaderStartsAgainAsAnEmptyQueue) {
    Bytes shortFile(1000, 0);
    std::memcpy(shortFile.data(), "QU3", 3);
    putI16(shortFile, 268, 5);
    writeFile(startup.QueueFileName, shortFile);

    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_FALSE(queue->QueueFileBusy);
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{startup.QueueFileName +
                                  " is damaged: it is shorter than a queue header.  It has been "
                                  "started again as an empty queue.  Its old content is kept in " +
                                  startup.QueueFileName + ".damaged."}));
    EXPECT_EQ(queue->Header.EntryCount(), 0);
    const Bytes b = readFile(startup.QueueFileName);
    EXPECT_EQ(b.size(), 25600u);
    EXPECT_EQ(getI16(b, 268), 0);
    EXPECT_EQ(readFile(startup.QueueFileName + ".damaged"), shortFile);
}

TEST_F(QueueDamageTest, AFileThatIsNoQueueIsKeptBesideItsReplacementNeverOverwritingAnEarlierCopy) {
    HandQueue q;
    for (int s = 1; s <= 4; ++s) q.addRecord(s, "/p" + std::to_string(s) + ".jpg");
    q.entries({1, 2, 3, 4});
    std::memcpy(q.bytes.data(), "XYZ", 3);  // a signature overwritten: 46 KB of a queue
    const std::string first = startup.QueueFileName + ".damaged";
    const std::string second = startup.QueueFileName + ".damaged.1";
    for (const std::string& kept : {first, second}) {
        SCOPED_TRACE(kept);
        writeFile(startup.QueueFileName, q.bytes);
        platform.fakeDialogs.messages.clear();
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_EQ(messages(), (std::vector<std::string>{
                                  startup.QueueFileName +
                                  " is not a queue file.  It has been started again as an empty "
                                  "queue.  Its old content is kept in " +
                                  kept + "."}));
        EXPECT_EQ(readFile(startup.QueueFileName).size(), 25600u);
        EXPECT_EQ(readFile(kept), q.bytes);
        q.bytes[30000] = 0x55;  // the next damaged file differs: the first copy must stay as it was
    }
    q.bytes[30000] = 0;
    EXPECT_EQ(readFile(first), q.bytes);
    // An empty file holds nothing to keep: it simply becomes a queue.
    writeFile(file("empty.qu3"), {});
    startup.QueueFileName = file("empty.qu3");
    platform.fakeDialogs.messages.clear();
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(std::filesystem::exists(file("empty.qu3.damaged")));
}

TEST_F(QueueDamageTest, AWrongCountKeepsEveryEntryTheSlotTableMarks) {
    // Entries 3, 1, 2 in that order; slot 4 was deleted (freed, its number left behind as a
    // leftover of EntryOrder); slot 5 is marked but its record lies beyond the end of the file.
    for (const int count : {-1, -32768, 7000}) {
        SCOPED_TRACE(count);
        HandQueue q;
        for (int s = 1; s <= 4; ++s) q.addRecord(s, "/p" + std::to_string(s) + ".jpg");
        q.entries({3, 1, 2});
        putI16(q.bytes, 13600 + 6, 4);  // leftover of the deleted entry
        putI16(q.bytes, 13600 + 8, 2);  // a leftover repeating a listed slot
        putI16(q.bytes, 1600 + 8, 5);
        putI16(q.bytes, 268, count);
        writeFile(startup.QueueFileName, q.bytes);
        platform.fakeDialogs.messages.clear();
        queue->DamageReportedFor.clear();

        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_EQ(order(), (std::vector<int>{3, 1, 2}));
        EXPECT_EQ(messages(), (std::vector<std::string>{damagedMessage()}));  // slot 5 is left out
        EXPECT_EQ(getI16(readFile(startup.QueueFileName), 268), 3);
    }
    // Nothing missing: the message says that every picture is kept.
    HandQueue q;
    for (int s = 1; s <= 2; ++s) q.addRecord(s, "/p" + std::to_string(s) + ".jpg");
    q.entries({2, 1});
    putI16(q.bytes, 268, -1);
    writeFile(startup.QueueFileName, q.bytes);
    platform.fakeDialogs.messages.clear();
    queue->DamageReportedFor.clear();
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(order(), (std::vector<int>{2, 1}));
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{startup.QueueFileName +
                                  " was damaged: its list of entries has been repaired.  Every "
                                  "picture is kept."}));
}

TEST_F(QueueDamageTest, EntriesThatCannotBeTrustedAreLeftOutAndTheRestKept) {
    struct Case {
        const char* what;
        int count;
        std::vector<int> stored;
        std::vector<int> kept;
    };
    // Records exist for slotList 1 .. 4; slot 9 lies beyond the end of the file.
    const Case cases[] = {
        {"slot zero", 3, {1, 0, 2}, {1, 2}},
        {"slot out of range", 3, {6001, 2, -5}, {2}},
        {"slot listed twice", 4, {3, 1, 3, 4}, {3, 1, 4}},
        {"record beyond the end of the file", 3, {2, 9, 4}, {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandQueue q;
        for (int s = 1; s <= 4; ++s) q.addRecord(s, "/p" + std::to_string(s) + ".jpg");
        q.entries(c.stored);
        putI16(q.bytes, 268, c.count);
        writeFile(startup.QueueFileName, q.bytes);
        platform.fakeDialogs.messages.clear();
        queue->DamageReportedFor.clear();

        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_EQ(messages(), (std::vector<std::string>{damagedMessage()}));
        EXPECT_EQ(order(), c.kept);
        for (int slot : c.kept) EXPECT_EQ(queue->Header.SlotTable(slot - 1), slot);

        // Only the header was rewritten; every record is where it was.
        const Bytes b = readFile(startup.QueueFileName);
        ASSERT_EQ(b.size(), q.bytes.size());
        EXPECT_TRUE(std::equal(b.begin() + 25600, b.end(), q.bytes.begin() + 25600));
        EXPECT_EQ(getI16(b, 268), int(c.kept.size()));

        // The repaired file loads without a further report.
        platform.fakeDialogs.messages.clear();
        queue->DamageReportedFor.clear();
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(order(), c.kept);
    }
}

TEST_F(QueueDamageTest, ACountAboveTheLimitKeepsTheFirst6000Entries) {
    HandQueue q;
    std::vector<int> slotList;
    for (int s = 1; s <= 6000; ++s) slotList.push_back(6001 - s);
    q.record(6000);  // the file reaches the last slot: all 6000 records exist
    q.entries(slotList);
    putI16(q.bytes, 268, 7000);
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(queue->Header.EntryCount(), 6000);
    EXPECT_EQ(queue->Header.EntryOrder(0), 6000);
    EXPECT_EQ(queue->Header.EntryOrder(5999), 1);
}

TEST_F(QueueDamageTest, TheSlotTableMarksExactlyTheSlotsOfTheEntriesKept) {
    HandQueue q;
    q.addRecord(1, "/listed.jpg");
    q.addRecord(2, "/other.jpg");
    putI16(q.bytes, 268, 1);
    putI16(q.bytes, 13600, 1);      // entry 1 is slot 1, but slot 1 is marked free
    putI16(q.bytes, 1600 + 2, 2);   // slot 2 is marked although nothing lists it: freed
    putI16(q.bytes, 1600 + 8, 77);  // a mark that is neither 0 nor its slot number
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    // No picture was left out, and the message says so.
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{startup.QueueFileName +
                                  " was damaged: its list of entries has been repaired.  Every "
                                  "picture is kept."}));
    for (int s = 1; s <= kMaxEntries; ++s)
        EXPECT_EQ(queue->Header.SlotTable(s - 1), s == 1 ? 1 : 0) << s;
    EXPECT_EQ(getI16(readFile(startup.QueueFileName), 1600 + 2), 0);
    queue->Header.SetEntryCount(2);
    EXPECT_EQ(AllocateSlot(*queue), 2);

    // The damage seen: 2020 slots left marked by entries that a damaged count lost. The queue
    // kept holds its 3980 entries, and every other slot can take a picture again.
    HandQueue lossy;
    lossy.record(6000);
    std::vector<int> kept;
    for (int s = 1; s <= 3980; ++s) kept.push_back(s);
    lossy.entries(kept);
    for (int s = 3981; s <= 6000; ++s) putI16(lossy.bytes, 1600 + 2 * std::size_t(s - 1), s);
    putI16(lossy.bytes, 13600 + 2 * 3980, 0);  // a gap where the lost entries were listed
    writeFile(startup.QueueFileName, lossy.bytes);
    queue->DamageReportedFor.clear();
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(queue->Header.EntryCount(), 3980);
    int marked = 0;
    for (int s = 1; s <= kMaxEntries; ++s) marked += queue->Header.SlotTable(s - 1) != 0;
    EXPECT_EQ(marked, 3980);
}

TEST_F(QueueDamageTest, OneFileIsReportedOncePerProcess) {
    HandQueue q;
    q.entries({1, 2});
    q.addRecord(1, "/a.jpg");  // no record for slot 2
    for (int i = 0; i < 2; ++i) {
        writeFile(startup.QueueFileName, q.bytes);  // damaged again, as a writer elsewhere left it
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_EQ(queue->Header.EntryCount(), 1);
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{damagedMessage()}));
}

}  // namespace
}  // namespace moravin
