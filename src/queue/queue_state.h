#pragma once
// The process-wide queue state: the header block and the record buffer that every queue
// operation works on, the busy guard, the shown flags of the random order, the working copies
// made at load time, and the two flags shared with the folder watcher. main owns one; logic
// receives a reference. All of it belongs to the user-interface thread except FolderChanged
// and Watching, which the watcher thread also sets (hence atomics, never a lock).

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "queue/image_record.h"
#include "queue/paths.h"
#include "queue/queue_header.h"
#include "queue/queue_layout.h"
#include "queue/queue_lock.h"

namespace moravin {

class TFileThread;

// The shown flags of the random order, by 1-based list position (index position-1). As many as
// a list queue can hold, and more when a folder tree holds more pictures.
class PositionFlags {
public:
    PositionFlags() : flags_(std::size_t(kMaxEntries), 0) {}
    std::size_t size() const { return flags_.size(); }
    void fill(bool value) { std::fill(flags_.begin(), flags_.end(), char(value)); }
    char& operator[](std::size_t index) { return flags_[index]; }
    char operator[](std::size_t index) const { return flags_[index]; }
    // Grows to at least count flags; new ones are clear.
    void EnsureSize(std::size_t count) {
        if (count > flags_.size()) flags_.resize(count, 0);
    }

private:
    std::vector<char> flags_;
};

struct QueueState {
    QueueState();
    ~QueueState();  // stops and joins a running watcher before the flags it sets go away
    QueueState(const QueueState&) = delete;
    QueueState& operator=(const QueueState&) = delete;

    QueueHeader Header;
    // The header as this process last read it from the file (normalised) or wrote it: a field
    // that still holds this value is not this process's change and is never written back.
    QueueHeader UnchangedHeader;
    ImageRecord Record;  // the record buffer
    // Set while the queue file is being read or written; every header or record access then
    // refuses at once. A guard against re-entry on the user-interface thread, not a lock.
    bool QueueFileBusy = false;
    // By 1-based list position (index position-1), for the random order; not stored.
    PositionFlags ShownFlags;
    // 1-based list position of the picture chosen last; 0 = none yet.
    int CurrentPosition = 0;

    // Working copies made at load time: folders trimmed and ending in '/', falling back to the
    // installation folder; the default sound, empty when the default sound is off.
    std::string RelinkFolder;
    std::string ImageFolder;
    std::string DefaultSound;

    // The shared parts filled by SplitPath where a caller hands a path on (AddImageRecord).
    PathParts Parts;

    // Shared with the folder watcher thread.
    std::atomic<bool> FolderChanged{false};
    std::atomic<bool> Watching{false};
    // The running watcher, if any; replacing it joins the old one first (see filthread.h).
    std::unique_ptr<TFileThread> Watcher;

    // How this process's writers wait for a queue lock another process holds, and tell the user
    // that they wait.
    QueueLockWait LockWait;

    // The queue file last reported as damaged, so that one file is reported once per process.
    std::string DamageReportedFor;
};

}  // namespace moravin
