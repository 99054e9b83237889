#pragma once
// A list's lines read ahead of its fill, on a worker thread: the saver has them read while its
// window goes up, and its fill then takes them instead of reading the queue file itself. The
// lines are those a fill of a list without a font makes (a caption one unit per byte wide).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_list.h"

namespace moravin {

class QueueLinesAhead {
public:
    // What the worker read: the lines of the entries it got to, the last record read (whole)
    // and, when a record could not be read, the error.
    struct Read {
        std::vector<QueueListLine> lines;
        std::vector<std::uint8_t> lastRecord;  // empty when none was read
        int error = 0;
        bool failed = false;  // the file could not be opened, or a record not read
    };

    QueueLinesAhead() = default;
    ~QueueLinesAhead();  // stops the workers and waits for them
    QueueLinesAhead(const QueueLinesAhead&) = delete;
    QueueLinesAhead& operator=(const QueueLinesAhead&) = delete;

    // Starts reading the entries of header from the queue file, once.
    void start(const std::string& queueFile, const QueueHeader& header, bool fileNameOnly);
    // Whether the reading was started for a queue of this very header, and not yet taken.
    bool isFor(const QueueHeader& header) const;
    // Whether the workers are done (and take() will not wait).
    bool done() const;
    // What was read, once the workers are done; once, and only after start().
    Read take();

private:
    void readPart(const std::string& queueFile, int from, int to, bool fileNameOnly, Read& read);

    QueueHeader header_;
    std::vector<Read> parts_;  // one a worker, in entry order
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    bool taken_ = false;
};

}  // namespace moravin
