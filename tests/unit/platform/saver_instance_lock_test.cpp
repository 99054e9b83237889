// The saver instance lock on Linux: one holder at a time, given up on release, and a private
// runtime folder that is refused when others can enter it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/linux/saver_instance_lock.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("moravin-lock-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

}  // namespace

TEST(SaverInstanceLock, OneHolderAtATimeUntilItReleases) {
    Folder folder;
    // Two locks in one process stand for two processes: flock locks belong to the open file.
    FlockSaverInstanceLock first(folder.path.string()), second(folder.path.string());
    EXPECT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire()) << "taking it again while held";
    EXPECT_FALSE(second.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
    EXPECT_FALSE(first.acquire());
}

TEST(SaverInstanceLock, WithoutAPlaceForTheLockTheSaverStillStarts) {
    Folder folder;
    FlockSaverInstanceLock lock((folder.path / "missing").string());
    EXPECT_TRUE(lock.acquire());
}

TEST(SaverInstanceLock, RuntimeFolderIsPrivate) {
    Folder folder;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    const std::string runtime = privateRuntimeFolder();
    EXPECT_EQ(runtime, (folder.path / "moravin").string());
    struct stat st {};
    ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(runtime.c_str(), 0755);
    EXPECT_EQ(privateRuntimeFolder(), "") << "a folder others can enter is not used";
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}
