// The queue file: byte compatibility with an outside writer and reader, creation and
// re-initialisation, the old format, the normalisation on load, record access and slotList.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "queue_fixture.h"

namespace moravin {
namespace {

using namespace moravin::testing;

// Adds nothing to QueueTest; it only gives these tests a suite name of their own.
class QueueFileTest : public QueueTest {};

// The recording hooks of a configuration window.
struct RecordingHooks : QueueHooks {
    // Keeps one value per call, so a test can check from the size of optionsShown how often the
    // options were shown, as well as what the header held at that moment.
    void showQueueOptions(const QueueHeader& header) override {
        optionsShown.push_back(header.SortedByName());
    }
    void showQueueCaption(const std::string& caption) override { captions.push_back(caption); }
    void endProgram() override { ++ended; }
    std::vector<int> optionsShown;
    std::vector<std::string> captions;
    // A count rather than a flag, so a test that loads several unusable files can check that the
    // program was ended once for each.
    int ended = 0;
};

// The bytes are placed by offset, without the header's setters, so a setter and getter that share
// the same wrong offset cannot hide it. Every number is chosen inside the range the load accepts,
// because a value out of range would come back normalised and the comparison would fail for
// another reason.
TEST_F(QueueFileTest, LoadsEveryHeaderFieldAsAnOutsideWriterStoredIt) {
    HandQueue q;
    putI16(q.bytes, 4, 2);
    putText(q.bytes, 6, "/pics/relink/");
    putText(q.bytes, 135, "/pics/add/");
    q.bytes[264] = 2;
    q.bytes[265] = 1;
    q.bytes[266] = 1;
    // Value 2 still leaves the default sound usable: DefaultSound is filled further down. Value 1
    // would empty it, as the normalisation cases show.
    q.bytes[271] = 2;
    q.bytes[272] = 1;
    q.bytes[273] = 1;
    q.bytes[274] = 1;
    putI16(q.bytes, 276, 600);
    putI16(q.bytes, 278, 800);
    q.bytes[280] = 1;
    q.bytes[281] = 0;
    putI16(q.bytes, 282, 300);
    putI16(q.bytes, 284, 400);
    q.bytes[286] = 1;
    putI16(q.bytes, 288, 320);
    putI16(q.bytes, 290, 240);
    putText(q.bytes, 293, "/sounds/ding.wav");
    // The display order names slots, not positions: position 0 shows slot 3 and position 1 shows
    // slot 1. The slot table is indexed by slot minus one and holds the slot's own number, or 0
    // when it is free, hence 1, 0, 3 in the checks below.
    q.entries({3, 1});
    q.addRecord(1, "/pics/one.jpg");
    Bytes& r = q.record(3);
    // Blanks in front and a tab behind: ImagePath is expected without both.
    putText(r, 0, "  /pics/three.jpg\t");
    putI32(r, 256, 0x2B5A6C21);
    r[260] = 1;
    r[261] = 24;
    putI16(r, 264, 1600);
    putI16(r, 266, 1200);
    r[268] = 1;
    r[269] = 1;
    r[270] = 1;
    putI16(r, 272, 640);
    putI16(r, 274, 480);
    r[276] = 2;
    putText(r, 277, "/sounds/own.mid");
    // The thumbnail area starts at 1119 and holds 4000 bytes, so its last byte lies at 1119 + 3999
    // = 5118. Marking both ends catches an area that is shifted or cut short.
    r[1119] = 0xFF;
    r[1120] = 0xD8;
    r[5118] = 0x77;
    q.commit();
    writeFile(startup.QueueFileName, q.bytes);

    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_TRUE(messages().empty());
    const QueueHeader& h = queue->Header;
    EXPECT_EQ(h.Signature(), "QU3");
    EXPECT_EQ(h.LastPosition(), 2);
    EXPECT_EQ(h.RelinkFolder(), "/pics/relink/");
    EXPECT_EQ(h.ImageFolder(), "/pics/add/");
    EXPECT_EQ(h.DisplayOrder(), 2);
    EXPECT_EQ(h.GammaOn(), 1);
    EXPECT_EQ(h.SortedByName(), 1);
    EXPECT_EQ(h.EntryCount(), 2);
    EXPECT_EQ(h.DefaultSoundOff(), 2);
    EXPECT_EQ(h.StartWithFirst(), 1);
    EXPECT_EQ(h.DefaultTiled(), 1);
    EXPECT_EQ(h.LargeResizeMode(), 1);
    EXPECT_EQ(h.LargeFixedHeight(), 600);
    EXPECT_EQ(h.LargeFixedWidth(), 800);
    EXPECT_EQ(h.LargeFixedSize(), 1);
    EXPECT_EQ(h.SmallResizeMode(), 0);
    EXPECT_EQ(h.SmallFixedHeight(), 300);
    EXPECT_EQ(h.SmallFixedWidth(), 400);
    EXPECT_EQ(h.SmallFixedSize(), 1);
    EXPECT_EQ(h.ThresholdWidth(), 320);
    EXPECT_EQ(h.ThresholdHeight(), 240);
    EXPECT_EQ(h.FolderQueue(), 0);
    EXPECT_EQ(h.DefaultSoundFile(), "/sounds/ding.wav");
    EXPECT_EQ(h.EntryOrder(0), 3);
    EXPECT_EQ(h.EntryOrder(1), 1);
    EXPECT_EQ(h.SlotTable(0), 1);
    EXPECT_EQ(h.SlotTable(1), 0);
    EXPECT_EQ(h.SlotTable(2), 3);
    // The stored position 2 survives because it does not exceed the two entries and the display
    // order is 2. With order 1 the start-with-first flag set above would have turned it into 0.
    EXPECT_EQ(queue->CurrentPosition, 2);
    EXPECT_EQ(queue->RelinkFolder, "/pics/relink/");
    EXPECT_EQ(queue->ImageFolder, "/pics/add/");
    EXPECT_EQ(queue->DefaultSound, "/sounds/ding.wav");

    // The load brings in the header; a record comes into queue->Record by its own read, addressed
    // by slot number and not by position in the display order.
    ASSERT_TRUE(ReadImageRecord(ctx, *queue, 3));
    const ImageRecord& rec = queue->Record;
    EXPECT_EQ(rec.ImagePath(), "/pics/three.jpg");
    EXPECT_EQ(rec.FileStamp(), 0x2B5A6C21);
    EXPECT_EQ(rec.Tiled(), 1);
    EXPECT_EQ(rec.ColorBits(), 24);
    EXPECT_EQ(rec.PictureWidth(), 1600);
    EXPECT_EQ(rec.PictureHeight(), 1200);
    EXPECT_EQ(rec.HasThumbnail(), 1);
    EXPECT_EQ(rec.ResizeMode(), 1);
    EXPECT_EQ(rec.FixedSize(), 1);
    EXPECT_EQ(rec.FixedWidth(), 640);
    EXPECT_EQ(rec.FixedHeight(), 480);
    EXPECT_EQ(rec.SoundChoice(), 2);
    EXPECT_EQ(rec.SoundFile(), "/sounds/own.mid");
    ASSERT_EQ(rec.Thumbnail().size(), 4000u);
    EXPECT_EQ(rec.Thumbnail()[0], 0xFF);
    EXPECT_EQ(rec.Thumbnail()[1], 0xD8);
    EXPECT_EQ(rec.Thumbnail()[3999], 0x77);
}

// The reverse of the test before: values go in through the setters and are looked up by raw
// offset. The first load creates the file, which the later header write needs, since that write
// does not create one.
TEST_F(QueueFileTest, WritesFieldsWhereAnOutsideReaderFindsThem) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    QueueHeader& h = queue->Header;
    h.SetLastPosition(-2);  // stored as written, two's complement
    ASSERT_TRUE(h.SetRelinkFolder("/r/"));
    ASSERT_TRUE(h.SetImageFolder("/i/"));
    h.SetDisplayOrder(2);
    h.SetGammaOn(1);
    h.SetSortedByName(1);
    h.SetDefaultSoundOff(2);
    h.SetStartWithFirst(1);
    h.SetDefaultTiled(1);
    h.SetLargeResizeMode(1);
    h.SetLargeFixedHeight(1500);
    h.SetLargeFixedWidth(2048);
    h.SetLargeFixedSize(1);
    h.SetSmallResizeMode(0);
    h.SetSmallFixedHeight(100);
    h.SetSmallFixedWidth(120);
    h.SetSmallFixedSize(1);
    h.SetThresholdWidth(444);
    h.SetThresholdHeight(333);
    h.SetFolderQueue(1);
    ASSERT_TRUE(h.SetDefaultSoundFile("/s.wav"));
    // The count must be raised before AllocateSlot, which enters the new slot at position count -
    // 1. Here that puts slot 1 into EntryOrder(0) and marks SlotTable(0), the two words read back
    // at 1600 and 13600.
    h.SetEntryCount(1);
    EXPECT_EQ(AllocateSlot(*queue), 1);
    ASSERT_TRUE(WriteQueueHeader(ctx, *queue));

