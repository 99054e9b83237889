#include "imaging/effect_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace moravin {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Below this a picture fits the page lookups anyway (a preview, a thumbnail).
constexpr std::size_t kLargePagesFrom = std::size_t(4) << 20;

// The reuse main installed, if any. Only ScreenMemoryReuse's constructor and destructor
// change it.
std::atomic<ScreenMemoryReuse*> installed{nullptr};

struct Allocation {
    void* memory;
    std::size_t bytes;
};

void Release(void* info) {
    auto* allocation = static_cast<Allocation*>(info);
    if (ScreenMemoryReuse* reuse = installed.load())
        reuse->give(allocation->memory, allocation->bytes);
    else
        std::free(allocation->memory);
    delete allocation;
}

void* NewBlock(std::size_t bytes) {
    void* memory = std::aligned_alloc(kLargePage, bytes);
    // Only advice: where large pages are off, the memory is ordinary memory.
    if (memory) ::madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

}  // namespace

std::size_t ScreenImageBlockBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    if (bytes < kLargePagesFrom || stride > std::size_t(INT32_MAX)) return 0;
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

QImage ScreenImage(int width, int height, QImage::Format format) {
    const std::size_t rounded = ScreenImageBlockBytes(width, height);
    if (rounded == 0) return width > 0 && height > 0 ? QImage(width, height, format) : QImage();
    const std::size_t stride = std::size_t(width) * 4;
    std::size_t blockBytes = rounded;
    ScreenMemoryReuse* reuse = installed.load();
    void* memory = reuse ? reuse->take(rounded, blockBytes) : nullptr;
    if (!memory) {
        blockBytes = rounded;
        memory = NewBlock(rounded);
        if (!memory) return {};
    }
    auto* allocation = new Allocation{memory, blockBytes};
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(stride), format, Release,
                 allocation);
    if (image.isNull()) Release(allocation);
    return image;
}

ScreenMemoryReuse::ScreenMemoryReuse(std::size_t kept, std::size_t keptBytes)
    : kept_(kept), keptBytes_(keptBytes) {
    ScreenMemoryReuse* none = nullptr;
    installed.compare_exchange_strong(none, this);  // the first one alone serves
}

ScreenMemoryReuse::~ScreenMemoryReuse() {
    ending_ = true;
    for (std::thread& thread : preparing_) thread.join();
    ScreenMemoryReuse* self = this;
    installed.compare_exchange_strong(self, nullptr);
    const std::lock_guard lock(mutex_);
    for (const Block& block : blocks_) std::free(block.memory);
}

std::size_t ScreenMemoryReuse::keptBytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const Block& block : blocks_) total += block.bytes;
    return total;
}

void* ScreenMemoryReuse::take(std::size_t bytes, std::size_t& blockBytes) {
    const std::lock_guard lock(mutex_);
    // The newest block that fits without wasting more than half of itself.
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (it->bytes < bytes || it->bytes / 2 > bytes) continue;
        void* memory = it->memory;
        blockBytes = it->bytes;
        blocks_.erase(std::next(it).base());
        return memory;
    }
    // Nothing fits: blocks too small for this are of an earlier screen size and go now.
    std::erase_if(blocks_, [&](const Block& block) {
        if (block.bytes >= bytes) return false;
        std::free(block.memory);
        return true;
    });
    return nullptr;
}

void ScreenMemoryReuse::letGo() {
    const std::lock_guard lock(mutex_);
    for (const Block& block : blocks_) std::free(block.memory);
    blocks_.clear();
}

void ScreenMemoryReuse::prepare(std::size_t blockBytes) {
    if (!preparing_.empty() || kept_ == 0 || blockBytes == 0 || blockBytes > keptBytes_ / kept_)
        return;
    for (std::size_t made = 0; made < kept_; ++made)
        preparing_.emplace_back([this, blockBytes] {
            auto* memory = static_cast<unsigned char*>(NewBlock(blockBytes));
            if (!memory) return;
            // A large page the system must first gather or zero costs milliseconds alone:
            // the pages of a block are touched side by side, each by a thread of its own.
            const auto touch = [this, memory, blockBytes](std::size_t from) {
                const std::size_t to = std::min(blockBytes, from + kLargePage);
                for (std::size_t at = from; at < to && !ending_; at += 4096) memory[at] = 0;
            };
            std::vector<std::thread> pages;
            for (std::size_t from = kLargePage; from < blockBytes; from += kLargePage)
                pages.emplace_back(touch, from);
            touch(0);
            for (std::thread& page : pages) page.join();
            const std::lock_guard lock(mutex_);
            blocks_.push_back(Block{memory, blockBytes, true});
        });
}

void ScreenMemoryReuse::letGoOfPrepared() {
    const std::lock_guard lock(mutex_);
    std::erase_if(blocks_, [](const Block& block) {
        if (!block.prepared) return false;
        std::free(block.memory);
        return true;
    });
}

void LetGoOfPreparedScreenMemory() {
    if (ScreenMemoryReuse* reuse = installed.load()) reuse->letGoOfPrepared();
}

void LetGoOfKeptScreenMemory() {
    if (ScreenMemoryReuse* reuse = installed.load()) reuse->letGo();
}

void ScreenMemoryReuse::give(void* memory, std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    // A block is kept for an image of the size the reuse is for, no larger: on a larger screen
    // the pictures decoded at other sizes would hold memory the screen's own images cannot take.
    if (kept_ == 0 || bytes > keptBytes_ / kept_) {
        std::free(memory);
        return;
    }
    std::size_t total = bytes;
    for (const Block& block : blocks_) total += block.bytes;
    while (!blocks_.empty() && (blocks_.size() >= kept_ || total > keptBytes_)) {
        total -= blocks_.front().bytes;
        std::free(blocks_.front().memory);
        blocks_.erase(blocks_.begin());
    }
    blocks_.push_back(Block{memory, bytes});
}

}  // namespace moravin
