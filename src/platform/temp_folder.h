#pragma once
// Temporary-folder service: the system's folder for temporary files. On Linux a private
// per-user folder (mode 0700), never a fixed name in a shared folder.

#include <string>

namespace moravin {

class TempFolderService {
public:
    virtual ~TempFolderService() = default;
    // The folder, created when missing; empty when none can be had.
    virtual std::string systemTempFolder() = 0;
};

}  // namespace moravin