    ImageRecord& r = queue->Record;
    // A new record takes its tiled flag from the header, but its fixed size from the two
    // arguments: 1024 x 768 is stored, not the header's 2048 x 1500. The resize mode starts at 3
    // and the fixed-size flag at 0, although the header's large settings are both 1.
    ASSERT_TRUE(r.InitNewRecord("/i/a.png", h, 1024, 768));
    r.SetFileStamp(-123456789);
    r.SetColorBits(8);
    r.SetPictureWidth(320);
    r.SetPictureHeight(200);
    r.SetHasThumbnail(1);
    r.SetSoundChoice(1);
    ASSERT_TRUE(r.SetSoundFile("/own.wav"));
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(r.SetThumbnail(jpeg));
    ASSERT_TRUE(WriteImageRecord(ctx, *queue, 1));

    const Bytes b = readFile(startup.QueueFileName);
    // The header takes 25600 bytes and each slot 5120. Slot 1 is the highest one written, so the
    // file ends after it: 25600 + 2 * 5120 = 35840.
    ASSERT_EQ(b.size(), 35840u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "QU3");
    EXPECT_EQ(getI16(b, 4), -2);
    EXPECT_EQ(getText(b, 6), "/r/");
    EXPECT_EQ(getText(b, 135), "/i/");
    EXPECT_EQ(b[264], 2);
    EXPECT_EQ(b[265], 1);
    EXPECT_EQ(b[266], 1);
    EXPECT_EQ(getI16(b, 268), 1);
    EXPECT_EQ(b[271], 2);
    EXPECT_EQ(b[272], 1);
    EXPECT_EQ(b[273], 1);
    EXPECT_EQ(b[274], 1);
    EXPECT_EQ(getI16(b, 276), 1500);
    EXPECT_EQ(getI16(b, 278), 2048);
    EXPECT_EQ(b[280], 1);
    EXPECT_EQ(b[281], 0);
    EXPECT_EQ(getI16(b, 282), 100);
    EXPECT_EQ(getI16(b, 284), 120);
    EXPECT_EQ(b[286], 1);
    EXPECT_EQ(getI16(b, 288), 444);
    EXPECT_EQ(getI16(b, 290), 333);
    EXPECT_EQ(b[292], 1);
    EXPECT_EQ(getText(b, 293), "/s.wav");
    EXPECT_EQ(getI16(b, 1600), 1);
    EXPECT_EQ(getI16(b, 13600), 1);

