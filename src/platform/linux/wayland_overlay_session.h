#pragma once
// The state of the Wayland overlay's connection, shared by its two halves: the outputs and
// their layer surfaces (wayland_overlay.cpp) and the seat's input (wayland_overlay_input.cpp).
// Everything here lives on the Qt thread.

#include <QSize>
#include <QSocketNotifier>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/wayland_overlay.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace moravin {

struct OverlayBuffer {
    ~OverlayBuffer();
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t bytes = 0;
    QSize size;
    int stride = 0;
    bool busy = false;  // the compositor holds it
    struct OverlayOutput* owner = nullptr;
};

struct OverlayOutput {
    ~OverlayOutput();
    WaylandOverlay::Session* session = nullptr;
    std::uint32_t global = 0;
    wl_output* output = nullptr;
    std::string name;
    int scale = 1;
    bool described = false;  // the output's first "done" came
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    QSize logicalSize;
    bool configured = false;
    wl_callback* frame = nullptr;
    bool dirty = true;
    std::array<std::unique_ptr<OverlayBuffer>, 2> buffers;
};

struct WaylandOverlay::Session {
    ~Session();
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    std::vector<std::unique_ptr<OverlayOutput>> outputs;
    OverlayPainter paint;
    OverlayInput input;
    std::unique_ptr<QSocketNotifier> notifier;
    bool covering = false;  // surfaces are made for outputs as they are described

    void cover(OverlayOutput& output);
    void draw(OverlayOutput& output);
    void flush();
    // Hands an input event to the program from the event loop, after the current reading.
    void post(const std::function<void()>& handler);
};

// Binds the seat and listens to its keyboard and pointer (wayland_overlay_input.cpp).
void BindOverlaySeat(WaylandOverlay::Session& session, std::uint32_t global, std::uint32_t version);

}  // namespace moravin
