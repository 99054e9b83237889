#pragma once
// A short advisory lock between the processes that share one queue file (a configuration
// window, a saver, a preview, the queue maker). Held around each read-change-write of the
// entry tables (EntryCount, SlotTable, EntryOrder) and the records they list, so that two
// writers never take the same free slot or write back each other's stale tables. Fields that
// are written whole without being read first (an option, LastPosition) need none.
//
// The lock is an exclusive flock on a file in the private runtime folder named after the queue
// file's identity: the device and inode of the file its path names, through any links, so that
// every name of one file shares one lock and the user's folders hold no lock files. A queue file
// that does not exist yet is known by its folder's identity and its name. The identity is looked
// at again once the lock is had, and a file replaced meanwhile is locked anew; a holder that
// replaces the file itself takes the new identity's lock too (follow).
//
// A writer whose lock another process holds beyond the wait must not write: refused() says so.
// Where no lock can be made at all (no private runtime folder) the write goes on unprotected.

#include <functional>
#include <string>
#include <vector>

namespace moravin {

struct QueueLockWait {
    int milliseconds = 5000;  // how long a held lock is waited for
    int noticeAfter = 400;    // after this long, onLongWait tells the user once
    std::function<void()> onLongWait;
    std::function<void()> onWaitEnded;  // after onLongWait, once the wait is over either way
};

class QueueLock {
public:
    explicit QueueLock(const std::string& queuePath, const QueueLockWait& wait = {});
    ~QueueLock();
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    // Another process held the lock for the whole wait: nothing may be written.
    bool refused() const { return refused_; }
    bool held() const { return !fds_.empty(); }
    // After this holder replaced the file at queuePath: its new identity is locked as well.
    void follow(const std::string& queuePath);

    // The lock file of the queue file at queuePath as it is now; empty without a runtime folder.
    static std::string LockFileFor(const std::string& queuePath);

private:
    bool take(const std::string& queuePath, const QueueLockWait& wait);

    std::vector<int> fds_;
    std::vector<std::string> paths_;  // the lock files of fds_
    bool refused_ = false;
};

}  // namespace moravin
