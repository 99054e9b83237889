/*
 * Adds, deletes and relinks the pictures of a queue, keeping the header in memory, the list lines
 * and the queue file in step. Additions pass through AddImageRecord, which fills queue.Record and
 * has AppendQueueEntry store it; finishAddition then sorts and saves once for the whole batch.
 * Deletion changes header and lines first, then takes the same slots out of the file's tables
 * under the queue lock. queue.Record is one buffer shared by these commands, so a slot must be
 * read into it before its path is used. Slots and entry numbers count from 1, table indexes from
 * 0.
 */
#include "queue/queue_entries.h"

#include "queue/picture_trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "queue/queue_file.h"
#include "queue/queue_io.h"
#include "queue/queue_lock.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"

namespace moravin {

namespace {

constexpr int kAddAttempts = 11;

void showMessage(ProcessContext& ctx, const std::string& text,
                 MessageIcon icon = MessageIcon::None) {
    ctx.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

void busyCursor(QueueHooks* hooks, bool busy) {
    if (hooks) hooks->setBusyCursor(busy);
}

// A picture to add must be there itself: a name is never a search pattern, and a folder is no
// picture.
bool pictureFileThere(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a picture counts as one and a link that leads
    // nowhere does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string queueBaseName(const ProcessContext& ctx) {
    return SplitPath(ctx.startup.QueueFileName).BaseName;
}

// Compares the last 12 characters, folding ASCII letters only, so the folder in front does not
// matter: "/queues/Untitled.qu3" matches.
bool endsWithUntitled(const std::string& path) {
    static constexpr std::string_view kUntitled = "UNTITLED.QU3";
    if (path.size() < kUntitled.size()) return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - kUntitled.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper != kUntitled[i]) return false;
    }
    return true;
}

// Offers a name for an untitled queue once its first picture is in.
void nameUntitledQueue(EntryCommand& command) {
    ProcessContext& ctx = command.ctx;
    // A count of exactly 1 means that a batch of ten pictures asks once, after the first one, and
    // not again for the other nine.
    if (!command.host || command.queue.Header.EntryCount() != 1 ||
        !endsWithUntitled(ctx.startup.QueueFileName))
        return;
    // The busy cursor is lifted for the questions and set again at the end, because the adding
    // command is still running and clears it itself.
    busyCursor(command.hooks, false);
    const MessageResult answer = ctx.platform.dialogs().messageBox(
        kUntitledQuestion, kApplicationTitle, MessageButtons::YesNo, MessageIcon::Question);
    if (answer == MessageResult::Yes) {
        const std::optional<std::string> name =
            command.host->askText(kNameQueueTitle, kNameQueuePrompt, kNameQueuePreset);
        if (name && !name->empty()) {
            const std::string folder = SplitPath(ctx.startup.QueueFileName).Folder;
            const std::string renamed = folder + *name + ".qu3";
            // The new name is taken over in memory, caption and settings only after the file has
            // really been renamed. A refused rename, for example because the name is taken, leaves
            // the queue under its old name.
            if (RenameQueueFile(ctx.startup.QueueFileName, renamed)) {
                ctx.startup.QueueFileName = renamed;
                QueueCaption(ctx, command.queue, command.hooks, *name);
                command.host->queueFileRenamed(folder);
                ctx.store.WriteSetting(setting::QueueName, renamed);
            }
        }
    }
    busyCursor(command.hooks, true);
}

// Runs once after a batch, so the list is not sorted again for every picture. The caption is built
// from the name in ctx.startup, which nameUntitledQueue may have changed during the batch.
void finishAddition(EntryCommand& command) {
    ProcessContext& ctx = command.ctx;
    if (command.queue.Header.SortedByName() != 0)
        SortQueueListByName(command.list, ctx.platform.collation());
    QueueCaption(ctx, command.queue, command.hooks, queueBaseName(ctx));
    WriteQueueHeader(ctx, command.queue);
}

// Copies only the fields listed in kEntryTables; everything else in the target header, such as
// folders and positions, keeps its value.
void copyEntryTables(const QueueHeader& from, QueueHeader& to) {
    for (const HeaderField field : kEntryTables) {
        const auto bytes = from.field(field);
        std::copy(bytes.begin(), bytes.end(), to.field(field).begin());
    }
}

enum class TablesWrite { Written, Failed, Locked };

// The entry tables of the file as they are now, less the deleted slots, written under the
// queue lock (tables before the count). adopted receives the tables written.
TablesWrite writeTablesWithout(ProcessContext& ctx, const QueueLockWait& wait,
                               const std::set<int>& deleted, QueueHeader& adopted) {
    if (deleted.empty()) return TablesWrite::Written;
    // The lock is held until the function returns, so no other process that honours it can add an
    // entry between reading the tables and writing them back.
    const QueueLock lock(ctx.startup.QueueFileName, wait);
    if (lock.refused()) return TablesWrite::Locked;
    FileHandle file = FileHandle::openExisting(ctx.startup.QueueFileName, true);
    int error = 0;
    QueueHeader current;
    // A file that is too short, unreadable or without the "QU3" signature is rejected before
    // anything is written to it.
    if (!file.valid() || file.size() < kHeaderSize ||
        !ReadBlock(file, 0, current.raw().data(), kHeaderSize, error) ||
        current.Signature() != "QU3")
        return TablesWrite::Failed;
    RepairEntryTables(current, file.size());
    const int count = current.EntryCount();
    int kept = 0;
    // Closes the gaps in place; kept never runs ahead of k, so no unread element is overwritten.
    // With the order 7 3 9 2 and slot 3 deleted, the result is 7 9 2 0 and a count of 3.
    for (int k = 0; k < count; ++k) {
        const int slot = current.EntryOrder(k);
        if (deleted.count(slot)) continue;
        current.SetEntryOrder(kept++, slot);
    }
    for (int k = kept; k < count; ++k) current.SetEntryOrder(k, 0);
    for (const int slot : deleted)
        if (slot >= 1 && slot <= kMaxEntries) current.SetSlotTable(slot - 1, 0);
    current.SetEntryCount(kept);
    if (!WriteHeaderFieldBlocks(file, current, kEntryTables)) return TablesWrite::Failed;
    // adopted changes only after a successful write, so the caller never takes over tables that
    // the file does not hold.
    copyEntryTables(current, adopted);
    return TablesWrite::Written;
}

// Compares the order tables only as far as the count; what lies behind it does not matter.
bool sameEntries(const QueueHeader& a, const QueueHeader& b) {
    if (a.EntryCount() != b.EntryCount()) return false;
    for (int k = 0; k < a.EntryCount(); ++k)
        if (a.EntryOrder(k) != b.EntryOrder(k)) return false;
    return true;
}

}  // namespace

