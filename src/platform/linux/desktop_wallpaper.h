#pragma once
// The real wallpaper service. Where GNOME, Cinnamon or MATE runs (XDG_CURRENT_DESKTOP), the
// desktop's own background setting is changed with gsettings, started directly with an
// argument list; everywhere else, or when that fails, the X root window's background is set.

#include <string>
#include <vector>

#include "platform/linux/desktop_kind.h"
#include "platform/wallpaper.h"

namespace moravin {

// One gsettings call; values are GVariant text literals, quoted and escaped.
struct BackgroundSettingCall {
    std::vector<std::string> arguments;
    bool required;  // false: a key that older versions of the desktop lack
};

// The gsettings calls that make the desktop show the bitmap; none for a plain X session.
std::vector<BackgroundSettingCall> BackgroundSettingCalls(DesktopKind desktop,
                                                          const std::string& bitmapPath,
                                                          bool tiled);

class DesktopWallpaper : public Wallpaper {
public:
    // From the environment of the session.
    DesktopWallpaper();
    DesktopWallpaper(DesktopKind desktop, std::string gsettingsProgram, std::string display = {});

    bool applyWallpaper(const std::string& bitmapPath, bool tiled) override;

private:
    DesktopKind desktop_;
    std::string gsettings_;
    std::string display_;
};

}  // namespace moravin
