#pragma once
// The queue file's two binary blocks as byte-offset tables: the 25600-byte queue header and
// the 5120-byte image record. Every read and write of a field goes through these tables (see
// LayoutBlock below); nothing else in the program knows an offset. All integers are
// little-endian; a text field is one length byte followed by its capacity of character bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace moravin {

enum class FieldKind : std::uint8_t {
    Reserved,  // bytes kept as they are
    U8,        // one unsigned byte
    I16,       // signed 16-bit
    I32,       // signed 32-bit
    Text,      // length byte + `count` character bytes
    I16Array,  // `count` signed 16-bit elements
    Bytes,     // `count` raw bytes
};

struct FieldSpec {
    int id;  // the field's enumerator, checked against its place in the table
    const char* name;
    int offset;
    int size;
    FieldKind kind;
    int count;  // text capacity, array elements or byte count; 1 otherwise
};

inline constexpr int kHeaderSize = 25600;
inline constexpr int kRecordSize = 5120;
inline constexpr int kMaxEntries = 6000;
inline constexpr int kThumbnailSize = 4000;
// Byte offset of the record of slot s (1 .. kMaxEntries); slot 0 is never used.
inline constexpr long long RecordOffset(int slot) {
    return kHeaderSize + static_cast<long long>(slot) * kRecordSize;
}

enum class HeaderField : int {
    Signature,
    Reserved3,
    LastPosition,
    RelinkFolder,
    ImageFolder,
    DisplayOrder,
    GammaOn,
    SortedByName,
    Reserved267,
    EntryCount,
    Reserved270,
    DefaultSoundOff,
    StartWithFirst,
    DefaultTiled,
    LargeResizeMode,
    Reserved275,
    LargeFixedHeight,
    LargeFixedWidth,
    LargeFixedSize,
    SmallResizeMode,
    SmallFixedHeight,
    SmallFixedWidth,
    SmallFixedSize,
    Reserved287,
    ThresholdWidth,
    ThresholdHeight,
    FolderQueue,
    DefaultSoundFile,
    Reserved549,
    SlotTable,
    EntryOrder,
};

#define MORAVIN_H(field) static_cast<int>(HeaderField::field), #field
inline constexpr std::array<FieldSpec, 31> kHeaderLayout{{
    {MORAVIN_H(Signature), 0, 3, FieldKind::Bytes, 3},
    {MORAVIN_H(Reserved3), 3, 1, FieldKind::Reserved, 1},
    {MORAVIN_H(LastPosition), 4, 2, FieldKind::I16, 1},
    {MORAVIN_H(RelinkFolder), 6, 129, FieldKind::Text, 128},
    {MORAVIN_H(ImageFolder), 135, 129, FieldKind::Text, 128},
    {MORAVIN_H(DisplayOrder), 264, 1, FieldKind::U8, 1},
    {MORAVIN_H(GammaOn), 265, 1, FieldKind::U8, 1},
    {MORAVIN_H(SortedByName), 266, 1, FieldKind::U8, 1},
    {MORAVIN_H(Reserved267), 267, 1, FieldKind::Reserved, 1},
    {MORAVIN_H(EntryCount), 268, 2, FieldKind::I16, 1},
    {MORAVIN_H(Reserved270), 270, 1, FieldKind::Reserved, 1},
    {MORAVIN_H(DefaultSoundOff), 271, 1, FieldKind::U8, 1},
    {MORAVIN_H(StartWithFirst), 272, 1, FieldKind::U8, 1},
    {MORAVIN_H(DefaultTiled), 273, 1, FieldKind::U8, 1},
    {MORAVIN_H(LargeResizeMode), 274, 1, FieldKind::U8, 1},
    {MORAVIN_H(Reserved275), 275, 1, FieldKind::Reserved, 1},
    {MORAVIN_H(LargeFixedHeight), 276, 2, FieldKind::I16, 1},
    {MORAVIN_H(LargeFixedWidth), 278, 2, FieldKind::I16, 1},
    {MORAVIN_H(LargeFixedSize), 280, 1, FieldKind::U8, 1},
    {MORAVIN_H(SmallResizeMode), 281, 1, FieldKind::U8, 1},
    {MORAVIN_H(SmallFixedHeight), 282, 2, FieldKind::I16, 1},
    {MORAVIN_H(SmallFixedWidth), 284, 2, FieldKind::I16, 1},
    {MORAVIN_H(SmallFixedSize), 286, 1, FieldKind::U8, 1},
    {MORAVIN_H(Reserved287), 287, 1, FieldKind::Reserved, 1},
    {MORAVIN_H(ThresholdWidth), 288, 2, FieldKind::I16, 1},
    {MORAVIN_H(ThresholdHeight), 290, 2, FieldKind::I16, 1},
    {MORAVIN_H(FolderQueue), 292, 1, FieldKind::U8, 1},
    {MORAVIN_H(DefaultSoundFile), 293, 256, FieldKind::Text, 255},
    {MORAVIN_H(Reserved549), 549, 1051, FieldKind::Reserved, 1051},
    {MORAVIN_H(SlotTable), 1600, 12000, FieldKind::I16Array, kMaxEntries},
    {MORAVIN_H(EntryOrder), 13600, 12000, FieldKind::I16Array, kMaxEntries},
}};
#undef MORAVIN_H

