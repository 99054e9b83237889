// Adding, dropping, deleting and relinking queue entries, checked in the queue file's bytes at
// the format's literal offsets.

#include <gtest/gtest.h>

#include <filesystem>

#include "queue/picture_trash.h"
#include "queue/queue_entries.h"
#include "queue/queue_list.h"
#include "queue_fixture.h"
#include "settings/settings_catalogue.h"

namespace moravin {
namespace {

using namespace moravin::testing;

// Runs the commands that add, drop, delete and relink queue entries, and moving pictures to the
// trash, against real files. A test loads or hand-builds a queue file, builds an EntryCommand from
// the fixture's state and the two recorders here, calls the command and then reads the file back.
// In that file the entry count is at 268, the slot table at 1600, the entry order at 13600, and
// the record of slot s at 25600 + s * 5120. List lines, entry numbers and slots are three
// different numberings, which the delete tests keep apart on purpose.
struct Host : EntryHost {
    std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                       const std::string& preset) override {
        asked.push_back(title + "|" + prompt + "|" + preset);
        return answer;
    }
    void queueFileRenamed(const std::string& folder) override { renamedInto = folder; }
    std::optional<std::string> answer;
    std::vector<std::string> asked;
    std::string renamedInto;
};

// Captions are kept in order, so back() is the one shown last.
struct CaptionHooks : QueueHooks {
    void showQueueCaption(const std::string& caption) override { captions.push_back(caption); }
    std::vector<std::string> captions;
};

class QueueEntriesTest : public QueueTest {
protected:
    // The list counts as filled from the start, so adding a picture also adds its line. Tests that
    // need FillQueueList to read the file set this back to false first.
    QueueEntriesTest() { flags.ListFilled = true; }
    EntryCommand command() { return EntryCommand{ctx, *queue, list, &hooks, &host}; }
    std::string picture(const std::string& name) {
        const std::string path = file(name);
        // Three bytes are enough: adding a picture needs an existing file, not one that decodes.
        writeFile(path, Bytes{1, 2, 3});
        return path;
    }
    // A queue file of n entries in slots 1 .. n whose records are blank (a sparse file).
    void writeQueueOf(int n, const std::string& name = "full.qu3") {
        // The name is not "untitled", so the first added picture does not bring up the naming
        // question.
        startup.QueueFileName = file(name);
        HandQueue q;
        std::vector<int> used;
        for (int s = 1; s <= n; ++s) used.push_back(s);
        q.entries(used);
        writeFile(startup.QueueFileName, q.bytes);
        // Slots count from 1, so the record of slot n ends at 25600 + (n + 1) * 5120. In a shorter
        // file the last entries would point past the end and be left out on loading.
        std::filesystem::resize_file(startup.QueueFileName, std::uintmax_t(25600 + (n + 1) * 5120));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    }
    // The stored paths in queue order, from the bytes.
    std::vector<std::string> storedPaths() const {
        // Entry k names its slot in the order table, and the slot gives the record, whose first
        // field is the path. An entry in slot 3 is read at 25600 + 3 * 5120 = 40960.
        const Bytes b = readFile(startup.QueueFileName);
        std::vector<std::string> paths;
        for (int k = 0; k < getI16(b, 268); ++k)
            paths.push_back(
                getText(b, 25600 + std::size_t(getI16(b, 13600 + 2 * std::size_t(k))) * 5120));
        return paths;
    }
    int countOf(const std::string& text) const {
        const auto all = messages();
        return int(std::count(all.begin(), all.end(), text));
    }

