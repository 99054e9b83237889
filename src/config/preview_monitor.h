#pragma once
// The small monitor of the open dialog's preview box, drawn pixel for pixel at 150 x 131: a
// 3-D bezel from 0,0 to 145,107 with its chequered inner edges, the screen (its grey and black
// frames, the 120 x 90 screen area in the desktop's colour, white highlights along y 100 and
// x 135), a stand between y 107 and 130 and a green light at 85,110.

#include <QColor>
#include <QImage>

namespace moravin {

inline constexpr int kPreviewBoxWidth = 150;
inline constexpr int kPreviewBoxHeight = 131;

QImage DrawPreviewMonitor(const QColor& boxColour, const QColor& desktopColour);

}  // namespace moravin
