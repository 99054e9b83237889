#pragma once
// The work and memory a GIF may cost, bounded before the image plugin reads it. The plugin
// makes a canvas of the logical screen's size for every frame, however small the frames drawn
// on it: a 43-byte file can claim a 10000 x 9000 screen. And it decodes each frame's data to
// its end, however far that data runs past the frame's pixels. Here a screen far larger than
// its frames (above a megapixel, and over four times the extent of the frames drawn up to the
// one shown) is cut to that extent, and a frame whose data would make more pixels than it
// holds is refused as damaged.

#include <QByteArray>

#include "imaging/decode_cancel.h"

namespace moravin {

// Checks and patches the GIF file held in bytes for a decode of its imageNumber-th image
// (0 or 1: the first). Throws PictureBufferError (CorruptData) for a frame whose data holds
// more than its pixels; LoadAbandoned once cancel is raised. A file too damaged to walk is
// left as it is, for the plugin to judge.
void BoundGifForDecode(QByteArray& bytes, int imageNumber, const DecodeCancel& cancel = {});

}  // namespace moravin