    // A slot starts at 25600 + slot * 5120 with no minus one, so slot 1 lies at 30720 and the
    // space of slot 0 stays unused.
    const std::size_t at = 25600 + 5120;
    const Bytes rec(b.begin() + std::ptrdiff_t(at), b.end());
    EXPECT_EQ(getText(rec, 0), "/i/a.png");
    EXPECT_EQ(getI32(rec, 256), -123456789);
    EXPECT_EQ(rec[260], 1);  // tiled, as the header's default says
    EXPECT_EQ(rec[261], 8);
    EXPECT_EQ(getI16(rec, 264), 320);
    EXPECT_EQ(getI16(rec, 266), 200);
    EXPECT_EQ(rec[268], 1);
    EXPECT_EQ(rec[269], 3);
    EXPECT_EQ(rec[270], 0);
    EXPECT_EQ(getI16(rec, 272), 1024);
    EXPECT_EQ(getI16(rec, 274), 768);
    EXPECT_EQ(rec[276], 1);
    EXPECT_EQ(getText(rec, 277), "/own.wav");
    EXPECT_EQ(rec[1119], 0xFF);
    EXPECT_EQ(rec[1122], 0xD9);
    // Slot 0 is never written: the gap before slot 1 reads as zeros.
    for (std::size_t i = 25600; i < 30720; ++i) ASSERT_EQ(b[i], 0) << i;
}

// A missing file is not an error as long as its folder exists: the load writes an empty header,
// reports Loaded and calls the hooks as for any other queue.
TEST_F(QueueFileTest, MissingFileIsCreatedAsAnEmptyHeader) {
    RecordingHooks hooks;
    ASSERT_EQ(LoadQueueFile(ctx, *queue, &hooks), LoadResult::Loaded);
    const Bytes b = readFile(startup.QueueFileName);
    ASSERT_EQ(b.size(), 25600u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "QU3");
    EXPECT_EQ(getI16(b, 268), 0);
    EXPECT_EQ(getText(b, 135), folder + "/");
    EXPECT_EQ(b[264], 1);  // sequential
    // These offsets lie between the stored fields and belong to none of them. They must be zero,
    // so that no leftover memory gets into the file.
    for (std::size_t at : {3u, 267u, 270u, 275u, 287u}) EXPECT_EQ(b[at], 0) << at;
    // Runs to the end of the header and so covers the entry order from 1600 and the slot table
    // from 13600: a new queue has no entry and no slot in use.
    for (std::size_t at = 549; at < 25600; ++at) ASSERT_EQ(b[at], 0) << at;
    EXPECT_EQ(queue->ImageFolder, folder + "/");
    EXPECT_FALSE(queue->QueueFileBusy);
    EXPECT_EQ(hooks.captions, (std::vector<std::string>{"Q: untitled (0 Files)"}));
    EXPECT_EQ(hooks.optionsShown.size(), 1u);
}

TEST_F(QueueFileTest, OldFormatsAreReportedAndLeftUntouched) {
    // The content is only 4000 bytes, shorter than a header, yet it must be reported as old and
    // not replaced as damaged. The signature therefore has to be looked at before the length.
    for (const char* signature : {"QU2", "QUE"}) {
        const std::string old = file(std::string("old") + signature + ".qu3");
        Bytes content(4000, 0x5A);
        std::memcpy(content.data(), signature, 3);
        writeFile(old, content);
        startup.QueueFileName = old;
        queue->Header.SetEntryCount(7);  // the header in memory stays as it was

        // Messages add up across loads, so the list is emptied to compare just the one from this
        // signature.
        platform.fakeDialogs.messages.clear();
        EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::OldFormat);
        EXPECT_EQ(
            messages(),
            (std::vector<std::string>{
                old +
                " is an old Queue from an earlier program version.  It cannot be used by "
                "this version of Moravin.  Change to another queue (QU3) or start a new one."}));
        EXPECT_EQ(readFile(old), content);
        EXPECT_EQ(queue->Header.EntryCount(), 7);
        EXPECT_FALSE(queue->QueueFileBusy);
    }
    // The lower-case form is not the old signature: it is replaced like any other content.
    startup.QueueFileName = file("other.qu3");
    // After the refusals a well-formed queue still loads through the same state, and its count of
    // 1 takes the place of the 7 left in memory.
    HandQueue good;
    good.entries({1});
    good.addRecord(1, "/a.jpg");
    writeFile(startup.QueueFileName, good.bytes);
    EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(queue->Header.EntryCount(), 1);
}