    QueueList list;
    CaptionHooks hooks;
    Host host;
};

TEST_F(QueueEntriesTest, TheLimitRefusesEachFurtherChosenFileButStopsADropAtOnce) {
    // One place is left: a.jpg takes it, then b.jpg and c.jpg are refused.
    writeQueueOf(5999);
    const std::vector<std::string> three{picture("a.jpg"), picture("b.jpg"), picture("c.jpg")};
    EntryCommand add = command();
    AddChosenFiles(add, three);
    Bytes b = readFile(startup.QueueFileName);
    EXPECT_EQ(getI16(b, 268), 6000);
    // Entry 6000 is the last number in the order table, at byte 25598, right before the record
    // area.
    EXPECT_EQ(getI16(b, 13600 + 2 * 5999), 6000);
    EXPECT_EQ(getI16(b, 1600 + 2 * 5999), 6000);
    EXPECT_EQ(getText(b, 25600 + 6000 * 5120), three[0]);
    EXPECT_EQ(countOf(kLimitMessage), 2);
    // The dialog's folder is remembered in the header.
    EXPECT_EQ(getText(b, 135), folder + "/");

    writeQueueOf(5999, "full2.qu3");
    platform.fakeDialogs.messages.clear();
    EntryCommand drop = command();
    AddDroppedFiles(drop, three);
    b = readFile(startup.QueueFileName);
    EXPECT_EQ(getI16(b, 268), 6000);
    // The drop gives up at b.jpg, so c.jpg brings no second message.
    EXPECT_EQ(countOf(kLimitMessage), 1);
    EXPECT_EQ(getText(b, 135), "");  // a drop leaves ImageFolder alone
}

TEST_F(QueueEntriesTest, DroppedNamesArriveWholeAndWhatIsNoPictureFileIsSkipped) {
    startup.QueueFileName = file("drops.qu3");
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    std::filesystem::create_directory(file("a folder"));
    const std::string longName = picture(std::string(150, 'n') + " \"q\"\n.jpg");  // past 126 bytes
    // With the slash and the extension this path has 260 bytes, whatever the length of the folder.
    const std::string tooLong = picture(std::string(255 - folder.size(), 'x') + ".jpg");
    const std::string bytes = picture("caf\xe9.jpg");  // not UTF-8
    const std::string pattern = folder + "/*.jpg";     // a name is never a search pattern
    EntryCommand drop = command();
    // The folder, the missing file and the pattern are passed over silently, even though pictures
    // matching the pattern exist. Only the path that is too long gets a message.
    AddDroppedFiles(drop, {file("a folder"), longName, file("gone.jpg"), tooLong, pattern, bytes});
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{longName, bytes}));
    EXPECT_EQ(messages(), std::vector<std::string>{tooLong + kPathTooLongTail});
    ASSERT_EQ(list.Lines.size(), 2u);
    // Skipped names use up no entry number: the sixth name dropped becomes entry 2.
    EXPECT_EQ(list.Lines[1].EntryNumber, 2);
    EXPECT_EQ(hooks.captions.back(), "Q: drops (2 Files)");
}

