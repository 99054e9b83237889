#include "platform/linux/x11_windows.h"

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

template <typename T>
XcbReply<T> own(T* reply) {
    return XcbReply<T>(reply, &std::free);
}
}  // namespace

X11Windows::~X11Windows() {
    if (connection_) xcb_disconnect(connection_);
}

bool X11Windows::connect() {
    if (connection_) return true;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    connection_ = c;
    root_ = it.data->root;
    classAtom_ = atom("_MORAVIN_WINDOW_CLASS");
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
    return true;
}

xcb_atom_t X11Windows::atom(const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void X11Windows::setWindowClass(QWindow& window, const std::string& className) {
    if (!connect()) return;
    const auto id = xcb_window_t(window.winId());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, classAtom_, XCB_ATOM_STRING, 8,
                        std::uint32_t(className.size()), className.data());
    xcb_flush(connection_);
}

void X11Windows::hideFromTaskbar(QWindow& window) {
    if (!connect()) return;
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
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skip);
    }
    xcb_flush(connection_);
}

WindowHandle X11Windows::desktopWindow() {
    return connect() ? root_ : 0;
}

bool X11Windows::matches(xcb_window_t window, std::string_view className, std::string_view title) {
    auto cls = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, classAtom_, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!cls || cls->type == XCB_ATOM_NONE) return false;
    const std::string_view got(static_cast<const char*>(xcb_get_property_value(cls.get())),
                               std::size_t(xcb_get_property_value_length(cls.get())));
    if (got != className) return false;
    auto name = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, netWmName_, utf8String_, 0, 1024),
        nullptr));
    if (!name || name->type == XCB_ATOM_NONE) {
        name = own(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024),
            nullptr));
    }
    if (!name || name->type == XCB_ATOM_NONE) return title.empty();
    const std::string_view gotTitle(static_cast<const char*>(xcb_get_property_value(name.get())),
                                    std::size_t(xcb_get_property_value_length(name.get())));
    return gotTitle == title;
}

bool X11Windows::windowExists(std::string_view className, std::string_view title) {
    if (!connect()) return false;
    auto top = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!top) return false;
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    const int count = xcb_query_tree_children_length(top.get());
    for (int i = 0; i < count; ++i) {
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
