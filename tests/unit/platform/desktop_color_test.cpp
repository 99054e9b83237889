// The desktop's own background colour: gsettings' colour texts, Plasma's wallpaper
// configuration, and the service reading them once, in bounded time, black where none is named.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/linux/session_desktop_color.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Checks how a desktop's background colour is found: the two text parsers on literal input first,
// then SessionDesktopColor as a whole. The fixture gives each test a private folder that serves as
// the configuration folder and holds small shell scripts in place of gsettings. Each script logs
// its runs, so a test can check both the colour returned and whether a program was started. A
// source that fails, hangs or names no colour must end in kPlainDesktopColor.
QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so they are static and initialised
    // before app; locals would dangle after the first call.
    static int argc = 1;
    static char name[] = "desktop_color_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Quotes and a trailing newline are part of what gsettings prints and must be stripped. Three
// digits double up (FFF gives ffffff), twelve give one byte per channel (2c2c 0000 1e1e gives
// 2c001e), and five digits fit no form.
TEST(ParseSettingsColor, TheFormsTheDesktopsWrite) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> color;
    } cases[] = {
        {"'#023c88'\n", 0x023c88},        {"'#FFF'", 0xffffff},
        {"'#2c2c00001e1e'", 0x2c001e},  // 16 bits a channel, as older GNOME versions stored it
        {"\"#102030\"", 0x102030},        {"'#12345'", std::nullopt},
        {"'not a colour'", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingsColor(c.text), c.color) << c.text;
}

TEST(PlasmaWallpaperColor, TheColourWallpaperOfTheFirstScreensDesktop) {
    // On the first screen but without a wallpaper plugin, so it must not be taken for that
    // screen's desktop.
    const std::string panel =
        "[Containments][2]\nformfactor=2\nlastScreen=0\nplugin=org.kde.panel\n\n";
    const std::string otherScreen =
        "[Containments][1]\nlastScreen=1\nplugin=org.kde.plasma.folder\nwallpaperplugin=org.kde."
        "color\n\n"
        "[Containments][1][Wallpaper][org.kde.color][General]\nColor=255,0,0\n\n";
    // The fourth number is no part of the result: 0,85,127,255 gives 00, 55, 7f.
    const std::string colourDesktop =
        "[Containments][7]\nlastScreen=0\nplugin=org.kde.plasma.folder\nwallpaperplugin=org.kde."
        "color\n\n"
        "[Containments][7][Wallpaper][org.kde.color][General]\nColor=0,85,127,255\n\n";
    // Its Color entry belongs to the image plugin's group; returning 0x010203 would mean the
    // plugin was ignored.
    const std::string pictureDesktop =
        "[Containments][7]\nlastScreen=0\nwallpaperplugin=org.kde.image\n\n"
        "[Containments][7][Wallpaper][org.kde.image][General]\nColor=1,2,3\nImage=/usr/share/"
        "wall.png\n";

    // The red desktop of screen 1 comes earlier in the text, so a first-match search would return
    // the wrong colour.
    EXPECT_EQ(PlasmaWallpaperColor(panel + otherScreen + colourDesktop), 0x00557f);
    EXPECT_EQ(PlasmaWallpaperColor(otherScreen), 0xff0000u) << "no desktop on the first screen";
    // A picture on the first screen settles the answer; the red of screen 1 is a fallback for when
    // screen 0 has no desktop.
    EXPECT_EQ(PlasmaWallpaperColor(otherScreen + pictureDesktop), std::nullopt)
        << "a picture, not a colour";
    // Also covers CRLF line ends, groups with no blank line between them, and the #rrggbb form.
    EXPECT_EQ(PlasmaWallpaperColor(
                  "[Containments][3]\r\nlastScreen=0\r\nwallpaperplugin=org.kde.color\r\n"
                  "[Containments][3][Wallpaper][org.kde.color][General]\r\nColor=#336699\r\n"),
              0x336699);
    EXPECT_EQ(PlasmaWallpaperColor("[Containments][3]\nwallpaperplugin=org.kde.color\n"),
              std::nullopt)
        << "no colour named";
    // A channel above 255 makes the whole colour invalid; it is neither clamped nor wrapped.
    EXPECT_EQ(PlasmaWallpaperColor(
                  "[Containments][3]\nwallpaperplugin=org.kde.color\n"
                  "[Containments][3][Wallpaper][org.kde.color][General]\nColor=300,0,0\n"),
              std::nullopt);
    EXPECT_EQ(PlasmaWallpaperColor(""), std::nullopt);
}

class SessionDesktopColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/moravin-desktop-color-XXXXXX";
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works with
        // an empty dir_.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in gsettings running `body`, which logs each run in gsettings.log.
    std::string script(const std::string& body) {
        // The counter gives each script its own path, since one test creates several before
        // running them.
        const fs::path path = dir_ / ("gsettings-" + std::to_string(++scripts_));
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is run. string() avoids the quotes that streaming a path would add.
        std::ofstream(path) << "#!/bin/sh\necho run >> \"" << (dir_ / "gsettings.log").string()
                            << "\"\n"
                            << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    int runs() {
        // Without a log the stream fails to open and the loop ends at once, so "never run" counts
        // as 0.
        std::ifstream in(dir_ / "gsettings.log");
        int count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    }
    fs::path dir_;
    int scripts_ = 0;
};