TEST_F(QueueEntriesTest, TheFirstPictureOfAnUntitledQueueOffersAName) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    host.answer = "Holiday";
    EntryCommand add = command();
    // One call adds the picture, asks the question, takes the name from the host and renames the
    // queue file.
    ASSERT_EQ(AddImageFile(add, picture("a.jpg")), AddResult::Added);
    EXPECT_EQ(messages(), std::vector<std::string>{kUntitledQuestion});
    EXPECT_EQ(platform.fakeDialogs.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(host.asked,
              std::vector<std::string>{
                  "Name your queue?|Please provide a unique name for this queue:|Untitled"});
    EXPECT_EQ(startup.QueueFileName, file("Holiday.qu3"));
    // The file was renamed, not copied, so nothing stays under the old name.
    EXPECT_FALSE(std::filesystem::exists(file("untitled.qu3")));
    EXPECT_EQ(getI16(readFile(file("Holiday.qu3")), 268), 1);
    // The new name is also saved in the settings.
    EXPECT_EQ(store.ReadSetting(setting::QueueName, ""), file("Holiday.qu3"));
    EXPECT_EQ(hooks.captions.back(), "Q: Holiday (1 Files)");
    EXPECT_EQ(host.renamedInto, folder + "/");
    // The second picture asks nothing.
    ASSERT_EQ(AddImageFile(add, picture("b.jpg")), AddResult::Added);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(QueueEntriesTest, NamingNeverReplacesAnotherQueueAndNoOrAnEmptyNameKeepsUntitled) {
    const Bytes other = {'Q', 'U', '3', 9};
    writeFile(file("Taken.qu3"), other);
    // Four ways to end up without a new name: one already taken, an empty one, a cancelled prompt,
    // and No to the question. In the last the host has a name ready that must not be used.
    for (const auto& [reply, name] :
         std::vector<std::pair<MessageResult, std::optional<std::string>>>{
             {MessageResult::Yes, "Taken"},
             {MessageResult::Yes, ""},
             {MessageResult::Yes, std::nullopt},
             {MessageResult::No, "Never asked"}}) {
        startup.QueueFileName = file("untitled.qu3");
        // With the file gone, loading makes a new empty untitled queue, so each round again adds a
        // first picture.
        std::filesystem::remove(startup.QueueFileName);
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        platform.fakeDialogs.answers = {reply};
        host.answer = name;
        EntryCommand add = command();
        // The picture is added whether or not the naming works out.
        ASSERT_EQ(AddImageFile(add, picture("a.jpg")), AddResult::Added);
        EXPECT_EQ(startup.QueueFileName, file("untitled.qu3"));
        EXPECT_EQ(getI16(readFile(file("untitled.qu3")), 268), 1);
    }
    EXPECT_EQ(readFile(file("Taken.qu3")), other);
    // Reading back the default shows that no queue name was saved in any round.
    EXPECT_EQ(store.ReadSetting(setting::QueueName, "none"), "none");
}

TEST_F(QueueEntriesTest, APathOf255BytesIsAddedWholeAndOneOf256IsRefusedWithItsMessage) {
    startup.QueueFileName = file("lengths.qu3");
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    // The 5 stands for the slash and ".jpg", so the whole path comes to exactly 255 bytes, the
    // most a path field holds.
    const std::string fits = picture(std::string(255 - folder.size() - 5, 'f') + ".jpg");
    const std::string over = picture(std::string(256 - folder.size() - 5, 'o') + ".jpg");
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(over.size(), 256u);
    EntryCommand add = command();
    EXPECT_EQ(AddImageFile(add, fits), AddResult::Added);
    EXPECT_EQ(AddImageFile(add, over), AddResult::TooLong);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{fits});
    EXPECT_EQ(messages(), std::vector<std::string>{over + kPathTooLongTail});
    EXPECT_EQ(list.Lines.size(), 1u);
}

TEST_F(QueueEntriesTest, AnyBytesOfANameAreStoredAsTheyAreAndANameThatWouldReadBackOtherIsRefused) {
    startup.QueueFileName = file("bytes.qu3");
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    // The control byte inside the name and the space at its end both survive reading, so this name
    // is accepted.
    const std::string latin1 = picture("caf\xe9 \xff\x01x.jpg ");
    const std::string controlled = picture("bell.jpg\x07");
    const std::string deleted = picture("del.jpg\x7f");
    EntryCommand add = command();
    EXPECT_EQ(AddImageFile(add, latin1), AddResult::Added);
    // Control characters at the end are dropped when a path is read, so this one would come back
    // as "bell.jpg", the name of another file.
    EXPECT_EQ(AddImageFile(add, controlled), AddResult::NotKept);
    EXPECT_EQ(AddImageFile(add, deleted), AddResult::NotKept);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{latin1});
    EXPECT_EQ(messages(), (std::vector<std::string>{controlled + kPathNotKeptTail,
                                                    deleted + kPathNotKeptTail}));
    EXPECT_EQ(list.Lines.size(), 1u);
}

TEST_F(QueueEntriesTest, NoToTheNamingQuestionIsNotAskedAgainByTheNextPicture) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    platform.fakeDialogs.answers = {MessageResult::No};
    EntryCommand add = command();
    ASSERT_EQ(AddImageFile(add, picture("a.jpg")), AddResult::Added);
    ASSERT_EQ(AddImageFile(add, picture("b.jpg")), AddResult::Added);
    EXPECT_EQ(messages(), std::vector<std::string>{kUntitledQuestion});
    // After No, the host is not asked for a name either.
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(getI16(readFile(file("untitled.qu3")), 268), 2);
}

