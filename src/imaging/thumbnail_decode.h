#pragma once
// A record's stored thumbnail decoded straight from its bytes, on the calling thread. The
// result is what a picture buffer holds after loading the same bytes from the thumbnail
// carrier file as a JPEG and decoding them in full: the same pixels, storage format and
// depth. For the few thousand bytes of a thumbnail, writing the carrier file and handing the
// decode to another thread cost more than the decode itself.

#include <QImage>

#include <cstdint>
#include <span>

namespace moravin {

struct ThumbnailPicture {
    QImage image;   // Format_RGB32, or Format_Indexed8 with a grey ramp for a grey picture
    int depth = 0;  // the buffer's ColorDepth: 24, or 8 for a grey picture
};

// Throws PictureBufferError where the buffer's load or decode of the carrier file would.
ThumbnailPicture DecodeThumbnail(std::span<const std::uint8_t> bytes);

}  // namespace moravin
