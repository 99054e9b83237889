#include "queue/filthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "queue/folder_tree.h"

namespace moravin {

namespace {

// File-name changes only: created, deleted, moved in or out, renamed.
constexpr std::uint32_t kNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

TFileThread::TFileThread(std::string folder, QueueState& queue, bool subfolders)
    : folder_(std::move(folder))
    , stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , queue_(queue)
    , subfolders_(subfolders) {
    thread_ = std::thread([this] { run(); });
}

TFileThread::~TFileThread() {
    StopWatching();
    if (thread_.joinable()) thread_.join();
    if (stopEvent_ >= 0) ::close(stopEvent_);
}

void TFileThread::StopWatching() {
    queue_.Watching.store(false);
    stopRequested_.store(true);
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
    rootWatch_ = ::inotify_add_watch(notify, folder_.c_str(), kNameChanges);
    if (rootWatch_ < 0) {
        const int error = errno;
        ::close(notify);
        return finish(error);
    }
    watched_[rootWatch_] = "";
    if (subfolders_ && !watchTree(notify, "")) {
        ::close(notify);
        return finish(0);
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
            if (stopRequested_.load()) break;
        }
        if (watchGone) break;
    }
    ::close(notify);
    finish(code);
}

bool TFileThread::watchTree(int notify, const std::string& relative) {
    TreeWalk walk;
    walk.subfolders = true;
    walk.collectNames = false;
    bool full = false;
    walk.entering = [&](const std::string& path, const std::string& below) {
        if (full || (relative.empty() && below.empty())) return true;  // the root is watched
        // Past the system's limit of watches (ENOSPC) the rest of the tree goes unwatched; its
        // changes are seen at the next listing, as with a folder that cannot be watched.
        const int watch = ::inotify_add_watch(notify, path.c_str(), kNameChanges);
        if (watch >= 0) watched_[watch] = relative + below;
        full = watch < 0 && errno == ENOSPC;
        return true;
    };
    const TreeWalkEnd end = WalkFolderTree(WithSeparator(folder_) + relative, walk,
                                           [&](TreeFolder&) { return !stopRequested_.load(); });
    return end != TreeWalkEnd::Stopped;
}

bool TFileThread::drainEvents(int notify, bool& watchGone) {
    alignas(inotify_event) char buffer[8192];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(notify, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & (kNameChanges | IN_Q_OVERFLOW)) changed = true;
            if (event->mask & IN_IGNORED) {
                // A watched folder went away: its listing changed. Once the folder itself is
                // gone, nothing is left to watch.
                changed = true;
                watched_.erase(event->wd);
                if (event->wd == rootWatch_) watchGone = true;
                continue;
            }
            const bool newFolder =
                (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO));
            const auto parent = watched_.find(event->wd);
            if (!subfolders_ || !newFolder || event->len == 0 || parent == watched_.end()) continue;
            const std::string name = event->name;
            if (name.front() == '.') continue;
            // Only a new folder's tree, not the whole tree once more.
            const std::string below = parent->second + name + '/';
            if (!watchTree(notify, below)) return changed;
        }
    }
    return changed;
}

TFileThread& StartWatching(QueueState& queue, const std::string& folder, bool subfolders) {
    queue.Watcher.reset();
    queue.Watcher = std::make_unique<TFileThread>(folder, queue, subfolders);
    return *queue.Watcher;
}

void StopWatching(QueueState& queue) {
    if (queue.Watching.load() && queue.Watcher) queue.Watcher->StopWatching();
}

}  // namespace moravin
