// The hack mode's command line: which window, which options, and a clear word for the rest.

#include <gtest/gtest.h>

#include "saver/hack_options.h"

using namespace moravin;

namespace {

// Where --root wins, the environment's window is taken if there is one, and the root window itself
// if the variable is unset or empty; window is then 0. Numbers are read as hexadecimal after 0x
// and as decimal otherwise: 0x600008 and 6291464 are the same window. 4294967295 is the largest
// 32-bit value and must come through whole.
TEST(HackCommandLine, ChoosesTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        bool root;
        WindowHandle window;
    } cases[] = {
        {{"--root"}, nullptr, true, 0},
        {{"--root"}, "", true, 0},
        {{"--root"}, "0x600008", false, 0x600008},
        {{"--root"}, "6291464", false, 6291464},
        {{"--window-id", "0x2A"}, "0x600008", false, 42},  // the given window wins
        {{"--window-id", "4294967295"}, nullptr, false, 4294967295u},
        // The settings dialog appends its preview window to the command line the user wrote:
        // the later of the two wins, in either order.
        {{"--root", "--window-id", "0x402040"}, "0x600008", false, 0x402040},
        {{"--window-id", "0x402040", "--root"}, "0x600008", false, 0x600008},
        {{"--window-id", "0x402040", "--root"}, nullptr, true, 0},
        {{"--window-id", "7", "--window-id", "9"}, nullptr, false, 9},
        {{"--root"}, nullptr, true, 0},
        // A garbage $XSCREENSAVER_WINDOW does not count when a given window wins.
        {{"--root", "--window-id", "5"}, "garbage", false, 5},
        {{"--seconds", "5", "--root"}, nullptr, true, 0},
    };
    for (const Case& c : cases) {
        const HackParse parse = ParseHackCommandLine(c.arguments, c.environment);
        // The failure message reads arguments[0], so each row needs at least one argument.
        ASSERT_TRUE(parse.isHack && parse.ok) << c.arguments[0] << " " << parse.error;
        EXPECT_EQ(parse.options.useRootWindow, c.root);
        EXPECT_EQ(parse.options.window, c.window);
    }
}

TEST(HackCommandLine, OptionsOverrideTheSettingsForTheRun) {
    const HackParse parse = ParseHackCommandLine(
        {"--root", "--seconds", "7", "--effect-delay", "0", "--background", "black", "--wallpaper"},
        nullptr);
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.options.pictureSeconds, 7);
    // 0 is a valid effect delay that must reach the options, while 0 picture seconds is refused
    // further down.
    EXPECT_EQ(parse.options.effectDelay, 0);
    EXPECT_EQ(parse.options.blackBackground, true);
    EXPECT_EQ(parse.options.makeWallpaper, true);
    // Options may stand before, between and after the window options.
    const HackParse anywhere = ParseHackCommandLine({"--seconds", "9", "--root", "--no-wallpaper",
                                                     "--window-id", "0x40", "--effect-delay", "3"},
                                                    nullptr);
    ASSERT_TRUE(anywhere.ok) << anywhere.error;
    EXPECT_EQ(anywhere.options.pictureSeconds, 9);
    EXPECT_EQ(anywhere.options.effectDelay, 3);
    EXPECT_EQ(anywhere.options.makeWallpaper, false);
    // The later window option wins here too, although other options stand between the two.
    EXPECT_EQ(anywhere.options.window, 0x40u);
    // An option that was not given has to test as false, so that the run can tell it from one that
    // replaces a setting.
    const HackParse none = ParseHackCommandLine({"--root"}, nullptr);
    EXPECT_FALSE(none.options.pictureSeconds || none.options.effectDelay ||
                 none.options.blackBackground || none.options.makeWallpaper);
}

// Covers values that are absent, not numbers, followed by stray characters, or out of range:
// 4294967296 is one more than 32 bits hold, and "0x" has a prefix but no digits. The environment's
// window is held to the same rules once --root makes it count.
TEST(HackCommandLine, NonsenseIsRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
    } cases[] = {
        {{"--window-id"}, nullptr},
        {{"--window-id", "pear"}, nullptr},
        {{"--window-id", "0"}, nullptr},
        {{"--window-id", "0x"}, nullptr},
        {{"--window-id", "-5"}, nullptr},
        {{"--window-id", "4294967296"}, nullptr},
        {{"--window-id", "12abc"}, nullptr},
        {{"--root"}, "garbage"},
        {{"--root"}, "0x1g"},
        {{"--root", "--seconds", "0"}, nullptr},
        {{"--root", "--seconds", "6001"}, nullptr},
        {{"--root", "--seconds"}, nullptr},
        {{"--root", "--effect-delay", "20"}, nullptr},
        {{"--root", "--background", "grey"}, nullptr},
        {{"--root", "/s"}, nullptr},
        {{"--frobnicate", "--root"}, nullptr},
        {{"--root", "--window-id"}, nullptr},
        {{"--window-id", "5", "--root"}, "garbage"},  // --root wins, and its window is garbage
    };
    for (const Case& c : cases) {
        const HackParse parse = ParseHackCommandLine(c.arguments, c.environment);
        // A refused line is still a hack line, so the caller can report the error instead of
        // taking the line for another mode. That holds for an unknown word before --root as well;
        // the same word alone is no hack line in the next test.
        EXPECT_TRUE(parse.isHack);
        EXPECT_FALSE(parse.ok) << c.arguments.back();
        EXPECT_FALSE(parse.error.empty());
    }
}

// Only --root or --window-id makes a hack line: neither an option such as --seconds nor -root with
// a single dash is enough. The first row, an empty command line, must be answered without reading
// a first argument.
TEST(HackCommandLine, TheDesignsModesAreNoHack) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"/s"},
                                               {"/p", "5"},
                                               {"--help"},
                                               {"-root"},
                                               {"--frobnicate"},
                                               {"--seconds", "5"}}) {
        EXPECT_FALSE(IsHackCommandLine(arguments));
        // A window in the environment does not turn such a line into a hack line either.
        EXPECT_FALSE(ParseHackCommandLine(arguments, "0x5").isHack);
    }
}

// Each side is cut to the screen's: 16000 x 16000 on 2048 x 768 becomes 2048 x 768. A 0 x 0 screen
// sets no limit, so 16000 x 500 stays. A window with one side 0 gives 0 x 0, not 0 x 300.
TEST(HackShowSize, IsTheWindowsOwnWithinTheScreen) {
    struct Case {
        ScreenSize window, screen, shown;
    } cases[] = {
        {{400, 300}, {2048, 768}, {400, 300}},
        {{1, 1}, {2048, 768}, {1, 1}},
        {{16000, 16000}, {2048, 768}, {2048, 768}},
        {{16000, 500}, {0, 0}, {16000, 500}},
        {{0, 300}, {2048, 768}, {0, 0}},
    };
    for (const Case& c : cases) {
        const ScreenSize shown = HackShowSize(c.window, c.screen);
        EXPECT_EQ(shown.width, c.shown.width) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(shown.height, c.shown.height) << c.window.width << "x" << c.window.height;
    }
}

}  // namespace
