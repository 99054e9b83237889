#include "platform/linux/linux_platform.h"

namespace moravin {

LinuxPlatform::LinuxPlatform(const std::string& executableDir) {
    const HivePaths paths = defaultHivePaths(executableDir);
    registry_ = std::make_unique<FileRegistry>(paths.user, paths.machine, [this](const std::string& message) {
        dialogs_.messageBox(message, "Moravin Image Screen Saver", MessageButtons::Ok, MessageIcon::Warning);
    });
}

}  // namespace moravin
