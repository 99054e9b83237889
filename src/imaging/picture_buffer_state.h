#pragma once
// The inner state of PictureBuffer and the helpers its members share: how a pending picture
// becomes pixels (picture_buffer_pixels.cpp) and how a decode runs with the host's callbacks.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "imaging/decode_cancel.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_decode_pump.h"
#include "imaging/picture_formats.h"
#include "imaging/png_stream.h"
#include "platform/regular_file.h"

namespace moravin {

// What a file looked like when it was last probed: loaders try eight codes on one file, and
// only the code its signature names reads more than the first bytes.
struct FileProbe {
    std::string path;
    std::int64_t size = -1;
    std::int64_t modified = 0;  // nanoseconds
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    PictureSignature signature;
    std::int32_t lastError = 0;  // the error the signature's own reader gave, if any
};

struct PictureBuffer::State {
    // Properties.
    std::string fileName;
    int imageNumber = 0;
    int imageFormat = 0;
    int writeCompression = 0;
    int assignMode = 0;
    int resizeMode = 0;
    std::int32_t errorNumber = 0;
    CallbackHandler onCallback;
    bool suppressPaint = false;

    // The picture. While `pending` is not None, `image` is null and the pixels are made on
    // demand: a blank picture from its size, a JPEG or a PNG from its file.
    enum class Pending { None, Blank, Jpeg, Png };
    bool held = false;
    Pending pending = Pending::None;
    QImage image;
    int width = 0;
    int height = 0;
    int depth = 0;
    int imageCount = 0;
    std::shared_ptr<const JpegSource> jpegSource;
    JpegInfo jpegInfo;
    std::shared_ptr<const RegularFile> pngFile;
    PngStreamInfo pngInfo;
    QImage reduced;  // the last reduced-scale decode of the JPEG or PNG

    FileProbe probe;
    bool working = false;         // a decode is under way (callbacks may re-enter)
    bool clearRequested = false;  // ClearImage came in while it was
    // The present decode's signal to give up; a decode that gave up keeps its raised one, and
    // the next decode gets a new one.
    std::mutex cancelMutex;
    DecodeCancel cancel = DecodeCancel::Make();
    const std::atomic<bool>* watchedCancel = nullptr;  // WatchCancel's

    void clearPicture() {
        held = false;
        pending = Pending::None;
        image = QImage();
        width = height = depth = imageCount = 0;
        jpegSource.reset();
        pngFile.reset();
        reduced = QImage();
    }
};

namespace picture_buffer_detail {

[[noreturn]] inline void Fail(std::int32_t number, const std::string& what) {
    throw PictureBufferError(number, what);
}

inline void RequirePicture(const PictureBuffer::State& d) {
    if (!d.held) Fail(picture_error::NoPicture, "no picture in the buffer");
}

// Every member that can fail goes through here: the error number is kept, memory exhaustion
// becomes an error of ours, and a call during a decode (from a callback) is refused.
template <typename F>
auto Guarded(PictureBuffer::State& d, F body) -> decltype(body()) {
    if (d.working) {
        d.errorNumber = picture_error::Busy;
        Fail(picture_error::Busy, "the picture buffer is loading");
    }
    try {
        return body();
    } catch (const PictureBufferError& e) {
        d.errorNumber = e.number();
        throw;
    } catch (const std::bad_alloc&) {
        d.errorNumber = picture_error::OutOfMemory;
        Fail(picture_error::OutOfMemory, "out of memory");
    }
}

// The signal the next decode is given, and a new one once a decode has used it up.
inline DecodeCancel CurrentCancel(PictureBuffer::State& d) {
    const std::lock_guard lock(d.cancelMutex);
    return d.cancel.watching(d.watchedCancel);
}
inline void RenewCancel(PictureBuffer::State& d) {
    const std::lock_guard lock(d.cancelMutex);
    d.cancel = DecodeCancel::Make();
}

// Runs work(cancel) (which must touch nothing but its own copies) under the host's callbacks:
// on the decode pump while OnCallback is set, else right here. A count set to 0, or ClearImage
// from the handler, abandons it (error 20300) and raises its cancel, so that the decoder left
// on the pool stops too; Cancel() from another thread ends it the same way.
template <typename T, typename Work>
T RunDecode(PictureBuffer& self, PictureBuffer::State& d, Work work) {
    const DecodeCancel cancel = CurrentCancel(d);
    const auto settle = [&] {
        if (cancel.raised()) RenewCancel(d);
    };
    if (!d.onCallback) {
        try {
            T value = work(cancel);
            settle();
            return value;
        } catch (...) {
            settle();
            throw;
        }
    }
    d.working = true;
    d.clearRequested = false;
    std::int16_t count = 0;
    const auto tick = [&] {
        std::int16_t c = count < 32767 ? ++count : count;
        d.onCallback(self, c);
        return c != 0 && !d.clearRequested && !cancel.raised();
    };
    std::optional<T> value;
    try {
        value =
            RunPumped<T>([work = std::move(work), cancel]() mutable { return work(cancel); }, tick);
    } catch (...) {
        d.working = false;
        settle();
        throw;
    }
    d.working = false;
    if (!value) {
        cancel.raise();
        settle();
        if (d.clearRequested) d.clearPicture();
        Fail(picture_error::LoadAbandoned, "load abandoned");
    }
    settle();
    return std::move(*value);
}

// The picture at full size, made now if it is still pending.
QImage& FullImage(PictureBuffer& self, PictureBuffer::State& d);
// Pixels at least width x height (the full picture when it is not a pending JPEG).
QImage PixelsCovering(PictureBuffer& self, PictureBuffer::State& d, int width, int height);

}  // namespace picture_buffer_detail
}  // namespace moravin