TEST_F(QueueEntriesTest, AFreedSlotTakesAPathThatDiffersOnlyInItsLastByteWhole) {
    HandQueue q;
    q.addRecord(1, picture("a.jpg"));
    q.entries({1});
    startup.QueueFileName = file("reuse.qu3");
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    flags.ListFilled = false;
    ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
    EntryCommand del = command();
    // Mode 1 takes entries out of the queue only, so no remover is needed; mode 2 also hands the
    // pictures to it.
    DeleteSelectedEntries(del, {true}, 1, {});
    ASSERT_EQ(getI16(readFile(startup.QueueFileName), 1600), 0);  // slot 1 freed, its bytes kept

    EntryCommand add = command();
    // Slot 1 still holds the bytes of "a.jpg". The new path has the same length and differs in the
    // last character alone, so a write one byte short would leave the old path in place.
    ASSERT_EQ(AddImageFile(add, picture("a.jpf")), AddResult::Added);
    const Bytes b = readFile(startup.QueueFileName);
    EXPECT_EQ(getI16(b, 13600), 1);
    EXPECT_EQ(getText(b, 25600 + 5120), file("a.jpf"));
}

class DeleteTest : public QueueEntriesTest {
protected:
    // Entries 1 .. 4 in slots 3, 1, 4, 2 with pictures d, b, a, c: sorted by name the list
    // shows a (entry 3), b (2), c (4), d (1).
    void SetUp() override {
        HandQueue q;
        const std::vector<std::pair<int, std::string>> records{
            {3, "d.jpg"}, {1, "b.jpg"}, {4, "a.jpg"}, {2, "c.jpg"}};
        // Slots, entry numbers and sorted lines all differ, so code that mixes up two of them
        // fails.
        for (const auto& [slot, name] : records) q.addRecord(slot, picture(name));
        q.entries({3, 1, 4, 2});
        q.bytes[266] = 1;
        // The resume point is a position in the sorted list counted from 1: the third line is
        // c.jpg.
        putI16(q.bytes, 4, 3);
        writeFile(startup.QueueFileName, q.bytes);
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        flags.ListFilled = false;
        ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
        ASSERT_EQ(numbers(), (std::vector<int>{3, 2, 4, 1}));
    }
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const auto& line : list.Lines) out.push_back(line.EntryNumber);
        return out;
    }
    std::vector<std::string> removed;
    // Notes the path and reports success without touching the disk.
    PictureRemover recorder = [this](const std::string& path) {
        removed.push_back(path);
        return true;
    };
};

