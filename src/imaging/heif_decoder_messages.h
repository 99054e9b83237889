#pragma once
// What the HEIF decoder process (moravin-heif-decode) tells the program through its standard
// output. A crash inside libheif or a codec there costs only that picture. Both ends run on the
// same machine, so numbers go in the machine's own byte order. Each message starts with a
// four-letter tag:
//   "SIZE" width height              the picture's size, before its pixels are decoded
//   "PICT" width height alpha pixels the picture: width * height 32-bit QRgb values, row by row
//   "FAIL" number length text        a picture_error number and its description
// Width, height, alpha and length are 32-bit unsigned, number is 32-bit signed.

#include <QImage>

#include <cstdint>
#include <string>

namespace moravin {

// The decoder program's file name; it is installed next to the program.
inline constexpr const char* kHeifDecoderName = "moravin-heif-decode";

// Descriptions longer than this are cut.
inline constexpr std::uint32_t kMaxHeifDecoderText = 4096;

// Each writes one message to `fd`; false when the reader has gone.
bool WriteHeifSize(int fd, int width, int height);
bool WriteHeifPicture(int fd, const QImage& image);  // Format_RGB32 or Format_ARGB32
bool WriteHeifFailure(int fd, std::int32_t number, const std::string& what);

// The memory the decoder process may take: a picture at the pixel limit needs about 0.7 GB in
// libheif and its codecs (a 64-megapixel photograph peaks at 0.45 GB); a file that asks for
// much more is damaged, and its decode fails there as out of memory.
inline constexpr std::uint64_t kHeifDecoderMemoryLimit = std::uint64_t(2) << 30;

// Limits this process's data (heap, anonymous mappings, thread stacks) to `bytes`; false when
// the system refuses.
bool LimitProcessMemory(std::uint64_t bytes);

// The decoder program's whole work: decodes the HEIF picture open on `inputFd` (a regular file)
// in this process, under kHeifDecoderMemoryLimit, and writes its messages to `outputFd`.
// Returns the exit status.
int ServeHeifDecode(int inputFd, int outputFd);

}  // namespace moravin
