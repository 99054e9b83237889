#pragma once
// The show of one monitor beside the primary one, when every monitor shows pictures: its own
// picture sequence, buffers and transitions, fitted to that monitor's size, from the saver's
// queue and queue list. It shares the process's thread and flags with the saver window's show,
// so the shows take turns: a show that finds another one inside a change tries again shortly.
// It leaves the queue's LastPosition to the primary show, plays no sound and never touches
// the wallpaper. Its changes hold the saver's close back (SaverState::MonitorChanges) until
// they are off the stack. Widget-free: MonitorShowWindow gives it a surface and a timer.

#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "saver/look_ahead.h"
#include "saver/quiet_platform.h"
#include "saver/saver_controller.h"
#include "settings/process_context.h"

namespace moravin {

// How soon a show that found another one busy tries again, in milliseconds.
inline constexpr int kMonitorRetryInterval = 50;

// What a monitor show asks of its window.
class MonitorShowActions {
public:
    virtual ~MonitorShowActions() = default;
    virtual DrawingSurface& surface() = 0;
    // Fires the show's next tick once, after this many milliseconds.
    virtual void startShowTimer(int milliseconds) = 0;
    // Asks the saver window to close, from the event loop (not from inside this change).
    virtual void requestSaverClose() = 0;
};

// The position a secondary show starts from in sequential order, so that the monitors show
// different pictures: show index (1 .. shows - 1) of shows, over count pictures, the primary
// show having just shown primaryPosition (0: none yet). The result is a CurrentPosition: the
// show's next picture is the one after it.
int SecondaryStartPosition(int primaryPosition, int count, int index, int shows);

class MonitorShow : private PresentingWindow {
public:
    // width x height: the monitor's size in device pixels, the size its pictures are shown at.
    MonitorShow(ProcessContext& process, QueueState& queue, QueueList& list, SaverState& saver,
                MonitorShowActions& window, int width, int height);

    // Takes the settings as the saver has loaded them and the start position (see
    // SecondaryStartPosition), and asks for the first tick at once.
    void Start(int index, int shows);
    // The show timer fired: the next picture, unless the show must wait or stop.
    void Tick();

    int CurrentPosition() const { return position_; }
    bool Busy() const { return busy_ > 0; }
    const Settings& settings() const { return settings_; }
    // The next picture of this show, made while the present one is shown.
    LookAhead& lookAhead() { return lookAhead_; }

private:
    void Change();
    void LookAheadTick();  // the next picture of this show, made while this one is shown
    void startPeriod() { window_.startShowTimer(settings_.PictureSeconds * 1000); }

    // PresentingWindow
    DrawingSurface& surface() override { return window_.surface(); }
    WindowHandle soundNotifyWindow() override { return 0; }
    void enableSlideTimer() override;
    void closeSaverWindow() override { window_.requestSaverClose(); }

    ProcessContext& process_;
    QueueState& queue_;
    QueueList& list_;
    SaverState& saver_;
    MonitorShowActions& window_;
    // The process's settings with this monitor's fitting size, no wallpaper; and the process
    // seen through them, without sound.
    Settings settings_;
    QuietPlatform platform_;
    ProcessContext ctx_;
    LoadingState loading_;
    PictureBuffer main_;
    PictureBuffer scratch_;
    PresentationState presentation_;
    LookAhead lookAhead_;
    int width_;
    int height_;
    int position_ = 0;
    bool started_ = false;
    bool fixedImageShown_ = false;
    bool periodStarted_ = false;  // the presentation switched the timer on
    int busy_ = 0;
};

}  // namespace moravin
