#pragma once
// The user's own folders, by the XDG base-directory rules: a variable that names an absolute
// path, else a folder under the home folder, which is HOME when that names an absolute path,
// else the password database's.

#include <string>

namespace moravin {

// The user's home folder; empty when neither HOME nor the password database names one.
std::string homeFolder();

// $<variable> when it names an absolute path, else <home>/<underHome>; empty when there is
// no home. Nothing is created.
std::string userBaseFolder(const char* variable, const char* underHome);

// <userBaseFolder>/moravin, created with mode 0700 (missing folders above it too); an existing
// one of this user's is narrowed to 0700. A symlink, something that is not a folder, or a folder
// owned by someone else is refused (empty result).
std::string privateUserFolder(const char* variable, const char* underHome);

// The user's pictures folder: XDG_PICTURES_DIR as user-dirs.dirs (in the user's configuration
// folder) names it, "$HOME/..." or an absolute path, else <home>/Pictures; empty when there is
// no home. A value that names the home folder itself means none is set.
std::string userPicturesFolder();

// XDG_PICTURES_DIR's folder in the text of a user-dirs.dirs file, or empty.
std::string PicturesFolderInUserDirs(const std::string& text, const std::string& home);

}  // namespace moravin
