#pragma once
// What the configuration window's image properties panel needs of imaging, without widgets:
// whether a record's thumbnail is still that of its file, the refresh of an outdated one (the
// picture loaded, its thumbnail captured and the record written back), and the thumbnail as
// the panel shows it.

#include <QImage>

#include <cstdint>
#include <string>

#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

class ImageRecord;

// A thumbnail is current when the record holds one and the file's age (FileAge; -1 for a
// missing file) is the one stored with it.
bool ThumbnailIsCurrent(const ImageRecord& record, std::int32_t fileStamp);

// The record accesses of the panel and its commands, tried this often in a row.
inline constexpr int kPanelAttempts = 11;
bool ReadPanelRecord(ProcessContext& ctx, QueueState& queue, int slot);
bool WritePanelRecord(ProcessContext& ctx, QueueState& queue, int slot);

// Loads the picture at path into load (work as the scratch buffer), makes its thumbnail and
// writes the record of slot when that changed it. The record buffer holds the record it held
// at the call afterwards, updated; messages run meanwhile (the load's callback), so the
// caller keeps the preview off the buffers. A load error is reported by the load itself.
// True when a thumbnail was made.
bool RefreshThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                      PictureBuffer& load, PictureBuffer& work, const std::string& path, int slot);

// The record's thumbnail as the panel shows it, or a null image when it does not decode. On
// true-colour displays it is decoded from the record's bytes; a palette display matches it
// to its colours in the load buffer, after the carrier load.
QImage PanelThumbnail(ProcessContext& ctx, QueueState& queue, PictureBuffer& load);

}  // namespace moravin
