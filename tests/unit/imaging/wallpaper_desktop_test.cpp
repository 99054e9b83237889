// The real wallpaper service: the X root background on the test command's Xvfb (DISPLAY),
// read back through xcb, and the background settings of desktops handed to gsettings as
// separate arguments. The saver's early desktop snapshot of that root.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/linux/desktop_wallpaper.h"
#include "platform/linux/x11_root_background.h"
#include "platform/linux/x11_root_grab.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;

// A picture whose every pixel tells where in it it lies.
QImage markedPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    // Red and green hold x and y modulo 256, and blue tells the 256-pixel column block: (300, 10)
    // gives red 44, green 10, blue 96. Colours repeat 1024 columns or 256 rows apart. Blue is 32,
    // 96, 160 or 224, so no pixel is black, which the centring test relies on to tell picture from
    // border.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + 32));
    return picture;
}

// A second client of the X server with its own connection, so the tests see what the server holds
// and not what the code under test believes it has set.
class ServerView {
public:
    // xcb_connect returns a connection object even on failure, so ok() has to ask for the error,
    // and the destructor may disconnect in either case.
    ServerView() : c_(xcb_connect(nullptr, nullptr)) {}
    ~ServerView() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_screen_t* screen() { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data; }

    // Gives the pixmap id stored in a root property, or 0 when the name is unknown to the server,
    // the property is absent or its type is not PIXMAP.
    xcb_pixmap_t rootProperty(const char* name) {
        // The 1 means "only if it exists": looking for a name must not create its atom.
        auto* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, std::strlen(name), name), nullptr);
        const xcb_atom_t a = atom ? atom->atom : 0;
        std::free(atom);
        if (!a) return 0;
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, screen()->root, a, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        xcb_pixmap_t id = 0;
        // The value lies inside the reply, so the id is copied out before the reply is freed.
        if (reply && xcb_get_property_value_length(reply) == 4)
            id = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return id;
    }
    bool drawableExists(xcb_drawable_t d) {
        // Taking the error here keeps it out of the connection's event queue. For a freed pixmap
        // the reply is null and the error is set; both may be passed to free.
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, d), &error);
        const bool exists = reply != nullptr;
        std::free(reply);
        std::free(error);
        return exists;
    }
    // The drawable's pixels as RGB (a depth-24 true-colour server with 32-bit pixels).
    QImage pixels(xcb_drawable_t d, int width, int height) {
        auto* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, d, 0, 0, width, height, ~0u), nullptr);
        if (!reply) return {};
        // This image merely points into the reply's memory. The deep copy on the next line has to
        // be made before the reply is freed.
        QImage image(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }

    bool rootHasViewableChildren() {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, screen()->root), nullptr);
        // A failed query counts as covered, so callers leave out the comparison with the root's
        // pixels instead of failing on it.
        if (!tree) return true;
        bool viewable = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !viewable; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            // Direct children are enough to look at: a deeper window is viewable only if all its
            // ancestors are mapped.
            viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
        std::free(tree);
        return viewable;
    }
    void resetRoot() {
        // Read before the loop below deletes the property, because the id is needed at the end to
        // free the pixmap.
        const xcb_pixmap_t retained = rootProperty("ESETROOT_PMAP_ID");
        const std::uint32_t black = screen()->black_pixel;
        xcb_change_window_attributes(c_, screen()->root, XCB_CW_BACK_PIXEL, &black);
        // Changing the background does not repaint the window; the clear does. A width and height
        // of 0 reach to the far edges.
        xcb_clear_area(c_, 0, screen()->root, 0, 0, 0, 0);
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            auto* atom =
                xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, std::strlen(name), name), nullptr);
            if (atom && atom->atom) xcb_delete_property(c_, screen()->root, atom->atom);
            std::free(atom);
        }
        // Killing by resource id makes the server drop what the client that created the pixmap
        // left behind. By now neither the root's background nor a property refers to it.
        if (retained) xcb_kill_client(c_, retained);
        // Waiting for any reply sends the buffered requests and shows that the server has handled
        // them; xcb_disconnect alone would not flush them.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
};

class RootBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set: no X server (scripts/test starts Xvfb)";
        // Has to come before the depth check, since screen() needs the setup data of a working
        // connection.
        if (!view.ok()) GTEST_SKIP() << "the X server on DISPLAY cannot be reached";
        if (view.screen()->root_depth != 24)
            GTEST_SKIP() << "these pixel checks expect a depth-24 screen";
        width = view.screen()->width_in_pixels;
        height = view.screen()->height_in_pixels;
    }
    // The display is shared with other tests: leave it with a plain black root and no pixmap.
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, possibly without a usable connection.
        if (view.ok()) view.resetRoot();
    }
    ServerView view;
    int width = 0, height = 0;
};

