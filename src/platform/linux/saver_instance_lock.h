#pragma once
// The saver instance lock on Linux: an exclusive flock on "saver.lock" in the private
// per-user runtime folder ($XDG_RUNTIME_DIR/moravin, else $TMPDIR or /tmp /moravin-<uid>,
// mode 0700 and ours). The kernel drops the lock when the process ends, however it ends, so
// a crashed saver never blocks the next one.

#include <string>

#include "platform/instance_lock.h"
#include "platform/runtime_folder.h"

namespace moravin {

class FlockSaverInstanceLock : public SaverInstanceLock {
public:
    // folder: where the lock file lives; empty means the private runtime folder.
    explicit FlockSaverInstanceLock(std::string folder = {});
    ~FlockSaverInstanceLock() override;
    FlockSaverInstanceLock(const FlockSaverInstanceLock&) = delete;
    FlockSaverInstanceLock& operator=(const FlockSaverInstanceLock&) = delete;

    bool acquire() override;
    void release() override;

private:
    std::string folder_;
    int fd_ = -1;
};

}  // namespace moravin
