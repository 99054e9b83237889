#pragma once
// The path operations every queue operation shares.

#include <string>
#include <string_view>
#include <vector>

namespace moravin {

// The five parts of a path. Folder ends in its separator (or is empty).
struct PathParts {
    std::string Ext;       // extension with its dot, or empty
    std::string BaseName;  // file name without the extension
    std::string Folder;    // everything up to and including the last separator
    std::string FileName;  // name with extension
    std::string FullPath;  // Folder + FileName
};

// Splits at the last '/'. A path without any '/' (one stored by a Windows copy of the
// program) is split at its last '\' or ':', so that relinking it keeps the file name.
PathParts SplitPath(std::string_view path);

// True when a directory search for the path finds a file or a folder. The last component may
// hold the wildcards '*' and '?', which match without regard to letter case (as masks did on
// the platform the program was designed for; "*.*" and "name.*" also match names without a
// dot). A name without wildcards must exist exactly as written.
bool FileExists(std::string_view path);

// True when the last component matches the mask of '*' and '?' without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);

// The masks of a list separated by ';' ("*.jpg;*.png"), empty ones left out.
std::vector<std::string> SplitMasks(std::string_view masks);

// The folder ending in '/' (a folder given without its separator gets one).
std::string WithSeparator(std::string folder);

}  // namespace moravin
