// The overlay's input: every key press, button and pointer move over its surfaces is handed
// to the program (from the event loop); the pointer is blank over them.

#include <unistd.h>

#include <algorithm>

#include <wayland-client.h>

#include "platform/linux/wayland_overlay_session.h"

namespace moravin {

namespace {

using Session = WaylandOverlay::Session;

// The descriptor arrives open and belongs to this process, so each keymap event would leak one if
// it were not closed here.
void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd);  // keys are told apart by nothing: any key ends the show
}
void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// The key code is ignored and releases do nothing, so one stroke posts keyDown once. The post
// defers the handler until the current reading of events is over, so a handler that tears the
// session down does not do so underneath this callback.
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t state) {
    auto* session = static_cast<Session*>(data);
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) session->post(session->input.keyDown);
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {keymap, keyboardEnter, keyboardLeave,
                                                key,    modifiers,     repeatInfo};

// The cursor is undefined each time the pointer enters a surface, and the request needs the serial
// of that very enter event, so it is hidden here and not once at set-up.
void pointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t,
                  wl_fixed_t) {
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over the show
}
void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {
    auto* session = static_cast<Session*>(data);
    session->post(session->input.pointerMoved);
}
void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
            std::uint32_t state) {
    auto* session = static_cast<Session*>(data);
    session->post(state == WL_POINTER_BUTTON_STATE_PRESSED ? session->input.buttonDown
                                                           : session->input.buttonUp);
}
void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, std::uint32_t) {}
void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// The entries must stand in the protocol's order of events. The null one belongs to an event newer
// than version 5, which the cap in BindOverlaySeat keeps from arriving; raising that cap needs a
// real handler here first.
const wl_pointer_listener kPointerListener = {pointerEnter, pointerLeave, motion,     button,
                                              axis,         pointerFrame, axisSource, axisStop,
                                              axisDiscrete, nullptr};

// The event carries the full set of capabilities, not a change. Comparing it with the handles
// already held makes a repeated event harmless and follows a device that is plugged in or removed
// while the overlay is up.
void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* session = static_cast<Session*>(data);
    const bool keys = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointing = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keys && !session->keyboard) {
        session->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(session->keyboard, &kKeyboardListener, session);
    } else if (!keys && session->keyboard) {
        wl_keyboard_destroy(session->keyboard);
        // Null marks the keyboard as absent, so that a later event announcing one again creates a
        // new object.
        session->keyboard = nullptr;
    }
    if (pointing && !session->pointer) {
        session->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(session->pointer, &kPointerListener, session);
    } else if (!pointing && session->pointer) {
        wl_pointer_destroy(session->pointer);
        session->pointer = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {capabilities, seatName};

}  // namespace

// A compositor offering version 7 is bound at 5, one offering 3 at 3, since binding above the
// offered version is a protocol error.
void BindOverlaySeat(Session& session, std::uint32_t global, std::uint32_t version) {
    // Version 5 at most: the listeners above answer every event up to it.
    session.seat = static_cast<wl_seat*>(
        wl_registry_bind(session.registry, global, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(session.seat, &kSeatListener, &session);
}

}  // namespace moravin
