#pragma once
// Event pump service: lets pending window messages run in the middle of a long operation,
// and sleeps. The fake runs the events a test has scripted instead, on a clock of its own.

#include <cstdint>

namespace moravin {

class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processMessages() = 0;
    virtual void sleep(int milliseconds) = 0;
    // A monotonic clock, and a sleep to a time on it: steps paced against it keep their
    // period however long the work between them took. A time already passed returns at once.
    virtual std::int64_t nowMicroseconds() = 0;
    virtual void sleepUntil(std::int64_t microseconds) = 0;
};

}  // namespace moravin
