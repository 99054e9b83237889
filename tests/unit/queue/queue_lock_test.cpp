// The queue lock between processes: a writer whose lock another process holds beyond the wait
// writes nothing, tells the user that it waits and gives up once, not eleven times; every name
// of one file shares one lock, which lives in the runtime folder and never beside the queue;
// a file replaced under the lock stays locked under its new identity. A full disk is said.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/runtime_folder.h"
#include "queue/queue_entries.h"
#include "queue/queue_list.h"
#include "queue/queue_lock.h"
#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class QueueLockTest : public QueueTest {
protected:
    QueueLockTest() {
        HandQueue q;
        q.addRecord(1, "/pics/one.jpg");
        q.addRecord(2, "/pics/two.jpg");
        q.entries({1, 2});
        writeFile(startup.QueueFileName, q.bytes);
        picture = file("three.jpg");
        writeFile(picture, Bytes{1, 2, 3});
    }
    void shortWaits(QueueState& q) {
        q.LockWait.milliseconds = 150;
        q.LockWait.noticeAfter = 50;
        q.LockWait.onLongWait = [this] { ++told; };
        q.LockWait.onWaitEnded = [this] { ++untold; };
    }
    std::vector<std::string> lockFilesBesideTheQueue() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".lock") names.push_back(entry.path().string());
        return names;
    }
    std::string picture;
    int told = 0, untold = 0;
    QueueList list;
};

TEST_F(QueueLockTest, NoWriterWritesWhileAnotherProcessHoldsTheLock) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    shortWaits(*queue);
    const Bytes before = readFile(startup.QueueFileName);
    struct Writer {
        const char* name;
        std::function<bool()> write;  // true when it reported the refusal as it should
    };
    EntryCommand command{ctx, *queue, list};
    const std::vector<Writer> writers = {
        {"an addition",
         [&] {
             return AddImageRecord(command, picture) == AddResult::Failed &&
                    messages().back() == kNotAddedMessage;
         }},
        {"a header write of changed entries",
         [&] {
             queue->Header.SetEntryCount(1);
             const bool refused = !WriteQueueHeader(ctx, *queue);
             queue->Header.SetEntryCount(2);
             return refused;
         }},
        {"a deletion",
         [&] {
             list.Lines.clear();
             FillQueueList(ctx, *queue, list, nullptr);
             DeleteSelectedEntries(command, {true, false}, 1,
                                   [](const std::string&) { return true; });
             return queue->Header.EntryCount() == 1;  // in memory only
         }},
        {"a thumbnail",
         [&] {
             return ReadImageRecord(ctx, *queue, 2) &&
                    WriteThumbnailFields(ctx, *queue, 2) == RecordPatch::Locked;
         }},
    };
    const QueueLock holder(startup.QueueFileName);  // another process's, on its own descriptor
    ASSERT_TRUE(holder.held());
    for (const Writer& w : writers) {
        told = untold = 0;
        const auto started = Clock::now();
        EXPECT_TRUE(w.write()) << w.name;
        const auto took = Clock::now() - started;
        EXPECT_EQ(readFile(startup.QueueFileName), before) << w.name << " wrote without the lock";
        EXPECT_GE(took, 150ms) << w.name;
        EXPECT_LT(took, 1s) << w.name << " waited more than once";
        EXPECT_GE(told, 1) << w.name << " did not tell that it waits";
        EXPECT_EQ(told, untold) << w.name;
        EXPECT_FALSE(queue->QueueFileBusy) << w.name;
    }
}

TEST_F(QueueLockTest, TheSaverAndTheQueueMakerWaitForEachOtherAndThenBothAdditionsStay) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    auto other = std::make_unique<QueueState>();
    ASSERT_EQ(LoadQueueFile(ctx, *other), LoadResult::Loaded);
    std::optional<QueueLock> holder;
    holder.emplace(startup.QueueFileName);
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        holder.reset();
    });
    int slot = 0;
    ASSERT_TRUE(queue->Record.InitNewRecord("/pics/three.jpg", queue->Header, 1024, 768));
    EXPECT_EQ(AppendQueueEntry(ctx, *queue, slot), AppendResult::Added);  // waited, then wrote
    release.join();
    ASSERT_TRUE(other->Record.InitNewRecord("/pics/four.jpg", other->Header, 1024, 768));
    EXPECT_EQ(AppendQueueEntry(ctx, *other, slot), AppendResult::Added);
    const Bytes b = readFile(startup.QueueFileName);
    EXPECT_EQ(getI16(b, 268), 4);
    EXPECT_EQ(getText(b, 25600 + 3 * 5120), "/pics/three.jpg");
    EXPECT_EQ(getText(b, 25600 + 4 * 5120), "/pics/four.jpg");
}

TEST_F(QueueLockTest, EveryNameOfOneFileSharesOneLockAndNoneSitsBesideIt) {
    const std::string link = file("link.qu3");
    ASSERT_EQ(::symlink(startup.QueueFileName.c_str(), link.c_str()), 0);
    // An empty lock file an earlier version left beside the queue goes.
    writeFile(startup.QueueFileName + ".lock", {});
    const QueueLockWait quick{100, 1000, nullptr, nullptr};
    for (const auto& [held, other] :
         {std::pair{link, startup.QueueFileName}, std::pair{startup.QueueFileName, link}}) {
        const QueueLock holder(held, quick);
        ASSERT_TRUE(holder.held());
        EXPECT_TRUE(QueueLock(other, quick).refused()) << other << " was not kept out by " << held;
        EXPECT_EQ(QueueLock::LockFileFor(held), QueueLock::LockFileFor(other));
    }
    EXPECT_EQ(QueueLock::LockFileFor(link).rfind(privateRuntimeFolder() + "/", 0), 0u);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EntryCommand command{ctx, *queue, list};
    EXPECT_EQ(AddImageRecord(command, picture), AddResult::Added);
    EXPECT_EQ(lockFilesBesideTheQueue(), std::vector<std::string>{});
}

TEST_F(QueueLockTest, AFileReplacedUnderTheLockStaysLockedUnderItsNewIdentity) {
    const QueueLockWait quick{100, 1000, nullptr, nullptr};
    QueueLock holder(startup.QueueFileName, quick);
    const std::string before = QueueLock::LockFileFor(startup.QueueFileName);
    ASSERT_TRUE(CreateQueueFile(startup.QueueFileName, queue->Header));  // a new inode
    ASSERT_NE(QueueLock::LockFileFor(startup.QueueFileName), before);
    holder.follow(startup.QueueFileName);
    EXPECT_TRUE(QueueLock(startup.QueueFileName, quick).refused());
    // A queue that does not exist yet is locked by its folder and name.
    const std::string missing = file("new.qu3");
    const QueueLock first(missing, quick);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(QueueLock(missing, quick).refused());
    EXPECT_FALSE(QueueLock(file("other.qu3"), quick).refused());
}

// A disk that takes no more bytes (here: a file size limit at the queue's present size) is
// said with the write-error message, and the queue file stays exactly as it was.
TEST_F(QueueLockTest, AnAdditionToAFullDiskSaysSoAndLeavesTheFileWhole) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    const Bytes before = readFile(startup.QueueFileName);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    full.rlim_cur = rlim_t(before.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    EntryCommand command{ctx, *queue, list};
    const AddResult result = AddImageRecord(command, picture);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, AddResult::Failed);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), kWriteErrorMessage);
    EXPECT_EQ(readFile(startup.QueueFileName), before);
    EXPECT_EQ(queue->Header.EntryCount(), 2);
}

}  // namespace
}  // namespace moravin