TEST_F(SessionDesktopColorTest, GnomeColourFromItsRealSettingsThroughAPrivateKeyfile) {
    // The keyfile settings backend reads $XDG_CONFIG_HOME/glib-2.0/settings/keyfile, no D-Bus.
    fs::create_directories(dir_ / "glib-2.0" / "settings");
    // The group is the settings path with slashes, and the value keeps its own quotes, as the
    // keyfile backend expects.
    std::ofstream(dir_ / "glib-2.0" / "settings" / "keyfile")
        << "[org/gnome/desktop/background]\nprimary-color='#3465a4'\n";
    const char* oldBackend = std::getenv("GSETTINGS_BACKEND");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointers from getenv; afterwards those
    // pointers only tell whether the variable was set.
    const std::string savedBackend = oldBackend ? oldBackend : "",
                      savedConfig = oldConfig ? oldConfig : "";
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // The colour is fetched while the variables are in place and checked after they are restored,
    // so a failed check leaves no changed environment behind.
    const std::uint32_t gnome =
        SessionDesktopColor(DesktopKind::Gnome, "gsettings", dir_.string()).backgroundColor();
    oldBackend ? ::setenv("GSETTINGS_BACKEND", savedBackend.c_str(), 1)
               : ::unsetenv("GSETTINGS_BACKEND");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(gnome, 0x3465a4u);
}

TEST_F(SessionDesktopColorTest, AskedOnceAndBlackWhereNothingAnswersInTime) {
    SessionDesktopColor cinnamon(DesktopKind::Cinnamon, script("echo \"'#102030'\""),
                                 dir_.string());
    EXPECT_EQ(cinnamon.backgroundColor(), 0x102030u);
    EXPECT_EQ(cinnamon.backgroundColor(), 0x102030u);
    EXPECT_EQ(runs(), 1) << "the colour is read once";

    // The scripts are written while this table is built, so they exist before the loop starts.
    const struct {
        const char* what;
        DesktopKind desktop;
        std::string program;
    } black[] = {
        {"a plain X server asks nobody", DesktopKind::PlainX, script("echo \"'#102030'\"")},
        {"a settings program that fails", DesktopKind::Mate, script("exit 1")},
        {"no settings program", DesktopKind::Gnome, (dir_ / "missing").string()},
        {"a text that is no colour", DesktopKind::Gnome, script("echo \"'sky'\"")},
        {"no Plasma configuration", DesktopKind::Kde, script("echo \"'#102030'\"")},
    };
    for (const auto& c : black) {
        // Clears the earlier runs so that runs() counts this case alone; removing an absent log is
        // no error.
        fs::remove(dir_ / "gsettings.log");
        EXPECT_EQ(SessionDesktopColor(c.desktop, c.program, dir_.string()).backgroundColor(),
                  kPlainDesktopColor)
            << c.what;
        // These scripts would answer 0x102030, so black alone shows the answer was not used; the
        // empty log shows the program was not even started.
        if (c.desktop == DesktopKind::PlainX || c.desktop == DesktopKind::Kde) {
            EXPECT_EQ(runs(), 0) << c.what;
        }
    }

    // A settings program that never answers (no settings service in the session) is left behind.
    QElapsedTimer clock;
    clock.start();
    // exec turns the shell into the sleep itself, leaving no child process behind it. The
    // temporary object is destroyed within this statement, so the measured time includes its
    // destructor.
    EXPECT_EQ(SessionDesktopColor(DesktopKind::Gnome, script("exec sleep 30"), dir_.string(), 300)
                  .backgroundColor(),
              kPlainDesktopColor);
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(SessionDesktopColorTest, PlasmaColourFromTheUsersConfiguration) {
    std::ofstream(dir_ / "plasma-org.kde.plasma.desktop-appletsrc")
        << "[Containments][1]\nlastScreen=0\nwallpaperplugin=org.kde.color\n\n"
           "[Containments][1][Wallpaper][org.kde.color][General]\nColor=12,34,56\n";
    // 12, 34, 56 are 0c, 22, 38 in hexadecimal.
    EXPECT_EQ(SessionDesktopColor(DesktopKind::Kde, "gsettings", dir_.string()).backgroundColor(),
              0x0c2238u);
    // A FIFO in its place is not waited for.
    fs::remove(dir_ / "plasma-org.kde.plasma.desktop-appletsrc");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "plasma-org.kde.plasma.desktop-appletsrc").c_str(), 0600), 0);
    EXPECT_EQ(SessionDesktopColor(DesktopKind::Kde, "gsettings", dir_.string()).backgroundColor(),
              kPlainDesktopColor);
}

}  // namespace
