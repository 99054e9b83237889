// Making a queue file never writes through a name someone else planted: a new file is made
// exclusively beside its target and renamed into place, and in a folder that others can
// write a symlink or another user's file is refused. A damaged queue is copied only from the
// regular file at its name; temporaries a killed process left are cleared.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "queue/queue_replace.h"
#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

class QueueCreationTest : public QueueTest {
protected:
    QueueCreationTest() {
        victim = file("victim.txt");
        writeFile(victim, victimBytes);
    }
    // The names in the folder other than the victim and the queue.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "victim.txt" && name != "untitled.qu3") names.push_back(name);
        }
        return names;
    }
    std::string victim;
    const Bytes victimBytes = Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'};
};

TEST_F(QueueCreationTest, APlantedNameInAFolderOthersCanWriteIsRefused) {
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);  // as /tmp, or an installation folder left open
    // A symlink to the victim's file, and a file of another user (the victim's own queue).
    ASSERT_EQ(::symlink(victim.c_str(), startup.QueueFileName.c_str()), 0);
    const std::string foreign = file("foreign.qu3");
    writeFile(foreign, victimBytes);
    const bool canChown = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;
    for (const std::string& path : {startup.QueueFileName, foreign}) {
        if (path == foreign && !canChown) continue;  // another user's file needs root to make
        SCOPED_TRACE(path);
        startup.QueueFileName = path;
        flags.Closing = false;
        platform.fakeDialogs.messages.clear();
        EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Unusable);
        EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read " + path +
                                                        ". May be a permissions issue."}));
        EXPECT_FALSE(CreateQueueFile(path, queue->Header));
    }
    EXPECT_EQ(readFile(victim), victimBytes);
    EXPECT_EQ(readFile(foreign), victimBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(file("untitled.qu3")));
    EXPECT_FALSE(std::filesystem::exists(file("untitled.qu3.damaged")));
}

TEST_F(QueueCreationTest, ANewQueueIsMadeBesideItsNameAndRenamedIntoPlace) {
    // In a folder of the user's own, a symlink of that name is replaced, never written through.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(victim.c_str(), startup.QueueFileName.c_str()), 0);
    ASSERT_TRUE(CreateQueueFile(startup.QueueFileName, queue->Header));
    EXPECT_EQ(readFile(victim), victimBytes);
    EXPECT_FALSE(std::filesystem::is_symlink(startup.QueueFileName));
    EXPECT_EQ(readFile(startup.QueueFileName).size(), 25600u);

    // A new file gets the usual permissions; a replaced one keeps its own.
    const std::string fresh = file("fresh.qu3");
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(CreateQueueFile(fresh, queue->Header));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::chmod(fresh.c_str(), 0600), 0);
    ASSERT_TRUE(CreateQueueFile(fresh, queue->Header));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(fresh.c_str());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(QueueCreationTest, TheDamagedCopyIsMadeOnlyFromTheRegularFileAtTheName) {
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    // A link at the queue's name to a file that is no queue: its target is neither linked nor
    // copied as the damaged queue, nor replaced.
    ASSERT_EQ(::symlink(victim.c_str(), startup.QueueFileName.c_str()), 0);
    EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Unusable);
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the target was linked as the damaged copy";
    EXPECT_EQ(readFile(victim), victimBytes);
    EXPECT_FALSE(std::filesystem::exists(startup.QueueFileName + ".damaged"));

    // A regular file is copied, byte for byte, before it is replaced.
    ::unlink(startup.QueueFileName.c_str());
    writeFile(startup.QueueFileName, victimBytes);
    flags.Closing = false;
    EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(readFile(startup.QueueFileName + ".damaged"), victimBytes);
    EXPECT_EQ(readFile(startup.QueueFileName).size(), 25600u);
}

TEST_F(QueueCreationTest, StaleTemporariesOfOursGoWhenTheFolderIsNextWritten) {
    const auto plant = [&](const std::string& name, int ageSeconds) {
        writeFile(file(name), victimBytes);
        const std::time_t then = std::time(nullptr) - ageSeconds;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ::utimensat(AT_FDCWD, file(name).c_str(), times, 0);
    };
    plant(".killed.qu3.Ab12Cd", 3600);  // a Save As killed an hour ago
    plant(".Other.QU3.x9Y8z7", 120);    // any case of the extension
    plant(".busy.qu3.Qw3Er4", 0);       // another process may be writing it now
    plant(".notes.txt.Ab12Cd", 3600);   // not a queue's
    plant(".killed.qu3.Ab12C", 3600);   // not our pattern
    plant("killed.qu3.Ab12Cd", 3600);
    ASSERT_TRUE(CreateQueueFile(startup.QueueFileName, queue->Header));
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".busy.qu3.Qw3Er4", ".killed.qu3.Ab12C",
                                              ".notes.txt.Ab12Cd", "killed.qu3.Ab12Cd"}));
}

}  // namespace
}  // namespace moravin
