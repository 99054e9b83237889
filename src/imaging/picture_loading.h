#pragma once
// Loading, thumbnails and fitting: bringing one picture file into a picture buffer and
// preparing it for display. All of it runs on the user-interface thread, on the queue state's
// record buffer and header (queue/queue_state.h).

#include <QRgb>
#include <QSize>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "imaging/picture_buffer.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

// Results the loading operations leave for the slide show.
struct LoadingState {
    bool RecordChanged = false;  // CaptureThumbnail changed the record buffer
    int TargetWidth = 0;         // set by ComputeTargetSize
    int TargetHeight = 0;
    std::uint8_t StretchToTarget = 0;  // the resize method: 0 keeps proportions, else stretch
};

// Raised by LoadThumbnail when the carrier file cannot be written.
class ThumbnailFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Format detection: tries the codes 1..7 and 9 on buffer.FileName() and returns true when one
// loaded; only the buffer's own errors are caught. Generic so that a test can watch the codes.
template <typename Buffer>
bool RunFormatDetection(Buffer& buffer) {
    buffer.SetImageFormat(FormatPcx);
    buffer.SetImageNumber(0);
    for (;;) {
        try {
            buffer.LoadImage();
            return true;
        } catch (const PictureBufferError&) {
            if (buffer.ImageFormat() == FormatJpeg) buffer.SetImageFormat(FormatNever);
            if (buffer.ImageFormat() >= FormatOther) return false;
            buffer.SetImageFormat(buffer.ImageFormat() + 1);
        }
    }
}

// Loads path for the show; false (and the buffer empty) when it cannot. closeSaverWindow is
// called when a close request is found while the saver window is active.
bool LoadPictureForShow(ProcessContext& ctx, PictureBuffer& buffer, const std::string& path,
                        const std::function<void()>& closeSaverWindow = {});

// Loads path, telling the user in a message box why it cannot be loaded.
void LoadPictureChecked(ProcessContext& ctx, PictureBuffer& buffer, const std::string& path);

// The text the checked loader shows for an error number; fileName is the path's name part.
std::string LoadErrorText(std::int32_t errorNumber, const std::string& fileName);

// Fills the record buffer's thumbnail, size, colour depth and file stamp from the picture in
// source, using work as scratch (work holds the thumbnail afterwards). Silent on any failure.
void CaptureThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                      PictureBuffer& source, PictureBuffer& work);

// The size of the thumbnail of a w x h picture: fitted into 152 x 114 as the records keep it.
QSize ThumbnailSize(long long w, long long h);
// Resamples source into work at its thumbnail size, transparent areas on background; throws
// PictureBufferError. Touches nothing but the two buffers, so it runs on any thread.
void ResampleThumbnail(PictureBuffer& source, PictureBuffer& work, QRgb background);
// What CaptureThumbnail does once the thumbnail is resampled: work's thumbnail encoded into
// the record buffer with the full picture's width, height and depth. Silent on any failure.
void StoreThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                    PictureBuffer& work, int width, int height, int depth);

// Loads the record buffer's thumbnail into buffer (empty when it cannot be decoded). Throws
// ThumbnailFileError, leaving the buffer as it was, when the carrier file cannot be written.
void LoadThumbnail(ProcessContext& ctx, QueueState& queue, PictureBuffer& buffer);

// The size the picture is to be fitted to, from the record's and the header's resize options;
// false when it is not to be resized.
bool ComputeTargetSize(const Settings& settings, const QueueState& queue, LoadingState& loading,
                       PictureBuffer& buffer);
// The same for a picture of width x height: the small hosts hold only the thumbnail and class
// the picture by the record's size.
bool ComputeTargetSize(const Settings& settings, const QueueState& queue, LoadingState& loading,
                       int width, int height);

// Resamples source to width x height (stretch non-zero) or into that box keeping its
// proportions; work is scratch. On a failure of the buffer, source is left empty.
void FitPicture(PictureBuffer& source, PictureBuffer& work, int width, int height, int stretch);

// Adapts the picture to a display of `bits` bits per pixel: fewer than 15 bits reduce the
// colours (236, never 256, on an 8-bit display); then the depth is raised to the display's.
void MatchDisplayDepth(PictureBuffer& buffer, int bits);

}  // namespace moravin
