/*
 * Gives the saver its cursor control, its picture of the desktop and its facts about windows of
 * other programs. The cursor follows a show/hide counter. The desktop comes from an early grab if
 * that fits, else from Qt, else it is black. Window queries share one xcb connection, opened by
 * the first query that passes the handle check.
 */
#include "platform/linux/saver_services.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <memory>

namespace moravin {

QtCursor::~QtCursor() {
    if (blank_ && QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

int QtCursor::ShowCursor(bool show) {
    count_ += show ? 1 : -1;
    const bool wantBlank = count_ < 0;
    // Only a change of state touches Qt's stack of override cursors, so one override at most is
    // pushed. Starting from 0, two hides give -2 and it takes two shows to restore the cursor.
    // Without an application blank_ stays as it was, and a later call catches up.
    if (wantBlank != blank_ && QGuiApplication::instance()) {
        if (wantBlank)
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        else
            QGuiApplication::restoreOverrideCursor();
        blank_ = wantBlank;
    }
    return count_;
}

QImage X11DesktopSession::grabDesktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    // Moving the grab out means it is used at most once, and freed here even when the scale rules
    // it out.
    if (const std::unique_ptr<X11RootGrab> early = std::move(earlyGrab_);
        early && screen->devicePixelRatio() == 1.0) {
        if (QImage taken = early->take(screen->geometry()); taken.size() == size) return taken;
    }
    QImage image = screen->grabWindow(0).toImage();
    // A failed or wrongly sized grab is replaced by black, so the caller still gets an image of
    // the full physical size.
    if (image.isNull() || image.size() != size) {
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

XcbForeignWindows::~XcbForeignWindows() {
    if (connection_) xcb_disconnect(connection_);
}

bool XcbForeignWindows::connect() {
    // A failed connection is kept too: xcb reports errors through the object, and later calls then
    // answer false without trying again.
    if (connection_) return !xcb_connection_has_error(connection_);
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display setting may name a screen other than the first; its root is what onThisScreen
    // compares with.
    for (int i = 0; it.rem > 0 && i < screen; ++i) xcb_screen_next(&it);
    if (it.rem > 0) root_ = it.data->root;
    return true;
}

namespace {
using AttributesReply = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>;
}

// The window's attributes, or none when the id names no window (any more).
static AttributesReply windowAttributes(xcb_connection_t* connection, WindowHandle window) {
    return AttributesReply(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr),
        &std::free);
}

bool XcbForeignWindows::isWindow(WindowHandle window) {
    // X11 ids have 32 bits. The cast would cut a larger handle down to another window's id:
    // 0x100000001 would become 1.
    if (window == 0 || window > 0xFFFFFFFFu || !connect()) return false;
    return windowAttributes(connection_, window) != nullptr;
}

bool XcbForeignWindows::isVisible(WindowHandle window) {
    if (window == 0 || window > 0xFFFFFFFFu || !connect()) return false;
    const AttributesReply reply = windowAttributes(connection_, window);
    // Viewable requires every ancestor to be mapped as well, so a mapped window inside an unmapped
    // parent does not count.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

ScreenSize XcbForeignWindows::clientSize(WindowHandle window) {
    if (window == 0 || window > 0xFFFFFFFFu || !connect()) return {};
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, xcb_window_t(window)),
                               nullptr),
        &std::free);
    if (!reply) return {};
    return {reply->width, reply->height};
}

bool XcbForeignWindows::onThisScreen(WindowHandle window) {
    if (window == 0 || window > 0xFFFFFFFFu || !connect()) return false;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, xcb_window_t(window)),
                               nullptr),
        &std::free);
    // Each X screen has its own root, so a window on another screen of the same display fails this
    // test.
    return reply && reply->root == root_;
}

}  // namespace moravin
