/*
 * Moves queue data between memory and the queue file: it patches header fields, appends entries,
 * and reads, writes or partly rewrites single records. Header holds the values in memory and
 * UnchangedHeader those last known to be stored; the difference between them decides what a header
 * write sends, and a successful write brings them level. Record is the one buffer that record
 * transfers pass through, so callers fill it before a write and find it replaced after a read.
 * Field writes, appends and record transfers claim QueueFileBusy for their duration and refuse
 * when it is already set. Changes to the entry tables and thumbnail writes also take the queue
 * lock, which holds off other processes.
 */
#include "queue/queue_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// Follows symbolic links, so a link to a directory counts as a folder. An empty or missing path,
// or one that cannot be examined, gives false.
bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string installFolder(const ProcessContext& ctx) {
    return WithSeparator(ctx.startup.InstallFolder);
}

}  // namespace

// Changes only Header: the file and UnchangedHeader stay as they are until something writes or
// creates the queue. Fields not touched here, such as the resize and threshold settings, carry
// over with their current values.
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
        // A stored folder survives only if it exists now; otherwise the new queue starts at the
        // installation folder.
        if (isFolder(TrimPathText(h.text(field)))) return;
        // An installation folder too long for the field leaves it empty; the working copy
        // then falls back to the installation folder anyway.
        if (!h.setText(field, installFolder(ctx))) h.setText(field, "");
    };
    keepFolder(HeaderField::RelinkFolder);
    keepFolder(HeaderField::ImageFolder);

    // These options carry over but are forced into their valid sets: DisplayOrder 7 becomes 1,
    // GammaOn -1 becomes 1, and DefaultSoundOff keeps 0 or 2 while 5 becomes 1.
    if (h.DisplayOrder() != 2) h.SetDisplayOrder(1);
    if (h.GammaOn() != 0) h.SetGammaOn(1);
    if (h.SortedByName() != 0) h.SetSortedByName(1);
    if (h.DefaultSoundOff() != 0 && h.DefaultSoundOff() != 2) h.SetDefaultSoundOff(1);
}

// Takes the header as given and neither checks nor sets QueueFileBusy. The new file ends where the
// header ends; records come later, through AppendQueueEntry.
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
    // The size test comes before the read so that a field patch cannot land in a file too short to
    // hold a header. Callers recognise a refusal by valid() being false on the returned handle.
    if (!file.valid() || file.size() < kHeaderSize || !ReadBlock(file, 0, signature, 3, error) ||
        std::string_view(signature, 3) != "QU3")
        return FileHandle();
    return file;
}

// Failed is worth repeating at once; Locked is kept apart because the wait for the lock has
// already been spent.
enum class HeaderWrite { Written, Failed, Locked };

// Writes the named fields, each with the fields written together with it, and records them
// as this process's stored values. Locked: another process held the queue lock throughout.
template <typename Fields>
HeaderWrite writeChangedFields(ProcessContext& ctx, QueueState& queue, const Fields& fields) {
    // A busy queue reports Failed, so the retry loops count it as one of their attempts.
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
        // Naming one entry table brings in all three, placed last and in their fixed order. For
        // example, EntryCount and LastPosition become LastPosition, SlotTable, EntryOrder,
        // EntryCount.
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
                // UnchangedHeader is updated only after every block is written. After a partial
                // failure the fields still differ, so the next attempt sends all of them again.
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
        // The comparison is by raw bytes, so a text field whose unused tail differs also counts as
        // changed.
        if (!std::equal(now.begin(), now.end(), before.begin())) changed.push_back(field);
    }
    return writeChangedFields(ctx, queue, changed);
}

}  // namespace

// Writes the fields even if they equal their stored values; false covers busy, locked and failed
// alike.
bool WriteHeaderFields(ProcessContext& ctx, QueueState& queue,
                       std::initializer_list<HeaderField> fields) {
    return writeChangedFields(ctx, queue, fields) == HeaderWrite::Written;
}

bool WriteQueueHeaderOnce(ProcessContext& ctx, QueueState& queue) {
    return writeChangedHeader(ctx, queue) == HeaderWrite::Written;
}

