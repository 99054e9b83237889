#pragma once
// The DCT coefficient arrays of libjpeg's decompressor, which a progressive (or any multi-scan)
// picture fills scan by scan and reads once, in its output pass. They replace the memory
// manager's virtual block arrays and come in two layouts:
//   - whole: every block as the decoder keeps it (64 coefficients, 128 bytes), one mapping per
//     array whose rows are given back to the system as the output pass leaves them behind;
//   - compact, for a picture decoded at a reduced DCT scale: the reduced inverse DCT of size N
//     reads only some of a block's coefficients (its zone), so a block is kept as the mask of
//     its nonzero coefficients and the values of its zone alone (26 bytes instead of 128 at
//     3/8). The decoder sees full blocks in a window of the rows it asks for, unpacked as it
//     asks: for the input scans the coefficients outside the zone are a nonzero stand-in (the
//     refinement scans only ask whether an earlier coefficient is nonzero), for the output pass
//     they are zero.
// Errors (no memory, an access outside an array) go through the decompressor's error exit.

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "imaging/jpeg_codec.h"

namespace moravin {

struct CoefficientArray;

struct JpegCoefficientArrays {
    // Replaces the array functions of a created decompressor's memory manager; the decompressor's
    // client_data points here from then on, and this must outlive the decompressor.
    void install(jpeg_decompress_struct& cinfo, JpegCoefficientLayout layout);

    // The callbacks' state.
    jpeg_memory_mgr original{};  // the memory manager's own members, for everything else
    CoefficientArray* first = nullptr;
    int requested = 0;  // arrays requested for the present picture (one per component, in order)
    JpegCoefficientLayout layout = JpegCoefficientLayout::Automatic;
    std::size_t heldBytes = 0;  // the memory the present picture's arrays take, once realized
};

// Below this much memory for the whole arrays of a picture, the automatic layout keeps them whole.
inline constexpr std::size_t kCompactCoefficientsAbove = std::size_t(16) << 20;

}  // namespace moravin
