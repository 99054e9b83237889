#pragma once
// The show of one monitor beside the primary one when a hack draws on a root window that spans
// several monitors and every monitor shows pictures ("AllMonitors"): a surface inside the
// hack's window over that monitor, with its own MonitorShow (fitted to the monitor, silent, no
// wallpaper). Like the hack itself it takes no input.

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

#include "saver/monitor_show.h"

class QWidget;

namespace moravin {

class PictureSurface;

class HackMonitorShow : public QObject, private MonitorShowActions {
    Q_OBJECT
public:
    // area: the monitor's rectangle in the hack window, in the window's own units.
    HackMonitorShow(QWidget& hackWindow, const QRect& area, ProcessContext& ctx, QueueState& queue,
                    QueueList& list, SaverState& saver, std::function<void()> endHack);
    ~HackMonitorShow() override;

    // Starts the show as the hack has loaded its settings: show index of shows.
    void startShow(int index, int shows);
    void stopShow() { timer_.stop(); }
    bool busy() const { return show_->Busy(); }

private:
    // MonitorShowActions
    DrawingSurface& surface() override;
    void startShowTimer(int milliseconds) override { timer_.start(milliseconds); }
    void requestSaverClose() override;

    ProcessContext& ctx_;
    PictureSurface* image1_;
    QTimer timer_;
    std::function<void()> endHack_;
    std::unique_ptr<MonitorShow> show_;
};

}  // namespace moravin
