#pragma once
// The whole-queue-file rules of the configuration window's queue commands: the names of the
// queue files in a folder, the extension rules of a new name and of "Save As", and the copy
// of a queue file under another name.

#include <string>
#include <vector>

namespace moravin {

inline constexpr const char* kQueueFilter = "Moravin Queues (*.QU3)|*.QU3";
inline constexpr const char* kNewQueueTitle = "New Queue Name";
inline constexpr const char* kOpenQueueTitle = "Open Queue";
inline constexpr const char* kSaveQueueTitle = "Save Queue as";
inline constexpr const char* kOverwriteQueueQuestion =
    "That queue name already exists. Do you want to overwrite it?";
inline constexpr const char* kOverwriteFileQuestion = "File exists. Overwrite?";
inline constexpr const char* kSaveFailedMessage =
    "Unable to complete Save Operation. Queue has not changed.";
inline constexpr const char* kClearQueueQuestion = "Clearing queue.  Are you sure?";
inline constexpr const char* kFolderQueueRefused =
    "This queue contains files already. To use the Folder Queue option, either clear this queue or "
    "start a new one.";

// The names (not paths) of the regular files in folder whose names match "*.qu3" without
// regard to case, sorted without regard to case as a list box sorts.
std::vector<std::string> QueueFilesIn(const std::string& folder);

// A new queue's name: ".QU3" appended when it is shorter than 5 characters, then again unless
// it ends in ".QU3" in any case.
std::string NewQueueName(std::string name);
// A "Save As" name: ".qu3" appended unless it ends in "QU3" in any case.
std::string SaveAsQueueName(std::string name);
// Whether a chosen file may be opened as a queue: it ends in "QU3" in any case.
bool EndsInQu3(const std::string& path);
bool SamePathIgnoringCase(const std::string& a, const std::string& b);

// Copies the queue file byte for byte to target: into a temporary file beside the target,
// then renamed over it, so that a failed copy never leaves half a queue. False with the
// target untouched on any failure.
bool CopyQueueFile(const std::string& source, const std::string& target);

}  // namespace moravin
