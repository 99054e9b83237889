#pragma once
// A fresh process context over the fake platform, with a private temporary folder as the
// installation folder, and byte helpers that write and read queue files at the literal
// offsets of the format, independently of the program's layout tables.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin::testing {

using Bytes = std::vector<std::uint8_t>;

inline void putI16(Bytes& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}
inline void putI32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t((std::uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void putText(Bytes& b, std::size_t at, const std::string& s) {
    b[at] = std::uint8_t(s.size());
    std::memcpy(b.data() + at + 1, s.data(), s.size());
}
inline int getI16(const Bytes& b, std::size_t at) {
    return std::int16_t(std::uint16_t(b[at] | (b[at + 1] << 8)));
}
inline std::int32_t getI32(const Bytes& b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                        std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}
inline std::string getText(const Bytes& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}

// A queue file as an outside writer makes it: the header, then records placed at their slotList.
struct HandQueue {
    Bytes bytes = Bytes(25600, 0);
    HandQueue() { std::memcpy(bytes.data(), "QU3", 3); }
    // Lists the slotList in order as the entries, marking each in the slot table.
    void entries(const std::vector<int>& slotList) {
        putI16(bytes, 268, int(slotList.size()));
        for (std::size_t k = 0; k < slotList.size(); ++k) {
            putI16(bytes, 13600 + 2 * k, slotList[k]);
            if (slotList[k] >= 1 && slotList[k] <= 6000)
                putI16(bytes, 1600 + 2 * std::size_t(slotList[k] - 1), slotList[k]);
        }
    }
    Bytes& record(int slot) {
        const std::size_t end = 25600 + std::size_t(slot) * 5120 + 5120;
        if (bytes.size() < end) bytes.resize(end, 0);
        recordView_ =
            Bytes(bytes.begin() + std::ptrdiff_t(end - 5120), bytes.begin() + std::ptrdiff_t(end));
        lastSlot_ = slot;
        return recordView_;
    }
    // Writes the record edited through record() back into place.
    void commit() {
        std::copy(recordView_.begin(), recordView_.end(),
                  bytes.begin() + std::ptrdiff_t(25600 + std::size_t(lastSlot_) * 5120));
    }
    void addRecord(int slot, const std::string& path, int tiled = 0, int resizeMode = 3,
                   int width = 0, int height = 0) {
        Bytes& r = record(slot);
        putText(r, 0, path);
        r[260] = std::uint8_t(tiled);
        putI16(r, 264, width);
        putI16(r, 266, height);
        r[269] = std::uint8_t(resizeMode);
        commit();
    }

private:
    Bytes recordView_;
    int lastSlot_ = 0;
};

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class QueueTest : public ::testing::Test, public FakeProcess {
protected:
    QueueTest() {
        char name[] = "/tmp/moravin-queue-test-XXXXXX";
        folder = ::mkdtemp(name);
        startup.InstallFolder = folder;
        startup.RunMode = ModeConfigure;
        startup.QueueFileName = folder + "/untitled.qu3";
        settings.ScreenWidth = 1024;
        settings.ScreenHeight = 768;
        queue = std::make_unique<QueueState>();
    }
    ~QueueTest() override {
        queue.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::vector<std::string> messages() const { return platform.fakeDialogs.texts(); }

    std::string folder;
    std::unique_ptr<QueueState> queue;
};

}  // namespace moravin::testing
