/*
 * Prepares a picture for a show without touching shared state, and decides whether a kept one may
 * be used again. PrepareFittedPicture identifies the file, detects its format, gets the target
 * size from ChooseFit, decodes once, makes the thumbnail and fits last. The buffers watch one
 * cancel flag, which is also tested between steps; a cancel or a PictureBufferError gives an empty
 * result. The cache lookups then compare the kept picture's path and source, and TakeFittedPicture
 * copies it into a show's buffer.
 */
#include "imaging/fitted_picture.h"

#include <sys/stat.h>

#include "imaging/picture_loading.h"
#include "queue/queue_state.h"

namespace moravin {

FileIdentity IdentityOfFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Seconds are widened before the multiplication and joined with the nanoseconds: 2 s and 5 ns
    // give 2000000005, so two writes within one second can still differ.
    return FileIdentity{std::int64_t(st.st_size),
                        std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

FitChoice ChooseFit(const Settings& settings, const QueueHeader& header, const ImageRecord& record,
                    int width, int height) {
    QueueState queue;
    queue.Header = header;
    queue.Record = record;
    LoadingState loading;
    FitChoice choice;
    choice.fit = ComputeTargetSize(settings, queue, loading, width, height);
    // Without a fit the sizes stay zero, whatever ComputeTargetSize left in loading, so that two
    // unfitted choices compare equal.
    if (choice.fit) {
        choice.width = loading.TargetWidth;
        choice.height = loading.TargetHeight;
        choice.stretch = loading.StretchToTarget;
    }
    return choice;
}

std::optional<FittedPicture> PrepareFittedPicture(const FitRequest& request,
                                                  const CancelFlag& cancel) {
    auto picture = std::make_shared<PictureBuffer>();
    PictureBuffer scratch;
    // The decoders give up soon once the picture is no longer wanted.
    picture->WatchCancel(&cancel);
    scratch.WatchCancel(&cancel);
    FittedPicture result;
    result.path = request.path;
    // Taken before the file is read: if it changes during the decode, the kept identity is the
    // older one and a later lookup misses.
    result.file = IdentityOfFile(request.path);
    // The decoders give up as soon as the picture is no longer wanted, whatever they do.
    picture->WatchCancel(&cancel);
    try {
        picture->SetFileName(request.path);
        if (!RunFormatDetection(*picture) || picture->Contents() != 1) return std::nullopt;
        if (cancel.load()) return std::nullopt;
        result.width = picture->Xresolution();
        result.height = picture->Yresolution();
        result.depth = picture->ColorDepth();
        result.choice = ChooseFit(request.settings, request.header, request.record, result.width,
                                  result.height);
        // Decoded once, at the scale the show needs; the thumbnail is made from those pixels.
        if (result.choice.fit)
            picture->DecodeForSize(result.choice.width, result.choice.height);
        else
            picture->DecodeForSize(0, 0);
        if (cancel.load()) return std::nullopt;
        if (request.makeThumbnail && result.width > 0 && result.height > 0) {
            auto thumbnail = std::make_shared<PictureBuffer>();
            thumbnail->WatchCancel(&cancel);
            // Has to come before FitPicture, which works on the same buffer.
            ResampleThumbnail(*picture, *thumbnail, request.background);
            // The thumbnail leaves with the result and must let go of the flag; scratch ends with
            // this function and need not.
            thumbnail->WatchCancel(nullptr);
            result.thumbnail = std::move(thumbnail);
        }
        if (result.choice.fit) {
            FitPicture(*picture, scratch, result.choice.width, result.choice.height,
                       result.choice.stretch);
            if (picture->Contents() != 1) return std::nullopt;
        }
        picture->SetAssignMode(0);
    } catch (const PictureBufferError&) {
        return std::nullopt;
    }
    if (cancel.load()) return std::nullopt;
    picture->WatchCancel(nullptr);  // the flag is the worker's; the picture outlives it
    result.picture = std::move(picture);
    return result;
}

const FittedPicture* FittedPictureCache::findFile(const std::string& path,
                                                  const FileIdentity& file) const {
    // Two files that cannot be found have equal identities, so size -1 is refused first. The fit
    // is not compared here. The pointer returned leads into the cache and holds until the next
    // keep or drop.
    if (!kept_ || kept_->path != path || kept_->file.size < 0 || !(kept_->file == file))
        return nullptr;
    return &*kept_;
}

const FittedPicture* FittedPictureCache::findThumbnail(const std::string& path,
                                                       const QByteArray& thumbnail,
                                                       const FitChoice& choice) const {
    // PrepareFittedPicture leaves thumbnailSource empty; without the isEmpty test, a record with
    // no thumbnail bytes could match such a picture.
    if (!kept_ || kept_->path != path || kept_->thumbnailSource.isEmpty() ||
        kept_->thumbnailSource != thumbnail || !(kept_->choice == choice))
        return nullptr;
    return &*kept_;
}

void TakeFittedPicture(const FittedPicture& picture, PictureBuffer& buffer) {
    buffer.SetAssignMode(0);
    buffer.CopyImageFrom(false, *picture.picture, false, 0);
}

}  // namespace moravin
