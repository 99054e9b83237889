#include "saver/slideshow_engine.h"

#include <cmath>
#include <filesystem>
#include <random>

#include "imaging/file_age.h"
#include "imaging/gamma_correction.h"
#include "queue/filthread.h"
#include "queue/folder_tree.h"
#include "queue/paths.h"
#include "queue/queue_file.h"

namespace moravin {

namespace {

constexpr int kAttempts = 11;

// Clears ChoosingPicture on every way out of a choice.
class ChoosingGuard {
public:
    explicit ChoosingGuard(RunFlags& flags) : flags_(flags) { flags_.ChoosingPicture = true; }
    ~ChoosingGuard() { flags_.ChoosingPicture = false; }
    ChoosingGuard(const ChoosingGuard&) = delete;
    ChoosingGuard& operator=(const ChoosingGuard&) = delete;

private:
    RunFlags& flags_;
};

bool stopped(const RunFlags& flags) {
    return flags.Closing || flags.StopShow;
}

bool readRecord(ShowContext& show, int slot) {
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (ReadImageRecord(show.ctx, show.queue, slot)) return true;
    return false;
}

void writeThumbnail(ShowContext& show, int slot) {
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (WriteThumbnailFields(show.ctx, show.queue, slot) != RecordPatch::Failed) return;
}

int drawPosition(RandomGenerator& random, int n) {
    return std::uniform_int_distribution<int>(1, n)(random);
}

// Random order without repeats: walks from a drawn position past those already shown; a full
// circle starts a new cycle. Positions beyond the table of shown flags are never marked.
int chooseRandomPosition(ShowContext& show, int n) {
    auto& shown = show.queue.ShownFlags;
    shown.EnsureSize(std::size_t(n));  // a folder tree may hold more than a list queue
    const int marked = std::min<int>(n, int(shown.size()));
    const int start = drawPosition(show.ctx.random, n);
    if (start > marked) return start;
    const bool forward = std::uniform_int_distribution<int>(0, 1)(show.ctx.random) == 1;
    int p = start;
    while (shown[std::size_t(p - 1)]) {
        p += forward ? 1 : -1;
        if (p < 1) p = marked;
        if (p > marked) p = 1;
        if (p == start) {
            shown.fill(false);
            p = drawPosition(show.ctx.random, n);
            if (p > marked) return p;
        }
    }
    shown[std::size_t(p - 1)] = true;
    return p;
}

int slotOfListPosition(ShowContext& show, ShowHost& host, int position) {
    if (position < 1 || position > int(host.list.Lines.size())) return 0;
    const int entry = host.list.Lines[std::size_t(position - 1)].EntryNumber;
    if (entry < 1 || entry > kMaxEntries) return 0;
    return show.queue.Header.EntryOrder(entry - 1);
}

void endOfChoice(ShowContext& show, ShowHost& host) {
    show.ctx.flags.TransitionRunning = false;
    host.main.SetSuppressPaint(false);
}

// A tree's listing lets pending messages run now and then, so that a key press or a close
// during a long walk is answered, and stops when it asks the show to end.
PictureListing TreeListing(ShowContext& show, bool tree) {
    PictureListing listing;
    listing.includeSubfolders = tree;
    if (tree)
        listing.keepGoing = [&show, folders = 0]() mutable {
            if (++folders % 64 == 0) show.ctx.platform.eventPump().processMessages();
            return !stopped(show.ctx.flags);
        };
    return listing;
}

// The count of pictures to choose from; rescans a folder queue when needed.
int pictureCount(ShowContext& show) {
    QueueState& queue = show.queue;
    const int entries = queue.Header.EntryCount();
    if (entries != 0) return entries;
    if (!queue.Header.FolderQueue()) return 0;
    auto& files = show.ctx.startup.FolderFileList;
    if (files.size() >= 2 && !queue.FolderChanged.load()) return int(files.size());
    if (queue.Watching.load() && queue.Watcher) queue.Watcher->StopWatching();
    queue.FolderChanged.store(false);
    std::error_code ec;
    if (!std::filesystem::is_directory(queue.ImageFolder, ec)) return -1;
    const bool tree = show.ctx.settings.IncludeSubfolders;
    StartWatching(queue, queue.ImageFolder, tree);
    if (!ListPictureTree(files, queue.ImageFolder, show.ctx.startup.ImageFileMask,
                         TreeListing(show, tree)))
        return -1;
    return int(files.size());
}

}  // namespace

bool IsFolderQueue(const QueueState& queue) {
    return queue.Header.EntryCount() == 0 && queue.Header.FolderQueue() != 0;
}

bool ChooseNextPicture(ShowContext& show, ShowHost& host) {
    RunFlags& flags = show.ctx.flags;
    QueueState& queue = show.queue;
    if (flags.ChoosingPicture || queue.QueueFileBusy || flags.LoadingControls) return false;
    ChoosingGuard choosing(flags);

    const int n = pictureCount(show);
    if (n < 1) return false;

    flags.LoadingControls = true;
    if (queue.Header.DisplayOrder() == 1) {
        queue.CurrentPosition += 1;
        if (queue.CurrentPosition > n || queue.CurrentPosition < 1) queue.CurrentPosition = 1;
    } else {
        queue.CurrentPosition = chooseRandomPosition(show, n);
    }
    flags.LoadingControls = false;

    int source = queue.CurrentPosition;
    if (!IsFolderQueue(queue)) {
        // Missing files are skipped in list order, the skipped positions left unmarked.
        const int listed = std::min<int>(n, int(host.list.Lines.size()));
        if (listed < 1) {
            endOfChoice(show, host);
            return false;
        }
        if (queue.CurrentPosition > listed) queue.CurrentPosition = 1;
        const int began = queue.CurrentPosition;
        source = slotOfListPosition(show, host, queue.CurrentPosition);
        bool haveRecord = source > 0 && readRecord(show, source);
        while (!haveRecord || !FileExists(queue.Record.ImagePath())) {
            queue.CurrentPosition += 1;
            if (queue.CurrentPosition > listed) queue.CurrentPosition = 1;
            if (queue.CurrentPosition == began) {
                endOfChoice(show, host);
                return false;
            }
            source = slotOfListPosition(show, host, queue.CurrentPosition);
            haveRecord = source > 0 && readRecord(show, source);
        }
    }

    const bool prepared = PreparePicture(show, source, host);
    endOfChoice(show, host);
    return prepared;
}

bool PreparePicture(ShowContext& show, int source, ShowHost& host) {
    ProcessContext& ctx = show.ctx;
    RunFlags& flags = ctx.flags;
    QueueState& queue = show.queue;
    ImageRecord& record = queue.Record;
    EventPump& pump = ctx.platform.eventPump();
    const bool saver = ctx.startup.RunMode == ModeSaver;
    auto fail = [&flags] {
        flags.LoadingControls = false;
        return false;
    };

    if (queue.QueueFileBusy || flags.LoadingControls) return false;

    const bool folderQueue = IsFolderQueue(queue);
    std::string path;
    if (folderQueue) {
        const auto& files = ctx.startup.FolderFileList;
        if (source < 1 || source > int(files.size())) return fail();
        path = queue.ImageFolder + files[std::size_t(source - 1)];
        queue.Parts = SplitPath(path);
        record.SetFileStamp(1);
        record.SetHasThumbnail(0);
        record.SetResizeMode(3);
    } else {
        if (!readRecord(show, source)) return fail();
        path = record.ImagePath();
        if (FileAge(path) != record.FileStamp())
            record.SetFileStamp(0);  // size and thumbnail are stale
        queue.Parts = SplitPath(path);
    }

    flags.Closing = false;

    if (saver || record.FileStamp() == 0 || record.HasThumbnail() == 0) {
        if (!LoadPictureForShow(ctx, host.main, path) || stopped(flags)) return fail();
        if (record.HasThumbnail() == 0 || record.FileStamp() == 0) {
            CaptureThumbnail(ctx, queue, show.loading, host.main, host.scratch);
            pump.processMessages();
            if (stopped(flags)) return fail();
            record.SetPictureWidth(host.main.Xresolution());
            record.SetPictureHeight(host.main.Yresolution());
            host.scratch.SetAssignMode(0);
            host.scratch.ClearImage();
        }
    }

    // The small hosts always show the stored thumbnail, never the full picture.
    if (!saver) LoadThumbnail(ctx, queue, host.main);

    pump.processMessages();
    LoadingState& loading = show.loading;
    // Small or large by the picture's own size, never by the thumbnail a small host holds.
    bool fit;
    if (saver || record.PictureWidth() <= 0 || record.PictureHeight() <= 0)
        fit = ComputeTargetSize(ctx.settings, queue, loading, host.main);
    else
        fit = ComputeTargetSize(ctx.settings, queue, loading, record.PictureWidth(),
                                record.PictureHeight());
    if (fit || !saver) {
        if (!fit) {
            loading.TargetWidth = record.PictureWidth();
            loading.TargetHeight = record.PictureHeight();
        }
        if (!saver && ctx.settings.ScreenWidth > 0 && ctx.settings.ScreenHeight > 0) {
            loading.TargetWidth = int(std::nearbyint(double(loading.TargetWidth) /
                                                     ctx.settings.ScreenWidth * host.width));
            loading.TargetHeight = int(std::nearbyint(double(loading.TargetHeight) /
                                                      ctx.settings.ScreenHeight * host.height));
        }
        FitPicture(host.main, host.scratch, loading.TargetWidth, loading.TargetHeight,
                   loading.StretchToTarget);
        pump.processMessages();
        if (stopped(flags)) return fail();
        host.scratch.SetAssignMode(0);
        host.scratch.ClearImage();
    }

    if (queue.Header.GammaOn() && ctx.settings.GammaValue != 1.0) {
        host.main.ApplyGamma(GammaParameter(ctx.settings.GammaValue));
        pump.processMessages();
        if (stopped(flags)) return true;  // the hosts test the same flags before presenting
    }

    if (host.main.Contents() != 1) return fail();
    if (flags.StopShow) return true;
    host.main.SetAssignMode(0);

    if (folderQueue) {
        loading.RecordChanged = false;
    } else if (loading.RecordChanged) {
        writeThumbnail(show, source);
        loading.RecordChanged = false;
    }

    const int bits = ctx.startup.DisplayColorBits;
    if (host.main.ColorDepth() > bits && bits < 15) {
        MatchDisplayDepth(host.main, bits);
        pump.processMessages();
        if (host.main.Contents() == 0 || stopped(flags)) return fail();
    }

    pump.processMessages();
    if (!host.storesLastPosition) return true;
    flags.LoadingControls = true;
    queue.Header.SetLastPosition(queue.CurrentPosition);
    flags.LoadingControls = false;
    // Where the show stopped, alone: the rest of the header belongs to whoever changes it.
    WriteLastPosition(ctx, queue);
    return true;
}

}  // namespace moravin
