#pragma once
// The files of a folder queue: every entry of the folder matching one of the masks.

#include <string>
#include <vector>

namespace moravin {

// Replaces list with the names (no path) of folder's entries matching the ";"-separated
// masks (without regard to letter case; trailing spaces of a name do not count for the
// match), sorted by name without regard to letter case. Names are the folder's bytes. A name
// matched by two masks is listed twice. False, with list unchanged, when the folder cannot be
// read. option is 1 in every call and changes nothing.
bool ListFolderFiles(std::vector<std::string>& list, const std::string& folder,
                     const std::string& masks, int option = 1);

}  // namespace moravin
