#pragma once
// What every extra monitor's show readies alike, whether it has a window of its own or a part of
// a hack's window.

#include <QSize>

class QTimer;

namespace moravin {

class PictureSurface;
struct ProcessContext;

// Lets mouse events pass through the surface, tells it when a transition runs and fills it with
// black; returns its size in device pixels, in which pictures are fitted, composed and shown.
QSize ReadyMonitorSurface(PictureSurface& surface, ProcessContext& ctx);

// Makes timer the single-shot, precise timer of a picture period.
void ReadyPeriodTimer(QTimer& timer);

// Paints the surface's margins in the background colour the settings choose.
void FillMonitorBackground(PictureSurface& surface, ProcessContext& ctx);

}  // namespace moravin