bool WriteQueueHeader(ProcessContext& ctx, QueueState& queue) {
    // The attempts follow each other without a pause, and each one compares the headers afresh.
    for (int attempt = 0; attempt < kHeaderWriteAttempts; ++attempt) {
        const HeaderWrite result = writeChangedHeader(ctx, queue);
        if (result == HeaderWrite::Written) return true;
        // The lock was waited for long enough once; the change stays in memory.
        if (result == HeaderWrite::Locked) return false;
    }
    return false;
}

// LastPosition is not an entry table, so no lock is taken and every failure here is simply tried
// again.
bool WriteLastPosition(ProcessContext& ctx, QueueState& queue) {
    for (int attempt = 0; attempt < kHeaderWriteAttempts; ++attempt)
        if (WriteHeaderFields(ctx, queue, {HeaderField::LastPosition})) return true;
    return false;
}

AppendResult AppendQueueEntry(ProcessContext& ctx, QueueState& queue, int& slot) {
    slot = -1;
    if (queue.QueueFileBusy) return AppendResult::Busy;
    queue.QueueFileBusy = true;
    // Once the flag is set, each return must go through done, or later accesses would be refused
    // for good.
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
    // Both headers take the file's tables, so entry changes in memory that were not yet written
    // are dropped, and a later header write sees no difference here. This holds even if the append
    // then ends in Full.
    for (const HeaderField field : kEntryTables) {
        const auto from = current.field(field);
        std::copy(from.begin(), from.end(), queue.Header.field(field).begin());
        std::copy(from.begin(), from.end(), queue.UnchangedHeader.field(field).begin());
    }
    QueueHeader& h = queue.Header;
    if (h.EntryCount() >= kMaxEntries) return done(AppendResult::Full);
    // The count is raised first because AllocateSlot stores into element EntryCount-1. With slots
    // 1, 2 and 4 in use, the count goes from 3 to 4, slot 3 is taken and EntryOrder element 3
    // receives 3.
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
    // The read goes into a local block first, so that a failure partway cannot leave a mixed
    // record in the buffer.
    if (ok) queue.Record.raw() = block;
    file = FileHandle();
    queue.QueueFileBusy = false;
    return ok;
}

// Replaces the whole record with the buffer, whatever the slot holds now. PatchImageRecord and
// WriteThumbnailFields are the narrower writes.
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
    // Declared before the lock and the file, so it is destroyed after them: the flag is cleared
    // last on every return path.
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{queue.QueueFileBusy};
    // A thumbnail is worth no wait of the show's: it is made again at the next showing.
    QueueLockWait brief = queue.LockWait;
    // Caps a copy, leaving the queue's own wait alone: 5000 becomes 300, while 100 stays 100.
    brief.milliseconds = std::min(brief.milliseconds, 300);
    const QueueLock lock(ctx.startup.QueueFileName, brief);
    if (lock.refused()) return RecordPatch::Locked;
    const FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    if (!file.valid()) return RecordPatch::Failed;
    const FieldSpec& path = ImageRecord::layoutOf(RecordField::ImagePath);
    std::array<std::uint8_t, std::size_t(path.size)> stored{};
    int error = 0;
    // A read that fails without an error code is taken as the record no longer being there, so the
    // caller is told Moved rather than to retry.
    if (!ReadBlock(file, RecordOffset(slot) + path.offset, stored.data(), stored.size(), error))
        return error == 0 ? RecordPatch::Moved : RecordPatch::Failed;
    const auto ours = queue.Record.field(RecordField::ImagePath);
    // For an 8-byte path the length byte is 8 and 9 bytes are compared, so leftover bytes behind
    // the path cannot cause a false mismatch.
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
        // QueueFileBusy is set while change runs, so a record or header access made from inside it
        // is refused.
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

// Works on memory alone; the caller must write the tables afterwards.
int AllocateSlot(QueueState& queue) {
    QueueHeader& h = queue.Header;
    const int last = h.EntryCount() - 1;
    // A count of 0 gives last -1, and one above kMaxEntries gives an index past the table; both
    // are refused before anything is marked.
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
    // The busy cursor is turned off first so that it does not stay on while the message is shown.
    if (hooks) hooks->setBusyCursor(false);
    showMessage(ctx, kLimitMessage);
}

}  // namespace moravin
