#pragma once
// The screen overlay on Wayland: a connection of its own to the compositor (Qt's connection
// stays Qt's, so neither sees the other's objects), one wlr-layer-shell surface per output on
// the overlay layer, anchored to every edge, under nobody's exclusive zone, with the keyboard
// exclusively; drawn from two wl_shm buffers per output that the saver paints into, one frame
// at a time. Its events are read on the Qt event loop; input is handed on from there, never
// from inside the reading. Nothing is offered on X11 or where the compositor has no layer
// shell (GNOME): start() is then false and the saver's full-screen windows serve.

#include <memory>

#include "platform/screen_overlay.h"

namespace moravin {

class WaylandOverlay : public ScreenOverlay {
public:
    WaylandOverlay();
    ~WaylandOverlay() override;
    WaylandOverlay(const WaylandOverlay&) = delete;
    WaylandOverlay& operator=(const WaylandOverlay&) = delete;

    bool start(OverlayPainter paint, OverlayInput input) override;
    void changed() override;
    void stop() override;

    struct Session;

private:
    std::unique_ptr<Session> session_;
};

}  // namespace moravin
