/*
 * Turns the platform variables and two connection probes into a Qt platform name, a Wayland flag
 * or an error text. A platform the user named is settled first; with none named, Wayland is tried
 * before X11. Each probe runs only once its variable proved non-empty, so an unset display costs
 * no connection attempt. Nothing is applied here: the caller sets the environment or prints the
 * error.
 */
#include "app/display_choice.h"

namespace moravin {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // Only position 0 is tested, so "wayland-egl" matches "wayland", and an empty text matches
    // neither prefix used below.
    return text.rfind(prefix, 0) == 0;
}

DisplayChoice x11Choice(const DisplayEnvironment& environment, const char* missing) {
    if (!environment.x11Display.empty() && environment.x11Reachable()) return {"xcb", false, {}};
    if (environment.x11Display.empty()) return {{}, false, missing};
    return {{}, false, "cannot open the X display " + environment.x11Display};
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& environment, bool needsX11) {
    const std::string& qpa = environment.qpaPlatform;
    if (needsX11) {
        // A test's offscreen platform stays; a Wayland one cannot hold another's X window.
        if (!qpa.empty() && !startsWith(qpa, "xcb") && !startsWith(qpa, "wayland")) return {};
        // With "wayland" set and a reachable DISPLAY of ":0", the result is "xcb", which replaces
        // the user's value.
        return x11Choice(environment,
                         environment.waylandDisplay.empty()
                             ? "no X display (DISPLAY is not set)"
                             : "the preview and the xscreensaver modes draw into an X11 window; "
                               "this Wayland session has no X display (DISPLAY is not set)");
    }
    if (startsWith(qpa, "xcb")) return x11Choice(environment, "no X display (DISPLAY is not set)");
    const bool waylandAsked = startsWith(qpa, "wayland");
    if (!qpa.empty() && !waylandAsked) return {};  // offscreen, vnc, ...: Qt's to judge
    // An empty platform keeps the exact value the user set, such as "wayland-egl".
    if (!environment.waylandDisplay.empty() && environment.waylandReachable())
        return {waylandAsked ? std::string{} : "wayland", true, {}};
    // Wayland asked for by name does not fall back to X11; only an unset platform goes on below.
    if (waylandAsked)
        return {{},
                true,
                environment.waylandDisplay.empty()
                    ? "no Wayland display (WAYLAND_DISPLAY is not set)"
                    : "cannot connect to the Wayland display " + environment.waylandDisplay};
    if (!environment.x11Display.empty() && environment.x11Reachable()) return {"xcb", false, {}};
    if (environment.waylandDisplay.empty() && environment.x11Display.empty())
        return {{}, false, "no display: neither WAYLAND_DISPLAY nor DISPLAY is set"};
    return {{},
            false,
            "cannot reach a display (WAYLAND_DISPLAY=" + environment.waylandDisplay +
                ", DISPLAY=" + environment.x11Display + ")"};
}

}  // namespace moravin
