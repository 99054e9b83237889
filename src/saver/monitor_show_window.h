#pragma once
// A monitor's cover that runs that monitor's own show (MonitorShow) instead of staying black:
// the window other than the saver's own when every monitor shows pictures. Like a cover it
// takes no input (the saver window holds the grabs, so input anywhere ends the saver) and it
// goes with the saver window. A close of its own is refused: only its owner frees it, and
// never while a change is on the stack (the saver's close waits for that change).

#include <QTimer>

#include <memory>
#include <vector>

#include "saver/monitor_covers.h"
#include "saver/monitor_show.h"

namespace moravin {

class PictureSurface;

class MonitorShowWindow : public MonitorCover, private MonitorShowActions {
    Q_OBJECT
public:
    MonitorShowWindow(QScreen& screen, QWidget& saverWindow, ProcessContext& ctx, QueueState& queue,
                      QueueList& list, SaverState& saver);

    MonitorShow& monitorShow() { return *show_; }
    // Starts the show as the saver has loaded its settings: show index of shows.
    void startShow(int index, int shows);
    // Ends the show's timer for good (the saver shuts down).
    void stopShow() { timer_.stop(); }
    // Its monitor is gone: hidden, and no further picture; a change under way still ends
    // normally (its window is freed with the saver's).
    void drop();
    bool dropped() const { return dropped_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // MonitorShowActions
    DrawingSurface& surface() override;
    void startShowTimer(int milliseconds) override {
        if (!dropped_) timer_.start(milliseconds);
    }
    void requestSaverClose() override;

    ProcessContext& ctx_;
    QWidget& saverWindow_;
    PictureSurface* image1_;
    QTimer timer_;
    std::unique_ptr<MonitorShow> show_;
    bool dropped_ = false;
};

// A show on one screen, in its window (owned by saverWindow), shown.
MonitorShowWindow* ShowOnMonitor(QScreen& screen, QWidget& saverWindow, ProcessContext& ctx,
                                 QueueState& queue, QueueList& list, SaverState& saver);

// A show on every screen but the primary one, each in its window (owned by saverWindow).
std::vector<MonitorShowWindow*> ShowOnOtherMonitors(QWidget& saverWindow, ProcessContext& ctx,
                                                    QueueState& queue, QueueList& list,
                                                    SaverState& saver);

}  // namespace moravin