TEST_F(DeleteTest, DeletingEntryTwoOfFourInASortedListRenumbersAndKeepsTheResumePicture) {
    EntryCommand del = command();
    // Line 1 (b.jpg, entry 2) is the list position before the resume point 3 (c.jpg).
    DeleteSelectedEntries(del, {false, true, false, false}, 1, recorder);
    const Bytes b = readFile(startup.QueueFileName);
    // Removing entry 2 closes the gap in the order table: slots 3, 1, 4, 2 become 3, 4, 2.
    EXPECT_EQ(getI16(b, 268), 3);
    EXPECT_EQ((std::vector<int>{getI16(b, 13600), getI16(b, 13602), getI16(b, 13604)}),
              (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(getI16(b, 1600), 0);  // slot 1 is free; its record bytes stay
    EXPECT_EQ(getText(b, 25600 + 5120), file("b.jpg"));
    EXPECT_EQ(getI16(b, 1602), 2);
    // a.jpg was entry 3 and is now 2, c.jpg went from 4 to 3, and d.jpg stays 1; the sorted lines
    // show them as 2, 3, 1.
    EXPECT_EQ(numbers(), (std::vector<int>{2, 3, 1}));
    // A line before the resume point went, so 3 becomes 2, which is still c.jpg.
    EXPECT_EQ(getI16(b, 4), 2);
    EXPECT_EQ(list.Lines[std::size_t(getI16(b, 4)) - 1].Caption, file("c.jpg"));
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(std::filesystem::exists(file("b.jpg")));
    EXPECT_EQ(hooks.captions.back(), "Q: untitled (3 Files)");
}

TEST_F(DeleteTest, FromQueueAndDiskRemovesThePicturesOfEverySelectedEntry) {
    EntryCommand del = command();
    DeleteSelectedEntries(del, {true, false, true, true}, 2, recorder);
    // The pictures are handed over from the last selected line to the first: d.jpg, c.jpg, a.jpg.
    EXPECT_EQ(removed, (std::vector<std::string>{file("d.jpg"), file("c.jpg"), file("a.jpg")}));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{file("b.jpg")});
    EXPECT_EQ(numbers(), std::vector<int>{1});
    // The resume picture c.jpg went; the show goes on after the ones before it.
    EXPECT_EQ(getI16(readFile(startup.QueueFileName), 4), 1);
}

TEST_F(DeleteTest, AnEntryAnotherProcessAddedMeanwhileIsKept) {
    // A second state on the same file plays the other process; the fixture's own queue still knows
    // only four entries.
    QueueState maker;
    ASSERT_EQ(LoadQueueFile(ctx, maker), LoadResult::Loaded);
    ASSERT_TRUE(maker.Record.InitNewRecord("/elsewhere/e.jpg", maker.Header, 1024, 768));
    int slot = 0;
    ASSERT_EQ(AppendQueueEntry(ctx, maker, slot), AppendResult::Added);
    EntryCommand del = command();
    // The deletion has to start from the header now in the file. Writing back the older copy in
    // memory would drop the entry just appended.
    EXPECT_TRUE(DeleteSelectedEntries(del, {true, false, false, false}, 1, recorder));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{file("d.jpg"), file("b.jpg"), file("c.jpg"),
                                                       "/elsewhere/e.jpg"}));
    // Four entries, plus the one appended, less the one deleted.
    EXPECT_EQ(queue->Header.EntryCount(), 4);
}

TEST_F(QueueEntriesTest, RelinkKeepsTheFileNameAndCancelledSelectFolderChangesNothing) {
    HandQueue q;
    // This path has no '/', so the file name starts after the last backslash and relinking must
    // find "a.jpg" there.
    q.addRecord(1, "C:\\Old\\a.jpg");
    q.addRecord(2, "/old/b.jpg");
    q.record(2)[1119] = 0xFF;
    q.commit();
    q.entries({1, 2});
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    flags.ListFilled = false;
    ASSERT_EQ(FillQueueList(ctx, *queue, list), FillResult::Filled);
    const Bytes before = readFile(startup.QueueFileName);

    // No choice is queued, so the fake dialog acts as cancelled and the result is empty.
    EXPECT_EQ(SelectFolder(ctx, folder), "");
    EXPECT_EQ(platform.fakeDialogs.fileDialogs.back().request.title, "Select Folder");
    EXPECT_EQ(platform.fakeDialogs.fileDialogs.back().request.initialFolder, folder);
    EXPECT_EQ(readFile(startup.QueueFileName), before);

    platform.fakeDialogs.fileChoices.push_back(FileDialogChoice{true, {"/new"}});
    // A start folder that does not exist is not passed on: the dialog gets an empty one.
    const std::string chosen = SelectFolder(ctx, "/no/such/folder");
    // The slash is added here so that a file name can follow directly.
    EXPECT_EQ(chosen, "/new/");
    EXPECT_EQ(platform.fakeDialogs.fileDialogs.back().request.initialFolder, "");
    EntryCommand relink = command();
    // The stored paths change even though no picture was made at the new place.
    RelinkEntries(relink, {true, true}, chosen);
    const Bytes b = readFile(startup.QueueFileName);
    EXPECT_EQ(getText(b, 25600 + 5120), "/new/a.jpg");
    EXPECT_EQ(getText(b, 25600 + 2 * 5120), "/new/b.jpg");
    EXPECT_EQ(b[25600 + 2 * 5120 + 1119], 0xFF);  // the thumbnail stays
    EXPECT_EQ(getText(b, 6), "/new/");
}

