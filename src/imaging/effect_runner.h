#pragma once
// Draws one transition effect from the Frame onto a surface: the common step loop of effects
// 1-7 and 9-15 (let messages run, stop when Closing is set, pause, copy the step's
// rectangles, show them) and the Dissolve, which cross-fades the whole picture memory.
// The steps keep the pace of their pause counted from the start, so that the work of a step is
// part of its pause; steps falling due faster than the surface can show them (its refresh, or
// work longer than the pause) are drawn together and shown with one repaint, so an effect takes
// its steps times its pause and still ends on exactly the new picture.
// TransitionRunning is set at the start and cleared at a normal end; an effect ended by
// Closing leaves it set for the presentation to clear (the Drop Paint clears it itself).

#include <QImage>

#include "imaging/drawing_surface.h"
#include "imaging/effect_batch.h"
#include "platform/event_pump.h"
#include "settings/process_context.h"
#include "settings/process_state.h"

namespace moravin {

struct EffectEnvironment {
    EventPump& pump;
    RunFlags& flags;
    int runMode = 0;
    int effectDelay = 0;   // EffectDelay, base pause in milliseconds
    int displayWidth = 0;  // the real display's width, for SleepFactor
    int screenWidth = 0;   // the ScreenWidth setting, for the Vertical Ven Blind
    int screenHeight = 0;  // the ScreenHeight setting, for the Horizontal Ven Blind
};

EffectEnvironment MakeEffectEnvironment(ProcessContext& context);

// Pause of one step of the effect on a surface of this width, in milliseconds.
int EffectPause(int effect, const EffectEnvironment& environment, int surfaceWidth);

// Draws the effect over a surface of width x height with strips of `step` pixels. Returns
// true when it ran to its end, false when Closing ended it (or the effect draws nothing).
// The frame is read only; a frame of another pixel format than the surface is converted once.
// A surface image of another size, or with a palette, first becomes a width x height picture
// with the old one drawn at (0, 0) on black.
bool DrawEffect(int effect, const QImage& frame, DrawingSurface& surface, int width, int height,
                int step, const EffectEnvironment& environment);

// Whether DrawPlacedEffect draws this effect from this picture onto the surface as it is: an
// effect of steps (not the Dissolve, which blends whole frames), an opaque picture (see
// PlacedPicture), a surface the effects draw on in Format_RGB32.
bool CanDrawPlaced(int effect, const QImage& picture, DrawingSurface& surface);
// The effect from a placed picture, without its frame being made. True when it ran to its end
// on one and the same surface picture, which then holds exactly the frame the placed picture
// stands for, also where no step wrote. The caller has made sure of CanDrawPlaced, whose
// reading of a picture's alpha is not repeated here. False when it cannot (no steps), Closing
// ended it, or the surface's picture was replaced meanwhile (then the surface holds part of it).
bool DrawPlacedEffect(int effect, const PlacedPicture& frame, DrawingSurface& surface, int step,
                      const EffectEnvironment& environment);

// The Dissolve alone; the surface's image becomes the frame at the last step.
bool RunDissolve(const QImage& frame, DrawingSurface& surface, int width, int height,
                 const EffectEnvironment& environment);

}  // namespace moravin
