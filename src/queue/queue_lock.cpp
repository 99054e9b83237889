#include "queue/queue_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/runtime_folder.h"

namespace moravin {
namespace {

using Clock = std::chrono::steady_clock;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// FNV-1a: the same on every run and in every process.
std::uint64_t nameHash(const std::string& name) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The queue file's identity as a lock file name; empty when neither it nor its folder exists.
std::string identityOf(const std::string& queuePath) {
    char name[96];
    struct stat st {};
    if (::stat(queuePath.c_str(), &st) == 0) {
        std::snprintf(name, sizeof name, "queue-%llx-%llx.lock", (unsigned long long)st.st_dev,
                      (unsigned long long)st.st_ino);
        return name;
    }
    if (::stat(folderOf(queuePath).c_str(), &st) != 0) return {};
    const std::size_t slash = queuePath.rfind('/');
    const std::string base = slash == std::string::npos ? queuePath : queuePath.substr(slash + 1);
    std::snprintf(name, sizeof name, "queue-%llx-%llx-%llx.lock", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (unsigned long long)nameHash(base));
    return name;
}

int openLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Earlier versions kept an empty "<queue>.lock" beside the queue: it goes when next seen.
void removeOldLockBeside(const std::string& queuePath) {
    const std::string old = queuePath + ".lock";
    struct stat st {};
    if (::lstat(old.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_uid == ::getuid())
        ::unlink(old.c_str());
}

}  // namespace

std::string QueueLock::LockFileFor(const std::string& queuePath) {
    const std::string folder = privateRuntimeFolder();
    const std::string identity = identityOf(queuePath);
    if (folder.empty() || identity.empty()) return {};
    return folder + "/" + identity;
}

QueueLock::QueueLock(const std::string& queuePath, const QueueLockWait& wait) {
    refused_ = !take(queuePath, wait);
    if (held()) removeOldLockBeside(queuePath);
}

QueueLock::~QueueLock() {
    for (const int fd : fds_) ::close(fd);  // closing releases the lock
}

bool QueueLock::take(const std::string& queuePath, const QueueLockWait& wait) {
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::milliseconds(wait.milliseconds);
    bool told = false;
    struct Untell {
        const QueueLockWait& wait;
        const bool& told;
        ~Untell() {
            if (told && wait.onWaitEnded) wait.onWaitEnded();
        }
    } untell{wait, told};
    for (;;) {
        const std::string path = LockFileFor(queuePath);
        if (path.empty()) return true;  // no lock can be had here: unprotected, not refused
        const int fd = openLockFile(path);
        if (fd < 0) return true;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd);
                return true;
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                ::close(fd);
                return false;
            }
            if (!told && now - started >= std::chrono::milliseconds(wait.noticeAfter)) {
                told = true;
                if (wait.onLongWait) wait.onLongWait();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The file may have been replaced (or made) while this waited: then its lock is another.
        if (LockFileFor(queuePath) == path) {
            fds_.push_back(fd);
            paths_.push_back(path);
            return true;
        }
        ::close(fd);
    }
}

void QueueLock::follow(const std::string& queuePath) {
    const std::string path = LockFileFor(queuePath);
    if (path.empty()) return;
    for (const std::string& had : paths_)
        if (had == path) return;  // the same file still: its lock is held already
    const int fd = openLockFile(path);
    if (fd < 0) return;
    // Nobody else can know the new file's identity for long before this: a short wait at most.
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fds_.push_back(fd);
    paths_.push_back(path);
}

}  // namespace moravin
