#include "queue/queue_lines_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "queue/record_run.h"

namespace moravin {
namespace {

// A long queue is read in this many parts side by side: the copying of its records out of
// the system's file cache is most of the time a fill takes.
constexpr int kParts = 4;
constexpr int kEntriesPerPartAtLeast = 256;

}  // namespace

QueueLinesAhead::~QueueLinesAhead() {
    stop_ = true;
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void QueueLinesAhead::readPart(const std::string& queueFile, int from, int to, bool fileNameOnly,
                               Read& read) {
    FileHandle file = FileHandle::openExisting(queueFile, false);
    if (!file.valid()) {
        read.failed = true;
        read.error = errno;
        return;
    }
    const int count = std::clamp(header_.EntryCount(), 0, kMaxEntries);
    read.lines.reserve(std::size_t(to - from + 1));
    RecordRun run;
    ImageRecord record;
    const std::uint8_t* last = nullptr;
    for (int k = from; k <= to && !stop_; ++k) {
        const int slot = header_.EntryOrder(k - 1);
        // A new run reuses the bytes: the record read last is kept whole first.
        if (!run.holds(slot) && last) read.lastRecord.assign(last, last + kRecordSize);
        int error = 0;
        const std::uint8_t* found =
            slot < 1 || slot > kMaxEntries ? nullptr : run.find(file, header_, k - 1, count, error);
        if (!found) {
            read.failed = true;
            read.error = error;
            return;  // after a failed read the run's bytes are not a record
        }
        last = found;
        std::memcpy(record.raw().data(), last, kLineFieldsSize);
        read.lines.push_back(QueueLineFor(header_, record, fileNameOnly, k));
    }
    if (last) read.lastRecord.assign(last, last + kRecordSize);
}

void QueueLinesAhead::start(const std::string& queueFile, const QueueHeader& header,
                            bool fileNameOnly) {
    if (!workers_.empty()) return;
    header_ = header;
    const int count = std::clamp(header.EntryCount(), 0, kMaxEntries);
    const int parts = std::clamp(count / kEntriesPerPartAtLeast, 1, kParts);
    parts_.resize(std::size_t(parts));
    finished_ = 0;
    for (int part = 0; part < parts; ++part) {
        const int from = 1 + int(std::int64_t(count) * part / parts);
        const int to = int(std::int64_t(count) * (part + 1) / parts);
        workers_.emplace_back([this, queueFile, from, to, fileNameOnly, part] {
            readPart(queueFile, from, to, fileNameOnly, parts_[std::size_t(part)]);
            ++finished_;
        });
    }
}

bool QueueLinesAhead::isFor(const QueueHeader& header) const {
    return !workers_.empty() && !taken_ && header.raw() == header_.raw();
}

bool QueueLinesAhead::done() const {
    return finished_.load() == int(workers_.size());
}

QueueLinesAhead::Read QueueLinesAhead::take() {
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    taken_ = true;
    // The parts in order, up to the first that failed: the list as far as it was read.
    Read all;
    for (Read& part : parts_) {
        if (all.lines.empty())
            all.lines = std::move(part.lines);
        else
            all.lines.insert(all.lines.end(), std::make_move_iterator(part.lines.begin()),
                             std::make_move_iterator(part.lines.end()));
        if (!part.lastRecord.empty()) all.lastRecord = std::move(part.lastRecord);
        if (part.failed) {
            all.failed = true;
            all.error = part.error;
            break;
        }
    }
    parts_.clear();
    return all;
}

}  // namespace moravin
