#pragma once
// A decode's signal to give up, raised from any thread (a close, a key, a signal, a look-ahead
// that is no longer wanted). The decoders test it between pieces of their work: rows, pieces of
// compressed data, reads of the file, the wait for the HEIF decoder process. A raised one ends
// the decode with LoadAbandoned. One made by default is never raised.

#include <atomic>
#include <memory>

namespace moravin {

class DecodeCancel {
public:
    DecodeCancel() = default;
    static DecodeCancel Make();
    // The same, raised also once *watched is true (a worker's own flag; it must outlive every
    // decode given this one).
    DecodeCancel watching(const std::atomic<bool>* watched) const;

    void raise() const;
    bool raised() const {
        return (flag_ && flag_->load(std::memory_order_relaxed)) ||
               (watched_ && watched_->load(std::memory_order_relaxed));
    }
    // Throws PictureBufferError (LoadAbandoned) once raised.
    void throwIfRaised() const;

private:
    std::shared_ptr<std::atomic<bool>> flag_;
    const std::atomic<bool>* watched_ = nullptr;
};

}  // namespace moravin