bool MovePictureToTrash(const std::string& path) {
    // Deleted counts as success too: the caller learns only whether the picture is gone from its
    // place.
    return MoveFileToTrash(path) != TrashResult::Kept;
}

AddResult AddImageRecord(EntryCommand& command, const std::string& path) {
    ProcessContext& ctx = command.ctx;
    QueueState& queue = command.queue;
    QueueHeader& h = queue.Header;
    if (h.EntryCount() >= kMaxEntries) {
        ShowLimitMessage(ctx, command.hooks);
        return AddResult::Full;
    }
    if (!pictureFileThere(path)) return AddResult::Missing;
    LoadingControlsScope loading(ctx.flags);
    // A path its field cannot hold whole is refused, never stored cut or with the record the
    // buffer held before; so is one that would read back as another (a stored path loses its
    // trailing control characters). Any other bytes are kept as they are.
    const bool kept = TrimPathText(path) == path;
    if (!kept ||
        !queue.Record.InitNewRecord(path, h, ctx.settings.ScreenWidth, ctx.settings.ScreenHeight)) {
        busyCursor(command.hooks, false);
        showMessage(ctx, path + (kept ? kPathTooLongTail : kPathNotKeptTail), MessageIcon::Warning);
        busyCursor(command.hooks, true);
        return kept ? AddResult::TooLong : AddResult::NotKept;
    }

    AppendResult result = AppendResult::Failed;
    int slot = -1;
    for (int attempt = 0; attempt < kAddAttempts; ++attempt) {
        // Only a result not listed below is tried again, up to 11 times in all. Added, Full,
        // Locked and NoRoom end the loop at once.
        result = AppendQueueEntry(ctx, queue, slot);
        // A lock held elsewhere was waited for long enough once: nothing is written without it.
        if (result == AppendResult::Added || result == AppendResult::Full ||
            result == AppendResult::Locked || result == AppendResult::NoRoom)
            break;
    }
    if (result == AppendResult::Full) {
        // Another process filled the queue meanwhile.
        ShowLimitMessage(ctx, command.hooks);
        return AddResult::Full;
    }
    if (result != AppendResult::Added) {
        busyCursor(command.hooks, false);
        // A full disk is said as such: a user who is told only that an error occurred tries
        // every further picture in vain.
        showMessage(ctx, result == AppendResult::NoRoom ? kWriteErrorMessage : kNotAddedMessage);
        return AddResult::Failed;
    }
    // The new entry stands last, so the count after the append is its entry number: the fifth
    // picture has position 5 and uses ShownFlags[4].
    const int position = h.EntryCount();
    queue.ShownFlags[std::size_t(position - 1)] = false;
    if (ctx.flags.ListFilled)
        AppendQueueLine(command.list, QueueLineFor(ctx, queue, position), command.hooks);
    WriteQueueHeader(ctx, queue);
    nameUntitledQueue(command);
    return AddResult::Added;
}

