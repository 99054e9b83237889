#include "queue/filthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace moravin {

namespace {

// File-name changes only: created, deleted, moved in or out, renamed.
constexpr std::uint32_t kNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// Drains the pending events; true when one of them is a name change or the kernel dropped
// events, false when only the end of the watch (IN_IGNORED) remains.
bool drainEvents(int fd, bool& watchGone) {
    alignas(inotify_event) char buffer[8192];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (kNameChanges | IN_Q_OVERFLOW)) changed = true;
            if (event->mask & IN_IGNORED) {
                // The folder itself went away: its listing changed, and nothing is left to watch.
                watchGone = true;
                changed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

}  // namespace

TFileThread::TFileThread(std::string folder, QueueState& queue)
    : folder_(std::move(folder))
    , stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , queue_(queue) {
    thread_ = std::thread([this] { run(); });
}

TFileThread::~TFileThread() {
    StopWatching();
    if (thread_.joinable()) thread_.join();
    if (stopEvent_ >= 0) ::close(stopEvent_);
}

void TFileThread::StopWatching() {
    queue_.Watching.store(false);
    if (stopEvent_ >= 0) {
        const std::uint64_t one = 1;
        // The counter stays above 0 from now on: the event is signalled for good (manual reset).
        [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
    }
}

void TFileThread::run() {
    // One step below normal: Linux keeps a nice value per thread.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 1);

    const auto finish = [this](int code) {
        // Whatever ended the wait, no watcher is waiting any more.
        queue_.Watching.store(false);
        exitCode_.store(code);
        finished_.store(true);
    };
    if (stopEvent_ < 0) return finish(EMFILE);

    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify < 0) return finish(errno);
    if (::inotify_add_watch(notify, folder_.c_str(), kNameChanges) < 0) {
        const int error = errno;
        ::close(notify);
        return finish(error);
    }

    queue_.Watching.store(true);
    int code = 0;
    for (;;) {
        pollfd handles[2] = {{stopEvent_, POLLIN, 0}, {notify, POLLIN, 0}};
        const int ready = ::poll(handles, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        if (handles[0].revents != 0) break;
        if (handles[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            code = EIO;
            break;
        }
        bool watchGone = false;
        if (handles[1].revents & POLLIN) {
            if (drainEvents(notify, watchGone)) queue_.FolderChanged.store(true);
        }
        if (watchGone) break;
    }
    ::close(notify);
    finish(code);
}

TFileThread& StartWatching(QueueState& queue, const std::string& folder) {
    queue.Watcher.reset();
    queue.Watcher = std::make_unique<TFileThread>(folder, queue);
    return *queue.Watcher;
}

void StopWatching(QueueState& queue) {
    if (queue.Watching.load() && queue.Watcher) queue.Watcher->StopWatching();
}

}  // namespace moravin
