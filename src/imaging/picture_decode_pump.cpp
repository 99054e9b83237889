#include "imaging/picture_decode_pump.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace moravin {
namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(25);

struct JobState {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::exception_ptr error;
};

}  // namespace

bool RunPumpedJob(std::function<void()> job, const std::function<bool()>& tick) {
    auto state = std::make_shared<JobState>();
    // Pool threads live on, so the decoder's memory stays warm from one picture to the next.
    QThreadPool::globalInstance()->start([state, job = std::move(job)]() mutable {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;  // what the job holds goes now, not when the pool drops the task
        std::lock_guard lock(state->mutex);
        state->error = error;
        state->done = true;
        state->done_cv.notify_all();
    });
    for (;;) {
        if (!tick()) return false;
        std::unique_lock lock(state->mutex);
        if (state->done_cv.wait_for(lock, kTickPeriod, [&] { return state->done; })) break;
    }
    if (state->error) std::rethrow_exception(state->error);
    return true;
}

}  // namespace moravin
