#include "saver/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "queue/paths.h"

namespace moravin {

namespace {
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}
}  // namespace

bool ListFolderFiles(std::vector<std::string>& list, const std::string& folder,
                     const std::string& masks, int) {
    std::vector<std::string> patterns;
    for (std::size_t start = 0; start <= masks.size();) {
        const std::size_t end = std::min(masks.find(';', start), masks.size());
        if (end > start) patterns.push_back(masks.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return false;
    std::vector<std::string> entries;
    // A folder that goes away while it is listed is an error like any other, not a throw.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        entries.push_back(it->path().filename().string());
    }
    if (ec) return false;
    // A Linux name may end in spaces ("photo.jpg "); they do not hide its extension from the
    // masks, and the name is kept with them.
    const auto withoutTrailingSpaces = [](std::string_view name) {
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        return name;
    };
    for (const std::string& pattern : patterns)
        for (const std::string& name : entries)
            if (MatchesMask(withoutTrailingSpaces(name), pattern)) names.push_back(name);
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    list = std::move(names);
    return true;
}

}  // namespace moravin
