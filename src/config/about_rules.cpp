/*
 * Places the About box on the screen and offers the system-information program only after checking
 * its registry path against the disk.
 */
#include "config/about_rules.h"

#include <cmath>
#include <filesystem>

namespace moravin {

namespace {

int truncated(double value) {
    return static_cast<int>(std::trunc(value));
}

}  // namespace

QPoint AboutBoxPosition(int screenWidth, int screenHeight, int boxWidth, int boxHeight) {
    const int left = truncated(screenWidth / 2.0 - boxWidth / 2.0);
    const double centredTop = screenHeight / 2.0 - boxHeight / 2.0;
    // On a 1080-pixel-high screen a 400-pixel box has its centred top at 340 and opens at 310;
    // from 1050 pixels up it stays centred.
    const int top =
        boxHeight < screenHeight - 30 ? truncated(centredTop - 30) : truncated(centredTop);
    return {left, top};
}

std::string SystemInfoProgram(SettingsStore& store) {
    const std::string path =
        store.ReadRegistryValue(RegistryRoot::LocalMachine, kMsInfoKey, "Path", "");
    if (path.empty()) return {};
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace moravin
