#pragma once
// A picture already decoded and fitted for a show, kept so that it is not decoded again: the
// one the slide show prepared last, or the next one, made ahead of its turn on a worker
// thread. It is reused only while its file is the same file, unchanged (size, modification
// time, device and inode), and the show still fits it to the same size; for the small hosts,
// which show the stored thumbnail, while the record's thumbnail bytes are the same.

#include <QByteArray>
#include <QRgb>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/picture_buffer.h"
#include "queue/image_record.h"
#include "queue/queue_header.h"
#include "settings/settings_catalogue.h"

namespace moravin {

// What tells one state of a file from another.
struct FileIdentity {
    std::int64_t size = -1;
    std::int64_t modified = 0;  // nanoseconds
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Nothing (size -1) when the file cannot be found.
FileIdentity IdentityOfFile(const std::string& path);

// How a picture is fitted: the result of ComputeTargetSize, or no fitting at all.
struct FitChoice {
    bool fit = false;
    int width = 0;
    int height = 0;
    std::uint8_t stretch = 0;
    bool operator==(const FitChoice&) const = default;
};

struct FittedPicture {
    std::string path;
    FileIdentity file;           // the saver's pictures
    QByteArray thumbnailSource;  // the small hosts': the record's thumbnail bytes
    int width = 0;               // the full picture's size and depth
    int height = 0;
    int depth = 0;
    FitChoice choice;
    // The picture as the show takes it (fitted when choice.fit), before gamma and depth.
    std::shared_ptr<PictureBuffer> picture;
    // The record's new thumbnail, resampled and not yet encoded, when one was asked for.
    std::shared_ptr<PictureBuffer> thumbnail;
};

// What a worker needs to prepare a picture as the saver's engine would: copies, never the
// process's own state.
struct FitRequest {
    std::string path;
    Settings settings;  // the screen size the show fits to, among the rest
    QueueHeader header;
    ImageRecord record;
    bool makeThumbnail = false;  // the record's thumbnail is missing or stale
    QRgb background = 0;         // behind a transparent picture's thumbnail
};

// Raised when the one who asked for a picture no longer wants it; the decoders test it.
using CancelFlag = std::atomic<bool>;

// Loads, decodes at the scale the show needs, makes the thumbnail when asked, and fits, as the
// saver's engine does, on any thread; nothing when the picture cannot be loaded or cancel was
// set before it was done.
std::optional<FittedPicture> PrepareFittedPicture(const FitRequest& request,
                                                  const CancelFlag& cancel);

// The fit the show would choose for a picture of width x height, from the request's options.
FitChoice ChooseFit(const Settings& settings, const QueueHeader& header, const ImageRecord& record,
                    int width, int height);

// One kept picture; the host owns it. A new one replaces the old.
class FittedPictureCache {
public:
    void keep(FittedPicture picture) { kept_ = std::move(picture); }
    void drop() { kept_.reset(); }
    const std::optional<FittedPicture>& kept() const { return kept_; }
    // The kept picture of path when its file is still that file and the show would fit it the
    // same way (choice from ChooseFit on the kept full size); null otherwise.
    const FittedPicture* findFile(const std::string& path, const FileIdentity& file) const;
    const FittedPicture* findThumbnail(const std::string& path, const QByteArray& thumbnail,
                                       const FitChoice& choice) const;

private:
    std::optional<FittedPicture> kept_;
};

// Puts the kept picture into buffer as the show's engine takes it (AssignMode 0 copy: the
// pixels are shared until either side changes them).
void TakeFittedPicture(const FittedPicture& picture, PictureBuffer& buffer);

}  // namespace moravin
