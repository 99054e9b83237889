// The folder watcher on real files: name changes set FolderChanged, content changes do not,
// and a stop ends the thread promptly.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "queue/filthread.h"
#include "queue_fixture.h"
#include "within.h"

namespace moravin {
namespace {

using namespace moravin::testing;
using namespace std::chrono_literals;

// Runs the watcher thread on a real directory and checks which changes reach the queue's
// FolderChanged flag and how the thread ends. The fixture fills a folder, starts a watch on it and
// waits until Watching is set; tests then change files and poll the flag, since the thread reports
// on its own time. The flags are shared between the test and the thread, so the order of clearing,
// changing and waiting matters. The last two tests use a queue of their own, for a folder that
// does not exist and for destruction during a watch.
class FolderWatcherTest : public QueueTest {
protected:
    void SetUp() override {
        watched = file("watched");
        std::filesystem::create_directory(watched);
        // Made before the watch starts, so that these files are not themselves seen as changes.
        writeFile(watched + "/old.jpg", Bytes(100, 1));
        std::filesystem::create_directory(watched + "/sub");
        TFileThread& watcher = StartWatching(*queue, watched);
        // StartWatching may return before the thread is watching; a change made before Watching is
        // set could be missed.
        ASSERT_TRUE(within(1s, [&] { return queue->Watching.load(); }));
        EXPECT_FALSE(watcher.Finished());
    }
    // True when the change sets FolderChanged within a second.
    bool noticed(const std::function<void()>& change, std::chrono::milliseconds wait = 1000ms) {
        // Cleared before the change, as clearing it afterwards could wipe out a notice that had
        // already arrived. A noticed change returns early, while an unnoticed one costs the whole
        // wait.
        queue->FolderChanged = false;
        change();
        return within(wait, [&] { return queue->FolderChanged.load(); });
    }
    std::string watched;
};

TEST_F(FolderWatcherTest, NameChangesAreNoticed) {
    EXPECT_TRUE(
        noticed([&] { std::filesystem::copy_file(watched + "/old.jpg", watched + "/copy.jpg"); }));
    EXPECT_TRUE(
        noticed([&] { std::filesystem::rename(watched + "/copy.jpg", watched + "/renamed.jpg"); }));
    EXPECT_TRUE(noticed([&] { std::filesystem::remove(watched + "/renamed.jpg"); }));
    // Written outside first, so that the move is the only thing the watched folder sees.
    writeFile(file("outside.jpg"), Bytes(5, 2));
    EXPECT_TRUE(
        noticed([&] { std::filesystem::rename(file("outside.jpg"), watched + "/moved-in.jpg"); }));
    EXPECT_TRUE(noticed(
        [&] { std::filesystem::rename(watched + "/moved-in.jpg", file("moved-out.jpg")); }));
    EXPECT_TRUE(queue->Watching);
}

TEST_F(FolderWatcherTest, ContentAttributeAndSubfolderChangesAreNot) {
    // The file exists already, so going from 100 to 300 bytes changes its content but no name. The
    // shorter wait is used because an expected silence always runs to its end.
    EXPECT_FALSE(noticed([&] { writeFile(watched + "/old.jpg", Bytes(300, 7)); }, 300ms));
    EXPECT_FALSE(noticed(
        [&] {
            std::filesystem::permissions(watched + "/old.jpg", std::filesystem::perms::owner_read);
        },
        300ms));
    // A new name, but in sub: the watched folder's own list of names stays the same.
    EXPECT_FALSE(noticed([&] { writeFile(watched + "/sub/deep.jpg", Bytes(3, 3)); }, 300ms));
}

TEST_F(FolderWatcherTest, StopWatchingEndsTheThreadPromptly) {
    // Taken before the stop and read after it, so the stopped thread object has to stay until a
    // new watcher replaces it.
    TFileThread& watcher = *queue->Watcher;
    const auto start = std::chrono::steady_clock::now();
    StopWatching(*queue);
    // Watching must be false as soon as the stop returns, without waiting for the thread; the
    // second check shows that the thread's end does not set it again.
    EXPECT_FALSE(queue->Watching);
    EXPECT_TRUE(within(1s, [&] { return watcher.Finished(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(watcher.ExitCode(), 0);
    EXPECT_FALSE(queue->Watching);
    // A new name that a live watch would report. The file also serves below, where its removal
    // shows that the new watcher works.
    EXPECT_FALSE(noticed([&] { writeFile(watched + "/late.jpg", Bytes(1, 1)); }, 200ms));

    // A new watcher replaces the stopped one and works as before.
    StartWatching(*queue, watched);
    ASSERT_TRUE(within(1s, [&] { return queue->Watching.load(); }));
    EXPECT_TRUE(noticed([&] { std::filesystem::remove(watched + "/late.jpg"); }));
}

TEST_F(FolderWatcherTest, TheWatchedFolderGoingAwayIsAChangeAndEndsTheWatch) {
    TFileThread& watcher = *queue->Watcher;
    std::filesystem::remove_all(watched);
    // Nobody calls StopWatching here; the thread has to end by itself.
    EXPECT_TRUE(within(1s, [&] { return watcher.Finished(); }));
    EXPECT_TRUE(queue->FolderChanged);
    EXPECT_FALSE(queue->Watching);
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedEndsAtOnceWithTheSystemsError) {
    QueueState queue;
    TFileThread& watcher = StartWatching(queue, "/no/such/folder");
    EXPECT_TRUE(within(1s, [&] { return watcher.Finished(); }));
    // The exit code carries the errno of the failure, where a requested stop gives 0.
    EXPECT_EQ(watcher.ExitCode(), ENOENT);
    EXPECT_FALSE(queue.Watching);
}

TEST(FolderWatcher, TheQueueStateStopsItsWatcherBeforeItGoesAway) {
    char name[] = "/tmp/moravin-watch-XXXXXX";
    const std::string folder = ::mkdtemp(name);
    // Started outside the block, so the limit covers starting the watch, waiting for it and the
    // queue's destructor.
    const auto start = std::chrono::steady_clock::now();
    {
        QueueState queue;
        StartWatching(queue, folder);
        ASSERT_TRUE(within(1s, [&] { return queue.Watching.load(); }));
    }  // the watcher thread is joined here; the sanitizers would see a late write
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace moravin
