/*
 * Marks the program's own windows with X properties and finds marked windows again by class and
 * title, over an xcb connection separate from Qt's. connect() opens it on first need and fills the
 * root window and the atoms that the other methods share, so those are valid only after it has
 * returned true. The methods that change a window also need Qt to run on X11, while the search
 * needs only an X server that answers.
 */
#include "platform/linux/x11_windows.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace moravin {

namespace {
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// libxcb hands out replies from malloc, so free releases them. A null reply may be wrapped too:
// unique_ptr then skips the deleter, and callers test the result.
template <typename T>
XcbReply<T> own(T* reply) {
    return XcbReply<T>(reply, &std::free);
}
}  // namespace

X11Windows::~X11Windows() {
    if (connection_) xcb_disconnect(connection_);
}

bool X11Windows::connect() {
    // A working connection is kept for the object's life; after a failure the next call tries
    // again.
    if (connection_) return true;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an object in an error state, which still has to be
    // disconnected to release it.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // With DISPLAY ":0.1" screenNumber is 1, so one step reaches the second screen. rem falls to 0
    // when the server has fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    // Set before the atoms are interned, because atom() sends its requests over connection_.
    connection_ = c;
    root_ = it.data->root;
    classAtom_ = atom("_MORAVIN_WINDOW_CLASS");
    titleAtom_ = atom("_MORAVIN_WINDOW_TITLE");
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
    return true;
}

xcb_atom_t X11Windows::atom(const char* name) {
    // The 0 asks the server to create a name it does not know yet. Waiting for the reply costs one
    // round trip per name.
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool X11Windows::ownWindowsAreX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void X11Windows::setWindowClass(QWindow& window, const std::string& className) {
    if (!ownWindowsAreX11() || !connect()) return;
    // winId() creates the native window if there is none yet. Window ids hold for the whole
    // server, so this connection may use one made by Qt's.
    const auto id = xcb_window_t(window.winId());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, classAtom_, XCB_ATOM_STRING, 8,
                        std::uint32_t(className.size()), className.data());
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(connection_);
}

void X11Windows::setSearchTitle(QWindow& window, const std::string& title) {
    if (!ownWindowsAreX11() || !connect()) return;
    const auto id = xcb_window_t(window.winId());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, titleAtom_, utf8String_, 8,
                        std::uint32_t(title.size()), title.data());
    xcb_flush(connection_);
}

void X11Windows::hideFromTaskbar(QWindow& window) {
    if (!ownWindowsAreX11() || !connect()) return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
    if (window.isVisible()) {
        // A mapped window asks the window manager (EWMH client message, _NET_WM_STATE_ADD).
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1;
        event.data.data32[1] = skip;
        event.data.data32[3] = 1;
        // Sent to the root with the substructure masks, because that is where a window manager
        // listens. The unset data fields stay zero from the initialiser.
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // A window not yet shown carries its state as a property, which the manager reads when the
        // window is mapped. Appending keeps the states already listed.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skip);
    }
    xcb_flush(connection_);
}

// Uses root_, so connect() must have succeeded before; coverStyle() sees to that by the order of
// its condition.
bool X11Windows::windowManagerRunning() {
    // EWMH: the root names a check window, which names itself, while a manager runs.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    auto named = [&](xcb_window_t window) -> xcb_window_t {
        auto reply = own(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, check, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!reply || reply->type != XCB_ATOM_WINDOW ||
            xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    };
    const xcb_window_t child = named(root_);
    // The second read guards against a property left by a manager that has ended: its check window
    // is gone, the read fails and gives 0, which differs from child.
    return child != 0 && named(child) == child;
}

ScreenCoverStyle X11Windows::coverStyle(bool primaryScreen) {
    if (!ownWindowsAreX11()) return {false, true};
    // The order matters: other monitors get their answer without a round trip to the server, and a
    // failed connection falls through to the unmanaged style.
    if (primaryScreen && connect() && windowManagerRunning()) return {false, true};
    return {true, false};
}

WindowHandle X11Windows::desktopWindow() {
    return connect() ? root_ : 0;
}

std::optional<std::string> X11Windows::textProperty(xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type) {
    // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut. A
    // property stored with another type comes back with that type and no bytes, so it counts as
    // present but empty.
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

bool X11Windows::matches(xcb_window_t window, std::string_view className, std::string_view title) {
    const std::optional<std::string> cls = textProperty(window, classAtom_, XCB_ATOM_STRING);
    if (!cls || *cls != className) return false;
    // The first title property the window carries decides, even if a later one would match. A
    // window with none of them matches only an empty title.
    std::optional<std::string> name = textProperty(window, titleAtom_, utf8String_);
    if (!name) name = textProperty(window, netWmName_, utf8String_);
    if (!name) name = textProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    return name ? *name == title : title.empty();
}

bool X11Windows::windowExists(std::string_view className, std::string_view title) {
    if (!connect()) return false;
    auto top = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!top) return false;
    // The array lies inside the reply, so top must outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    const int count = xcb_query_tree_children_length(top.get());
    for (int i = 0; i < count; ++i) {
        // Without a reparenting manager the client is itself a child of the root; inside a frame
        // it is found one level below.
        if (matches(children[i], className, title)) return true;
        auto below = own(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, children[i]), nullptr));
        if (!below) continue;  // the window went away meanwhile
        const xcb_window_t* inner = xcb_query_tree_children(below.get());
        const int innerCount = xcb_query_tree_children_length(below.get());
        for (int j = 0; j < innerCount; ++j)
            if (matches(inner[j], className, title)) return true;
    }
    return false;
}

}  // namespace moravin
