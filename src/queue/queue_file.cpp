#include "queue/queue_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "queue/queue_io.h"
#include "queue/queue_list.h"
#include "queue/queue_lock.h"
#include "queue/queue_replace.h"

namespace moravin {

namespace {

constexpr int kHeaderWriteAttempts = 11;

bool isEntryTable(HeaderField field) {
    return std::find(kEntryTables.begin(), kEntryTables.end(), field) != kEntryTables.end();
}

void showMessage(ProcessContext& ctx, const std::string& text,
                 MessageIcon icon = MessageIcon::None) {
    ctx.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string installFolder(const ProcessContext& ctx) {
    return WithSeparator(ctx.startup.InstallFolder);
}

// The working copy of a stored folder: trimmed and ending in '/' (file names are appended to
// it), or the installation folder when empty. A folder stored by a Windows copy keeps its '\'.
std::string workingFolder(const ProcessContext& ctx, const std::string& stored) {
    std::string folder = TrimPathText(stored);
    if (folder.empty()) return installFolder(ctx);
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
    if (queue.QueueFileBusy) return LoadResult::Busy;
    queue.QueueFileBusy = true;
    const std::string path = ctx.startup.QueueFileName;

    const auto unusable = [&](FileOpenError why = FileOpenError::Failed) {
        const std::string tail =
            why == FileOpenError::NotRegular ? kNotRegularTail : kUnableToReadTail;
        showMessage(ctx, kUnableToReadHead + path + tail, MessageIcon::Error);
        queue.QueueFileBusy = false;
        ctx.flags.Closing = true;
        if (hooks) hooks->endProgram();
        return LoadResult::Unusable;
    };
    // A damaged file is replaced by an empty queue only once its bytes are kept beside it.
    const auto startAgain = [&](const char* tail) {
        if (!ReplacementRefusal(path).empty()) return false;
        const std::string kept = KeepDamagedCopy(path);
        if (kept.empty()) return false;
        ResetQueueHeader(ctx, queue);
        if (!CreateQueueFile(path, queue.Header)) return false;
        showMessage(ctx, path + tail + kKeptCopyHead + kept + ".", MessageIcon::Warning);
        return true;
    };

    // An existing file that cannot be read is never replaced: it may well be a queue.
    FileOpenError why = FileOpenError::None;
    std::string signature;
    long long probedSize = 0;
    {
        FileHandle probe = FileHandle::openExisting(path, false, &why);
        if (!probe.valid() && why != FileOpenError::Missing) return unusable(why);
        if (probe.valid()) {
            char first[3];
            int error = 0;
            probedSize = probe.size();
            const std::size_t want =
                probedSize < 0 ? 0 : std::size_t(std::min<long long>(probedSize, 3));
            if (probedSize < 0 || !ReadBlock(probe, 0, first, want, error)) return unusable();
            signature.assign(first, want);
        }
    }
    const bool exists = why != FileOpenError::Missing;

    if (signature == "QU2" || signature == "QUE") {
        showMessage(ctx, path + kOldQueueMessageTail);
        queue.QueueFileBusy = false;
        return LoadResult::OldFormat;
    }

    // Held while a file is replaced or its entry tables repaired, so that no other writer
    // comes in between; taken only then, since most loads only read.
    // A file replaced under the lock is locked under its new identity too.
    std::optional<QueueLock> lock;
    if (!exists || signature != "QU3") {
        lock.emplace(path, queue.LockWait);
        if (lock->refused()) return unusable();
        if (exists && probedSize > 0) {
            if (!startAgain(kNotAQueueMessageTail)) return unusable();
        } else {
            ResetQueueHeader(ctx, queue);
            // A first start's new queue is a folder queue of the user's pictures.
            std::string& firstStart = ctx.startup.FirstStartFolder;
            if (!firstStart.empty() && queue.Header.SetImageFolder(firstStart))
                queue.Header.SetFolderQueue(1);
            firstStart.clear();
            if (!CreateQueueFile(path, queue.Header)) return unusable();
        }
        lock->follow(path);
    }

    FileHandle file = FileHandle::openExisting(path, true, &why);
    if (!file.valid()) return unusable(why);
    long long size = file.size();
    if (size < 0) return unusable();

    int error = 0;
    if (size < kHeaderSize) {
        // A queue header cut short holds no record at all: the queue starts again, empty,
        // with the options of the queue used before.
        file = FileHandle();
        if (!lock) lock.emplace(path, queue.LockWait);
        if (lock->refused() || !startAgain(kShortQueueMessageTail)) return unusable();
        lock->follow(path);
        file = FileHandle::openExisting(path, true, &why);
        if (!file.valid()) return unusable(why);
        size = file.size();
    }
    QueueHeader::Bytes block;
    if (!ReadBlock(file, 0, block.data(), block.size(), error)) return unusable();
    queue.Header.raw() = block;
    EntryRepair repair = RepairEntryTables(queue.Header, size);
    if (repair.damaged && !lock) {
        // Another writer may be half-way through its entry tables: look again under the lock.
        lock.emplace(path, queue.LockWait);
        size = file.size();
        if (size < kHeaderSize || !ReadBlock(file, 0, block.data(), block.size(), error))
            return unusable();
        queue.Header.raw() = block;
        repair = RepairEntryTables(queue.Header, size);
    }
    if (repair.damaged) {
        reportDamage(
            ctx, queue, path,
            repair.droppedEntries > 0 ? kDamagedQueueMessageTail : kRepairedQueueMessageTail);
        // Only the entry tables change; every other field and every record stays. While another
        // process holds the lock the repair stays in memory: its writer may be mid-way.
        if (!lock->refused()) WriteHeaderFieldBlocks(file, queue.Header, kEntryTables);
    }
    file = FileHandle();

    normaliseHeader(ctx, queue);
    queue.UnchangedHeader = queue.Header;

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
    return WriteFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(header.raw().data()), kHeaderSize));
}

namespace {

// Opens the queue file for a header write: it must still be a queue, whole header and all.
FileHandle openQueueForWriting(const std::string& path) {
    FileHandle file = FileHandle::openExisting(path, true);
    char signature[3];
    int error = 0;
    if (!file.valid() || file.size() < kHeaderSize || !ReadBlock(file, 0, signature, 3, error) ||
        std::string_view(signature, 3) != "QU3")
        return FileHandle();
    return file;
}

enum class HeaderWrite { Written, Failed, Locked };

// Writes the named fields, each with the fields written together with it, and records them
// as this process's stored values. Locked: another process held the queue lock throughout.
template <typename Fields>
HeaderWrite writeChangedFields(ProcessContext& ctx, QueueState& queue, const Fields& fields) {
    if (queue.QueueFileBusy) return HeaderWrite::Failed;
    queue.QueueFileBusy = true;
    HeaderWrite result = HeaderWrite::Failed;
    {
        std::vector<HeaderField> all;
        bool entries = false;
        for (const HeaderField field : fields) {
            if (isEntryTable(field))
                entries = true;
            else
                all.push_back(field);
        }
        if (entries) all.insert(all.end(), kEntryTables.begin(), kEntryTables.end());
        // Fields written whole need no lock; the entry tables are read and changed by others.
        std::optional<QueueLock> lock;
        if (entries) lock.emplace(ctx.startup.QueueFileName, queue.LockWait);
        if (lock && lock->refused()) {
            result = HeaderWrite::Locked;
        } else {
            FileHandle file = openQueueForWriting(ctx.startup.QueueFileName);
            if (file.valid() && WriteHeaderFieldBlocks(file, queue.Header, all)) {
                result = HeaderWrite::Written;
                for (const HeaderField field : all) {
                    const auto from = queue.Header.field(field);
                    std::copy(from.begin(), from.end(), queue.UnchangedHeader.field(field).begin());
                }
            }
        }
    }
    queue.QueueFileBusy = false;
    return result;
}

HeaderWrite writeChangedHeader(ProcessContext& ctx, QueueState& queue) {
    std::vector<HeaderField> changed;
    for (const FieldSpec& layout : kHeaderLayout) {
        const auto field = static_cast<HeaderField>(layout.id);
        if (layout.kind == FieldKind::Reserved) continue;
        const auto now = queue.Header.field(field);
        const auto before = queue.UnchangedHeader.field(field);
        if (!std::equal(now.begin(), now.end(), before.begin())) changed.push_back(field);
    }
    return writeChangedFields(ctx, queue, changed);
}

}  // namespace

bool WriteHeaderFields(ProcessContext& ctx, QueueState& queue,
                       std::initializer_list<HeaderField> fields) {
    return writeChangedFields(ctx, queue, fields) == HeaderWrite::Written;
}

bool WriteQueueHeaderOnce(ProcessContext& ctx, QueueState& queue) {
    return writeChangedHeader(ctx, queue) == HeaderWrite::Written;
}

bool WriteQueueHeader(ProcessContext& ctx, QueueState& queue) {
    for (int attempt = 0; attempt < kHeaderWriteAttempts; ++attempt) {
        const HeaderWrite result = writeChangedHeader(ctx, queue);
        if (result == HeaderWrite::Written) return true;
        // The lock was waited for long enough once; the change stays in memory.
        if (result == HeaderWrite::Locked) return false;
    }
    return false;
}

bool WriteLastPosition(ProcessContext& ctx, QueueState& queue) {
    for (int attempt = 0; attempt < kHeaderWriteAttempts; ++attempt)
        if (WriteHeaderFields(ctx, queue, {HeaderField::LastPosition})) return true;
    return false;
}

AppendResult AppendQueueEntry(ProcessContext& ctx, QueueState& queue, int& slot) {
    slot = -1;
    if (queue.QueueFileBusy) return AppendResult::Busy;
    queue.QueueFileBusy = true;
    const auto done = [&](AppendResult result) {
        queue.QueueFileBusy = false;
        return result;
    };
    const QueueLock lock(ctx.startup.QueueFileName, queue.LockWait);
    if (lock.refused()) return done(AppendResult::Locked);
    FileHandle file = openQueueForWriting(ctx.startup.QueueFileName);
    QueueHeader current;
    int error = 0;
    if (!file.valid() || !ReadBlock(file, 0, current.raw().data(), kHeaderSize, error))
        return done(AppendResult::Failed);
    // The file's own entry tables, as a load would trust them.
    RepairEntryTables(current, file.size());
    for (const HeaderField field : kEntryTables) {
        const auto from = current.field(field);
        std::copy(from.begin(), from.end(), queue.Header.field(field).begin());
        std::copy(from.begin(), from.end(), queue.UnchangedHeader.field(field).begin());
    }
    QueueHeader& h = queue.Header;
    if (h.EntryCount() >= kMaxEntries) return done(AppendResult::Full);
    h.SetEntryCount(h.EntryCount() + 1);
    const int taken = AllocateSlot(queue);
    const long long sizeBefore = file.size();
    // The record first: a reader that sees the entry always finds its record.
    if (taken < 1 ||
        !WriteBlock(file, RecordOffset(taken), queue.Record.raw().data(), kRecordSize, error) ||
        !WriteHeaderFieldBlocks(file, h, kEntryTables)) {
        for (const HeaderField field : kEntryTables) {
            const auto from = queue.UnchangedHeader.field(field);
            std::copy(from.begin(), from.end(), h.field(field).begin());
        }
        // A record cut short by a full disk goes again: the file is as it was.
        if (sizeBefore >= kHeaderSize && file.size() > sizeBefore)
            (void)::ftruncate(file.fd(), off_t(sizeBefore));
        const bool noRoom = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
        return done(noRoom ? AppendResult::NoRoom : AppendResult::Failed);
    }
    for (const HeaderField field : kEntryTables) {
        const auto from = h.field(field);
        std::copy(from.begin(), from.end(), queue.UnchangedHeader.field(field).begin());
    }
    slot = taken;
    return done(AppendResult::Added);
}

bool ReadImageRecord(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries || queue.QueueFileBusy) return false;
    queue.QueueFileBusy = true;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    ImageRecord::Bytes block;
    int error = 0;
    const bool ok =
        file.valid() && ReadBlock(file, RecordOffset(slot), block.data(), block.size(), error);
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
    const bool ok = file.valid() && WriteBlock(file, RecordOffset(slot), queue.Record.raw().data(),
                                               kRecordSize, error);
    file = FileHandle();
    queue.QueueFileBusy = false;
    return ok;
}

