#pragma once
// The desktop's own background colour. GNOME, Cinnamon and MATE keep it as "primary-color" in
// their background settings, read with gsettings (started directly, with an argument list, and
// given a short time: a session without its settings service must not hold up the picture);
// KDE Plasma names it in its desktop's wallpaper configuration when that wallpaper is a plain
// colour. A plain X server, or a desktop that names no colour, gives black. Read once, when
// first asked, and kept for the process's life.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop_color.h"
#include "platform/linux/desktop_kind.h"

namespace moravin {

inline constexpr std::uint32_t kPlainDesktopColor = 0x000000;

// A colour as gsettings prints it: a quoted text holding #rgb, #rrggbb, #rrrgggbbb or
// #rrrrggggbbbb (or a colour name).
std::optional<std::uint32_t> ParseSettingsColor(std::string_view gsettingsOutput);

// The plain colour of Plasma's desktop in its applets configuration file
// (plasma-org.kde.plasma.desktop-appletsrc): the colour wallpaper of the desktop containment on
// the first screen. Nothing when that desktop shows a picture or names no colour.
std::optional<std::uint32_t> PlasmaWallpaperColor(std::string_view appletsConfiguration);

// The background settings schema of a desktop that has one; empty otherwise.
std::string BackgroundSchema(DesktopKind desktop);

class SessionDesktopColor : public DesktopColor {
public:
    // The session's desktop, gsettings from PATH, the configuration folder of the user.
    SessionDesktopColor();
    SessionDesktopColor(DesktopKind desktop, std::string gsettingsProgram, std::string configFolder,
                        int timeoutMs = kDefaultTimeoutMs);

    std::uint32_t backgroundColor() override;

    static constexpr int kDefaultTimeoutMs = 2000;

private:
    std::optional<std::uint32_t> readColor() const;

    DesktopKind desktop_;
    std::string gsettings_;
    std::string configFolder_;
    int timeoutMs_;
    std::optional<std::uint32_t> color_;
};

}  // namespace moravin
