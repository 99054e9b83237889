/*
 * Creates and destroys the queue state where TFileThread is complete, as deleting Watcher
 * requires.
 */
#include "queue/queue_state.h"

#include "queue/filthread.h"

namespace moravin {

QueueState::QueueState() = default;
QueueState::~QueueState() {
    // Without this, later-declared members such as LockWait would be destroyed first.
    Watcher.reset();
}

}  // namespace moravin
