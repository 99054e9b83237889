/*
 * Hands the listing to ListPictureTree unchanged; the unnamed last argument is never read.
 */
#include "saver/folder_files.h"

#include "queue/folder_tree.h"

namespace moravin {

bool ListFolderFiles(std::vector<std::string>& list, const std::string& folder,
                     const std::string& masks, int) {
    return ListPictureTree(list, folder, masks);
}

}  // namespace moravin
