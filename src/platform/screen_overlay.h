#pragma once
// Screen overlay service: surfaces of the program's own above everything the desktop shows
// (panels, other windows, full-screen ones too) on every output, holding all keyboard and
// pointer input, where the compositor offers such a layer (wlr-layer-shell on wlroots
// compositors and KWin). The saver draws its windows into them, one output each; where no
// overlay can be had, its own full-screen windows are what is seen. The pointer is blank over
// the overlay.

#include <functional>
#include <string>

class QPainter;
class QSize;

namespace moravin {

struct OverlayInput {
    std::function<void()> keyDown;
    std::function<void()> buttonDown;
    std::function<void()> buttonUp;
    std::function<void()> pointerMoved;
};

// Paints what one output shows (named as QScreen::name() names it) on a painter of that
// output's size in device pixels.
using OverlayPainter =
    std::function<void(const std::string& outputName, QPainter& painter, const QSize& size)>;

class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // Covers every output, and those plugged in later, until stop(); false (and nothing
    // shown) where the display offers no overlay.
    virtual bool start(OverlayPainter paint, OverlayInput input) = 0;
    // What an output shows has changed: every output is painted again at its next frame.
    virtual void changed() = 0;
    // Takes the surfaces away at once; nothing is painted or reported after it.
    virtual void stop() = 0;
};

}  // namespace moravin
