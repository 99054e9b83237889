/*
 * Prepares a monitor's surface and period timer ahead of its show; the background fill stands
 * apart because it depends on the settings as loaded.
 */
#include "saver/monitor_show_surface.h"

#include <QImage>
#include <QTimer>

#include "imaging/presentation.h"
#include "saver/picture_surface.h"
#include "settings/process_context.h"

namespace moravin {

QSize ReadyMonitorSurface(PictureSurface& surface, ProcessContext& ctx) {
    surface.setAttribute(Qt::WA_TransparentForMouseEvents);
    surface.setTransitionTest([&ctx] { return ctx.flags.TransitionRunning; });
    // The surface needs its geometry before this: 1280 logical pixels at a ratio of 1.5 give 1920
    // here, the size of the black picture and the result.
    const QSize shownSize = surface.deviceSize();
    QImage black(shownSize, QImage::Format_RGB32);
    black.fill(Qt::black);
    surface.image() = black;
    return shownSize;
}

void ReadyPeriodTimer(QTimer& timer) {
    // A coarse timer may fire early; a picture period must never end before its time.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
}

void FillMonitorBackground(PictureSurface& surface, ProcessContext& ctx) {
    surface.setBackground(
        BackgroundFill(ctx.settings.BackgroundColor, ctx.platform.desktopColor()));
}

}  // namespace moravin
