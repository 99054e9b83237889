#pragma once
// Shrinking by area averaging, one source row at a time: each output pixel is the mean of the
// source area it covers (partly covered pixels count by their share). Needs no converted copy
// of the source, whatever its storage form, so a huge picture is never held twice.

#include <QImage>

namespace moravin {

// storage: Format_RGB32, Format_ARGB32 or Format_Indexed8; width <= its width and height <=
// its height. Gives Format_RGB32, or Format_ARGB32 (colours averaged by their opacity) when
// the picture is transparent; a null image when memory is short.
QImage ShrinkByAreaAverage(const QImage& storage, int width, int height);

}  // namespace moravin
