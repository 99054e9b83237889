#pragma once
// The folder watcher of a folder queue: a thread that waits for files to appear in, vanish
// from or be renamed in one folder (not content or attribute changes) and then sets
// FolderChanged, so that the slide show lists the folder again at its next step. A watcher of
// a folder tree watches every folder the listing walks (see folder_tree.h) and follows new
// subfolders as they appear.
//
// The thread touches only its folder path, its two descriptors (the inotify watch and the
// eventfd StopEvent) and the two atomic flags of the QueueState it was given. The QueueState
// owns the watcher (QueueState::Watcher); destroying a TFileThread signals StopEvent and joins
// the thread, so a watcher never outlives the flags it sets. Use StartWatching to replace the
// running watcher: the old thread has been asked to stop already and ends at once.

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>

#include "queue/queue_state.h"

namespace moravin {

class TFileThread {
public:
    // Starts watching at once, on a thread one step below normal priority; with subfolders,
    // the whole tree under folder.
    TFileThread(std::string folder, QueueState& queue, bool subfolders = false);
    ~TFileThread();
    TFileThread(const TFileThread&) = delete;
    TFileThread& operator=(const TFileThread&) = delete;

    // Asks the watcher to end: clears Watching, then signals StopEvent. Does not wait.
    void StopWatching();

    bool Finished() const { return finished_.load(); }
    // The thread's exit code once Finished: the system's error number that ended it (the
    // folder could not be watched, or the wait failed), 0 after a stop.
    int ExitCode() const { return exitCode_.load(); }
    const std::string& Folder() const { return folder_; }

private:
    void run();
    // Watches folder (relative to folder_, "" or ending in '/') and the tree beneath it; false
    // once a stop was asked for.
    bool watchTree(int notify, const std::string& relative);
    // Reads the pending events; true when one of them changes a listing.
    bool drainEvents(int notify, bool& watchGone);

    std::string folder_;
    int stopEvent_ = -1;  // eventfd: manual reset, not signalled at creation
    QueueState& queue_;
    const bool subfolders_;
    int rootWatch_ = -1;
    std::unordered_map<int, std::string> watched_;  // watch -> folder below folder_
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> exitCode_{0};
    std::thread thread_;
};

// Replaces the queue's watcher by a new one on folder (the old one is stopped and joined).
TFileThread& StartWatching(QueueState& queue, const std::string& folder, bool subfolders = false);
// Before a new listing: StopWatching on the running watcher when Watching is set.
void StopWatching(QueueState& queue);

}  // namespace moravin
