#pragma once
// A queue shown as a list: one line per entry with its caption, entry number and icon. The
// configuration window shows this model in its lstqueue view; the saver and preview keep it
// hidden and walk it in its order. The fill reads the queue file directly, one record at a
// time into the record buffer, without QueueFileBusy.

#include <string>
#include <vector>

#include "queue/queue_hooks.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

class QueueLinesAhead;

inline constexpr const char* kFolderQueueLine = "Queue is derived from folder";

// Icon indexes into the list's image list.
enum ListIcon : int {
    IconNone = -1,  // the two lines of a folder queue carry none
    IconFolderQueue = 0,
    IconTiledNotResized = 1,
    IconSingleResized = 2,
    IconSingleNotResized = 3,
    IconResizeUnknown = 4,
    IconTiledResized = 5,
};

struct QueueListLine {
    std::string Caption;
    int EntryNumber = 0;  // 1-based; element EntryNumber-1 of EntryOrder is the record's slot
    int ImageIndex = IconNone;
    bool Selected = false;
};

// The list with its one column, "Image".
struct QueueList {
    std::vector<QueueListLine> Lines;
    int ColumnWidth = 0;
};

enum class FillResult {
    Filled,   // the list holds the queue; ListFilled is set
    Ignored,  // a fill was under way or the list was filled already
    Stopped,  // Closing was set during the fill
    Failed,   // the queue file could not be opened or read: reported, the list as far as filled
};

// Fills the list from the queue file in queue order, sorted by name when the queue says so.
// Callers clear ListFilled first when they want a refill. hooks may be null. Whenever other
// code can run (messages in the saver and preview, and after the fill) the record buffer
// holds the record read last, whole.
// A saver's fill takes the lines read ahead, when they were read for this queue's header:
// messages run while they are awaited.
FillResult FillQueueList(ProcessContext& ctx, QueueState& queue, QueueList& list,
                         QueueHooks* hooks = nullptr, QueueLinesAhead* ahead = nullptr);

// The icon for the image record in the record buffer.
int ListIconFor(const QueueState& queue);
// The icon for record in the queue of header.
int ListIconFor(const QueueHeader& header, const ImageRecord& record);

// The line of entry number k for the record in the record buffer: the file name alone when
// FileNameOnly is set, else the whole trimmed path.
QueueListLine QueueLineFor(const ProcessContext& ctx, const QueueState& queue, int entryNumber);
// The same for record in the queue of header.
QueueListLine QueueLineFor(const QueueHeader& header, const ImageRecord& record, bool fileNameOnly,
                           int entryNumber);
// Appends a line, widening the column when its caption is wider.
void AppendQueueLine(QueueList& list, QueueListLine line, QueueHooks* hooks);

// Sorts the lines by caption with the platform's collation; the entry numbers travel with
// their lines.
void SortQueueListByName(QueueList& list, Collation& collation);

// "Q: " + name + " (" + count + " Files)".
std::string QueueCaptionText(const std::string& name, int count);
// Shows the caption of the queue called name in the configuration window: the number of files
// of FolderFileList for a folder queue, EntryCount otherwise. Elsewhere it does nothing.
void QueueCaption(const ProcessContext& ctx, const QueueState& queue, QueueHooks* hooks,
                  const std::string& name);

}  // namespace moravin
