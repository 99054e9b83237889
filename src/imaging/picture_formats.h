#pragma once
// Format detection of picture files by their first bytes. Every format code has its own
// signature test, and one file matches at most one code, so that no format's reader ever
// takes another's file (the image plugins' own detection takes an uncompressed TGA for an
// icon). The first kProbeBytes bytes of a file are enough for every test.

#include <cstdint>
#include <span>
#include <string>

namespace moravin {

inline constexpr std::size_t kProbeBytes = 4096;

struct PictureSignature {
    int code = 0;   // PictureFormatCode, or 0 when no reader takes the file
    int width = 0;  // from the header where the test reads it, else 0
    int height = 0;
    int depth = 0;         // the file's bits per pixel where the header tells, else 0
    std::string qtFormat;  // the image plugin's name for code 9 ("webp", ...)
};

// head: the file's first bytes (up to kProbeBytes); fileSize: its whole length.
PictureSignature DetectPictureFormat(std::span<const std::uint8_t> head, std::int64_t fileSize);

// The single tests, exposed for the fuzz target and the tests.
bool LooksLikePcx(std::span<const std::uint8_t> head, std::int64_t fileSize,
                  PictureSignature* out = nullptr);
bool LooksLikeTga(std::span<const std::uint8_t> head, std::int64_t fileSize,
                  PictureSignature* out = nullptr);

}  // namespace moravin
