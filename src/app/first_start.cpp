#include "app/first_start.h"

#include <string_view>

#include "queue/folder_tree.h"
#include "queue/paths.h"

namespace moravin {

namespace {

bool matchesAnyMask(std::string_view name, std::string_view masks) {
    while (!masks.empty()) {
        const std::size_t split = masks.find(';');
        if (MatchesMask(name, masks.substr(0, split))) return true;
        if (split == std::string_view::npos) break;
        masks.remove_prefix(split + 1);
    }
    return false;
}

}  // namespace

bool HoldsPicture(const std::string& folder, const std::string& masks, std::size_t maxFolders) {
    // The folder queue's own walk, so that the choice sees what the show will list.
    TreeWalk walk;
    walk.subfolders = true;
    walk.maxFolders = maxFolders;
    bool found = false;
    WalkFolderTree(folder, walk, [&](TreeFolder& visited) {
        for (const std::string& name : visited.names)
            if (matchesAnyMask(name, masks)) found = true;
        return !found;
    });
    return found;
}

std::string FirstStartFolder(Platform& platform, const std::string& masks) {
    for (const std::string& folder : platform.tempFolder().pictureFolders())
        if (HoldsPicture(folder, masks)) return WithSeparator(folder);
    return {};
}

}  // namespace moravin
