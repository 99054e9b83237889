#pragma once
// The configuration window's preview animation: the small preview screen (picture1) plays
// the show from the stored thumbnails, one picture each Timer1 step, as the saver would choose
// and present it, without sound or wallpaper. It opens on a snapshot of the desktop. A step
// holds the timer at a minute so that no second step starts inside it; a failed step is
// forgotten and the next starts clean. In fixed-image mode the one picture is the first one
// a step shows to its end: a step that shows none leaves the next to try again.

#include <QObject>

#include "imaging/fitted_picture.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_hooks.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QTimer;

namespace moravin {

class PictureSurface;

// Timer1: the first step half a second after the first paint, then one picture every 5
// seconds; a running step holds it at a minute.
inline constexpr int kPreviewFirstInterval = 500;
inline constexpr int kPreviewStepInterval = 5000;
inline constexpr int kPreviewBusyInterval = 60000;

class ConfigPreview : public QObject, public PresentingWindow {
    Q_OBJECT
public:
    // The buffers are the window's, shared with its properties panel; hooks show the caption.
    ConfigPreview(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QueueList& list,
                  PictureSurface& screen, PictureBuffer& load, PictureBuffer& work,
                  QueueHooks* hooks, QObject* parent);

    QTimer& timer() { return *Timer1_; }
    // One step of the animation; an error in it is forgotten. What the screen shows first
    // follows a change of its device size.
    void Step();
    // The preview screen filled with the background, then the desktop's snapshot fitted on it.
    void ShowDesktop();
    // The timer setting changed: a fixed picture is shown once more, also when the change
    // comes while a step is showing one.
    void FixedImageChanged() {
        FixedImageShown_ = false;
        ++timerSettingChanges_;
    }
    // Waits (running messages) while a step holds the record buffer, at most a few seconds.
    void WaitForStep();

    // PresentingWindow: the preview plays no sound and has no slide timer.
    DrawingSurface& surface() override;
    WindowHandle soundNotifyWindow() override { return 0; }
    void enableSlideTimer() override {}
    void closeSaverWindow() override {}

private:
    void PreviewStep();
    void FitShownToScreen();
    void ForgetFailedStep();

    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    QueueList& list_;
    PictureSurface& screen_;
    PictureBuffer& picknife1_;  // load buffer, the engine's main buffer
    PictureBuffer& picknife0_;  // work buffer
    QueueHooks* hooks_;
    QTimer* Timer1_;
    PresentationState presentation_;
    FittedPictureCache fitted_;     // the last thumbnail fitted, taken again while it is the same
    bool FixedImageShown_ = false;  // the fixed picture is on the screen, whole
    int timerSettingChanges_ = 0;
};

}  // namespace moravin
