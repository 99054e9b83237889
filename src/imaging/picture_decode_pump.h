#pragma once
// The decode pump: runs a long decode on a worker thread while the calling (user-interface)
// thread fires a tick every few tens of milliseconds, so that the host can let pending messages
// run and may abandon the decode. An abandoned job runs to its end on its own copies and is
// then dropped; it never touches the caller's state.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace moravin {

// Runs job on a pool thread and tick on this one until the job ends. Returns false as soon as
// tick returns false (the job is abandoned); rethrows what the job threw.
bool RunPumpedJob(std::function<void()> job, const std::function<bool()>& tick);

// The same for a job with a result: nothing when it was abandoned.
template <typename T, typename Work>
std::optional<T> RunPumped(Work work, const std::function<bool()>& tick) {
    auto result = std::make_shared<std::optional<T>>();
    if (!RunPumpedJob([result, work = std::move(work)]() mutable { result->emplace(work()); },
                      tick))
        return std::nullopt;
    return std::move(*result);
}

}  // namespace moravin
