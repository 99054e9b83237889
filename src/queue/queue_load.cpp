#include <algorithm>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "queue/paths.h"
#include "queue/queue_file.h"
#include "queue/queue_io.h"
#include "queue/queue_list.h"
#include "queue/queue_lock.h"
#include "queue/queue_replace.h"

namespace moravin {

namespace {

void showMessage(ProcessContext& ctx, const std::string& text,
                 MessageIcon icon = MessageIcon::None) {
    ctx.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

// The working copy of a stored folder: trimmed and ending in '/' (file names are appended to
// it), or the installation folder when empty. A folder stored by a Windows copy keeps its '\'.
std::string workingFolder(const ProcessContext& ctx, const std::string& stored) {
    std::string folder = TrimPathText(stored);
    if (folder.empty()) return WithSeparator(ctx.startup.InstallFolder);
    return folder.back() == '\\' ? folder : WithSeparator(std::move(folder));
}

void normaliseHeader(ProcessContext& ctx, QueueState& queue) {
    QueueHeader& h = queue.Header;
    const int screenWidth = ctx.settings.ScreenWidth;
    const int screenHeight = ctx.settings.ScreenHeight;

    if (h.LastPosition() < 0) h.SetLastPosition(0);
    if (h.EntryCount() < 0) h.SetEntryCount(0);
    if (h.LastPosition() > h.EntryCount()) h.SetLastPosition(h.EntryCount());
    queue.CurrentPosition = h.LastPosition();

    queue.RelinkFolder = workingFolder(ctx, h.RelinkFolder());
    queue.ImageFolder = workingFolder(ctx, h.ImageFolder());

    if (h.StartWithFirst() != 1) h.SetStartWithFirst(0);
    if (h.SmallResizeMode() > 2) h.SetSmallResizeMode(2);
    if (h.LargeResizeMode() > 2) h.SetLargeResizeMode(2);
    if (h.SmallFixedSize() > 1) h.SetSmallFixedSize(0);
    if (h.LargeFixedSize() > 1) h.SetLargeFixedSize(0);

    const auto fixWidth = [&](int value) {
        return value < 32 || value > 2 * screenWidth ? screenWidth : value;
    };
    const auto fixHeight = [&](int value) {
        return value < 32 || value > 2 * screenHeight ? screenHeight : value;
    };
    h.SetSmallFixedWidth(fixWidth(h.SmallFixedWidth()));
    h.SetLargeFixedWidth(fixWidth(h.LargeFixedWidth()));
    h.SetSmallFixedHeight(fixHeight(h.SmallFixedHeight()));
    h.SetLargeFixedHeight(fixHeight(h.LargeFixedHeight()));
    if (h.ThresholdWidth() < 32 || h.ThresholdWidth() > screenWidth)
        h.SetThresholdWidth(screenWidth / 2);
    if (h.ThresholdHeight() < 32 || h.ThresholdHeight() > screenHeight)
        h.SetThresholdHeight(screenHeight / 2);

    queue.ShownFlags.fill(false);

    if (h.DisplayOrder() == 1 && h.StartWithFirst() == 1) {
        queue.CurrentPosition = 0;
        h.SetLastPosition(0);
    }

    queue.DefaultSound =
        h.DefaultSoundOff() == 1 ? std::string() : TrimPathText(h.DefaultSoundFile());
    if (!queue.DefaultSound.empty() && FileExists(queue.DefaultSound))
        ctx.settings.SoundFolder = SplitPath(queue.DefaultSound).Folder;
}

// Reports a damaged queue file once per process and file.
void reportDamage(ProcessContext& ctx, QueueState& queue, const std::string& path,
                  const char* tail) {
    if (queue.DamageReportedFor == path) return;
    queue.DamageReportedFor = path;
    showMessage(ctx, path + tail, MessageIcon::Warning);
}

// One load of the queue file, step by step. Each step gives a result when the load ends there
// and nothing when it goes on. The lock is released after the file is closed, and after any
// message about the file has been answered.
class QueueLoad {
public:
    QueueLoad(ProcessContext& ctx, QueueState& queue, QueueHooks* hooks)
        : ctx_(ctx), queue_(queue), hooks_(hooks), path_(ctx.startup.QueueFileName) {}

    LoadResult run() {
        if (queue_.QueueFileBusy) return LoadResult::Busy;
        queue_.QueueFileBusy = true;
        if (auto end = probeSignature()) return *end;
        if (signature_ == "QU2" || signature_ == "QUE") {
            showMessage(ctx_, path_ + kOldQueueMessageTail);
            queue_.QueueFileBusy = false;
            return LoadResult::OldFormat;
        }
        if (auto end = makeQueueFile()) return *end;
        if (auto end = openWholeHeader()) return *end;
        if (auto end = readHeader()) return *end;
        file_ = FileHandle();
        takeHeader();
        return LoadResult::Loaded;
    }

private:
    LoadResult unusable(FileOpenError why = FileOpenError::Failed) {
        const std::string tail =
            why == FileOpenError::NotRegular ? kNotRegularTail : kUnableToReadTail;
        showMessage(ctx_, kUnableToReadHead + path_ + tail, MessageIcon::Error);
        queue_.QueueFileBusy = false;
        ctx_.flags.Closing = true;
        if (hooks_) hooks_->endProgram();
        return LoadResult::Unusable;
    }

    // A damaged file is replaced by an empty queue only once its bytes are kept beside it.
    bool startAgain(const char* tail) {
        if (!ReplacementRefusal(path_).empty()) return false;
        const std::string kept = KeepDamagedCopy(path_);
        if (kept.empty()) return false;
        ResetQueueHeader(ctx_, queue_);
        if (!CreateQueueFile(path_, queue_.Header)) return false;
        showMessage(ctx_, path_ + tail + kKeptCopyHead + kept + ".", MessageIcon::Warning);
        return true;
    }

    // The first bytes and the size of the file, if it exists. An existing file that cannot be
    // read is never replaced: it may well be a queue.
    std::optional<LoadResult> probeSignature() {
        FileHandle probe = FileHandle::openExisting(path_, false, &why_);
        if (!probe.valid() && why_ != FileOpenError::Missing) return unusable(why_);
        if (probe.valid()) {
            char first[3];
            int error = 0;
            probedSize_ = probe.size();
            const std::size_t want =
                probedSize_ < 0 ? 0 : std::size_t(std::min<long long>(probedSize_, 3));
            if (probedSize_ < 0 || !ReadBlock(probe, 0, first, want, error)) return unusable();
            signature_.assign(first, want);
        }
        exists_ = why_ != FileOpenError::Missing;
        return std::nullopt;
    }

    // A missing queue is created; a file that is no queue is started again.
    std::optional<LoadResult> makeQueueFile() {
        if (exists_ && signature_ == "QU3") return std::nullopt;
        // Held while a file is replaced or its entry tables repaired, so that no other writer
        // comes in between; taken only then, since most loads only read.
        // A file replaced under the lock is locked under its new identity too.
        lock_.emplace(path_, queue_.LockWait);
        if (lock_->refused()) return unusable();
        if (exists_ && probedSize_ > 0) {
            if (!startAgain(kNotAQueueMessageTail)) return unusable();
        } else {
            ResetQueueHeader(ctx_, queue_);
            // A first start's new queue is a folder queue of the user's pictures.
            std::string& firstStart = ctx_.startup.FirstStartFolder;
            if (!firstStart.empty() && queue_.Header.SetImageFolder(firstStart))
                queue_.Header.SetFolderQueue(1);
            firstStart.clear();
            if (!CreateQueueFile(path_, queue_.Header)) return unusable();
        }
        lock_->follow(path_);
        return std::nullopt;
    }

    std::optional<LoadResult> openWholeHeader() {
        file_ = FileHandle::openExisting(path_, true, &why_);
        if (!file_.valid()) return unusable(why_);
        size_ = file_.size();
        if (size_ < 0) return unusable();
        if (size_ >= kHeaderSize) return std::nullopt;
        // A queue header cut short holds no record at all: the queue starts again, empty,
        // with the options of the queue used before.
        file_ = FileHandle();
        if (!lock_) lock_.emplace(path_, queue_.LockWait);
        if (lock_->refused() || !startAgain(kShortQueueMessageTail)) return unusable();
        lock_->follow(path_);
        file_ = FileHandle::openExisting(path_, true, &why_);
        if (!file_.valid()) return unusable(why_);
        size_ = file_.size();
        return std::nullopt;
    }

    // The header block, its entry tables repaired where they are damaged.
    std::optional<LoadResult> readHeader() {
        int error = 0;
        QueueHeader::Bytes block;
        if (!ReadBlock(file_, 0, block.data(), block.size(), error)) return unusable();
        queue_.Header.raw() = block;
        EntryRepair repair = RepairEntryTables(queue_.Header, size_);
        if (repair.damaged && !lock_) {
            // Another writer may be half-way through its entry tables: look again under the
            // lock.
            lock_.emplace(path_, queue_.LockWait);
            size_ = file_.size();
            if (size_ < kHeaderSize || !ReadBlock(file_, 0, block.data(), block.size(), error))
                return unusable();
            queue_.Header.raw() = block;
            repair = RepairEntryTables(queue_.Header, size_);
        }
        if (!repair.damaged) return std::nullopt;
        reportDamage(
            ctx_, queue_, path_,
            repair.droppedEntries > 0 ? kDamagedQueueMessageTail : kRepairedQueueMessageTail);
        // Only the entry tables change; every other field and every record stays. While another
        // process holds the lock the repair stays in memory: its writer may be mid-way.
        if (!lock_->refused()) WriteHeaderFieldBlocks(file_, queue_.Header, kEntryTables);
        return std::nullopt;
    }

    // The header read becomes the queue's, normalised, and the window shows its options.
    void takeHeader() {
        normaliseHeader(ctx_, queue_);
        queue_.UnchangedHeader = queue_.Header;
        if (ctx_.startup.RunMode == ModeConfigure && hooks_) {
            hooks_->showQueueOptions(queue_.Header);
            QueueCaption(ctx_, queue_, hooks_, SplitPath(path_).BaseName);
        }
        queue_.QueueFileBusy = false;
    }

    ProcessContext& ctx_;
    QueueState& queue_;
    QueueHooks* hooks_;
    const std::string path_;
    FileOpenError why_ = FileOpenError::None;
    std::string signature_;
    long long probedSize_ = 0;
    bool exists_ = false;
    std::optional<QueueLock> lock_;  // declared before file_: released after it is closed
    FileHandle file_;
    long long size_ = 0;
};

}  // namespace

EntryRepair RepairEntryTables(QueueHeader& header, long long fileSize) {
    EntryRepair repair;
    const int stored = header.EntryCount();
    repair.countRepaired = stored < 0 || stored > kMaxEntries;

    std::bitset<kMaxEntries + 1> considered;
    std::bitset<kMaxEntries + 1> listed;
    std::vector<int> kept;
    // Takes the slot as the next entry when it is usable; an unusable one is left out.
    const auto take = [&](int slot) {
        if (slot < 1 || slot > kMaxEntries || considered[std::size_t(slot)] ||
            RecordOffset(slot) + kRecordSize > fileSize) {
            ++repair.droppedEntries;
            return;
        }
        considered[std::size_t(slot)] = true;
        listed[std::size_t(slot)] = true;
        kept.push_back(slot);
    };
    if (!repair.countRepaired) {
        for (int k = 0; k < stored; ++k) take(header.EntryOrder(k));
    } else {
        // The count cannot be trusted, the marks can: every slot marked in use is an entry,
        // where EntryOrder lists it first.
        const auto takeMarked = [&](int slot) {
            if (slot < 1 || slot > kMaxEntries || considered[std::size_t(slot)] ||
                header.SlotTable(slot - 1) != slot)
                return;
            take(slot);
            considered[std::size_t(slot)] = true;
        };
        for (int k = 0; k < kMaxEntries; ++k) takeMarked(header.EntryOrder(k));
        for (int s = 1; s <= kMaxEntries; ++s) takeMarked(s);
    }
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (header.EntryOrder(int(k)) != kept[k]) header.SetEntryOrder(int(k), kept[k]);
    for (int s = 1; s <= kMaxEntries; ++s) {
        const int mark = header.SlotTable(s - 1);
        // A slot marked in use that no entry lists would never be reused: it is freed.
        const int wanted = listed[std::size_t(s)] ? s : 0;
        if (mark != wanted) {
            header.SetSlotTable(s - 1, wanted);
            ++repair.fixedMarks;
        }
    }
    repair.damaged = repair.countRepaired || repair.droppedEntries > 0 || repair.fixedMarks > 0;
    if (int(kept.size()) != stored) header.SetEntryCount(int(kept.size()));
    return repair;
}

LoadResult LoadQueueFile(ProcessContext& ctx, QueueState& queue, QueueHooks* hooks) {
    return QueueLoad(ctx, queue, hooks).run();
}

}  // namespace moravin
