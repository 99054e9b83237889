#pragma once
// Which desktop runs the session, from XDG_CURRENT_DESKTOP: the desktops whose background
// settings the program reads and writes, or a plain X session.

#include <string>

namespace moravin {

enum class DesktopKind { PlainX, Gnome, Cinnamon, Mate, Kde };

// The desktop named by an XDG_CURRENT_DESKTOP value (a colon-separated list).
DesktopKind DesktopFromName(const std::string& currentDesktop);

// The desktop of this process's session.
DesktopKind CurrentDesktop();

}  // namespace moravin
