#include "saver/look_ahead.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace moravin {

namespace {
constexpr auto kWaitStep = std::chrono::milliseconds(20);
// How long the end of a show waits for a worker it told to stop.
constexpr auto kEndWait = std::chrono::milliseconds(300);
}  // namespace

struct LookAhead::Job {
    std::string path;
    std::shared_ptr<CancelFlag> cancel = std::make_shared<CancelFlag>(false);
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::optional<FittedPicture> result;
};

LookAhead::~LookAhead() {
    // A worker told to stop ends its decoder (for some formats another process) at its next
    // test of the flag: the show waits that long, no longer, so that none is left running
    // after the program.
    if (job_) {
        job_->cancel->store(true);
        std::unique_lock lock(job_->mutex);
        job_->doneChanged.wait_for(lock, kEndWait, [this] { return job_->done; });
    }
    Drop();
}

void LookAhead::Drop() {
    if (job_) job_->cancel->store(true);
    job_.reset();
    cache_.drop();
}

void LookAhead::collect() {
    if (!job_) return;
    std::optional<FittedPicture> result;
    {
        std::lock_guard lock(job_->mutex);
        if (!job_->done) return;
        result = std::move(job_->result);
    }
    job_.reset();
    if (result) cache_.keep(std::move(*result));
}

void LookAhead::Start(FitRequest request) {
    collect();
    if (job_) {
        if (job_->path == request.path) return;
        job_->cancel->store(true);
        job_.reset();
    }
    if (const FittedPicture* kept = cache_.findFile(request.path, IdentityOfFile(request.path))) {
        const bool thumbnailReady = !request.makeThumbnail || kept->thumbnail;
        if (thumbnailReady && kept->choice == ChooseFit(request.settings, request.header,
                                                        request.record, kept->width, kept->height))
            return;
    }
    // One picture at a time: the one shown last goes before the next is made.
    cache_.drop();
    auto job = std::make_shared<Job>();
    job->path = request.path;
    job_ = job;
    std::thread([job, request = std::move(request)] {
        std::optional<FittedPicture> result = PrepareFittedPicture(request, *job->cancel);
        std::lock_guard lock(job->mutex);
        job->result = std::move(result);
        job->done = true;
        job->doneChanged.notify_all();
    }).detach();
}

const FittedPicture* LookAhead::Ready(const std::string& path,
                                      const std::function<bool()>& keepWaiting) {
    if (job_ && job_->path != path) {  // made for a choice that did not come
        job_->cancel->store(true);
        job_.reset();
    }
    while (job_) {
        {
            std::unique_lock lock(job_->mutex);
            if (job_->doneChanged.wait_for(lock, kWaitStep, [this] { return job_->done; })) break;
        }
        if (!keepWaiting()) return nullptr;
    }
    collect();
    return cache_.findFile(path, IdentityOfFile(path));
}

void LookAhead::Keep(FittedPicture picture) {
    if (job_) job_->cancel->store(true);
    job_.reset();
    cache_.keep(std::move(picture));
}

}  // namespace moravin
