#include "saver/slideshow_engine.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>

#include "imaging/file_age.h"
#include "imaging/gamma_correction.h"
#include "imaging/presentation.h"
#include "queue/filthread.h"
#include "queue/folder_tree.h"
#include "queue/paths.h"
#include "queue/queue_file.h"
#include "saver/look_ahead.h"

namespace moravin {

namespace {

// Tries for one record read or write, made one after another without a pause.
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

// Gives up silently after the last failed try; the picture is still shown, just without its new
// fields being stored.
void writeThumbnail(ShowContext& show, int slot) {
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (WriteThumbnailFields(show.ctx, show.queue, slot) != RecordPatch::Failed) return;
}

int drawPosition(RandomGenerator& random, int n) {
    return std::uniform_int_distribution<int>(1, n)(random);
}

// Random order without repeats: walks from a drawn position past those already shown; a full
// circle starts a new cycle. Positions beyond the table of shown flags are never marked.
int chooseRandomPosition(RandomGenerator& random, PositionFlags& shown, int n) {
    shown.EnsureSize(std::size_t(n));  // a folder tree may hold more than a list queue
    const int marked = std::min<int>(n, int(shown.size()));
    const int start = drawPosition(random, n);
    if (start > marked) return start;
    const bool forward = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    int p = start;
    while (shown[std::size_t(p - 1)]) {
        p += forward ? 1 : -1;
        if (p < 1) p = marked;
        if (p > marked) p = 1;
        if (p == start) {
            shown.fill(false);
            p = drawPosition(random, n);
            if (p > marked) return p;
        }
    }
    shown[std::size_t(p - 1)] = true;
    return p;
}

// Goes from a 1-based list line to its entry number, and from there through the header's order
// table to the record slot. 0 means that there is no usable slot, and callers test for it.
int slotOfListPosition(ShowContext& show, ShowHost& host, int position) {
    if (position < 1 || position > int(host.list.Lines.size())) return 0;
    const int entry = host.list.Lines[std::size_t(position - 1)].EntryNumber;
    if (entry < 1 || entry > kMaxEntries) return 0;
    return show.queue.Header.EntryOrder(entry - 1);
}

// From position on, in list order (wrapping above listed): the first position whose record
// reads and whose file exists; its slot, with its record in the record buffer, or 0 when the
// search came back to where it began.
int existingFrom(ShowContext& show, ShowHost& host, int& position, int listed) {
    const int began = position;
    int source = slotOfListPosition(show, host, position);
    bool haveRecord = source > 0 && readRecord(show, source);
    while (!haveRecord || !FileExists(show.queue.Record.ImagePath())) {
        position += 1;
        if (position > listed) position = 1;
        if (position == began) return 0;
        source = slotOfListPosition(show, host, position);
        haveRecord = source > 0 && readRecord(show, source);
    }
    return source;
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

void scaleToHost(const Settings& settings, LoadingState& loading, const ShowHost& host) {
    if (settings.ScreenWidth <= 0 || settings.ScreenHeight <= 0) return;
    loading.TargetWidth =
        int(std::nearbyint(double(loading.TargetWidth) / settings.ScreenWidth * host.width));
    loading.TargetHeight =
        int(std::nearbyint(double(loading.TargetHeight) / settings.ScreenHeight * host.height));
}

// The look-ahead's picture of path, waited for while it is being made; null when there is
// none, or it lacks the thumbnail the record needs, or the show now fits it otherwise (the
// queue's options or the screen size changed since).
const FittedPicture* readyPicture(ShowContext& show, ShowHost& host, const std::string& path,
                                  bool needThumbnail) {
    const RunFlags& flags = show.ctx.flags;
    EventPump& pump = show.ctx.platform.eventPump();
    const FittedPicture* ready = host.lookAhead->Ready(path, [&] {
        pump.processMessages();
        return !stopped(flags);
    });
    if (!ready || (needThumbnail && !ready->thumbnail)) return nullptr;
    const FitChoice now = ChooseFit(show.ctx.settings, show.queue.Header, show.queue.Record,
                                    ready->width, ready->height);
    return now == ready->choice ? ready : nullptr;
}

FittedPicture fittedHere(ShowHost& host, const std::string& path, const FitChoice& choice,
                         int width, int height, int depth) {
    FittedPicture kept;
    kept.path = path;
    kept.file = IdentityOfFile(path);
    kept.width = width;
    kept.height = height;
    kept.depth = depth;
    kept.choice = choice;
    kept.picture = std::make_shared<PictureBuffer>();
    kept.picture->SetAssignMode(0);
    kept.picture->CopyImageFrom(false, host.main, false, 0);
    return kept;
}

// How a small host fits the record's thumbnail: by the picture's own size, scaled to the host.
std::optional<FitChoice> smallHostFit(ShowContext& show, const ShowHost& host) {
    const ImageRecord& record = show.queue.Record;
    if (record.PictureWidth() <= 0 || record.PictureHeight() <= 0) return std::nullopt;
    LoadingState planned;
    const bool fit = ComputeTargetSize(show.ctx.settings, show.queue, planned,
                                       record.PictureWidth(), record.PictureHeight());
    if (!fit) {
        planned.TargetWidth = record.PictureWidth();
        planned.TargetHeight = record.PictureHeight();
    }
    scaleToHost(show.ctx.settings, planned, host);
    return FitChoice{fit, planned.TargetWidth, planned.TargetHeight, planned.StretchToTarget};
}

QByteArray thumbnailBytes(const ImageRecord& record) {
    const auto bytes = record.Thumbnail();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

const FittedPicture* keptThumbnail(ShowContext& show, ShowHost& host, const std::string& path) {
    if (!host.fitted || show.queue.Record.HasThumbnail() == 0) return nullptr;
    const std::optional<FitChoice> choice = smallHostFit(show, host);
    if (!choice) return nullptr;
    return host.fitted->findThumbnail(path, thumbnailBytes(show.queue.Record), *choice);
}

void keepThumbnail(ShowContext& show, ShowHost& host, const std::string& path) {
    const std::optional<FitChoice> choice = smallHostFit(show, host);
    if (!choice || show.queue.Record.HasThumbnail() == 0) return;
    FittedPicture kept = fittedHere(host, path, *choice, show.queue.Record.PictureWidth(),
                                    show.queue.Record.PictureHeight(), 0);
    kept.file = {};
    kept.thumbnailSource = thumbnailBytes(show.queue.Record);
    host.fitted->keep(std::move(kept));
}

// What the preparation of one picture carries from step to step.
struct Preparation {
    int source = 0;  // a record slot, or a FolderFileList position for a folder queue
    bool saver = false;
    bool folderQueue = false;
    std::string path;
    const FittedPicture* ready = nullptr;      // the look-ahead's picture of path
    const FittedPicture* keptSmall = nullptr;  // a small host's own fitting of the thumbnail
    int fullWidth = 0, fullHeight = 0, fullDepth = 0;  // of a picture loaded here
};

// The record of the source in the record buffer (for a folder queue, one made for its file)
// and the picture's path.
bool readSource(ShowContext& show, Preparation& p) {
    QueueState& queue = show.queue;
    ImageRecord& record = queue.Record;
    if (p.folderQueue) {
        const auto& files = show.ctx.startup.FolderFileList;
        if (p.source < 1 || p.source > int(files.size())) return false;
        p.path = queue.ImageFolder + files[std::size_t(p.source - 1)];
        queue.Parts = SplitPath(p.path);
        record.SetFileStamp(1);
        record.SetHasThumbnail(0);
        record.SetResizeMode(3);
    } else {
        if (!readRecord(show, p.source)) return false;
        p.path = record.ImagePath();
        if (FileAge(p.path) != record.FileStamp())
            record.SetFileStamp(0);  // size and thumbnail are stale
        queue.Parts = SplitPath(p.path);
    }
    return true;
}

// The full picture in host.main, where the saver shows it or the record needs a thumbnail:
// the look-ahead's, or loaded here; the thumbnail and the picture's size go into the record.
bool loadPicture(ShowContext& show, ShowHost& host, Preparation& p) {
    ProcessContext& ctx = show.ctx;
    RunFlags& flags = ctx.flags;
    QueueState& queue = show.queue;
    ImageRecord& record = queue.Record;
    LoadingState& loading = show.loading;
    EventPump& pump = ctx.platform.eventPump();
    // A picture the look-ahead made, or the one shown last, when the choice fell on it.
    const bool needThumbnail = record.HasThumbnail() == 0 || record.FileStamp() == 0;
    if (p.saver && host.lookAhead) {
        p.ready = readyPicture(show, host, p.path, needThumbnail && !p.folderQueue);
        if (stopped(flags)) return false;
    }
    if (const FittedPicture* ready = p.ready) {
        if (flags.StopShow || host.main.Contents() != 0) return false;
        TakeFittedPicture(*ready, host.main);
        if (needThumbnail) {
            if (!p.folderQueue)
                StoreThumbnail(ctx, queue, loading, *ready->thumbnail, ready->width, ready->height,
                               ready->depth);
            pump.processMessages();
            if (stopped(flags)) return false;
            record.SetPictureWidth(ready->width);
            record.SetPictureHeight(ready->height);
        }
    } else if (p.saver || needThumbnail) {
        if (!LoadPictureForShow(ctx, host.main, p.path) || stopped(flags)) return false;
        p.fullWidth = host.main.Xresolution();
        p.fullHeight = host.main.Yresolution();
        p.fullDepth = host.main.ColorDepth();
        if (needThumbnail) {
            CaptureThumbnail(ctx, queue, loading, host.main, host.scratch);
            pump.processMessages();
            if (stopped(flags)) return false;
            record.SetPictureWidth(host.main.Xresolution());
            record.SetPictureHeight(host.main.Yresolution());
            host.scratch.SetAssignMode(0);
            host.scratch.ClearImage();
        }
    }
    return true;
}

// The small hosts always show the stored thumbnail, never the full picture; one they
// fitted before, from the same thumbnail, is taken again.
void takeThumbnail(ShowContext& show, ShowHost& host, Preparation& p) {
    if (p.saver) return;
    p.keptSmall = keptThumbnail(show, host, p.path);
    if (p.keptSmall)
        TakeFittedPicture(*p.keptSmall, host.main);
    else
        LoadThumbnail(show.ctx, show.queue, host.main);
}

// Fits host.main to the target size, small or large by the picture's own size, never by the
// thumbnail a small host holds; what was fitted here is kept, to be taken again when the
// choice comes back to it.
bool fitToHost(ShowContext& show, ShowHost& host, Preparation& p) {
    ProcessContext& ctx = show.ctx;
    QueueState& queue = show.queue;
    const ImageRecord& record = queue.Record;
    LoadingState& loading = show.loading;
    bool fit;
    if (const FittedPicture* ready = p.ready) {
        fit = ready->choice.fit;
        loading.TargetWidth = ready->choice.width;
        loading.TargetHeight = ready->choice.height;
        loading.StretchToTarget = ready->choice.stretch;
    } else if (p.saver || record.PictureWidth() <= 0 || record.PictureHeight() <= 0) {
        fit = ComputeTargetSize(ctx.settings, queue, loading, host.main);
    } else {
        fit = ComputeTargetSize(ctx.settings, queue, loading, record.PictureWidth(),
                                record.PictureHeight());
    }
    if ((fit || !p.saver) && !p.ready && !p.keptSmall) {
        if (!fit) {
            loading.TargetWidth = record.PictureWidth();
            loading.TargetHeight = record.PictureHeight();
        }
        if (!p.saver) scaleToHost(ctx.settings, loading, host);
        FitPicture(host.main, host.scratch, loading.TargetWidth, loading.TargetHeight,
                   loading.StretchToTarget);
        ctx.platform.eventPump().processMessages();
        if (stopped(ctx.flags)) return false;
        host.scratch.SetAssignMode(0);
        host.scratch.ClearImage();
    }
    if (!p.ready && !p.keptSmall && host.main.Contents() == 1) {
        if (p.saver && host.lookAhead)
            host.lookAhead->Keep(
                fittedHere(host, p.path,
                           fit ? FitChoice{true, loading.TargetWidth, loading.TargetHeight,
                                           loading.StretchToTarget}
                               : FitChoice{},
                           p.fullWidth, p.fullHeight, p.fullDepth));
        else if (!p.saver && host.fitted)
            keepThumbnail(show, host, p.path);
    }
    return true;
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
        queue.CurrentPosition = chooseRandomPosition(show.ctx.random, queue.ShownFlags, n);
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
        source = existingFrom(show, host, queue.CurrentPosition, listed);
        if (source == 0) {
            endOfChoice(show, host);
            return false;
        }
    }

    const bool prepared = PreparePicture(show, source, host);
    endOfChoice(show, host);
    return prepared;
}

std::optional<FitRequest> PeekFirstPicture(ShowContext& show, ShowHost& host) {
    const QueueHeader& header = show.queue.Header;
    if (!IsFolderQueue(show.queue) && header.SortedByName() != 0) return std::nullopt;
    // The lines a fill makes, as far as a choice reads them: one per entry, in entry order.
    QueueList inEntryOrder;
    inEntryOrder.Lines.resize(std::size_t(std::clamp(header.EntryCount(), 0, kMaxEntries)));
    for (std::size_t k = 0; k < inEntryOrder.Lines.size(); ++k)
        inEntryOrder.Lines[k].EntryNumber = int(k) + 1;
    ShowHost unfilled{inEntryOrder,   host.main,   host.scratch,
                      host.width,     host.height, host.storesLastPosition,
                      host.lookAhead, host.fitted};
    return PeekNextPicture(show, unfilled);
}

std::optional<FitRequest> PeekNextPicture(ShowContext& show, ShowHost& host) {
    const ProcessContext& ctx = show.ctx;
    QueueState& queue = show.queue;
    if (ctx.flags.ChoosingPicture || queue.QueueFileBusy || ctx.flags.LoadingControls)
        return std::nullopt;
    const bool folderQueue = IsFolderQueue(queue);
    const auto& files = ctx.startup.FolderFileList;
    const int n = queue.Header.EntryCount() != 0 ? queue.Header.EntryCount()
                  : folderQueue                  ? int(files.size())
                                                 : 0;
    if (n < 1) return std::nullopt;
    // The choice as it will be made, on copies of what it changes.
    int position;
    if (queue.Header.DisplayOrder() == 1) {
        position = queue.CurrentPosition + 1;
        if (position > n || position < 1) position = 1;
    } else {
        RandomGenerator random = show.ctx.random;
        auto shown = queue.ShownFlags;
        position = chooseRandomPosition(random, shown, n);
    }

    FitRequest request;
    request.settings = ctx.settings;
    request.header = queue.Header;
    request.background =
        BackgroundFill(ctx.settings.BackgroundColor, show.ctx.platform.desktopColor()).rgb();
    const ImageRecord held = queue.Record;
    if (folderQueue) {
        if (position > int(files.size())) return std::nullopt;
        request.path = queue.ImageFolder + files[std::size_t(position - 1)];
        request.record = held;
        request.record.SetFileStamp(1);
        request.record.SetHasThumbnail(0);
        request.record.SetResizeMode(3);
        return request;  // a folder picture's thumbnail is never kept
    }
    const int listed = std::min<int>(n, int(host.list.Lines.size()));
    if (listed < 1) return std::nullopt;
    if (position > listed) position = 1;
    const int source = existingFrom(show, host, position, listed);
    request.record = queue.Record;
    queue.Record = held;
    if (source == 0) return std::nullopt;
    request.path = request.record.ImagePath();
    request.makeThumbnail =
        request.record.HasThumbnail() == 0 || FileAge(request.path) != request.record.FileStamp();
    return request;
}

bool PreparePicture(ShowContext& show, int source, ShowHost& host) {
    ProcessContext& ctx = show.ctx;
    RunFlags& flags = ctx.flags;
    QueueState& queue = show.queue;
    EventPump& pump = ctx.platform.eventPump();
    auto fail = [&flags] {
        flags.LoadingControls = false;
        return false;
    };

    if (queue.QueueFileBusy || flags.LoadingControls) return false;

    Preparation p;
    p.source = source;
    p.saver = ctx.startup.RunMode == ModeSaver;
    p.folderQueue = IsFolderQueue(queue);
    if (!readSource(show, p)) return fail();

    flags.Closing = false;

    if (!loadPicture(show, host, p)) return fail();
    takeThumbnail(show, host, p);
    pump.processMessages();
    if (!fitToHost(show, host, p)) return fail();

    if (queue.Header.GammaOn() && ctx.settings.GammaValue != 1.0) {
        host.main.ApplyGamma(GammaParameter(ctx.settings.GammaValue));
        pump.processMessages();
        if (stopped(flags)) return true;  // the hosts test the same flags before presenting
    }

    if (host.main.Contents() != 1) return fail();
    if (flags.StopShow) return true;
    host.main.SetAssignMode(0);

    LoadingState& loading = show.loading;
    if (p.folderQueue) {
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