// Content that is neither a current nor an old queue is overwritten. The new header is built from
// the one in memory, so that header must not be cleared before the load; its options then pass
// through normalisation: order 7 becomes 1, gamma 5 becomes 1 and sound-off 9 becomes 1.
TEST_F(QueueFileTest, OtherContentIsReplacedByAnEmptyHeaderKeepingTheOptions) {
    // The options of the queue used before carry over, normalised.
    queue->Header.SetDisplayOrder(7);
    queue->Header.SetGammaOn(5);
    queue->Header.SetSortedByName(0);
    queue->Header.SetDefaultSoundOff(9);
    queue->Header.SetLargeResizeMode(1);
    ASSERT_TRUE(queue->Header.SetRelinkFolder(folder));             // exists: kept
    ASSERT_TRUE(queue->Header.SetImageFolder("/no/such/folder/"));  // does not: installation folder
    // The samples cover a signature in the wrong case, an empty file, one shorter than the
    // signature and unrelated bytes. Each pass starts from the header the last one left, so the
    // options must also survive repeated resets unchanged.
    for (const std::string content : {"qu3 lower case", "", "QU", "JFIF and a lot more bytes"}) {
        writeFile(startup.QueueFileName, Bytes(content.begin(), content.end()));
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded) << content;
        const Bytes b = readFile(startup.QueueFileName);
        ASSERT_EQ(b.size(), 25600u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "QU3");
        EXPECT_EQ(getI16(b, 268), 0);
    }
    const QueueHeader& h = queue->Header;
    EXPECT_EQ(h.DisplayOrder(), 1);
    EXPECT_EQ(h.GammaOn(), 1);
    EXPECT_EQ(h.SortedByName(), 0);
    EXPECT_EQ(h.DefaultSoundOff(), 1);
    EXPECT_EQ(h.LargeResizeMode(), 1);
    // An existing folder is kept exactly as set, here without a trailing separator, while the
    // replaced image folder carries one.
    EXPECT_EQ(h.RelinkFolder(), folder);
    EXPECT_EQ(h.ImageFolder(), folder + "/");
}

