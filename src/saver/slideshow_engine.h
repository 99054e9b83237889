#pragma once
// The slide-show engine: which picture comes next, and preparing it in the host's main
// buffer, ready for the presentation. Host-agnostic: the saver window, the preview window and
// the configuration preview each pass their queue list, their two buffers and the size the
// picture will be shown at. Everything runs on the user-interface thread and lets pending
// messages run after each long step, testing Closing and StopShow after each.

#include <optional>

#include "imaging/fitted_picture.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

class LookAhead;

// One host's part in a picture change.
struct ShowHost {
    QueueList& list;         // the queue list in display order
    PictureBuffer& main;     // the next picture is prepared here
    PictureBuffer& scratch;  // thumbnails and resizing
    int width;               // size the picture is shown at: the window's in the saver,
    int height;              // 152 x 114 in the small hosts
    // Whether the queue's LastPosition follows this host's pictures. Only one show of a
    // process stores it: a second show beside it (another monitor's) leaves it alone.
    bool storesLastPosition = true;
    // The saver's look-ahead, which may hold the chosen picture ready; none: decoded here.
    LookAhead* lookAhead = nullptr;
    // A small host's last fitted thumbnail, taken again while the record's thumbnail is the
    // same; none: decoded each time.
    FittedPictureCache* fitted = nullptr;
};

// The engine's reach into the process: settings and flags, the queue, the loading results.
struct ShowContext {
    ProcessContext& ctx;
    QueueState& queue;
    LoadingState& loading;
};

// Picks the next queue position and prepares its picture; true when the main buffer holds it.
bool ChooseNextPicture(ShowContext& show, ShowHost& host);
// Prepares the picture of source (a record slot, or a FolderFileList position for a folder
// queue) in host.main, fitted for host.width x host.height.
bool PreparePicture(ShowContext& show, int source, ShowHost& host);

// The picture the next ChooseNextPicture will choose, as far as it can be known now (the queue
// and the folder as they are; the random order on copies of the generator and the shown
// flags), as a request to prepare it ahead of its turn. Changes nothing; the record buffer
// is left as it was. Nothing when no picture would be chosen.
std::optional<FitRequest> PeekNextPicture(ShowContext& show, ShowHost& host);
// The same before the queue list is filled, when the list's order is known without it: a
// folder queue, or a queue not sorted by name, whose list is in entry order. host.list is
// not read. Nothing for a queue sorted by name.
std::optional<FitRequest> PeekFirstPicture(ShowContext& show, ShowHost& host);

// Whether the queue is a folder queue: no entries, and the folder flag set.
bool IsFolderQueue(const QueueState& queue);

}  // namespace moravin