RecordPatch WriteThumbnailFields(ProcessContext& ctx, QueueState& queue, int slot) {
    if (slot < 1 || slot > kMaxEntries || queue.QueueFileBusy) return RecordPatch::Failed;
    queue.QueueFileBusy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{queue.QueueFileBusy};
    // A thumbnail is worth no wait of the show's: it is made again at the next showing.
    QueueLockWait brief = queue.LockWait;
    brief.milliseconds = std::min(brief.milliseconds, 300);
    const QueueLock lock(ctx.startup.QueueFileName, brief);
    if (lock.refused()) return RecordPatch::Locked;
    const FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    if (!file.valid()) return RecordPatch::Failed;
    const FieldSpec& path = ImageRecord::layoutOf(RecordField::ImagePath);
    std::array<std::uint8_t, std::size_t(path.size)> stored{};
    int error = 0;
    if (!ReadBlock(file, RecordOffset(slot) + path.offset, stored.data(), stored.size(), error))
        return error == 0 ? RecordPatch::Moved : RecordPatch::Failed;
    const auto ours = queue.Record.field(RecordField::ImagePath);
    const std::size_t used =
        std::size_t(ours[0]) + 1;  // the length byte and the path; the rest is slack
    if (stored[0] != ours[0] ||
        !std::equal(ours.begin(), ours.begin() + long(used), stored.begin()))
        return RecordPatch::Moved;
    for (const RecordField field : kThumbnailFields) {
        const FieldSpec& layout = ImageRecord::layoutOf(field);
        if (!WriteBlock(file, RecordOffset(slot) + layout.offset, queue.Record.field(field).data(),
                        std::size_t(layout.size), error))
            return RecordPatch::Failed;
    }
    return RecordPatch::Written;
}

bool PatchImageRecord(ProcessContext& ctx, QueueState& queue, int slot,
                      std::initializer_list<RecordField> fields,
                      const std::function<void(ImageRecord&)>& change) {
    if (slot < 1 || slot > kMaxEntries || queue.QueueFileBusy) return false;
    queue.QueueFileBusy = true;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    ImageRecord::Bytes block;
    int error = 0;
    bool ok =
        file.valid() && ReadBlock(file, RecordOffset(slot), block.data(), block.size(), error);
    if (ok) {
        queue.Record.raw() = block;
        change(queue.Record);
        // One write from the first field to the end of the last: bytes between them go back as
        // they were just read.
        int first = kRecordSize, end = 0;
        for (const RecordField field : fields) {
            const FieldSpec& layout = ImageRecord::layoutOf(field);
            first = std::min(first, layout.offset);
            end = std::max(end, layout.offset + layout.size);
        }
        if (first < end)
            ok = WriteBlock(file, RecordOffset(slot) + first, queue.Record.raw().data() + first,
                            std::size_t(end - first), error);
    }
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
