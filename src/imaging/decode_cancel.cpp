/*
 * Copies of a signal made by Make share one flag, so raising one raises them all.
 */
#include "imaging/decode_cancel.h"

#include "imaging/picture_buffer.h"

namespace moravin {

DecodeCancel DecodeCancel::Make() {
    DecodeCancel made;
    made.flag_ = std::make_shared<std::atomic<bool>>(false);
    return made;
}

// Replaces any pointer watched before, in the copy only.
DecodeCancel DecodeCancel::watching(const std::atomic<bool>* watched) const {
    DecodeCancel both = *this;
    both.watched_ = watched;
    return both;
}

void DecodeCancel::raise() const {
    // A default-made signal has no flag, so raising it does nothing.
    if (flag_) flag_->store(true, std::memory_order_relaxed);
}

void DecodeCancel::throwIfRaised() const {
    if (raised()) throw PictureBufferError(picture_error::LoadAbandoned, "load abandoned");
}

}  // namespace moravin
