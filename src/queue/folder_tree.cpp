#include "queue/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "queue/paths.h"

namespace moravin {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

struct FolderEntries {
    std::vector<std::string> names;
    std::vector<std::string> subfolders;
};

bool isFolderEntry(int folderFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat target {};
    // A link counts as what it points to; a dangling link is a file that fails to load.
    return ::fstatat(folderFd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

// Reads one folder, or nothing when it cannot be read or was visited already.
bool readFolder(const std::string& path, const TreeWalk& walk, std::set<FolderIdentity>& visited,
                FolderEntries& entries) {
    // O_NONBLOCK and O_DIRECTORY: a FIFO or a device given as the folder never blocks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (walk.subfolders && isFolderEntry(fd, *entry)) {
            if (name.front() != '.') entries.subfolders.emplace_back(name);
        } else if (walk.collectNames) {
            entries.names.emplace_back(name);
        }
    }
    return true;
}

}  // namespace

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

TreeWalkEnd WalkFolderTree(const std::string& root, const TreeWalk& walk,
                           const std::function<bool(TreeFolder&)>& visit) {
    const std::string base = WithSeparator(root);
    std::set<FolderIdentity> visited;
    // Folders still to walk, the next one last; a stack, not recursion, so that a deep tree
    // cannot exhaust the thread's stack.
    std::vector<std::string> pending{""};
    std::size_t walked = 0;
    bool first = true;
    while (!pending.empty() && walked < walk.maxFolders) {
        TreeFolder folder;
        folder.relative = std::move(pending.back());
        pending.pop_back();
        FolderEntries entries;
        const std::string path = base + folder.relative;
        const bool entered = !walk.entering || walk.entering(path, folder.relative);
        if (!entered || !readFolder(path, walk, visited, entries)) {
            if (first) return TreeWalkEnd::RootUnreadable;
            continue;
        }
        first = false;
        ++walked;
        std::sort(entries.subfolders.begin(), entries.subfolders.end(), LessIgnoringCase);
        for (auto it = entries.subfolders.rbegin(); it != entries.subfolders.rend(); ++it)
            pending.push_back(folder.relative + *it + '/');
        folder.names = std::move(entries.names);
        if (!visit(folder)) return TreeWalkEnd::Stopped;
    }
    return TreeWalkEnd::Done;
}

namespace {

// Lists into pictures (a fresh list of either kind); false when the folder cannot be read or
// the listing was abandoned.
template <typename List>
bool listTree(List& pictures, const std::string& folder, const std::string& masks,
              const PictureListing& listing) {
    const std::vector<std::string> patterns = SplitMasks(masks);
    // A Linux name may end in spaces ("photo.jpg "); they do not hide its extension from the
    // masks, and the name is kept with them.
    const auto withoutTrailingSpaces = [](std::string_view name) {
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        return name;
    };
    std::vector<std::string> matched;
    bool capped = false;
    TreeWalk walk;
    walk.subfolders = listing.includeSubfolders;
    const TreeWalkEnd end = WalkFolderTree(folder, walk, [&](TreeFolder& found) {
        matched.clear();
        for (const std::string& pattern : patterns)
            for (const std::string& name : found.names)
                if (MatchesMask(withoutTrailingSpaces(name), pattern)) matched.push_back(name);
        std::stable_sort(matched.begin(), matched.end(), LessIgnoringCase);
        for (std::string& name : matched) {
            if (pictures.size() >= listing.maxPictures) {
                capped = true;
                return false;
            }
            pictures.push_back(found.relative.empty() ? std::move(name) : found.relative + name);
        }
        return !listing.keepGoing || listing.keepGoing();
    });
    if (end == TreeWalkEnd::RootUnreadable || (end == TreeWalkEnd::Stopped && !capped))
        return false;
    pictures.shrink_to_fit();
    return true;
}

}  // namespace

bool ListPictureTree(PictureNames& list, const std::string& folder, const std::string& masks,
                     const PictureListing& listing) {
    PictureNames pictures;
    if (!listTree(pictures, folder, masks, listing)) return false;
    list = std::move(pictures);
    return true;
}

bool ListPictureTree(std::vector<std::string>& list, const std::string& folder,
                     const std::string& masks, const PictureListing& listing) {
    std::vector<std::string> pictures;
    if (!listTree(pictures, folder, masks, listing)) return false;
    list = std::move(pictures);
    return true;
}

}  // namespace moravin
