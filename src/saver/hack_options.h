#pragma once
// The command line of the xscreensaver hack mode: "--root" draws on the window that
// $XSCREENSAVER_WINDOW names (decimal or 0x hex), else on the root window; "--window-id <id>"
// draws into that window. The options that xscreensaver's settings dialog passes override the
// stored settings for this run only; nothing is written back.

#include <optional>
#include <string>
#include <vector>

#include "platform/password_libraries.h"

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

// True when the first argument is "--root" or "--window-id".
bool IsHackCommandLine(const std::vector<std::string>& arguments);

// environmentWindow: the value of $XSCREENSAVER_WINDOW, or null when it is not set.
HackParse ParseHackCommandLine(const std::vector<std::string>& arguments,
                               const char* environmentWindow);

// A window id in decimal or 0x hex that fits 32 bits and is not 0.
std::optional<WindowHandle> ParseWindowId(const std::string& text);

}  // namespace moravin
