#pragma once
// Temporary-folder service: the system's folder for temporary files, and the user's own folder
// for what the program keeps where the installation folder is shared and read-only. On Linux
// both are private per-user folders (mode 0700), never a fixed name in a shared folder.

#include <string>
#include <vector>

namespace moravin {

class TempFolderService {
public:
    virtual ~TempFolderService() = default;
    // The folder, created when missing; empty when none can be had.
    virtual std::string systemTempFolder() = 0;
    // The user's data folder (the default queue of a system-wide installation), created when
    // missing; empty when none can be had.
    virtual std::string userDataFolder() = 0;
    // Where a first start looks for pictures, in order: the user's pictures folder
    // (XDG_PICTURES_DIR of user-dirs.dirs, else <home>/Pictures), then the desktop's wallpaper
    // folders. Nothing is created or checked.
    virtual std::vector<std::string> pictureFolders() = 0;
};

}  // namespace moravin
