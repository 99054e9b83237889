// The queue-file commands as a controller, without a window: what they ask of the view, the
// questions that destroy something answered No by default, and the queue file's bytes.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#include "config/queue_commands.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_files.h"

namespace moravin {
namespace {

// Each recorded step adds one word to a shared list, so one vector comparison checks the steps and
// their order. The path given to pointQueueFolder is dropped, and dialogOwner leaves no entry, so
// merely asking a question keeps the list empty.
struct RecordedView : QueueCommandsView {
    void pausePreview(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void waitForPreviewStep() override { calls.push_back("wait"); }
    void emptyList() override { calls.push_back("empty"); }
    void refillList() override { calls.push_back("refill"); }
    void clearSelection() override { calls.push_back("clear"); }
    void pointQueueFolder(const std::string&) override { calls.push_back("point"); }
    void readQueueFolder() override { calls.push_back("read"); }
    QObject* dialogOwner() override { return nullptr; }
    std::vector<std::string> calls;
};

// Reads the count from the disk, not from the QueueState, so it proves what was written. Bytes 268
// and 269 are joined low byte first and taken as signed: 01 00 gives 1, FF FF gives -1. The file
// must hold at least 270 bytes.
int entryCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    return std::int16_t(std::uint16_t(std::uint8_t(b[268]) | (std::uint8_t(b[269]) << 8)));
}

TEST(QueueCommands, ClearingAsksWithNoAsItsDefaultAndPausesThePreviewOnEveryWayOut) {
    FakeProcess p;
    QTemporaryDir dir;
    p.startup.RunMode = ModeConfigure;
    p.startup.QueueFileName = dir.filePath("clear.qu3").toStdString();
    QueueState queue;
    ASSERT_EQ(LoadQueueFile(p.ctx, queue), LoadResult::Loaded);
    // One entry gives the clearing something to lose; it must be written out too, since entryCount
    // looks at the file.
    queue.Header.SetEntryCount(1);
    queue.Header.SetSlotTable(0, 1);
    queue.Header.SetEntryOrder(0, 1);
    WriteQueueHeader(p.ctx, queue);
    QueueHooks hooks;
    RecordedView view;
    QueueCommands commands(p.ctx, queue, hooks, view);

    commands.ClearQueue();  // unanswered: Return, which is No
    ASSERT_EQ(p.platform.fakeDialogs.messages.size(), 1u);
    EXPECT_EQ(p.platform.fakeDialogs.messages[0].text, kClearQueueQuestion);
    EXPECT_EQ(p.platform.fakeDialogs.messages[0].defaultButton, MessageDefault::No);
    EXPECT_EQ(entryCount(p.startup.QueueFileName), 1);
    EXPECT_TRUE(view.calls.empty());

    // The refused call left view.calls empty, so the list compared below comes from this call
    // alone.
    p.platform.fakeDialogs.answers = {MessageResult::Yes};
    commands.ClearQueue();
    EXPECT_EQ(entryCount(p.startup.QueueFileName), 0);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"pause", "wait", "empty", "clear", "resume"}));
}

}  // namespace
}  // namespace moravin
