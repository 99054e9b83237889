#pragma once
// Polls a condition, for what another thread (a folder watcher) makes true in its own time.

#include <chrono>
#include <thread>

namespace moravin::testing {

// True once condition holds, polled every 5 ms; false if it still does not after limit.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace moravin::testing
