#include "imaging/effect_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace moravin {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Below this a picture fits the page lookups anyway (a preview, a thumbnail).
constexpr std::size_t kLargePagesFrom = std::size_t(4) << 20;

void FreeMemory(void* memory) {
    std::free(memory);
}

}  // namespace

QImage ScreenImage(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    if (bytes < kLargePagesFrom || stride > std::size_t(INT32_MAX))
        return QImage(width, height, QImage::Format_RGB32);
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (!memory) return {};
    // Only advice: where large pages are off, the memory is ordinary memory.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(memory), width, height, qsizetype(stride),
                  QImage::Format_RGB32, FreeMemory, memory);
}

}  // namespace moravin
