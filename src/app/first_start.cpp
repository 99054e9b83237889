/*
 * Finds the first of the platform's picture folders whose tree holds a file name matching the
 * masks, trying them in the order given.
 */
#include "app/first_start.h"

#include <vector>

#include "queue/folder_tree.h"
#include "queue/paths.h"

namespace moravin {

bool HoldsPicture(const std::string& folder, const std::string& masks, std::size_t maxFolders) {
    // The folder queue's own walk, so that the choice sees what the show will list.
    TreeWalk walk;
    walk.subfolders = true;
    walk.maxFolders = maxFolders;
    const std::vector<std::string> patterns = SplitMasks(masks);
    bool found = false;
    WalkFolderTree(folder, walk, [&](TreeFolder& visited) {
        for (const std::string& name : visited.names)
            for (const std::string& pattern : patterns)
                if (MatchesMask(name, pattern)) found = true;
        // Once set, found stays true, so later names and folders cannot undo a match.
        return !found;
    });
    return found;
}

std::string FirstStartFolder(Platform& platform, const std::string& masks) {
    // The folder limit starts afresh for each candidate; it is not shared between them.
    for (const std::string& folder : platform.tempFolder().pictureFolders())
        if (HoldsPicture(folder, masks)) return WithSeparator(folder);
    return {};
}

}  // namespace moravin
