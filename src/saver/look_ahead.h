#pragma once
// The saver's look-ahead: while one picture is shown, the next one is loaded, decoded and
// fitted to the screen on a worker thread of its own, so that the change can begin when its
// period ends. The engine still makes every choice at its turn, as designed; the picture made
// ahead is taken only when the choice falls on that file, unchanged, fitted the same way
// (else it is dropped and the picture is prepared as always). One picture is kept at a time:
// the one made ahead, or the one shown last, which a queue of one picture shows again
// without decoding it again.
//
// A worker that is no longer wanted is told so through its cancel flag, which its decoders
// test, and left to end on its own copies; nobody waits for it, except the end of the show,
// briefly, so that no decoder process outlives the program.

#include <functional>
#include <memory>
#include <string>

#include "imaging/fitted_picture.h"

namespace moravin {

class LookAhead {
public:
    LookAhead() = default;
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    // Starts preparing the request's picture, unless the kept one is that file, unchanged,
    // with the thumbnail the request asks for; a worker still running for another is dropped.
    // The kept picture goes when another one is to be made, so that one is held at a time.
    void Start(FitRequest request);
    // The picture of path, once the worker that makes it is done: waits while keepWaiting()
    // returns true (it lets pending messages run, and says false once a close was asked for).
    // Null when there is none for path, or the wait was given up.
    const FittedPicture* Ready(const std::string& path, const std::function<bool()>& keepWaiting);
    // Keeps a picture the show prepared itself.
    void Keep(FittedPicture picture);
    // Drops the worker and the kept picture.
    void Drop();

    bool Running() const { return job_ != nullptr; }

    struct Job;

private:
    void collect();  // a finished worker's picture becomes the kept one

    std::shared_ptr<Job> job_;
    FittedPictureCache cache_;
};

}  // namespace moravin
