#pragma once
// The record buffer: one 5120-byte image record of a queue file, with one accessor per field.
// The picture buffer, the thumbnail maker and the slide show read and change a record only
// through these accessors. Texts are the path's bytes; a text longer than its 255-byte field
// is refused (the setter returns false and the field keeps its value).

#include <span>
#include <string>
#include <string_view>

#include "queue/layout_block.h"

namespace moravin {

class QueueHeader;

enum ResizeModeValue : int {
    ResizeProportional = 0,
    ResizeStretch = 1,
    ResizeNone = 2,
    ResizeUseDefault = 3
};
enum SoundChoiceValue : int { SoundDefault = 0, SoundNone = 1, SoundOwn = 2 };

#define MORAVIN_INT_FIELD(Name)        \
    int Name() const {                 \
        return get(RecordField::Name); \
    }                                  \
    void Set##Name(int value) {        \
        set(RecordField::Name, value); \
    }

inline constexpr int kLargestStoredSide = 32767;
constexpr int StoredPictureSide(int side) {
    return side < 0 ? 0 : (side > kLargestStoredSide ? kLargestStoredSide : side);
}

class ImageRecord : public LayoutBlock<RecordField, kRecordSize, kRecordLayout> {
public:
    // The picture's path as stored, trimmed of leading and trailing blanks and control
    // characters as every reader of a path field does.
    std::string ImagePath() const;
    std::string StoredImagePath() const { return text(RecordField::ImagePath); }
    bool SetImagePath(std::string_view path) { return setText(RecordField::ImagePath, path); }

    MORAVIN_INT_FIELD(FileStamp)
    MORAVIN_INT_FIELD(Tiled)
    MORAVIN_INT_FIELD(ColorBits)
    // The picture's size, as far as the 16-bit fields hold it: a side above 32767 is stored
    // as 32767 (never wrapped to a negative number); the picture itself keeps its real size.
    int PictureWidth() const { return get(RecordField::PictureWidth); }
    void SetPictureWidth(int value) { set(RecordField::PictureWidth, StoredPictureSide(value)); }
    int PictureHeight() const { return get(RecordField::PictureHeight); }
    void SetPictureHeight(int value) { set(RecordField::PictureHeight, StoredPictureSide(value)); }
    MORAVIN_INT_FIELD(HasThumbnail)
    MORAVIN_INT_FIELD(ResizeMode)
    MORAVIN_INT_FIELD(FixedSize)
    MORAVIN_INT_FIELD(FixedWidth)
    MORAVIN_INT_FIELD(FixedHeight)
    MORAVIN_INT_FIELD(SoundChoice)

    std::string SoundFile() const;  // trimmed, as ImagePath
    bool SetSoundFile(std::string_view path) { return setText(RecordField::SoundFile, path); }

    // The 4000 thumbnail bytes: a JPEG file, followed by leftovers of earlier thumbnails.
    std::span<const std::uint8_t> Thumbnail() const { return field(RecordField::Thumbnail); }
    // Stores JPEG data of at most 4000 bytes at the start of the field (later bytes are left
    // as they were) and returns true; longer data is refused and nothing changes.
    bool SetThumbnail(std::span<const std::uint8_t> jpeg);

    // Fills the buffer as a new image record of path: every byte 0, then the path, Tiled from
    // the header's DefaultTiled, ResizeMode Use Default and the fixed size of the screen.
    // False (and the buffer unchanged) when the path does not fit its field.
    bool InitNewRecord(std::string_view path, const QueueHeader& header, int screenWidth,
                       int screenHeight);
};

#undef MORAVIN_INT_FIELD

// Trims leading and trailing blanks and control characters (bytes up to 0x20, and 0x7F), except
// that a Linux path (one that starts with '/') keeps its trailing spaces: they are part of the
// name.
std::string TrimPathText(std::string_view text);

}  // namespace moravin
