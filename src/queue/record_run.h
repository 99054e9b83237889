#pragma once
// The records a list's fill reads, in runs (shared by the fill and its reading ahead).

#include <cstdint>
#include <vector>

#include "queue/queue_io.h"
#include "queue/queue_layout.h"
#include "queue/queue_state.h"

namespace moravin {

// The bytes of a record that a list line is made from: every field before the thumbnail.
inline constexpr int kLineFieldsSize = 533;
static_assert(kRecordLayout[static_cast<int>(RecordField::Reserved533)].offset == kLineFieldsSize);

// Reads the records of a fill in runs: entries usually list consecutive slots, so one read
// brings the records of up to kRunRecords entries; every record is still read once.
class RecordRun {
public:
    static constexpr int kRunRecords = 64;
    RecordRun() : bytes_(std::size_t(kRunRecords) * kRecordSize) {}

    bool holds(int slot) const { return slot >= first_ && slot < first_ + held_; }
    // The record of the slot of entry index (0-based), or null with error set.
    const std::uint8_t* find(const FileHandle& file, const QueueHeader& header, int index,
                             int count, int& error) {
        const int slot = header.EntryOrder(index);
        if (!holds(slot)) {
            int length = 1;
            while (length < kRunRecords && index + length < count &&
                   header.EntryOrder(index + length) == slot + length &&
                   slot + length <= kMaxEntries)
                ++length;
            held_ = 0;
            first_ = slot;
            // A run cut short by the end of the file still serves the records it holds whole.
            std::size_t got = 0;
            const bool whole = ReadBlock(file, RecordOffset(slot), bytes_.data(),
                                         std::size_t(length) * kRecordSize, error, &got);
            held_ = whole ? length : int(got / kRecordSize);
            if (held_ == 0) return nullptr;
        }
        return bytes_.data() + std::size_t(slot - first_) * kRecordSize;
    }

private:
    std::vector<std::uint8_t> bytes_;
    int first_ = 0;
    int held_ = 0;
};

}  // namespace moravin