// Value 2 is valid for both the display order and the sound-off option, so a reset must not reduce
// either to 1. What describes the old content goes: folder flag, entry count, slot table and entry
// order.
TEST_F(QueueFileTest, ResetKeepsRandomOrderAndTheNoDefaultSoundValueTwo) {
    queue->Header.SetDisplayOrder(2);
    queue->Header.SetDefaultSoundOff(2);
    queue->Header.SetFolderQueue(1);
    queue->Header.SetEntryCount(3);
    queue->Header.SetSlotTable(4, 5);
    queue->Header.SetEntryOrder(0, 5);
    ResetQueueHeader(ctx, *queue);
    EXPECT_EQ(queue->Header.DisplayOrder(), 2);
    EXPECT_EQ(queue->Header.DefaultSoundOff(), 2);
    EXPECT_EQ(queue->Header.FolderQueue(), 0);
    EXPECT_EQ(queue->Header.EntryCount(), 0);
    EXPECT_EQ(queue->Header.SlotTable(4), 0);
    EXPECT_EQ(queue->Header.EntryOrder(0), 0);
}

// Each case changes some bytes of a valid queue with ten entries and checks the state after the
// load. The expected numbers rest on a test screen of 1024 x 768. The lambdas are held as plain
// function pointers, so they cannot capture anything.
TEST_F(QueueFileTest, NormalisesTheHeaderOnLoad) {
    struct Case {
        const char* what;
        void (*store)(Bytes&);
        void (*check)(const QueueState&);
    };
    const Case cases[] = {
        {"threshold below 32 gives half the screen",
         [](Bytes& b) {
             // Width 20 is below the minimum of 32 and height 800 is above the screen's 768, so
             // each falls back to its own half: 512 and 384.
             putI16(b, 288, 20);
             putI16(b, 290, 800);
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.ThresholdWidth(), 512);
             EXPECT_EQ(q.Header.ThresholdHeight(), 384);
         }},
        {"a threshold width above the screen's gives half the screen; the screen's own stays",
         [](Bytes& b) {
             // The upper limit is inclusive and each side is judged alone: 1025 is one too many
             // and gives 512, while 768 equals the screen height and stays.
             putI16(b, 288, 1025);
             putI16(b, 290, 768);
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.ThresholdWidth(), 512);
             EXPECT_EQ(q.Header.ThresholdHeight(), 768);
         }},
        {"fixed sizes beyond twice the screen give the screen",
         [](Bytes& b) {
             // The allowed range runs from 32 to twice the screen side. Widths 5000 and 31 both
             // become 1024; height 1536 is exactly 2 * 768 and stays, but 1537 becomes 768.
             putI16(b, 284, 5000);
             putI16(b, 278, 31);
             putI16(b, 282, 1536);
             putI16(b, 276, 1537);
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.SmallFixedWidth(), 1024);
             EXPECT_EQ(q.Header.LargeFixedWidth(), 1024);
             EXPECT_EQ(q.Header.SmallFixedHeight(), 1536);
             EXPECT_EQ(q.Header.LargeFixedHeight(), 768);
         }},
        {"modes and flags out of range",
         [](Bytes& b) {
             // Resize modes above 2 become 2, whatever the size of the stray value. The flags go
             // the other way: a stored 2 becomes 0 and does not count as set.
             b[274] = 3;
             b[281] = 200;
             b[280] = 2;
             b[286] = 1;
             b[272] = 2;
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.LargeResizeMode(), 2);
             EXPECT_EQ(q.Header.SmallResizeMode(), 2);
             EXPECT_EQ(q.Header.LargeFixedSize(), 0);
             EXPECT_EQ(q.Header.SmallFixedSize(), 1);
             EXPECT_EQ(q.Header.StartWithFirst(), 0);
         }},
        {"last position clamped to the entry count",
         [](Bytes& b) {
             // Position 50 is cut to the ten entries. Start-with-first is set as well but has no
             // effect here, because the display order is 2.
             putI16(b, 4, 50);
             b[264] = 2;
             b[272] = 1;
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.LastPosition(), 10);
             EXPECT_EQ(q.CurrentPosition, 10);
         }},
        {"sequential order starting with the first",
         [](Bytes& b) {
             // The same position and flag as in the case before, but with order 1: now the
             // start-with-first flag wins and the position becomes 0 instead of 10.
             putI16(b, 4, 50);
             b[264] = 1;
             b[272] = 1;
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.Header.LastPosition(), 0);
             EXPECT_EQ(q.CurrentPosition, 0);
         }},
        {"negative last position", [](Bytes& b) { putI16(b, 4, -4); },
         [](const QueueState& q) { EXPECT_EQ(q.Header.LastPosition(), 0); }},
        {"blank folders fall back to the installation folder",
         [](Bytes& b) {
             putText(b, 6, "   ");
             // Besides the leading blank, the control byte 0x01 at the end is dropped too, which
             // leaves /x/.
             putText(b, 135, " /x/\x01");
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.RelinkFolder.back(), '/');
             EXPECT_NE(q.RelinkFolder, "   ");
             EXPECT_EQ(q.ImageFolder, "/x/");
         }},
        // A folder a writer stored without its separator still has file names appended to it;
        // a Linux folder keeps a trailing space of its name, a Windows one its blanks trimmed.
        {"folders without their separator get one",
         [](Bytes& b) {
             // The blank at the end belongs to the folder's name, so the separator is added behind
             // it. Trimming first would give /r/name/, a different folder.
             putText(b, 6, "/r/name ");
             putText(b, 135, "/pics");
         },
         [](const QueueState& q) {
             EXPECT_EQ(q.RelinkFolder, "/r/name /");
             EXPECT_EQ(q.ImageFolder, "/pics/");
         }},
        {"a folder stored by a Windows copy", [](Bytes& b) { putText(b, 135, "C:\\pics\\  "); },
         [](const QueueState& q) { EXPECT_EQ(q.ImageFolder, "C:\\pics\\"); }},
        {"default sound off",
         [](Bytes& b) {
             // The path is stored, but sound-off is 1, so the state's DefaultSound must be empty
             // even though the header names a file.
             putText(b, 293, "/s.wav");
             b[271] = 1;
         },
         [](const QueueState& q) { EXPECT_EQ(q.DefaultSound, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandQueue q;
        std::vector<int> slotList;
        for (int s = 1; s <= 10; ++s) {
            slotList.push_back(s);
            q.addRecord(s, "/p" + std::to_string(s) + ".jpg");
        }
        q.entries(slotList);
        // Sequential order and thresholds of 100 are valid starting values, so a case sees only
        // the effect of its own bytes.
        q.bytes[264] = 1;
        putI16(q.bytes, 288, 100);
        putI16(q.bytes, 290, 100);
        // Must come after the defaults and the entries; otherwise they would overwrite what the
        // case stores.
        c.store(q.bytes);
        writeFile(startup.QueueFileName, q.bytes);
        // All flags are set beforehand so that the check after the load proves they were cleared.
        // Indexes 0 and 5999 are the two ends of the array.
        queue->ShownFlags.fill(true);
        ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
        EXPECT_FALSE(queue->ShownFlags[0] || queue->ShownFlags[5999]);
        c.check(*queue);
    }
    // Normalisation is silent: none of the cases above may bring up a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(QueueFileTest, AnExistingDefaultSoundNamesTheSoundFolder) {
    // The file has to exist for its folder to be taken over. Ten bytes of 1 are enough, so the
    // load does not depend on the file being a playable sound.
    writeFile(file("ding.wav"), Bytes(10, 1));
    HandQueue q;
    putText(q.bytes, 293, file("ding.wav"));
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    EXPECT_EQ(settings.SoundFolder, folder + "/");
}

TEST_F(QueueFileTest, AFileThatCannotBeOpenedEndsTheProgram) {
    RecordingHooks hooks;
    // A folder, a named pipe (opening it for reading would wait for a writer forever) and a
    // device where the queue should be, and a path in a folder that does not exist.
    std::filesystem::create_directory(file("folder.qu3"));
    ASSERT_EQ(::mkfifo(file("pipe.qu3").c_str(), 0600), 0);
    const std::string notRegular = ". It is not a regular file.";
    // The first three paths exist but are not regular files. The last cannot even be created, as
    // its folder is missing, and gets the other message; a missing file in an existing folder
    // would simply be created.
    const std::pair<std::string, std::string> cases[] = {
        {file("folder.qu3"), notRegular},
        {file("pipe.qu3"), notRegular},
        {"/dev/zero", notRegular},
        {file("missing/q.qu3"), ". May be a permissions issue."},
    };
    for (const auto& [path, tail] : cases) {
        startup.QueueFileName = path;
        // Every failing load sets Closing, so it is cleared first to show that this path set it
        // and not the one before.
        flags.Closing = false;
        platform.fakeDialogs.messages.clear();
        EXPECT_EQ(LoadQueueFile(ctx, *queue, &hooks), LoadResult::Unusable);
        EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read " + path + tail}));
        EXPECT_TRUE(flags.Closing);
        EXPECT_FALSE(queue->QueueFileBusy);
    }
    EXPECT_EQ(hooks.ended, 4);
    // What stood at the path must still be there: an unusable target is not removed or replaced by
    // a new queue, unlike a regular file with foreign content.
    EXPECT_TRUE(std::filesystem::is_directory(file("folder.qu3")));
    EXPECT_TRUE(std::filesystem::is_fifo(file("pipe.qu3")));
    // Record and header accesses refuse the pipe at once too.
    startup.QueueFileName = file("pipe.qu3");
    EXPECT_FALSE(ReadImageRecord(ctx, *queue, 1));
    EXPECT_FALSE(WriteImageRecord(ctx, *queue, 1));
    EXPECT_FALSE(WriteQueueHeaderOnce(ctx, *queue));
}

// Slots and positions are separate: deleting an entry shifts the order but moves no record.
// AllocateSlot works on the header in memory alone, and the caller raises the entry count first.
TEST_F(QueueFileTest, RecordsAreAddressedBySlotAndFreedSlotsAreReused) {
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    QueueHeader& h = queue->Header;
    for (int k = 1; k <= 3; ++k) {
        h.SetEntryCount(k);
        EXPECT_EQ(AllocateSlot(*queue), k);
    }
    // Entry 2 (slot 2) deleted: the later entries move down.
    h.SetSlotTable(1, 0);
    // The order was 1, 2, 3 and becomes 1, 3, with a stale 3 left at index 2. The count 3 already
    // includes the entry about to be added, so AllocateSlot takes the free slot 2 and writes it
    // over that stale value.
    h.SetEntryOrder(1, 3);
    h.SetEntryCount(3);
    EXPECT_EQ(AllocateSlot(*queue), 2);
    EXPECT_EQ(h.EntryOrder(2), 2);
    EXPECT_EQ(h.SlotTable(1), 2);

    h.SetEntryCount(0);
    EXPECT_EQ(AllocateSlot(*queue), -1);  // the caller did not raise the count
    // Marks all 6000 slots as used. The count is valid now, so the -1 comes from the full table
    // and not from a count that was not raised.
    for (int s = 0; s < 6000; ++s) h.SetSlotTable(s, s + 1);
    h.SetEntryCount(6000);
    EXPECT_EQ(AllocateSlot(*queue), -1);

    // Valid slots run from 1 to 6000. Slot 0 has space in the file but is refused like the numbers
    // outside the range, and the file size below shows that no refused write touched the file.
    EXPECT_FALSE(ReadImageRecord(ctx, *queue, 0));
    EXPECT_FALSE(WriteImageRecord(ctx, *queue, 6001));
    EXPECT_FALSE(WriteImageRecord(ctx, *queue, -1));
    EXPECT_EQ(readFile(startup.QueueFileName).size(), 25600u);
}

TEST_F(QueueFileTest, EveryAccessRefusesWhileTheFileIsBusy) {
    HandQueue q;
    q.entries({1});
    q.addRecord(1, "/in/file.jpg");
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    // Gives the buffer a path that differs from the one in the file, so a read that went ahead in
    // spite of the flag would show.
    ASSERT_TRUE(queue->Record.SetImagePath("/in/memory.jpg"));
    const Bytes before = readFile(startup.QueueFileName);

    queue->QueueFileBusy = true;
    EXPECT_FALSE(ReadImageRecord(ctx, *queue, 1));
    EXPECT_EQ(queue->Record.ImagePath(), "/in/memory.jpg");
    EXPECT_FALSE(WriteImageRecord(ctx, *queue, 1));
    EXPECT_FALSE(WriteQueueHeaderOnce(ctx, *queue));
    EXPECT_FALSE(WriteQueueHeader(ctx, *queue));
    // A marker value: if the busy load replaced the header in memory, the count would become 1.
    queue->Header.SetEntryCount(99);
    EXPECT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Busy);
    EXPECT_EQ(queue->Header.EntryCount(), 99);
    // The flag belongs to whoever set it, so a refused call must not clear it on its way out.
    EXPECT_TRUE(queue->QueueFileBusy);
    EXPECT_EQ(readFile(startup.QueueFileName), before);

    queue->QueueFileBusy = false;
    EXPECT_TRUE(ReadImageRecord(ctx, *queue, 1));
    EXPECT_EQ(queue->Record.ImagePath(), "/in/file.jpg");
}

