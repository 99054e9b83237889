#pragma once
// The X root window's background: the picture tiled from the top-left corner or centred on
// black, in a pixmap of the screen's size that becomes the root's background and is published
// in _XROOTPMAP_ID and ESETROOT_PMAP_ID, so that desktop programs and transparent terminals
// find it. The pixmap outlives this process (its connection is kept as RetainPermanent); the
// one an earlier setter left under ESETROOT_PMAP_ID is freed, as that convention asks.

#include <QImage>

#include <string>

namespace moravin {

// The screen-sized picture the root shows: tiled, or centred (cropped evenly when larger).
QImage ComposeRootBackground(const QImage& picture, int width, int height, bool tiled);

// Sets the background of the default screen of the display (DISPLAY when empty).
// False, with nothing changed, when the display cannot be reached or its visual is not
// true colour.
bool SetRootBackground(const QImage& picture, bool tiled, const std::string& display = {});

}  // namespace moravin
