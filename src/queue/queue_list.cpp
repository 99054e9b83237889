#include "queue/queue_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "queue/queue_io.h"
#include "queue/queue_lines_ahead.h"
#include "queue/record_run.h"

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
    const bool small =
        r.PictureWidth() <= h.ThresholdWidth() || r.PictureHeight() <= h.ThresholdHeight();
    if (h.SmallResizeMode() == ResizeNone && small) return kept;
    if (h.LargeResizeMode() == ResizeNone && !small) return kept;
    return resized;
}

// A fill that lets messages run does so before its first entry and then after every run of
// this many: a key or a close is still answered within a fraction of a millisecond, and a
// list of thousands is not held up by a turn of the message loop for each entry.
constexpr int kEntriesBetweenMessages = 64;

// Restores the window on every way out of a fill.
class FillScope {
public:
    FillScope(ProcessContext& ctx, QueueHooks& hooks, bool configure)
        : ctx_(ctx), hooks_(hooks), configure_(configure) {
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
    return ListIconFor(queue.Header, queue.Record);
}

int ListIconFor(const QueueHeader& h, const ImageRecord& r) {
    if (h.FolderQueue() == 1) return IconFolderQueue;
    if (r.Tiled() != 0) return iconFor(h, r, IconTiledNotResized, IconTiledResized);
    return iconFor(h, r, IconSingleNotResized, IconSingleResized);
}

QueueListLine QueueLineFor(const ProcessContext& ctx, const QueueState& queue, int entryNumber) {
    return QueueLineFor(queue.Header, queue.Record, ctx.settings.FileNameOnly, entryNumber);
}

QueueListLine QueueLineFor(const QueueHeader& header, const ImageRecord& record, bool fileNameOnly,
                           int entryNumber) {
    QueueListLine line;
    const std::string path = record.ImagePath();
    line.Caption = fileNameOnly ? SplitPath(path).FileName : path;
    line.EntryNumber = entryNumber;
    line.ImageIndex = ListIconFor(header, record);
    return line;
}

void AppendQueueLine(QueueList& list, QueueListLine line, QueueHooks* hooks) {
    QueueHooks none;
    QueueHooks& h = hooks ? *hooks : none;
    list.ColumnWidth = std::max(list.ColumnWidth, h.captionWidth(line.Caption));
    list.Lines.push_back(std::move(line));
}

void SortQueueListByName(QueueList& list, Collation& collation) {
    std::vector<std::string> captions;
    captions.reserve(list.Lines.size());
    for (const QueueListLine& line : list.Lines) captions.push_back(line.Caption);
    const std::vector<std::size_t> order = collation.sortedOrder(captions);
    std::vector<QueueListLine> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(list.Lines[i]));
    list.Lines = std::move(sorted);
}

std::string QueueCaptionText(const std::string& name, int count) {
    return "Q: " + name + " (" + std::to_string(count) + " Files)";
}

void QueueCaption(const ProcessContext& ctx, const QueueState& queue, QueueHooks* hooks,
                  const std::string& name) {
    if (ctx.startup.RunMode != ModeConfigure || !hooks) return;
    const int count = queue.Header.FolderQueue() == 1
                          ? static_cast<int>(ctx.startup.FolderFileList.size())
                          : queue.Header.EntryCount();
    hooks->showQueueCaption(QueueCaptionText(name, count));
}

