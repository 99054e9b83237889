// The platform the program starts Qt on, and the line it ends with where there is none.
#include <gtest/gtest.h>

#include "app/display_choice.h"

using namespace moravin;

namespace {

// Feeds ChooseDisplay a table of made-up environments and checks which Qt platform comes back, or
// that a reason comes back instead. A row holds the three environment strings, the answers of the
// two display probes, and whether the caller needs X11. The first test walks the table with probes
// that answer from the row; the second calls ChooseDisplay directly and looks for telling words in
// its error text.
struct Case {
    const char* name;
    const char* qpa;
    const char* wayland;
    const char* x11;
    bool waylandUp;
    bool x11Up;
    bool needsX11;
    const char* platform;  // expected platform; "!" expects an error
    bool wayland_;
};

// An empty platform means that no platform is imposed, as with offscreen. The same two live
// displays give wayland by default but xcb once needsX11 is set, and an unreachable wayland-9
// gives way to a live :0 unless qpa asks for wayland by name. The wayland_ value of a "!" row is
// not compared.
const Case kCases[] = {
    {"wayland session", "", "wayland-1", "", true, false, false, "wayland", true},
    {"wayland before xwayland", "", "wayland-1", ":0", true, true, false, "wayland", true},
    {"qpa xcb in wayland", "xcb", "wayland-1", ":0", true, true, false, "xcb", false},
    {"qpa xcb without x", "xcb", "wayland-1", "", true, false, false, "!", false},
    {"qpa wayland kept", "wayland", "wayland-1", "", true, false, false, "", true},
    {"qpa wayland unreachable", "wayland", "wayland-9", ":0", false, true, false, "!", true},
    {"offscreen left to qt", "offscreen", "", "", false, false, false, "", false},
    {"x11 session", "", "", ":0", false, true, false, "xcb", false},
    {"dead wayland, live x", "", "wayland-9", ":0", false, true, false, "xcb", false},
    {"neither display", "", "", "", false, false, false, "!", false},
    {"both unreachable", "", "wayland-9", ":7", false, false, false, "!", false},
    {"preview in wayland with xwayland", "", "wayland-1", ":0", true, true, true, "xcb", false},
    {"preview in wayland without x", "", "wayland-1", "", true, false, true, "!", false},
    {"hack under qpa wayland uses x", "wayland", "wayland-1", ":0", true, true, true, "xcb", false},
    {"preview offscreen left to qt", "offscreen", "", "", false, false, true, "", false},
};

}  // namespace

TEST(DisplayChoice, EachEnvironmentGetsItsPlatformOrAReason) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int waylandProbes = 0;
        const DisplayEnvironment environment{c.qpa, c.wayland, c.x11,
                                             [&] {
                                                 // Counting the calls lets the check below tell
                                                 // whether the Wayland probe was used at all.
                                                 ++waylandProbes;
                                                 return c.waylandUp;
                                             },
                                             [&] { return c.x11Up; }};
        const DisplayChoice choice = ChooseDisplay(environment, c.needsX11);
        if (std::string(c.platform) == "!") {
            EXPECT_FALSE(choice.error.empty());
            // The reason has to fit on one line, so a newline in it fails the row.
            EXPECT_EQ(choice.error.find('\n'), std::string::npos);
        } else {
            EXPECT_EQ(choice.error, "");
            EXPECT_EQ(choice.platform, c.platform);
            EXPECT_EQ(choice.wayland, c.wayland_);
        }
        if (c.needsX11) {
            EXPECT_EQ(waylandProbes, 0);  // never on a Wayland display
        }
    }
}

TEST(DisplayChoice, TheReasonNamesWhatIsMissing) {
    const auto never = [] { return false; };
    EXPECT_NE(ChooseDisplay({"", "", "", never, never}, false).error.find("WAYLAND_DISPLAY"),
              std::string::npos);
    EXPECT_NE(ChooseDisplay({"", "wayland-1", "", [] { return true; }, never}, true)
                  .error.find("Wayland session"),
              std::string::npos);
    // The display's own value must appear in the text, here :5, which is set but does not answer.
    EXPECT_NE(ChooseDisplay({"xcb", "", ":5", never, never}, false).error.find(":5"),
              std::string::npos);
}
