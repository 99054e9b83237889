/*
 * Path splitting, wildcard matching and existence tests, done on plain strings. SplitPath is the
 * base: FileExists takes its FileName part as the mask and its Folder part as the folder to read,
 * then asks MatchesMask about the names found there. No state is kept between calls, and only
 * FileExists touches the file system.
 */
#include "queue/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace moravin {

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    std::size_t cut = path.rfind('/');
    // Only a path without '/' gets here, so "C:\pics\a.jpg" splits after the last backslash, while
    // in "/pics/a\b.jpg" the backslash stays part of the file name.
    if (cut == std::string_view::npos) cut = path.find_last_of("\\:");
    if (cut == std::string_view::npos) {
        parts.FileName = std::string(path);
    } else {
        parts.Folder = std::string(path.substr(0, cut + 1));
        parts.FileName = std::string(path.substr(cut + 1));
    }
    const std::size_t dot = parts.FileName.rfind('.');
    // The dot is sought in the file name alone, so dots in folders do not count: "/v1.2/a.b.jpg"
    // gives Ext ".jpg" and BaseName "a.b". A name such as ".jpg" is all extension and has an empty
    // BaseName.
    if (dot != std::string::npos) parts.Ext = parts.FileName.substr(dot);
    parts.BaseName = parts.FileName.substr(0, parts.FileName.size() - parts.Ext.size());
    parts.FullPath = parts.Folder + parts.FileName;
    return parts;
}

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Iterative wildcard match with backtracking to the last '*'.
bool matchFolded(std::string_view name, std::string_view mask) {
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || foldAscii(mask[m]) == foldAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            // The last '*' takes one more character and matching restarts behind it. With "aab"
            // and "*ab", the 'b' fails against the second 'a', so the star takes the first 'a' and
            // "ab" then fits.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "readme" fails "*.*" here for want of a dot, then passes with the mask cut to "*".
    if (matchFolded(name, mask)) return true;
    // A trailing ".*" also matches a name that has no extension at all.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matchFolded(name, mask.substr(0, mask.size() - 2));
    return false;
}

std::vector<std::string> SplitMasks(std::string_view masks) {
    std::vector<std::string> patterns;
    for (std::size_t start = 0; start <= masks.size();) {
        // The min turns a missing ';' into the end of the list. "*.jpg;;*.png" gives the ranges
        // 0-5, 6-6 and 7-12, and the empty middle one is dropped.
        const std::size_t end = std::min(masks.find(';', start), masks.size());
        if (end > start) patterns.emplace_back(masks.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

bool FileExists(std::string_view path) {
    if (path.empty()) return false;
    const PathParts parts = SplitPath(path);
    if (parts.FileName.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        return ::stat(std::string(path).c_str(), &st) == 0;
    }
    std::string folder = parts.Folder.empty() ? std::string(".") : parts.Folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // Without this skip the mask "*" would find something even in an empty folder.
        if (name == "." || name == "..") continue;
        if (MatchesMask(name, parts.FileName)) return true;
    }
    return false;
}

std::string WithSeparator(std::string folder) {
    // An empty folder stays empty, since adding '/' would turn it into the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace moravin