enum class RecordField : int {
    ImagePath,
    FileStamp,
    Tiled,
    ColorBits,
    Reserved262,
    PictureWidth,
    PictureHeight,
    HasThumbnail,
    ResizeMode,
    FixedSize,
    Reserved271,
    FixedWidth,
    FixedHeight,
    SoundChoice,
    SoundFile,
    Reserved533,
    Thumbnail,
    Reserved5119,
};

#define MORAVIN_R(field) static_cast<int>(RecordField::field), #field
inline constexpr std::array<FieldSpec, 18> kRecordLayout{{
    {MORAVIN_R(ImagePath), 0, 256, FieldKind::Text, 255},
    {MORAVIN_R(FileStamp), 256, 4, FieldKind::I32, 1},
    {MORAVIN_R(Tiled), 260, 1, FieldKind::U8, 1},
    {MORAVIN_R(ColorBits), 261, 1, FieldKind::U8, 1},
    {MORAVIN_R(Reserved262), 262, 2, FieldKind::Reserved, 2},
    {MORAVIN_R(PictureWidth), 264, 2, FieldKind::I16, 1},
    {MORAVIN_R(PictureHeight), 266, 2, FieldKind::I16, 1},
    {MORAVIN_R(HasThumbnail), 268, 1, FieldKind::U8, 1},
    {MORAVIN_R(ResizeMode), 269, 1, FieldKind::U8, 1},
    {MORAVIN_R(FixedSize), 270, 1, FieldKind::U8, 1},
    {MORAVIN_R(Reserved271), 271, 1, FieldKind::Reserved, 1},
    {MORAVIN_R(FixedWidth), 272, 2, FieldKind::I16, 1},
    {MORAVIN_R(FixedHeight), 274, 2, FieldKind::I16, 1},
    {MORAVIN_R(SoundChoice), 276, 1, FieldKind::U8, 1},
    {MORAVIN_R(SoundFile), 277, 256, FieldKind::Text, 255},
    {MORAVIN_R(Reserved533), 533, 586, FieldKind::Reserved, 586},
    {MORAVIN_R(Thumbnail), 1119, kThumbnailSize, FieldKind::Bytes, kThumbnailSize},
    {MORAVIN_R(Reserved5119), 5119, 1, FieldKind::Reserved, 1},
}};
#undef MORAVIN_R

// A table is sound when its fields are in enumerator order, follow each other without gap or
// overlap, cover the block exactly, and each field's size agrees with its kind.
template <std::size_t N>
constexpr bool LayoutIsSound(const std::array<FieldSpec, N>& layout, int blockSize) {
    int next = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const FieldSpec& f = layout[i];
        if (f.id != static_cast<int>(i) || f.offset != next) return false;
        int expected = f.size;
        switch (f.kind) {
            case FieldKind::U8:
                expected = 1;
                break;
            case FieldKind::I16:
                expected = 2;
                break;
            case FieldKind::I32:
                expected = 4;
                break;
            case FieldKind::Text:
                expected = f.count + 1;
                break;
            case FieldKind::I16Array:
                expected = 2 * f.count;
                break;
            case FieldKind::Bytes:
            case FieldKind::Reserved:
                expected = f.count;
                break;
        }
        if (expected != f.size) return false;
        next += f.size;
    }
    return next == blockSize;
}
static_assert(LayoutIsSound(kHeaderLayout, kHeaderSize));
static_assert(LayoutIsSound(kRecordLayout, kRecordSize));

}  // namespace moravin
