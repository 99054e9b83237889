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

// How many folder entries the search for a first picture looks at, at most: a folder of a
// hundred thousand files that are no pictures costs a moment, never a hang.
inline constexpr std::size_t kFirstStartSearchLimit = 200000;

// True when folder, or a folder beneath it, holds a regular file matching one of the
// ";"-separated masks. Links to folders inside it are not followed, unreadable folders are
// passed over, and no more than maxEntries entries are looked at.
bool HoldsPicture(const std::string& folder, const std::string& masks,
                  std::size_t maxEntries = kFirstStartSearchLimit);

// The first of the platform's picture folders that holds a picture, ending in '/'; empty when
// none does (the start then goes on as without this rule, on an empty queue).
std::string FirstStartFolder(Platform& platform, const std::string& masks);

}  // namespace moravin
