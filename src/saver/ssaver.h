#pragma once
// TLumoSaverForm: the full-screen saver window. It covers the primary screen, top-most and
// frameless, with keyboard and pointer grabbed, first shows the desktop as it was, then lets
// the slide-show engine replace it picture by picture. Its rules (input, password, deferred
// close, timing, green time) live in SaverController; this class holds the controls and the
// timers and forwards events. It shows the title "Moravin"; the title the running-instance
// checks compare is "LumoSaverForm" and becomes "Lumo SaverForm" the moment it starts to
// close, so that a new saver may start.

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "queue/queue_hooks.h"
#include "queue/queue_lines_ahead.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "saver/look_ahead.h"
#include "saver/picture_surface.h"
#include "saver/saver_controller.h"
#include "saver/window_memory.h"
#include "settings/process_context.h"

class QPainter;
class QScreen;

namespace moravin {

class MonitorShowWindow;

// The title the running-instance checks know a showing saver by.
inline constexpr const char* kSaverRunningTitle = "LumoSaverForm";

inline constexpr const char* kEmptyQueueMessage =
    "There are no files in the Moravin queue. Configure the screen saver first.";

class TLumoSaverForm : public QWidget,
                       private SaverWindowActions,
                       private PresentingWindow,
                       private QueueHooks {
    Q_OBJECT
public:
    // minuteMilliseconds: the length of a green-time minute (shorter only in tests).
    TLumoSaverForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                   QWidget* parent = nullptr, int minuteMilliseconds = 60000);
    ~TLumoSaverForm() override;

    SaverController& controller() { return controller_; }
    PictureSurface& Image1() { return *image1_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // The steps of FormCreate. Covers the primary screen (the stored screen size without
    // one) and gives the size pictures are shown at, in device pixels.
    QSize coverPrimaryScreen();
    // The desktop as it was, at the shown size (black where it cannot be had).
    void showDesktopSnapshot(const QSize& shownSize);
    // The show's timing, background, green time, cursor and the desktop's saver state.
    void becomeActive();
    // The class and title the running-instance checks know the window by; off the taskbar.
    void markWindow();
    void Timer1Timer();
    void ShowTick();
    // Starts making the next picture while this one is shown.
    void LookAheadTick();
    void startFirstLookAhead(const QSize& shownSize);
    // Switches the show timer on; the picture period counts from now.
    void startShowTimer();
    bool isEmptyQueue() const;
    void grabInput();
    void releaseInput();
    // Whether the window covers its screen whole, once it is shown; where a window manager
    // placed it elsewhere, it takes its screen back unmanaged.
    bool coversOwnScreen();
    void takeBackOwnScreen();
    // Every monitor but the saver window's own gets a cover or a show of its own, now and
    // as monitors come and go; then the overlay, where there is one.
    void coverMonitors();
    // A monitor plugged in during the show is covered (or shows pictures of its own); one
    // unplugged is dropped, and the saver ends when it was the saver window's own.
    void monitorAdded(QScreen* screen);
    void monitorRemoved(QScreen* screen);
    // Where the compositor offers an overlay above everything (its panels, other full-screen
    // windows), the saver's windows are drawn into it, one output each, and it takes the
    // input; the windows stay beneath it.
    void startOverlay();
    void stopOverlay();
    void paintOverlay(const std::string& outputName, QPainter& painter, const QSize& size);
    std::vector<QWidget*> screenWindows();

    // SaverWindowActions
    void requestClose() override { close(); }
    void setShowTimerInterval(int milliseconds) override { timer1_.setInterval(milliseconds); }
    void startDeferredCloseTimer() override { timer2_.start(); }
    void stopGreenTimer() override { timer3_.stop(); }
    void setTitle(const char* title) override;
    void hideWindow() override;
    WindowHandle saverWindowHandle() override;
    void presentAfterRefusedPassword() override;

    // PresentingWindow
    DrawingSurface& surface() override { return *image1_; }
    WindowHandle soundNotifyWindow() override { return WindowHandle(winId()); }
    void enableSlideTimer() override { startShowTimer(); }
    void closeSaverWindow() override { close(); }

    // QueueHooks: a queue that cannot be used ends the program.
    void endProgram() override { close(); }

    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    SaverController controller_;
    PictureSurface* image1_;
    QueueList lstqueue_;
    PictureBuffer picknife1_;
    PictureBuffer picknife2_;
    PresentationState presentation_;
    LookAhead lookAhead_;
    QueueLinesAhead linesAhead_;
    WindowMemory windowMemory_;  // before the window's own, which it waits for
    QTimer timer1_;
    QTimer timer2_;
    QTimer timer3_;
    // With a show on every monitor: the other monitors' shows, and the short retry of this
    // window's own tick when one of them is inside a change.
    std::vector<MonitorShowWindow*> monitorShows_;
    QTimer retryTimer_;
    bool showsStarted_ = false;
    bool overlayShown_ = false;
    std::string searchTitle_;
};

}  // namespace moravin
