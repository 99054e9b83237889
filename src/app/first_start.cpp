#include "app/first_start.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "queue/paths.h"

namespace moravin {

namespace fs = std::filesystem;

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

bool HoldsPicture(const std::string& folder, const std::string& masks, std::size_t maxEntries) {
    std::error_code ec;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied,
                                           ec);
    std::size_t looked = 0;
    for (; !ec && entry != fs::recursive_directory_iterator() && looked < maxEntries;
         entry.increment(ec), ++looked) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError) &&
            matchesAnyMask(entry->path().filename().native(), masks))
            return true;
    }
    return false;
}

std::string FirstStartFolder(Platform& platform, const std::string& masks) {
    for (const std::string& folder : platform.tempFolder().pictureFolders())
        if (HoldsPicture(folder, masks)) return WithSeparator(folder);
    return {};
}

}  // namespace moravin
