#pragma once
// The clock on Linux: the monotonic clock, the one Qt's timers run on.

#include <chrono>

#include "platform/clock.h"

namespace moravin {

class SteadyClock : public Clock {
public:
    std::int64_t milliseconds() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace moravin
