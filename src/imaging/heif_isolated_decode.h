#pragma once
// HEIF pictures decoded in a process of their own (moravin-heif-decode, beside the program):
// libheif and its codecs abort, crash, hang or leak on some damaged files, and there that costs
// only the picture, which is refused as corrupt. The decoder gets the open file as its standard
// input and answers through a pipe (heif_decoder_messages.h); it is killed when it takes too long,
// and nothing it says is believed beyond the pixel limit.

#include <chrono>
#include <functional>
#include <string>

#include "imaging/decode_cancel.h"
#include "imaging/heif_pictures.h"
#include "platform/regular_file.h"

namespace moravin {

// How long the decoder may take: to find the picture's size, and then to decode its pixels.
struct HeifDecoderTimes {
    std::chrono::milliseconds toSize{3000};
    std::chrono::milliseconds toPixels{3000};
    std::chrono::milliseconds perMegapixel{
        250};  // added to toPixels: a 100-megapixel photograph gets 28 s
};

// The decoder to start: MORAVIN_HEIF_DECODER when set (the test trees), else the one next to the
// running program.
std::string HeifDecoderPath();

// Throws PictureBufferError as DecodeHeif does; a decoder that crashes, hangs, runs out of its
// memory or answers nonsense is CorruptData, a decoder that cannot be started
// UnsupportedCompression. A raised cancel ends the wait at once (LoadAbandoned). The decoder is
// killed and reaped on every way out.
HeifPicture DecodeHeifWithDecoder(const RegularFile& file, const std::string& decoderPath,
                                  const HeifDecoderTimes& times = {},
                                  const DecodeCancel& cancel = {});

// The program's side of the exchange: reads the decoder's messages from fd (SIZE, then PICT or
// FAIL), believing nothing beyond the pixel limit, against the deadlines of times. When the
// decoder's output ends early or too late, silent(tooLate, deadline) says why, by throwing.
// Throws PictureBufferError as DecodeHeifWithDecoder does.
using SilentDecoder =
    std::function<void(bool tooLate, std::chrono::steady_clock::time_point deadline)>;
HeifPicture ReadHeifDecoderReply(int fd, const HeifDecoderTimes& times, const DecodeCancel& cancel,
                                 const SilentDecoder& silent);

inline HeifPicture DecodeHeifIsolated(const RegularFile& file, const DecodeCancel& cancel = {}) {
    return DecodeHeifWithDecoder(file, HeifDecoderPath(), {}, cancel);
}

}  // namespace moravin
