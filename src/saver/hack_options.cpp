/*
 * Turns the hack's arguments and the environment's window id into a HackParse, and bounds the size
 * of the show. ParseHackCommandLine reads the arguments from left to right and stops at the first
 * error, leaving ok false with a message. The environment is looked at only after the loop, once
 * it is settled that "--root" came last. Numbers must fill their whole argument and lie in range,
 * or they are refused.
 */
#include "saver/hack_options.h"

#include <algorithm>
#include <charconv>

#include "settings/settings_table.h"

namespace moravin {

namespace {

// A number within the range of its setting's row; anything else is refused, not clamped.
std::optional<int> parseNumber(const std::string& text, const SettingRow& row) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: "30s" parses as 30 but stops at the "s".
    if (error != std::errc() || end != text.data() + text.size() || value < row.low ||
        value > row.high)
        return std::nullopt;
    return value;
}

std::string takesRange(const char* option, const SettingRow& row) {
    return std::string(option) + " takes " + std::to_string(row.low) + " to " +
           std::to_string(row.high);
}

}  // namespace

bool IsHackCommandLine(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--root" || argument == "--window-id";
    });
}

std::optional<WindowHandle> ParseWindowId(const std::string& text) {
    std::string digits = text;
    int base = 10;
    // A bare "0x" is too short for this branch; read as decimal it stops at the "x" and is
    // refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    if (digits.empty()) return std::nullopt;
    unsigned long long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The value is parsed in a wider type, so 0x100000000 is refused here instead of being cut to
    // 0 by the cast.
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<WindowHandle>(value);
}

HackParse ParseHackCommandLine(const std::vector<std::string>& arguments,
                               const char* environmentWindow) {
    HackParse parse;
    if (!IsHackCommandLine(arguments)) return parse;
    parse.isHack = true;
    HackOptions& options = parse.options;
    // Returns a copy of parse with ok still false; options read before the error stay in it.
    const auto fail = [&parse](std::string error) {
        parse.error = std::move(error);
        return parse;
    };

    // The later of "--root" and "--window-id" wins; a hack's command line holds one of them.
    bool rootWins = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--root") {
            rootWins = true;
        } else if (option == "--window-id") {
            if (!hasValue) return fail("--window-id needs a window id");
            // Stepping i here consumes the value, so the loop does not take it for an option.
            const auto window = ParseWindowId(arguments[++i]);
            if (!window) return fail("--window-id: not a window id: " + arguments[i]);
            options.window = *window;
            rootWins = false;
        } else if (option == "--seconds" && hasValue) {
            // Given as the last argument, the option has no value, skips this branch and is
            // reported as unknown.
            options.pictureSeconds = parseNumber(arguments[++i], settings_table::SCTime);
            if (!options.pictureSeconds)
                return fail(takesRange("--seconds", settings_table::SCTime));
        } else if (option == "--effect-delay" && hasValue) {
            options.effectDelay = parseNumber(arguments[++i], settings_table::EffectDelay);
            if (!options.effectDelay)
                return fail(takesRange("--effect-delay", settings_table::EffectDelay));
        } else if (option == "--background" && hasValue) {
            const std::string& value = arguments[++i];
            if (value != "black" && value != "desktop")
                return fail("--background takes black or desktop");
            options.blackBackground = value == "black";
        } else if (option == "--wallpaper" || option == "--no-wallpaper") {
            options.makeWallpaper = option == "--wallpaper";
        } else {
            return fail("unknown option: " + option);
        }
    }

    if (rootWins) {
        // Drops the id of an earlier "--window-id", which "--root" has overruled.
        options.window = 0;
        // An empty variable counts as unset and leads to the root window; a malformed one is an
        // error.
        if (environmentWindow && *environmentWindow) {
            const auto window = ParseWindowId(environmentWindow);
            if (!window)
                return fail(std::string("XSCREENSAVER_WINDOW is not a window id: ") +
                            environmentWindow);
            options.window = *window;
        } else {
            options.useRootWindow = true;
        }
    }
    parse.ok = true;
    return parse;
}

ScreenSize HackShowSize(ScreenSize window, ScreenSize screen) {
    if (window.width <= 0 || window.height <= 0) return {};
    // A screen of unknown size still bounds the show: by the largest side X can address.
    const auto limit = [](int side) { return side > 0 ? side : 32767; };
    // Each side is bounded on its own: a 5000 x 800 window on a 1920 x 1080 screen gives 1920 x
    // 800.
    return {std::min(window.width, limit(screen.width)),
            std::min(window.height, limit(screen.height))};
}

}  // namespace moravin