AddResult AddImageFile(EntryCommand& command, const std::string& path) {
    LoadingControlsScope loading(command.ctx.flags);
    busyCursor(command.hooks, true);
    const std::string whole = SplitPath(path).FullPath;
    AddResult result;
    if (command.queue.Header.EntryCount() >= kMaxEntries) {
        ShowLimitMessage(command.ctx, command.hooks);
        result = AddResult::Full;
    } else {
        result = AddImageRecord(command, whole);
    }
    busyCursor(command.hooks, false);
    return result;
}

void AddChosenFiles(EntryCommand& command, const std::vector<std::string>& files) {
    if (files.empty()) return;
    QueueState& queue = command.queue;
    const std::string folder = SplitPath(files.front()).Folder;
    // The header field and queue.ImageFolder are set before the pictures are added, so the header
    // writes that follow already carry the new folder.
    queue.ImageFolder = folder;
    // A folder too long for its field stays out of the header; the dialog still starts there now.
    queue.Header.SetImageFolder(folder);
    for (const std::string& file : files) AddImageFile(command, file);
    finishAddition(command);
}

void AddDroppedFiles(EntryCommand& command, const std::vector<std::string>& files) {
    // A folder queue takes no dropped files; the drop is ignored without a message.
    if (command.queue.Header.FolderQueue() == 1) return;
    LoadingControlsScope loading(command.ctx.flags);
    busyCursor(command.hooks, true);
    for (const std::string& file : files) {
        if (command.queue.Header.EntryCount() >= kMaxEntries) {
            ShowLimitMessage(command.ctx, command.hooks);
            break;
        }
        // Only a full queue ends the drop. A missing file or a refused path is passed over and the
        // next file is tried.
        if (AddImageRecord(command, SplitPath(file).FullPath) == AddResult::Full) break;
    }
    // Also reached after a break, so the pictures that went in before the queue was full are still
    // sorted and saved.
    finishAddition(command);
    busyCursor(command.hooks, false);
}

int SlotOfLine(const QueueState& queue, const QueueListLine& line) {
    const int k = line.EntryNumber;
    // Checked against both the count and the table size, so a count beyond kMaxEntries cannot lead
    // to a read past the table. With three entries, the numbers 0 and 4 both give 0.
    if (k < 1 || k > std::min(queue.Header.EntryCount(), kMaxEntries)) return 0;
    return queue.Header.EntryOrder(k - 1);
}

void DeleteEntry(ProcessContext& ctx, QueueState& queue, int slot, int deleteMode,
                 const PictureRemover& remove) {
    if (slot < 1 || slot > kMaxEntries || deleteMode == 0) return;
    // The path must come from the slot's own record, as queue.Record may still hold another
    // entry's. If the record cannot be read, the picture file stays but the entry is still taken
    // out.
    if (deleteMode == 2 && ReadImageRecord(ctx, queue, slot)) {
        const std::string path = queue.Record.ImagePath();
        if (remove && FileExists(path)) remove(path);
    }
    QueueHeader& h = queue.Header;
    // Lowers the count and clears the slot's table element, but leaves EntryOrder and the list
    // lines to the caller; DeleteSelectedEntries closes those gaps itself.
    h.SetEntryCount(std::max(0, h.EntryCount() - 1));
    h.SetSlotTable(slot - 1, 0);
}

