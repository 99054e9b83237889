#include "queue/queue_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    const bool small =
        r.PictureWidth() <= h.ThresholdWidth() || r.PictureHeight() <= h.ThresholdHeight();
    if (h.SmallResizeMode() == ResizeNone && small) return kept;
    if (h.LargeResizeMode() == ResizeNone && !small) return kept;
    return resized;
}

// The bytes of a record that a list line is made from: every field before the thumbnail.
constexpr int kLineFieldsSize = 533;
static_assert(kRecordLayout[static_cast<int>(RecordField::Reserved533)].offset == kLineFieldsSize);

// Reads the records of a fill in runs: entries usually list consecutive slots, so one read
// brings the records of up to kRunRecords entries; every record is still read once.
class RecordRun {
public:
    static constexpr int kRunRecords = 64;
    RecordRun() : bytes_(std::size_t(kRunRecords) * kRecordSize) {}

    bool holds(int slot) const { return slot >= first_ && slot < first_ + held_; }
    // The record of the slot of entry index (0-based), or null with error set.
    const std::uint8_t* find(const FileHandle& file, const QueueHeader& header, int index,
                             int count, int& error) {
        const int slot = header.EntryOrder(index);
        if (!holds(slot)) {
            int length = 1;
            while (length < kRunRecords && index + length < count &&
                   header.EntryOrder(index + length) == slot + length &&
                   slot + length <= kMaxEntries)
                ++length;
            held_ = 0;
            first_ = slot;
            // A run cut short by the end of the file still serves the records it holds whole.
            std::size_t got = 0;
            const bool whole = ReadBlock(file, RecordOffset(slot), bytes_.data(),
                                         std::size_t(length) * kRecordSize, error, &got);
            held_ = whole ? length : int(got / kRecordSize);
            if (held_ == 0) return nullptr;
        }
        return bytes_.data() + std::size_t(slot - first_) * kRecordSize;
    }

private:
    std::vector<std::uint8_t> bytes_;
    int first_ = 0;
    int held_ = 0;
};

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

FillResult FillQueueList(ProcessContext& ctx, QueueState& queue, QueueList& list,
                         QueueHooks* hooks) {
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

}  // namespace moravin
