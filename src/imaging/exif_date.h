#pragma once
// The moment a photograph was taken, as its camera recorded it: EXIF DateTimeOriginal
// (tag 0x9003 in the EXIF directory that the first directory points to with tag 0x8769), a
// local time "YYYY:MM:DD HH:MM:SS" without a zone. Every offset is checked against the
// block's size and only those two directories are read: a block can be hostile.

#include <QDateTime>

#include <cstddef>
#include <optional>
#include <string>

namespace moravin {

// The date and time of a TIFF-structured block (byte order mark first), or nothing when the
// block is damaged, has no such tag, or holds no real date (cameras whose clock was never
// set write zeros or blanks).
std::optional<QDateTime> ExifDateTimeOriginal(const unsigned char* tiff, std::size_t size);

// The same from the first bytes of a picture file: a JPEG's APP1 "Exif" segment, or a TIFF
// file's own first directory. Nothing for other formats.
std::optional<QDateTime> ExifDateInFileStart(const unsigned char* data, std::size_t size);

// When the picture at path was taken: its EXIF date when that is a real one no later than a
// day after now, else the file's modification time; invalid when the file cannot be read.
// Reads no more than the start of the file.
QDateTime PictureDateTaken(const std::string& path, const QDateTime& now);

}  // namespace moravin
