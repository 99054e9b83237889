#pragma once
// HackWindow: the slide show as an xscreensaver hack. It draws full-size pictures, with the
// saver's engine, transitions, sound and wallpaper, inside a window that another program owns
// (xscreensaver's, or any window given by id), or on the root window beneath every other
// window. The owner of that window owns input, grabs, locking and the cursor: this window
// takes no input and never grabs. Its show's screen size is the window's own (every fitting,
// tiling, centring and threshold rule uses it), followed when the window is resized. On a root
// window that spans several monitors the primary monitor shows the pictures and the others are
// black, or each shows its own when "AllMonitors" is set, as with the saver. It ends as soon as
// the window goes or a close (a signal) comes.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_hooks.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "saver/hack_options.h"
#include "saver/look_ahead.h"
#include "saver/saver_controller.h"
#include "settings/process_context.h"

class QWindow;

namespace moravin {

class HackMonitorShow;
class PictureSurface;

// How often the target window is looked at for its end and its size.
inline constexpr int kHackWatchInterval = 100;

class HackWindow : public QWidget, public PresentingWindow, private QueueHooks {
    Q_OBJECT
public:
    HackWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
               const HackOptions& options, QWidget* parent = nullptr);
    ~HackWindow() override;

    // PresentingWindow
    DrawingSurface& surface() override;
    WindowHandle soundNotifyWindow() override { return WindowHandle(winId()); }
    void enableSlideTimer() override;
    void closeSaverWindow() override { EndHack(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetUp();
    bool LoadQueue();
    void ApplyOptions();
    void StartMonitorShows();
    void ShowTick();
    void WatchTarget();
    bool TargetGone();
    void FitTo(ScreenSize window);
    // The part of the window the pictures of the show fill, in the window's units: the primary
    // monitor's on a root window of several monitors, else all of it.
    QRect PrimaryArea() const;
    void EndHack(int exitCode = 0);

    // QueueHooks: a queue that cannot be used was said on standard error; nobody can answer for
    // it under the daemon, so the hack goes on with what it has, its background (see LoadQueue).
    void endProgram() override {}

    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    HackOptions options_;
    WindowHandle target_ = 0;
    bool onRoot_ = false;  // the target is the root window: the show lies beneath all others
    PictureSurface* image1_ = nullptr;
    QueueList lstqueue_;
    PictureBuffer picknife1_;
    PictureBuffer picknife2_;
    PresentationState presentation_;
    LookAhead lookAhead_;  // the next picture, made while this one shows
    QTimer* showTimer_ = nullptr;
    QTimer* watchTimer_ = nullptr;
    // A tick that found another monitor's show inside a change tries again shortly.
    QTimer retryTimer_;
    // The other monitors' shows on a root window, and the state they share with this one.
    std::vector<HackMonitorShow*> monitorShows_;
    SaverState monitorState_;
    QWindow* host_ = nullptr;
    QElapsedTimer running_;
    QSize shownFor_;  // the target's size in device pixels that the show is fitted to
    bool sizeLimitSaid_ = false;
    bool fixedImageShown_ = false;
    bool emptyQueueSaid_ = false;
    bool queueUnusable_ = false;  // the queue file could not be read: nothing to show
    bool ended_ = false;
    int busy_ = 0;  // a set-up or a picture change is on the stack
};

}  // namespace moravin