TEST_F(RootBackgroundTest, TiledFromTheCornerAndPublished) {
    const QImage picture = markedPicture(300, 200);
    ASSERT_TRUE(SetRootBackground(picture, true));
    const xcb_pixmap_t pixmap = view.rootProperty("_XROOTPMAP_ID");
    ASSERT_NE(pixmap, 0u);
    EXPECT_EQ(view.rootProperty("ESETROOT_PMAP_ID"), pixmap);

    const QImage background = view.pixels(pixmap, width, height);
    ASSERT_FALSE(background.isNull());
    // Compares every pixel with the composing function; the points below then check the tiling
    // without relying on that function. On a screen 1280 wide, x = 1279 must show picture column
    // 1279 % 300 = 79.
    EXPECT_EQ(background, ComposeRootBackground(picture, width, height, true));
    for (const QPoint p :
         {QPoint(0, 0), QPoint(299, 199), QPoint(300, 0), QPoint(width - 1, height - 1)})
        EXPECT_EQ(background.pixel(p), picture.pixel(p.x() % 300, p.y() % 200))
            << p.x() << "," << p.y();
    // Where no window covers it (other tests share this display), the root shows the background.
    if (!view.rootHasViewableChildren()) {
        EXPECT_EQ(view.pixels(view.screen()->root, width, height), background);
    }
}

// The snapshot read before the application starts gives the root's pixels, of the whole root
// or of a part, once; an area beyond the root gives none (the snapshot is then taken anew).
TEST_F(RootBackgroundTest, TheEarlyDesktopSnapshotHoldsTheRootsPixels) {
    const QImage picture = markedPicture(300, 200);
    ASSERT_TRUE(SetRootBackground(picture, true));
    // Another window's pixels would be part of the root's image and spoil the comparison.
    if (view.rootHasViewableChildren())
        GTEST_SKIP() << "a window of another program covers the root";
    const QImage expected = ComposeRootBackground(picture, width, height, true);
    const QRect root(0, 0, width, height);
    X11RootGrab whole;
    const QImage taken = whole.take(root);
    ASSERT_EQ(taken.format(), QImage::Format_RGB32);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(taken.pixel(width - 1, height - 1) >> 24, 0xffu);
    EXPECT_TRUE(whole.take(root).isNull()) << "a snapshot is taken once";
    // The left and top offsets differ, so a mix-up of the axes or a part taken from the corner
    // shows.
    const QRect part(width / 2, 10, width / 2, height - 20);
    // Each area gets a new grab, because one that has been taken from gives a null image
    // afterwards.
    EXPECT_EQ(X11RootGrab().take(part), expected.copy(part));
    // Moved by one pixel, the area reaches one column past the right edge, which is enough to be
    // refused.
    EXPECT_TRUE(X11RootGrab().take(root.translated(1, 0)).isNull());
}

TEST_F(RootBackgroundTest, CentredOnBlackAndTheEarlierPixmapFreed) {
    ASSERT_TRUE(SetRootBackground(markedPicture(64, 64), true));
    const xcb_pixmap_t earlier = view.rootProperty("_XROOTPMAP_ID");

    const QImage picture = markedPicture(width + 10, 100);  // wider than the screen: cropped evenly
    ASSERT_TRUE(SetRootBackground(picture, false));
    const xcb_pixmap_t pixmap = view.rootProperty("_XROOTPMAP_ID");
    // With equal ids the check below would ask about the new pixmap instead of the earlier one.
    ASSERT_NE(pixmap, earlier);
    EXPECT_FALSE(view.drawableExists(earlier))
        << "each change would otherwise keep a screen-sized pixmap";

    const QImage background = view.pixels(pixmap, width, height);
    // On a screen 1024 high, top is 462 and the picture fills rows 462 to 561. The 10 surplus
    // columns are cut 5 on each side, so screen column 0 shows picture column 5 and the last one
    // shows column width + 4.
    const int top = (height - 100) / 2;
    EXPECT_EQ(background.pixel(0, top), picture.pixel(5, 0));
    EXPECT_EQ(background.pixel(width - 1, top + 99), picture.pixel(width + 4, 99));
    // The rows directly above and below the picture catch a placement that is off by one.
    EXPECT_EQ(background.pixel(width / 2, top - 1), qRgb(0, 0, 0));
    EXPECT_EQ(background.pixel(width / 2, top + 100), qRgb(0, 0, 0));
}

