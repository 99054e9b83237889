#pragma once
// PresentPicture: puts a picture that the slide show has loaded and fitted into a picture
// buffer onto a presenting window. It chooses the transition, starts the picture's sound and
// refreshes the wallpaper (saver only), composes the picture centred or tiled on the
// background colour into the off-screen Frame, runs the effect from the Frame onto the
// window's surface and finally makes the Frame what the surface shows. A picture that leaves
// part of the screen to the background is not composed: the effect draws it from where it
// lies straight onto the surface, which then becomes the Frame.
//
// Guards: Presenting keeps a second presentation from starting while one lets messages run.
// Once the effect has started (step 11 on) the source buffer is always emptied and the guards
// cleared, also when the effect throws (the exception then goes on to the caller); the stops
// before it leave the source buffer as it was.

#include <QImage>
#include <QList>

#include <cstdint>

#include "imaging/drawing_surface.h"
#include "imaging/effect_choice.h"
#include "imaging/picture_buffer.h"
#include "platform/password_libraries.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

// What the presentation needs of the window that presents: the saver window, the preview
// window or the configuration window with its small preview.
class PresentingWindow {
public:
    virtual ~PresentingWindow() = default;
    // Its picture control and canvas in one: the image shown, W x H.
    virtual DrawingSurface& surface() = 0;
    // The window told when a MIDI sound has played to its end.
    virtual WindowHandle soundNotifyWindow() = 0;
    // Saver window only: switch the show timer on, so the next period counts from now.
    virtual void enableSlideTimer() = 0;
    // Saver window only: close it (a close request came during the presentation).
    virtual void closeSaverWindow() = 0;
    // Displays of 256 colours: the picture control takes the picture's palette.
    virtual void adoptPalette(const QList<QRgb>& palette) { (void)palette; }
};

// State of one presenting window, kept between its pictures.
struct PresentationState {
    EffectState Effects;              // EffectUsed and CurrentEffect
    QImage Frame;                     // the next picture, composed; W x H once composed
    bool ShowTiled = false;           // the picture in hand is tiled (also tiles the wallpaper)
    bool WallpaperCopyReady = false;  // a picture has been copied for the wallpaper; never cleared
};

// The colour of the area around the pictures: BackgroundColor, with the desktop colour
// resolved to the colour the desktop itself shows.
QColor BackgroundFill(std::uint32_t backgroundColor, DesktopColor& desktop);

// Composes the source picture (w x h) into frame (width x height) on the background colour:
// tiled from the top-left corner, or once at (x0, y0) (negative offsets crop evenly). An
// opaque RGB32 picture of exactly the frame's size at (0, 0) becomes the frame, shared.
void ComposeFrame(QImage& frame, const QImage& picture, int width, int height,
                  const QColor& background, bool tiled, int x0, int y0);

// Whether the picture, opaque, at (x0, y0) covers a width x height frame exactly.
bool CoversFrame(const QImage& picture, int width, int height, int x0, int y0);

// Tiles of a w-wide picture over width: Trunc(width / w), plus one when they fall short.
int TileCount(int extent, int tile);

void PresentPicture(ProcessContext& context, QueueState& queue, PresentationState& state,
                    PresentingWindow& window, PictureBuffer& source, PictureBuffer& wallpaperBuffer,
                    int width, int height);

}  // namespace moravin
