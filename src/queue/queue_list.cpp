#include "queue/queue_list.h"

#include <algorithm>
#include <cerrno>

#include "queue/queue_io.h"

namespace moravin {

namespace {

// Tells the two kinds of resizing apart: `resized` is the icon of a picture that is resized,
// `kept` of one that is not.
int iconFor(const QueueHeader& h, const ImageRecord& r, int kept, int resized) {
    const int mode = r.ResizeMode();
    if (mode == ResizeNone) return kept;
    if (mode == ResizeProportional || mode == ResizeStretch) return resized;
    if (mode != ResizeUseDefault) return IconResizeUnknown;
    if (h.SmallResizeMode() == ResizeNone && h.LargeResizeMode() == ResizeNone) return kept;
    if (r.PictureWidth() == 0) return IconResizeUnknown;
    // A side equal to the threshold counts as small here.
    const bool small = r.PictureWidth() <= h.ThresholdWidth() || r.PictureHeight() <= h.ThresholdHeight();
    if (h.SmallResizeMode() == ResizeNone && small) return kept;
    if (h.LargeResizeMode() == ResizeNone && !small) return kept;
    return resized;
}

// Restores the window on every way out of a fill.
class FillScope {
public:
    FillScope(ProcessContext& ctx, QueueHooks& hooks, bool configure) : ctx_(ctx), hooks_(hooks), configure_(configure) {
        ctx_.flags.ListFilling = true;
        if (configure_) hooks_.setQueueCommandsShown(false);
        hooks_.setBusyCursor(true);
    }
    ~FillScope() {
        hooks_.setBusyCursor(false);
        if (configure_) hooks_.setQueueCommandsShown(true);
        ctx_.flags.ListFilling = false;
    }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    ProcessContext& ctx_;
    QueueHooks& hooks_;
    bool configure_;
};

}  // namespace

int ListIconFor(const QueueState& queue) {
    const QueueHeader& h = queue.Header;
    const ImageRecord& r = queue.Record;
    if (h.FolderQueue() == 1) return IconFolderQueue;
    if (r.Tiled() != 0) return iconFor(h, r, IconTiledNotResized, IconTiledResized);
    return iconFor(h, r, IconSingleNotResized, IconSingleResized);
}

QueueListLine QueueLineFor(const ProcessContext& ctx, const QueueState& queue, int entryNumber) {
    QueueListLine line;
    const std::string path = queue.Record.ImagePath();
    line.Caption = ctx.settings.FileNameOnly ? SplitPath(path).FileName : path;
    line.EntryNumber = entryNumber;
    line.ImageIndex = ListIconFor(queue);
    return line;
}

void AppendQueueLine(QueueList& list, QueueListLine line, QueueHooks* hooks) {
    QueueHooks none;
    QueueHooks& h = hooks ? *hooks : none;
    list.ColumnWidth = std::max(list.ColumnWidth, h.captionWidth(line.Caption));
    list.Lines.push_back(std::move(line));
}

void SortQueueListByName(QueueList& list, Collation& collation) {
    std::stable_sort(list.Lines.begin(), list.Lines.end(), [&](const QueueListLine& a, const QueueListLine& b) {
        return collation.compare(a.Caption, b.Caption) < 0;
    });
}

std::string QueueCaptionText(const std::string& name, int count) {
    return "Q: " + name + " (" + std::to_string(count) + " Files)";
}

void QueueCaption(const ProcessContext& ctx, const QueueState& queue, QueueHooks* hooks, const std::string& name) {
    if (ctx.startup.RunMode != ModeConfigure || !hooks) return;
    const int count = queue.Header.FolderQueue() == 1 ? static_cast<int>(ctx.startup.FolderFileList.size())
                                                      : queue.Header.EntryCount();
    hooks->showQueueCaption(QueueCaptionText(name, count));
}

FillResult FillQueueList(ProcessContext& ctx, QueueState& queue, QueueList& list, QueueHooks* hooks) {
    if (ctx.flags.ListFilling || ctx.flags.ListFilled) return FillResult::Ignored;
    QueueHooks none;
    QueueHooks& h = hooks ? *hooks : none;
    const int mode = ctx.startup.RunMode;
    const bool configure = mode == ModeConfigure;
    const bool pumping = mode == ModeSaver || mode == ModePreview;
    FillScope scope(ctx, h, configure);

    const auto fail = [&](int error) {
        ctx.platform.dialogs().messageBox(FileErrorText(error), kApplicationTitle, MessageButtons::Ok,
                                          MessageIcon::Error);
        return FillResult::Failed;
    };

    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, false);
    if (!file.valid()) return fail(errno);

    list.Lines.clear();
    list.ColumnWidth = h.listViewWidth();

    const QueueHeader& header = queue.Header;
    const int count = std::clamp(header.EntryCount(), 0, kMaxEntries);
    list.Lines.reserve(std::size_t(count));
    ImageRecord::Bytes block;
    for (int k = 1; k <= count; ++k) {
        if (pumping) {
            ctx.platform.eventPump().processMessages();
            if (mode == ModePreview && !h.previewBoxExists()) ctx.flags.Closing = true;
            if (ctx.flags.Closing) return FillResult::Stopped;
        }
        const int slot = header.EntryOrder(k - 1);
        int error = 0;
        // The load keeps only slots whose records exist; anything else is a file changed since.
        if (slot < 1 || slot > kMaxEntries) return fail(0);
        if (!ReadBlock(file, RecordOffset(slot), block.data(), block.size(), error)) return fail(error);
        queue.Record.raw() = block;
        AppendQueueLine(list, QueueLineFor(ctx, queue, k), &h);
    }

    const bool folderQueue = header.FolderQueue() == 1;
    if (header.SortedByName() != 0 && !folderQueue) SortQueueListByName(list, ctx.platform.collation());

    QueueCaption(ctx, queue, hooks, SplitPath(ctx.startup.QueueFileName).BaseName);
    file = FileHandle();

    if (configure) {
        if (folderQueue) {
            list.Lines.clear();
            list.Lines.push_back(QueueListLine{kFolderQueueLine, 0, IconNone, false});
            list.Lines.push_back(QueueListLine{TrimPathText(header.ImageFolder()), 0, IconNone, false});
        }
        h.showQueueKindMenus(folderQueue);
    }
    ctx.flags.ListFilled = true;
    return FillResult::Filled;
}

}  // namespace moravin
