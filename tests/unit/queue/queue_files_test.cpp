// The whole-queue-file rules: the queue files of a folder, the extension rules of new and
// saved names, and the copy under another name.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "queue/queue_files.h"
#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

// Checks the rules for whole queue files against a private temporary folder. The name rules are
// pure string mappings, tried through tables of typed and expected names. The listing and copy
// tests put real files on disk and compare names or bytes afterwards.
TEST(QueueNames, ExtensionRules) {
    // An extension already there in any case is kept, but a bare ".qu3" counts as a name without
    // one and becomes ".qu3.QU3".
    const std::vector<std::pair<std::string, std::string>> fresh{
        {"/q/ab", "/q/ab.QU3"},           {"ab", "ab.QU3"},
        {"/q/Holiday", "/q/Holiday.QU3"}, {"/q/kept.qu3", "/q/kept.qu3"},
        {"/q/Kept.Qu3", "/q/Kept.Qu3"},   {".qu3", ".qu3.QU3"}};
    for (const auto& [typed, stored] : fresh) EXPECT_EQ(NewQueueName(typed), stored) << typed;
    // Saved names get the lower-case extension, and an ending "qu3" is enough even without its
    // dot.
    const std::vector<std::pair<std::string, std::string>> saved{
        {"/q/copy", "/q/copy.qu3"}, {"/q/copy.QU3", "/q/copy.QU3"}, {"/q/copyqu3", "/q/copyqu3"}};
    for (const auto& [typed, stored] : saved) EXPECT_EQ(SaveAsQueueName(typed), stored) << typed;
}

class QueueFilesTest : public QueueTest {};

TEST_F(QueueFilesTest, TheFolderListsItsQueueFilesInAnyCaseAlphabetically) {
    for (const char* name : {"b.qu3", "A.QU3", "c.Qu3", "d.qu2", "e.qu3.bak"})
        writeFile(file(name), Bytes{1});
    // A directory with a matching name must not be listed.
    std::filesystem::create_directory(file("f.qu3"));
    EXPECT_EQ(QueueFilesIn(folder), (std::vector<std::string>{"A.QU3", "b.qu3", "c.Qu3"}));
}

TEST_F(QueueFilesTest, ACopyIsByteForByteAndAFailedOneLeavesTheTargetAlone) {
    HandQueue q;
    // Slot 2 makes the file 25600 + 2 * 5120 + 5120 = 40960 bytes long.
    q.addRecord(2, "/p/a.jpg");
    q.entries({2});
    writeFile(file("from.qu3"), q.bytes);
    writeFile(file("to.qu3"), Bytes{9, 9});
    ASSERT_TRUE(CopyQueueFile(file("from.qu3"), file("to.qu3")));
    EXPECT_EQ(readFile(file("to.qu3")), q.bytes);

    writeFile(file("kept.qu3"), Bytes{7});
    EXPECT_FALSE(CopyQueueFile(file("missing.qu3"), file("kept.qu3")));
    EXPECT_EQ(readFile(file("kept.qu3")), Bytes{7});
    // A folder that cannot be written leaves no half copy behind.
    std::filesystem::create_directory(file("ro"));
    // The mode 0555 stops new files in the folder, not writes into this existing one, so the
    // refusal expected below depends on the copy needing to create a file there.
    writeFile(file("ro/kept.qu3"), Bytes{7});
    ::chmod(file("ro").c_str(), 0555);
    // Root ignores the permission bits, so the copy would not fail.
    if (::geteuid() != 0) {
        EXPECT_FALSE(CopyQueueFile(file("from.qu3"), file("ro/kept.qu3")));
        EXPECT_EQ(readFile(file("ro/kept.qu3")), Bytes{7});
    }
    ::chmod(file("ro").c_str(), 0755);
}

}  // namespace
}  // namespace moravin