// The name may be a colon-separated list, in which one known entry decides. An unlisted or empty
// name falls to plain X.
TEST(DesktopFromName, KnownDesktopsInTheList) {
    EXPECT_EQ(DesktopFromName("ubuntu:GNOME"), DesktopKind::Gnome);
    EXPECT_EQ(DesktopFromName("X-Cinnamon"), DesktopKind::Cinnamon);
    EXPECT_EQ(DesktopFromName("MATE"), DesktopKind::Mate);
    EXPECT_EQ(DesktopFromName("KDE"), DesktopKind::Kde);
    EXPECT_EQ(DesktopFromName("XFCE"), DesktopKind::PlainX);
    EXPECT_EQ(DesktopFromName(""), DesktopKind::PlainX);
}

// Hands DesktopWallpaper a recording script in place of gsettings and a display name that leads to
// no server, so the user's own desktop settings stay untouched.
class GsettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("moravin-gsettings-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        log = dir / "calls.log";
        // The apostrophe, spaces, backslash and double quotes are the characters that the URI and
        // the quoted setting text treat differently.
        bitmap = (dir / "it's a \\ \"bitmap\".bmp").string();
        ASSERT_TRUE(markedPicture(8, 8).save(QString::fromStdString(bitmap), "BMP"));
    }
    void TearDown() override { fs::remove_all(dir); }

    // A stand-in gsettings that logs one argument per line and a line "--" after each call.
    std::string recorder(int exitCode) {
        const fs::path script = dir / "gsettings";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before anything runs it. With one line per argument, a value split at its spaces would
        // show as extra lines.
        std::ofstream(script)
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.log\"\n"
               "echo -- >> \"$0.log\"\nexit "
            << exitCode << "\n";
        fs::permissions(script, fs::perms::owner_all);
        // The script appends to its own path plus ".log", so the log to read moves here.
        log = dir / "gsettings.log";
        return script.string();
    }
    std::vector<std::string> loggedLines() {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir, log;
    std::string bitmap;
};

TEST_F(GsettingsTest, GnomeGetsTheUriAsOneQuotedArgument) {
    DesktopWallpaper wallpaper(DesktopKind::Gnome, recorder(0), ":no-display");
    ASSERT_TRUE(wallpaper.applyWallpaper(bitmap, true));
    // Two layers of escaping: the URI turns space, backslash and double quote into %20, %5C and
    // %22, then the apostrophe gets a backslash inside the single-quoted value. The folder is
    // inserted unchanged, so the temporary path must hold no character that needs escaping.
    const std::string uri = "'file://" + dir.string() + "/it\\'s%20a%20%5C%20%22bitmap%22.bmp'";
    EXPECT_EQ(loggedLines(),
              (std::vector<std::string>{
                  "set", "org.gnome.desktop.background", "picture-options", "'wallpaper'", "--",
                  "set", "org.gnome.desktop.background", "picture-uri", uri, "--", "set",
                  "org.gnome.desktop.background", "picture-uri-dark", uri, "--"}));
}

TEST_F(GsettingsTest, MateGetsTheEscapedPathAndCentredOption) {
    // MATE takes a plain path, so spaces and double quotes stay, while backslash and apostrophe
    // each get a backslash. No display can be reached, so the success comes from the settings.
    DesktopWallpaper wallpaper(DesktopKind::Mate, recorder(0), ":no-display");
    ASSERT_TRUE(wallpaper.applyWallpaper(bitmap, false));
    EXPECT_EQ(loggedLines(), (std::vector<std::string>{
                                 "set", "org.mate.background", "picture-options", "'centered'",
                                 "--", "set", "org.mate.background", "picture-filename",
                                 "'" + dir.string() + "/it\\'s a \\\\ \"bitmap\".bmp'", "--"}));
}

TEST_F(GsettingsTest, RefusedSettingFallsBackToTheRootWindow) {
    // gsettings fails and no X server answers: nobody took the wallpaper.
    DesktopWallpaper wallpaper(DesktopKind::Cinnamon, recorder(1), ":no-display");
    EXPECT_FALSE(wallpaper.applyWallpaper(bitmap, true));
    // The script logs before it exits with 1, so a non-empty log shows that gsettings was tried
    // before the call gave up.
    EXPECT_FALSE(loggedLines().empty());
    // The script would succeed here; the missing picture alone makes the call fail.
    EXPECT_FALSE(DesktopWallpaper(DesktopKind::Gnome, recorder(0), ":no-display")
                     .applyWallpaper((dir / "missing.bmp").string(), true));
}

}  // namespace
}  // namespace moravin
