#pragma once
// Screen-sized images that effects copy between (the Frame and what a surface shows, and the
// pictures decoded at the size they are shown, which become the Frame as they are). They
// live on large memory pages where the system offers them: a step of thin columns touches
// one row of the picture after another, and on ordinary 4 KB pages every row costs a lookup
// of its page that large pages save.

#include <QImage>

namespace moravin {

// A width x height image of 32 bits a pixel (uninitialised); null when either side is 0 or
// the memory is not there.
QImage ScreenImage(int width, int height);

}  // namespace moravin
