/*
 * Checks, refreshes and produces the thumbnail of the record held in queue.Record, the buffer
 * these functions share. Record reads and writes are retried, and the picture buffers serve as
 * scratch space that is cleared after use.
 */
#include "imaging/panel_picture.h"

#include "imaging/thumbnail_decode.h"
#include "queue/image_record.h"
#include "queue/queue_file.h"

namespace moravin {

bool ThumbnailIsCurrent(const ImageRecord& record, std::int32_t fileStamp) {
    // The -1 test matters when the record itself stores -1: the stamps would be equal, yet a
    // missing file must not count as current.
    return record.HasThumbnail() == 1 && fileStamp != -1 && fileStamp == record.FileStamp();
}

bool ReadPanelRecord(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries) return false;
    for (int attempt = 0; attempt < kPanelAttempts; ++attempt)
        if (ReadImageRecord(ctx, queue, slot)) return true;
    return false;
}

bool WritePanelRecord(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries) return false;
    for (int attempt = 0; attempt < kPanelAttempts; ++attempt)
        if (WriteImageRecord(ctx, queue, slot)) return true;
    return false;
}

bool RefreshThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                      PictureBuffer& load, PictureBuffer& work, const std::string& path, int slot) {
    // A selection event during the load replaces the record buffer: the record is kept aside.
    const ImageRecord record = queue.Record;
    bool made = false;
    try {
        loading.RecordChanged = false;
        LoadPictureChecked(ctx, load, path);
        // Put back before the capture, which works on queue and would otherwise meet whatever
        // record a selection event had brought in.
        queue.Record = record;
        if (load.Contents() == 1) {
            CaptureThumbnail(ctx, queue, loading, load, work);
            if (loading.RecordChanged) WritePanelRecord(ctx, queue, slot);
            made = true;
        }
        work.SetAssignMode(0);
        load.SetAssignMode(0);
    } catch (const PictureBufferError&) {
        // Also drops changes a capture made before it threw, so the buffer again matches the state
        // at the call.
        queue.Record = record;
    }
    load.ClearImage();
    work.ClearImage();
    return made;
}

QImage PanelThumbnail(ProcessContext& ctx, QueueState& queue, PictureBuffer& load) {
    // A depth of exactly 8 counts as a palette display; only deeper ones skip the load buffer.
    if (ctx.startup.DisplayColorBits > 8) {
        try {
            return DecodeThumbnail(queue.Record.Thumbnail()).image;
        } catch (const PictureBufferError&) {
            return {};
        }
    }
    QImage thumbnail;
    try {
        LoadThumbnail(ctx, queue, load);
        if (load.Contents() == 1) {
            MatchDisplayDepth(load, ctx.startup.DisplayColorBits);
            thumbnail = load.GetBitmapHandle();
        }
    } catch (const ThumbnailFileError&) {
    } catch (const PictureBufferError&) {
    }
    // Runs after a caught error too, where thumbnail is normally still null.
    load.ClearImage();
    return thumbnail;
}

}  // namespace moravin
