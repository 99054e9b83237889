#include "platform/linux/saver_instance_lock.h"

#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace moravin {

FlockSaverInstanceLock::FlockSaverInstanceLock(std::string folder) : folder_(std::move(folder)) {}

FlockSaverInstanceLock::~FlockSaverInstanceLock() {
    release();
}

bool FlockSaverInstanceLock::acquire() {
    if (fd_ >= 0) return true;
    const std::string folder = folder_.empty() ? privateRuntimeFolder() : folder_;
    // Without a folder or a lock file the saver still starts: a lock that cannot be had must
    // not keep the only saver from running.
    if (folder.empty()) return true;
    const std::string path = folder + "/saver.lock";
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    fd_ = fd;
    return true;
}

void FlockSaverInstanceLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor of the open file gives the lock up
    fd_ = -1;
}

}  // namespace moravin
