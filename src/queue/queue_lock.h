#pragma once
// A short advisory lock between the processes that share one queue file (a configuration
// window, a saver, a preview, the queue maker). Held around each read-change-write of the
// entry tables (EntryCount, SlotTable, EntryOrder) and the records they list, so that two
// writers never take the same free slot or write back each other's stale tables. Fields that
// are written whole without being read first (an option, LastPosition) need none. The lock is an
// exclusive flock on
// "<queue>.lock" beside the queue file, since the queue file itself may be replaced by rename.
// A lock that cannot be had (a read-only folder, a holder that never lets go) costs the
// protection, never the write: held() then says so and the caller goes on.

#include <string>

namespace moravin {

class QueueLock {
public:
    explicit QueueLock(const std::string& queuePath, int waitMilliseconds = 2000);
    ~QueueLock();
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace moravin
