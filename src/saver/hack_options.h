#pragma once
// The command line of the xscreensaver hack mode: "--root" draws on the window that
// $XSCREENSAVER_WINDOW names (decimal or 0x hex), else on the root window; "--window-id <id>"
// draws into that window. Both may be given, in either order, and the later one wins (the
// settings dialog appends "--window-id" to the command line the user wrote). The options that
// xscreensaver's settings dialog passes may stand anywhere and override the stored settings for
// this run only; nothing is written back.

#include <optional>
#include <string>
#include <vector>

#include "platform/password_libraries.h"
#include "platform/screens.h"

namespace moravin {

struct HackOptions {
    bool useRootWindow = false;           // --root without $XSCREENSAVER_WINDOW
    WindowHandle window = 0;              // the window to draw on when !useRootWindow
    std::optional<int> pictureSeconds;    // --seconds N
    std::optional<int> effectDelay;       // --effect-delay N
    std::optional<bool> blackBackground;  // --background black|desktop
    std::optional<bool> makeWallpaper;    // --wallpaper / --no-wallpaper
};

struct HackParse {
    bool isHack = false;  // the first argument asks for the hack mode
    bool ok = false;      // and the whole command line made sense
    std::string error;    // for standard error when !ok
    HackOptions options;
};

// True when any argument is "--root" or "--window-id": the command line is then a hack's, right
// or wrong. Any other command line keeps the silent rules of the modes.
bool IsHackCommandLine(const std::vector<std::string>& arguments);

// environmentWindow: the value of $XSCREENSAVER_WINDOW, or null when it is not set.
HackParse ParseHackCommandLine(const std::vector<std::string>& arguments,
                               const char* environmentWindow);

// A window id in decimal or 0x hex that fits 32 bits and is not 0.
std::optional<WindowHandle> ParseWindowId(const std::string& text);

// The size a hack's show is fitted to, in device pixels: the window's own, each side at most
// the screen's (what lies beyond it is never seen, and a huge window must not ask for gigabytes
// of pictures) and at least 1; 0 x 0 while the window reports no size.
ScreenSize HackShowSize(ScreenSize window, ScreenSize screen);

}  // namespace moravin
