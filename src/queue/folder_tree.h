#pragma once
// Walking a folder queue's folder, alone or with every folder beneath it (a picture library
// with its year and event subfolders), and listing its pictures.
//
// A tree walk visits each folder once: folders are told apart by device and inode, so a
// symbolic link to a folder is followed the first time and a link back up the tree (a loop)
// is not. Hidden folders (a name with a leading dot) are skipped. A folder that cannot be read
// or that vanishes while it is walked is left out; only an unreadable root fails the walk.
// Names are the folders' bytes, never converted.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "settings/picture_names.h"

namespace moravin {

// The most pictures and folders one listing takes: a tree beyond them (a whole disk chosen as
// the folder) is listed as far as these reach, in bounded time and memory.
inline constexpr std::size_t kMaxTreePictures = 1000000;
inline constexpr std::size_t kMaxTreeFolders = 100000;

// One folder of a walk: its path below the root ("" for the root, else ending in '/') and the
// names of its entries. Without subfolders every entry is listed; in a tree walk folders (and
// links to folders) are walked instead of listed.
struct TreeFolder {
    std::string relative;
    std::vector<std::string> names;
};

enum class TreeWalkEnd { Done, RootUnreadable, Stopped };

struct TreeWalk {
    bool subfolders = false;
    bool collectNames = true;  // false: only the folders are visited (the watcher)
    std::size_t maxFolders = kMaxTreeFolders;
    // Called with a folder's path just before it is read; false leaves the folder out. A
    // watcher watches it here, so that nothing made in it after its reading goes unseen.
    std::function<bool(const std::string& path, const std::string& relative)> entering;
};

// Visits root (ending in '/' or not) and, for a tree walk, its subfolders depth first: a
// folder before its subfolders, subfolders in name order without regard to letter case.
// visit returns false to stop the walk.
TreeWalkEnd WalkFolderTree(const std::string& root, const TreeWalk& walk,
                           const std::function<bool(TreeFolder&)>& visit);

struct PictureListing {
    bool includeSubfolders = false;
    // Asked after each folder; false abandons the listing (a close during a long walk).
    std::function<bool()> keepGoing;
    std::size_t maxPictures = kMaxTreePictures;
};

// Replaces list with the paths, relative to folder, of the pictures matching the ";"-separated
// masks (without regard to letter case; trailing spaces of a name do not count for the match).
// Each folder's names are sorted without regard to letter case and come before its
// subfolders'; a name matched by two masks is listed twice. False, with list unchanged, when
// the folder cannot be read or the listing was abandoned.
bool ListPictureTree(PictureNames& list, const std::string& folder, const std::string& masks,
                     const PictureListing& listing = {});
bool ListPictureTree(std::vector<std::string>& list, const std::string& folder,
                     const std::string& masks, const PictureListing& listing = {});

// Case-insensitive (ASCII) byte order of the listings.
bool LessIgnoringCase(const std::string& a, const std::string& b);

}  // namespace moravin
