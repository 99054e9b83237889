/*
 * Picks the desktop by matching the colon-separated names in order, ignoring ASCII case, and falls
 * back to a plain X session.
 */
#include "platform/linux/desktop_kind.h"

#include <cstdlib>

namespace moravin {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

DesktopKind DesktopFromName(const std::string& currentDesktop) {
    std::size_t start = 0;
    while (start <= currentDesktop.size()) {
        std::size_t end = currentDesktop.find(':', start);
        // The last name has no colon after it, so it ends with the string; start then becomes size
        // + 1 and the loop stops. For "ubuntu:GNOME", the first pass takes "ubuntu" (0 to 6) and
        // the second starts at 7 and matches "gnome".
        if (end == std::string::npos) end = currentDesktop.size();
        const std::string name = lowerAscii(currentDesktop.substr(start, end - start));
        if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback")
            return DesktopKind::Gnome;
        if (name == "x-cinnamon" || name == "cinnamon") return DesktopKind::Cinnamon;
        if (name == "mate") return DesktopKind::Mate;
        if (name == "kde") return DesktopKind::Kde;
        start = end + 1;
    }
    return DesktopKind::PlainX;
}

DesktopKind CurrentDesktop() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    return DesktopFromName(current ? current : "");
}

}  // namespace moravin
