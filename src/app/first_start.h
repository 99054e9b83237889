#pragma once
// The first start: before any queue was made or chosen (no "QueueName" stored and no default
// queue file), the saver, the preview and the configuration window start on a folder queue of
// the user's pictures, subfolders included, as the desktop's own slide shows do, rather than on
// an empty queue that only says to configure it first. The pictures folder is the user's own
// (XDG_PICTURES_DIR, else ~/Pictures); when it holds none, the desktop's wallpaper folders.

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace moravin {

// How many folders the search for a first picture looks into, at most.
inline constexpr std::size_t kFirstStartSearchLimit = 10000;

// True when folder, or a folder beneath it, holds a file matching one of the ";"-separated
// masks, walked as a folder queue with its subfolders is (each folder once, links to folders
// followed but never round a loop, hidden and unreadable folders passed over), looking into no
// more than maxFolders folders.
bool HoldsPicture(const std::string& folder, const std::string& masks,
                  std::size_t maxFolders = kFirstStartSearchLimit);

// The first of the platform's picture folders that holds a picture, ending in '/'; empty when
// none does (the start then goes on as without this rule, on an empty queue).
std::string FirstStartFolder(Platform& platform, const std::string& masks);

}  // namespace moravin