TEST_F(QueueFileTest, AFailedReadLeavesTheRecordBufferAndAHeaderWriteNeverCreatesOrCuts) {
    HandQueue q;
    q.entries({1, 2});
    q.addRecord(1, "/a.jpg");
    q.addRecord(2, "/b.jpg");
    writeFile(startup.QueueFileName, q.bytes);
    ASSERT_EQ(LoadQueueFile(ctx, *queue), LoadResult::Loaded);
    ASSERT_TRUE(queue->Record.SetImagePath("/kept.jpg"));
    // Slot 3 would start at 25600 + 3 * 5120 = 40960, just where slot 2 ends. The read finds
    // nothing there and must fail without clearing the buffer, and it has to release the busy flag
    // it took.
    EXPECT_FALSE(ReadImageRecord(ctx, *queue, 3));  // beyond the end of the file
    EXPECT_EQ(queue->Record.ImagePath(), "/kept.jpg");
    EXPECT_FALSE(queue->QueueFileBusy);

    // Writing the header patches it in place: the records stay.
    queue->Header.SetEntryCount(0);
    ASSERT_TRUE(WriteQueueHeader(ctx, *queue));
    EXPECT_EQ(readFile(startup.QueueFileName).size(), q.bytes.size());
    ASSERT_TRUE(ReadImageRecord(ctx, *queue, 2));
    EXPECT_EQ(queue->Record.ImagePath(), "/b.jpg");

    // Only the load may create the file. A header write that did so would leave a queue whose
    // entries point to records that are not there.
    std::filesystem::remove(startup.QueueFileName);
    EXPECT_FALSE(WriteQueueHeader(ctx, *queue));
    EXPECT_FALSE(std::filesystem::exists(startup.QueueFileName));
    EXPECT_FALSE(queue->QueueFileBusy);
}

// The whole text is compared, so a change of wording has to be made here as well. The 6,000 in it
// is the capacity of the slot table.
TEST_F(QueueFileTest, TheLimitMessage) {
    ShowLimitMessage(ctx);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "There are 6,000 entries in this queue.  Moravin cannot support "
                              "more, so addtional files are not allowed."}));
}

}  // namespace
}  // namespace moravin
