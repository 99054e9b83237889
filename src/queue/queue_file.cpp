#include "queue/queue_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>

#include "queue/queue_io.h"
#include "queue/queue_list.h"

namespace moravin {

namespace {

constexpr int kHeaderWriteAttempts = 11;

void showMessage(ProcessContext& ctx, const std::string& text, MessageIcon icon = MessageIcon::None) {
    ctx.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string installFolder(const ProcessContext& ctx) { return WithSeparator(ctx.startup.InstallFolder); }

// The working copy of a stored folder: trimmed, or the installation folder when empty.
std::string workingFolder(const ProcessContext& ctx, const std::string& stored) {
    std::string folder = TrimPathText(stored);
    return folder.empty() ? installFolder(ctx) : folder;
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

    const auto fixWidth = [&](int value) { return value < 32 || value > 2 * screenWidth ? screenWidth : value; };
    const auto fixHeight = [&](int value) { return value < 32 || value > 2 * screenHeight ? screenHeight : value; };
    h.SetSmallFixedWidth(fixWidth(h.SmallFixedWidth()));
    h.SetLargeFixedWidth(fixWidth(h.LargeFixedWidth()));
    h.SetSmallFixedHeight(fixHeight(h.SmallFixedHeight()));
    h.SetLargeFixedHeight(fixHeight(h.LargeFixedHeight()));
    if (h.ThresholdWidth() < 32 || h.ThresholdWidth() > screenWidth) h.SetThresholdWidth(screenWidth / 2);
    if (h.ThresholdHeight() < 32 || h.ThresholdHeight() > screenHeight) h.SetThresholdHeight(screenHeight / 2);

    queue.ShownFlags.fill(false);

    if (h.DisplayOrder() == 1 && h.StartWithFirst() == 1) {
        queue.CurrentPosition = 0;
        h.SetLastPosition(0);
    }

    queue.DefaultSound = h.DefaultSoundOff() == 1 ? std::string() : TrimPathText(h.DefaultSoundFile());
    if (!queue.DefaultSound.empty() && FileExists(queue.DefaultSound))
        ctx.settings.SoundFolder = SplitPath(queue.DefaultSound).Folder;
}

// Reports a damaged queue file once per process and file.
void reportDamage(ProcessContext& ctx, QueueState& queue, const std::string& path, const char* tail) {
    if (queue.DamageReportedFor == path) return;
    queue.DamageReportedFor = path;
    showMessage(ctx, path + tail, MessageIcon::Warning);
}

}  // namespace

EntryRepair RepairEntryTables(QueueHeader& header, long long fileSize) {
    EntryRepair repair;
    const int stored = header.EntryCount();
    if (stored < 0 || stored > kMaxEntries) repair.damaged = true;
    const int listed = std::clamp(stored, 0, kMaxEntries);

    std::bitset<kMaxEntries + 1> seen;
    int kept = 0;
    for (int k = 0; k < listed; ++k) {
        const int slot = header.EntryOrder(k);
        const bool usable = slot >= 1 && slot <= kMaxEntries && !seen[std::size_t(slot)] &&
                            RecordOffset(slot) + kRecordSize <= fileSize;
        if (!usable) {
            ++repair.droppedEntries;
            continue;
        }
        seen[std::size_t(slot)] = true;
        if (kept != k) header.SetEntryOrder(kept, slot);
        ++kept;
    }
    for (int s = 1; s <= kMaxEntries; ++s) {
        const int mark = header.SlotTable(s - 1);
        const int wanted = seen[std::size_t(s)] ? s : (mark == s ? s : 0);
        if (mark != wanted) {
            header.SetSlotTable(s - 1, wanted);
            ++repair.fixedMarks;
        }
    }
    if (repair.droppedEntries > 0 || repair.fixedMarks > 0) repair.damaged = true;
    if (kept != stored) header.SetEntryCount(kept);
    return repair;
}

LoadResult LoadQueueFile(ProcessContext& ctx, QueueState& queue, QueueHooks* hooks) {
    if (queue.QueueFileBusy) return LoadResult::Busy;
    queue.QueueFileBusy = true;
    const std::string path = ctx.startup.QueueFileName;

    const auto unusable = [&] {
        showMessage(ctx, kUnableToReadHead + path + kUnableToReadTail, MessageIcon::Error);
        queue.QueueFileBusy = false;
        ctx.flags.Closing = true;
        if (hooks) hooks->endProgram();
        return LoadResult::Unusable;
    };

    // An existing file that cannot be read is never replaced: it may well be a queue.
    const bool exists = pathExists(path);
    std::string signature;
    if (exists) {
        FileHandle probe = FileHandle::openExisting(path, false);
        if (!probe.valid()) return unusable();
        char first[3];
        int error = 0;
        const long long size = probe.size();
        const std::size_t want = size < 0 ? 0 : std::size_t(std::min<long long>(size, 3));
        if (size < 0 || !ReadBlock(probe, 0, first, want, error)) return unusable();
        signature.assign(first, want);
    }

    if (signature == "QU2" || signature == "QUE") {
        showMessage(ctx, path + kOldQueueMessageTail);
        queue.QueueFileBusy = false;
        return LoadResult::OldFormat;
    }

    if (!exists || signature != "QU3") {
        ResetQueueHeader(ctx, queue);
        if (!CreateQueueFile(path, queue.Header)) return unusable();
    }

    FileHandle file = FileHandle::openExisting(path, true);
    if (!file.valid()) return unusable();
    const long long size = file.size();
    if (size < 0) return unusable();

    int error = 0;
    if (size < kHeaderSize) {
        // A queue header cut short holds no record at all: the queue starts again, empty,
        // with the options of the queue used before.
        reportDamage(ctx, queue, path, kShortQueueMessageTail);
        ResetQueueHeader(ctx, queue);
        WriteBlock(file, 0, queue.Header.raw().data(), kHeaderSize, error);
    } else {
        QueueHeader::Bytes block;
        if (!ReadBlock(file, 0, block.data(), block.size(), error)) return unusable();
        queue.Header.raw() = block;
        if (RepairEntryTables(queue.Header, size).damaged) {
            reportDamage(ctx, queue, path, kDamagedQueueMessageTail);
            // Only the header changes; every record stays where it is.
            WriteBlock(file, 0, queue.Header.raw().data(), kHeaderSize, error);
        }
    }
    file = FileHandle();

    normaliseHeader(ctx, queue);

    if (ctx.startup.RunMode == ModeConfigure && hooks) {
        hooks->showQueueOptions(queue.Header);
        QueueCaption(ctx, queue, hooks, SplitPath(path).BaseName);
    }
    queue.QueueFileBusy = false;
    return LoadResult::Loaded;
}

void ResetQueueHeader(ProcessContext& ctx, QueueState& queue) {
    QueueHeader& h = queue.Header;
    h.SetSignature("QU3");
    h.SetLastPosition(0);
    h.SetEntryCount(0);
    for (int i = 0; i < kMaxEntries; ++i) {
        h.SetSlotTable(i, 0);
        h.SetEntryOrder(i, 0);
    }
    h.SetFolderQueue(0);

    const auto keepFolder = [&](HeaderField field) {
        if (isFolder(TrimPathText(h.text(field)))) return;
        // An installation folder too long for the field leaves it empty; the working copy
        // then falls back to the installation folder anyway.
        if (!h.setText(field, installFolder(ctx))) h.setText(field, "");
    };
    keepFolder(HeaderField::RelinkFolder);
    keepFolder(HeaderField::ImageFolder);

    if (h.DisplayOrder() != 2) h.SetDisplayOrder(1);
    if (h.GammaOn() != 0) h.SetGammaOn(1);
    if (h.SortedByName() != 0) h.SetSortedByName(1);
    if (h.DefaultSoundOff() != 0 && h.DefaultSoundOff() != 2) h.SetDefaultSoundOff(1);
}

bool CreateQueueFile(const std::string& path, const QueueHeader& header) {
    FileHandle file = FileHandle::createReplacing(path);
    int error = 0;
    return file.valid() && WriteBlock(file, 0, header.raw().data(), kHeaderSize, error);
}

bool WriteQueueHeaderOnce(ProcessContext& ctx, QueueState& queue) {
    if (queue.QueueFileBusy) return false;
    queue.QueueFileBusy = true;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    int error = 0;
    const bool ok = file.valid() && WriteBlock(file, 0, queue.Header.raw().data(), kHeaderSize, error);
    file = FileHandle();
    queue.QueueFileBusy = false;
    return ok;
}

bool WriteQueueHeader(ProcessContext& ctx, QueueState& queue) {
    for (int attempt = 0; attempt < kHeaderWriteAttempts; ++attempt)
        if (WriteQueueHeaderOnce(ctx, queue)) return true;
    return false;
}

bool ReadImageRecord(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries || queue.QueueFileBusy) return false;
    queue.QueueFileBusy = true;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    ImageRecord::Bytes block;
    int error = 0;
    const bool ok = file.valid() && ReadBlock(file, RecordOffset(slot), block.data(), block.size(), error);
    if (ok) queue.Record.raw() = block;
    file = FileHandle();
    queue.QueueFileBusy = false;
    return ok;
}

bool WriteImageRecord(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries || queue.QueueFileBusy) return false;
    queue.QueueFileBusy = true;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    int error = 0;
    const bool ok = file.valid() && WriteBlock(file, RecordOffset(slot), queue.Record.raw().data(), kRecordSize, error);
    file = FileHandle();
    queue.QueueFileBusy = false;
    return ok;
}

int AllocateSlot(QueueState& queue) {
    QueueHeader& h = queue.Header;
    const int last = h.EntryCount() - 1;
    if (last < 0 || last >= kMaxEntries) return -1;
    for (int s = 1; s <= kMaxEntries; ++s) {
        if (h.SlotTable(s - 1) != 0) continue;
        h.SetSlotTable(s - 1, s);
        h.SetEntryOrder(last, s);
        return s;
    }
    return -1;
}

void ShowLimitMessage(ProcessContext& ctx, QueueHooks* hooks) {
    if (hooks) hooks->setBusyCursor(false);
    showMessage(ctx, kLimitMessage);
}

}  // namespace moravin
