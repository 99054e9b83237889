#include "saver/window_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it, and nothing is done
#endif

namespace moravin {
namespace {
// Faults of distinct pages go on side by side.
constexpr int kWorkers = 4;
}  // namespace

WindowMemory::~WindowMemory() {
    if (worker_.joinable()) worker_.join();
}

void WindowMemory::prepare(QWidget& window) {
    if (worker_.joinable()) return;
    QBackingStore* store = window.backingStore();
    if (!store || !window.windowHandle()) return;
    store->resize(window.size());
    // The store's memory, seen through an empty paint: on a scaled screen it is shown to
    // painters only from the beginning of a paint.
    store->beginPaint(QRegion());
    const QPaintDevice* device = store->paintDevice();
    const auto* image = device && device->devType() == QInternal::Image
                            ? static_cast<const QImage*>(device)
                            : nullptr;
    const uchar* bits = image && !image->isNull() ? image->constBits() : nullptr;
    const auto bytes = bits ? std::uintptr_t(image->sizeInBytes()) : 0;
    store->endPaint();
    if (!bits) return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(bits) / page * page;
    const auto end = (std::uintptr_t(bits) + bytes + page - 1) / page * page;
    // Faulting in leaves the contents as they are: the paint may begin while it runs.
    worker_ = std::thread([begin, end, page] {
        const std::uintptr_t share = (end - begin) / kWorkers / page * page;
        std::vector<std::thread> others;
        for (int i = 1; i < kWorkers; ++i) {
            const std::uintptr_t from = begin + std::uintptr_t(i) * share;
            const std::uintptr_t to = i + 1 == kWorkers ? end : from + share;
            others.emplace_back([from, to] {
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
            });
        }
        if (share > 0) ::madvise(reinterpret_cast<void*>(begin), share, MADV_POPULATE_WRITE);
        for (std::thread& other : others) other.join();
    });
}

}  // namespace moravin