TEST(PictureTrash, APictureGoesToTheHomeTrashMadeWhereItBelongsAndNothingBesideIt) {
    char name[] = "/tmp/moravin-trash-test-XXXXXX";
    const std::string home = ::mkdtemp(name);
    // No data folder yet: the trash is made in it, never beside the picture.
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    std::filesystem::create_directory(home + "/pictures");
    const std::string picture = home + "/pictures/pic ture%.jpg";
    // The same path is trashed twice with different content, so the second copy meets a name
    // already in use.
    for (int copy = 1; copy <= 2; ++copy) {
        writeFile(picture, Bytes{std::uint8_t(copy)});
        EXPECT_EQ(MoveFileToTrash(picture), TrashResult::Trashed);
        EXPECT_FALSE(std::filesystem::exists(picture));
    }
    EXPECT_EQ(readFile(home + "/data/Trash/files/pic ture%.jpg"), Bytes{1});
    // The later copy gets a number added and the first keeps its name and content.
    EXPECT_EQ(readFile(home + "/data/Trash/files/pic ture%.jpg.2"), Bytes{2});
    const Bytes info = readFile(home + "/data/Trash/info/pic ture%.jpg.trashinfo");
    const std::string text(info.begin(), info.end());
    // rfind from position 0 only tests how the text begins, which leaves out the date that changes
    // with each run. In the path a space becomes %20 and a percent sign %25, while slashes stay.
    EXPECT_EQ(
        text.rfind("[Trash Info]\nPath=" + home + "/pictures/pic%20ture%25.jpg\nDeletionDate=", 0),
        0u)
        << text;
    // Anything left in the picture's folder, such as a trash folder made there, would show up in
    // this list.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/pictures"))
        beside.push_back(entry.path().filename().string());
    EXPECT_TRUE(beside.empty());
    // Only the owner may enter the trash.
    EXPECT_EQ(
        std::filesystem::status(home + "/data/Trash").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);

    // A folder is never removed along with an entry.
    std::filesystem::create_directory(home + "/folder.jpg");
    // The folder has a picture's extension, so the refusal must come from its type and not its
    // name.
    EXPECT_EQ(MoveFileToTrash(home + "/folder.jpg"), TrashResult::Kept);
    EXPECT_FALSE(MovePictureToTrash(home + "/folder.jpg"));
    EXPECT_TRUE(std::filesystem::exists(home + "/folder.jpg"));
    std::filesystem::remove_all(home);
}

TEST(PictureTrash, AVolumesTrashIsTheSharedOneWithItsStickyBitElseTheUsersOwn) {
    char name[] = "/tmp/moravin-volume-test-XXXXXX";
    const std::string top = ::mkdtemp(name);
    // The last argument allows the folder to be made. Without it a missing trash gives an empty
    // name and creates nothing.
    EXPECT_EQ(VolumeTrashFolder(top, 1234, false), "");
    EXPECT_FALSE(std::filesystem::exists(top + "/.Trash-1234"));
    EXPECT_EQ(VolumeTrashFolder(top, 1234, true), top + "/.Trash-1234");
    // Now that the folder exists it is found without being allowed to make it.
    EXPECT_EQ(VolumeTrashFolder(top, 1234, false), top + "/.Trash-1234");
    // An administrator's shared trash counts only with its sticky bit.
    std::filesystem::create_directory(top + "/.Trash");
    // The shared folder lacks its sticky bit here, so user 99 gets a folder of their own beside
    // it.
    EXPECT_EQ(VolumeTrashFolder(top, 99, true), top + "/.Trash-99");
    ::chmod((top + "/.Trash").c_str(), 01777);
    // With the bit set, the user's trash is a folder named by the user number inside the shared
    // one.
    EXPECT_EQ(VolumeTrashFolder(top, 77, true), top + "/.Trash/77");
    std::filesystem::remove_all(top);
}

}  // namespace
}  // namespace moravin
