#pragma once
// Screen-sized images that effects copy between (the Frame and what a surface shows, and the
// pictures decoded at the size they are shown, which become the Frame as they are). They
// live on large memory pages where the system offers them: a step of thin columns touches
// one row of the picture after another, and on ordinary 4 KB pages every row costs a lookup
// of its page that large pages save.

#include <QImage>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace moravin {

// A width x height image of 32 bits a pixel (uninitialised); null when either side is 0 or
// the memory is not there. format: Format_RGB32 or Format_ARGB32.
QImage ScreenImage(int width, int height, QImage::Format format = QImage::Format_RGB32);
// The bytes of the block a ScreenImage of that size takes; 0 when it takes ordinary memory.
std::size_t ScreenImageBlockBytes(int width, int height);

// Every picture change lets go of a screen-sized picture and a Frame and makes new ones of
// the same size: fresh memory costs the system a page fault and the zeroing of every page,
// a fifth of the CPU of a change. While one of these lives (main owns it), the memory of the
// last `kept` screen images let go, up to `keptBytes` in all, is kept and handed to the next
// ones of at most its size (and at least half of it) instead of going back to the system.
// By default two 1920x1080 images: the memory of larger screens' images would outweigh what
// their faults cost. A block above the share of one image (keptBytes / kept) is not kept.
class ScreenMemoryReuse {
public:
    explicit ScreenMemoryReuse(std::size_t kept = 2, std::size_t keptBytes = std::size_t(24) << 20);
    ~ScreenMemoryReuse();
    ScreenMemoryReuse(const ScreenMemoryReuse&) = delete;
    ScreenMemoryReuse& operator=(const ScreenMemoryReuse&) = delete;

    // Bytes of memory kept for reuse now.
    std::size_t keptBytes() const;

    // For ScreenImage: a kept block of at least `bytes` (and at most twice), or null.
    void* take(std::size_t bytes, std::size_t& blockBytes);
    // For the images' release: keeps the block, or frees it (or the oldest kept one).
    void give(void* memory, std::size_t bytes);
    // Frees every kept block.
    void letGo();
    // Makes blocks of blockBytes ready, each on a thread of its own, as many as are kept, their
    // pages touched: the first images of a show then take memory the system has already
    // given, where a large page fresh from the system can take it milliseconds (when the
    // system must first gather the page, or a virtual machine's host must first provide it).
    // Once, from one thread; blocks above one image's share are not made. The blocks no image
    // took are let go at letGoOfPrepared().
    void prepare(std::size_t blockBytes);
    void letGoOfPrepared();

private:
    struct Block {
        void* memory;
        std::size_t bytes;
        bool prepared = false;  // made by prepare(), not let go by an image
    };
    mutable std::mutex mutex_;  // images are let go on the decoding thread too
    std::size_t kept_, keptBytes_;
    std::vector<Block> blocks_;  // oldest first
    std::atomic<bool> ending_{false};
    std::vector<std::thread> preparing_;
};

// Gives the memory the installed reuse keeps back to the system: a decode about to take much
// memory of its own (a progressive picture's coefficients) does not add it to what is kept.
void LetGoOfKeptScreenMemory();
// Gives the blocks made ready for a show's first images that none of them took back to the
// system: once the first picture is on the screen, they would only add to what is kept.
void LetGoOfPreparedScreenMemory();

}  // namespace moravin