bool DeleteSelectedEntries(EntryCommand& command, const std::vector<bool>& selected, int deleteMode,
                           const PictureRemover& remove) {
    ProcessContext& ctx = command.ctx;
    QueueState& queue = command.queue;
    QueueHeader& h = queue.Header;
    std::vector<QueueListLine>& lines = command.list.Lines;
    if (deleteMode == 0) return false;
    LoadingControlsScope loading(ctx.flags);
    busyCursor(command.hooks, true);

    std::set<int> deleted;
    int lastPosition = h.LastPosition();
    int currentPosition = queue.CurrentPosition;
    // Going from the bottom up keeps the remaining indexes of selected and lines matched, since
    // erasing a line moves only the ones below it, which are already done.
    for (int c = int(std::min(selected.size(), lines.size())) - 1; c >= 0; --c) {
        if (!selected[std::size_t(c)]) continue;
        const int k = lines[std::size_t(c)].EntryNumber;
        // The slot must be looked up before DeleteEntry lowers the count; afterwards the last
        // entry's number would be out of range and give 0.
        const int slot = SlotOfLine(queue, lines[std::size_t(c)]);
        if (slot == 0) continue;
        DeleteEntry(ctx, queue, slot, deleteMode, remove);
        deleted.insert(slot);
        // All lines are checked, not just those below, because in a list sorted by name a higher
        // entry number can stand further up.
        for (QueueListLine& line : lines)
            if (line.EntryNumber > k) --line.EntryNumber;
        // Moves the later entries one place forward. Deleting entry 2 from the order 7 3 9 gives 7
        // 9, and the last table element, which has no successor, is cleared separately.
        for (int e = k - 1; e + 1 < kMaxEntries; ++e) h.SetEntryOrder(e, h.EntryOrder(e + 1));
        h.SetEntryOrder(kMaxEntries - 1, 0);
        // The resume point is a list position: a deleted line at or before it moves the picture
        // that follows it one place up.
        const int position = c + 1;
        if (position <= lastPosition) --lastPosition;
        if (position <= currentPosition) --currentPosition;
        lines.erase(lines.begin() + c);
    }
    h.SetLastPosition(std::max(0, lastPosition));
    queue.CurrentPosition = std::max(0, currentPosition);

    // The file's tables, less what was deleted: entries another process added meanwhile stay.
    QueueHeader written;
    copyEntryTables(h, written);
    bool refill = false;
    TablesWrite tables = TablesWrite::Failed;
    // When the queue file is already in use by this program, the locked update is left out and
    // tables stays Failed, so the header write below still takes place.
    if (!deleted.empty() && !queue.QueueFileBusy) {
        queue.QueueFileBusy = true;
        tables = writeTablesWithout(ctx, queue.LockWait, deleted, written);
        queue.QueueFileBusy = false;
        if (tables == TablesWrite::Written) {
            // The comparison must come before the copy, which makes both equal. They differ when
            // the file held entries this list does not show, for example one added by another
            // process.
            refill = !sameEntries(written, h);
            copyEntryTables(written, h);
            copyEntryTables(written, queue.UnchangedHeader);
        }
    }
    busyCursor(command.hooks, false);
    // While another process holds the queue the deletion stays in memory, as a header write
    // that fails leaves it; the lock is not waited for twice.
    if (tables != TablesWrite::Locked) WriteQueueHeader(ctx, queue);
    QueueCaption(ctx, queue, command.hooks, queueBaseName(ctx));
    return refill;
}

std::string SelectFolder(ProcessContext& ctx, const std::string& startFolder, QObject* owner) {
    FileDialogRequest request;
    request.fileAction = FileActionFolder;
    request.title = kSelectFolderTitle;
    request.filter = kFolderFilter;
    struct stat st {};
    // A start folder that does not exist or is no folder is left out of the request rather than
    // passed on.
    if (::stat(startFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        request.initialFolder = startFolder;
    request.owner = owner;
    const FileDialogAnswer answer = ctx.platform.dialogs().saveFileDialog(request);
    if (!answer.accepted || answer.files.empty() || answer.files.front().empty()) return {};
    // Only the part up to the last separator counts: an answer of "/pics/x" gives "/pics/".
    return SplitPath(answer.files.front()).Folder;
}

void RelinkEntries(EntryCommand& command, const std::vector<bool>& selected,
                   const std::string& folder) {
    ProcessContext& ctx = command.ctx;
    QueueState& queue = command.queue;
    // An empty folder, as SelectFolder returns on cancel, changes nothing, and RelinkFolder keeps
    // its value.
    if (folder.empty()) return;
    queue.RelinkFolder = folder;
    queue.Header.SetRelinkFolder(folder);
    WriteQueueHeader(ctx, queue);
    const std::vector<QueueListLine>& lines = command.list.Lines;
    for (std::size_t c = 0; c < std::min(selected.size(), lines.size()); ++c) {
        if (!selected[c]) continue;
        const int slot = SlotOfLine(queue, lines[c]);
        if (slot == 0 || !ReadImageRecord(ctx, queue, slot)) continue;
        // The folder is put directly in front of the name, so it must end in '/'. SplitPath also
        // handles Windows paths: "C:\pics\a.jpg" relinked to "/new/" becomes "/new/a.jpg".
        const std::string path = folder + SplitPath(queue.Record.ImagePath()).FileName;
        if (!queue.Record.SetImagePath(path)) {
            showMessage(ctx, path + kRelinkTooLongTail, MessageIcon::Warning);
            // The record in the file keeps its old path, as only the buffer was involved, and the
            // remaining lines are still relinked.
            continue;
        }
        WriteImageRecord(ctx, queue, slot);
    }
}

bool RenameQueueFile(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath) return false;
    // Another queue of that name is never replaced.
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS say that this kind of rename is not supported here. Other errors, such as
    // EEXIST for a name already taken, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link never replaces a name either.
    if (::link(oldPath.c_str(), newPath.c_str()) != 0) return false;
    ::unlink(oldPath.c_str());
    // Between link and unlink both names lead to the same file, so the queue is at no moment
    // without a name.
    return true;
}

}  // namespace moravin