namespace {

// The end of every fill that read all entries: the sort, the caption, the menus.
FillResult finishFill(ProcessContext& ctx, QueueState& queue, QueueList& list, QueueHooks* hooks,
                      FileHandle& file, bool configure) {
    QueueHooks none;
    QueueHooks& h = hooks ? *hooks : none;
    const QueueHeader& header = queue.Header;
    const bool folderQueue = header.FolderQueue() == 1;
    if (header.SortedByName() != 0 && !folderQueue)
        SortQueueListByName(list, ctx.platform.collation());

    QueueCaption(ctx, queue, hooks, SplitPath(ctx.startup.QueueFileName).BaseName);
    file = FileHandle();

    if (configure) {
        if (folderQueue) {
            list.Lines.clear();
            list.Lines.push_back(QueueListLine{kFolderQueueLine, 0, IconNone, false});
            list.Lines.push_back(
                QueueListLine{TrimPathText(header.ImageFolder()), 0, IconNone, false});
        }
        h.showQueueKindMenus(folderQueue);
    }
    ctx.flags.ListFilled = true;
    return FillResult::Filled;
}

// The saver's fill from the lines read ahead: messages run while the worker still reads.
FillResult takeLinesAhead(ProcessContext& ctx, QueueState& queue, QueueList& list,
                          QueueHooks& hooks, QueueLinesAhead& ahead, int& error) {
    while (!ahead.done()) {
        ctx.platform.eventPump().processMessages();
        if (ctx.flags.Closing) return FillResult::Stopped;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    QueueLinesAhead::Read read = ahead.take();
    if (!read.lastRecord.empty())
        std::memcpy(queue.Record.raw().data(), read.lastRecord.data(), kRecordSize);
    for (QueueListLine& line : read.lines) AppendQueueLine(list, std::move(line), &hooks);
    error = read.error;
    return read.failed ? FillResult::Failed : FillResult::Filled;
}

}  // namespace

FillResult FillQueueList(ProcessContext& ctx, QueueState& queue, QueueList& list, QueueHooks* hooks,
                         QueueLinesAhead* ahead) {
    if (ctx.flags.ListFilling || ctx.flags.ListFilled) return FillResult::Ignored;
    QueueHooks none;
    QueueHooks& h = hooks ? *hooks : none;
    const int mode = ctx.startup.RunMode;
    const bool configure = mode == ModeConfigure;
    const bool pumping = mode == ModeSaver || mode == ModePreview;
    FillScope scope(ctx, h, configure);

    const auto fail = [&](int error) {
        ctx.platform.dialogs().messageBox(FileErrorText(error), kApplicationTitle,
                                          MessageButtons::Ok, MessageIcon::Error);
        return FillResult::Failed;
    };

    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, false);
    if (!file.valid()) return fail(errno);

    list.Lines.clear();
    list.ColumnWidth = h.listViewWidth();

    const QueueHeader& header = queue.Header;
    const int count = std::clamp(header.EntryCount(), 0, kMaxEntries);
    list.Lines.reserve(std::size_t(count));
    if (ahead && mode == ModeSaver && ahead->isFor(header)) {
        int error = 0;
        const FillResult read = takeLinesAhead(ctx, queue, list, h, *ahead, error);
        if (read == FillResult::Stopped) return read;
        if (read == FillResult::Failed) return fail(error);
        return finishFill(ctx, queue, list, hooks, file, configure);
    }
    RecordRun run;
    const std::uint8_t* last = nullptr;
    // On every way out the record buffer holds the last record read, whole.
    const auto completeLast = [&] {
        if (last) std::memcpy(queue.Record.raw().data(), last, kRecordSize);
    };
    for (int k = 1; k <= count; ++k) {
        if (pumping && (k - 1) % kEntriesBetweenMessages == 0) {
            // Other code may run now: it finds a whole record in the buffer.
            completeLast();
            ctx.platform.eventPump().processMessages();
            if (mode == ModePreview && !h.previewBoxExists()) ctx.flags.Closing = true;
            if (ctx.flags.Closing) {
                completeLast();
                return FillResult::Stopped;
            }
        }
        const int slot = header.EntryOrder(k - 1);
        int error = 0;
        // A new read reuses the run's bytes: the record read last goes to the buffer whole first.
        if (!run.holds(slot)) completeLast();
        // The load keeps only slots whose records exist; anything else is a file changed since.
        last =
            slot < 1 || slot > kMaxEntries ? nullptr : run.find(file, header, k - 1, count, error);
        if (!last) return fail(error);
        // A line needs the fields before the thumbnail; the rest follows with the last record.
        std::memcpy(queue.Record.raw().data(), last, kLineFieldsSize);
        AppendQueueLine(list, QueueLineFor(ctx, queue, k), &h);
    }
    completeLast();
    return finishFill(ctx, queue, list, hooks, file, configure);
}

}  // namespace moravin
