#pragma once
// The work a PNG's picture data may cost, bounded before a decoder that would do more is given
// the file. A sound stream inflates to exactly the rows of its header (a filter byte and the
// packed samples of each row, for each of the seven passes of an interlaced picture); libpng
// reads on to the end of any data beyond them, so a few megabytes that inflate to gigabytes of
// zeros would keep it busy for seconds. Such a file is refused as damaged.

#include <cstdint>

#include "imaging/decode_cancel.h"
#include "platform/regular_file.h"

namespace moravin {

// The inflated bytes a PNG of this header holds; 0 for a header no PNG can have.
std::uint64_t PngInflatedBytes(std::uint32_t width, std::uint32_t height, int bitDepth,
                               int colourType, int interlace);

// Inflates the picture data of the PNG open as `file` (no further than the bound) and throws
// PictureBufferError (CorruptData) when it holds more than its header's rows, and a little
// slack; LoadAbandoned once cancel is raised. A file that is no PNG, or whose data ends early,
// is left to the decoder to judge.
void CheckPngDataBound(const RegularFile& file, const DecodeCancel& cancel = {});

}  // namespace moravin
