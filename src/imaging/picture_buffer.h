#pragma once
// PictureBuffer: one hidden picture buffer holding at most one picture, with the members the
// windows call (load, save, resample, recolour, palette, gamma). Pixels live in a QImage:
// Format_Indexed8 for pictures of 8 bits or fewer, Format_RGB32 (or Format_ARGB32 when the
// picture has transparency) above that. ColorDepth is the picture's own depth (1, 4, 8, 16,
// 24 or 32), not the storage format.
//
// A failing member throws PictureBufferError and leaves its code in ErrorNumber(); callers
// catch only that type. 20101 means "the file is not of the tried format".
//
// Loading runs the decoder on a worker thread while the calling (user-interface) thread waits
// and fires OnCallback every few tens of milliseconds, so the host can let pending messages
// run; a handler that sets the count to 0 abandons the load (error 20300).
//
// A JPEG is decoded lazily: LoadImage reads its header (size and depth are known at once) and
// keeps the file's bytes; the pixels are decoded at the smallest DCT scale that still covers
// what the next operation needs (CopyImageFrom with AssignMode 3 into a smaller picture), or
// in full for any other operation. Pixels decoded once serve every later operation that needs
// no more of them. A true-colour PNG is pending the same way: a reduced picture is shrunk row
// by row as the file is read, so its full size is never held. Xresolution and Yresolution are
// always the full picture's.

#include <QImage>
#include <QList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace moravin {

// Format codes of ImageFormat. Loaders try 1 to 7, then 9; code 8 is never recognised.
enum PictureFormatCode : int {
    FormatPcx = 1,
    FormatPng = 2,
    FormatBmp = 3,  // also RLE4 and RLE8 bitmaps; SaveImage writes BMP
    FormatGif = 4,  // the format that can hold several images
    FormatTga = 5,
    FormatTiff = 6,
    FormatJpeg = 7,  // SaveImage writes JPEG at WriteCompression quality
    FormatNever = 8,
    FormatOther = 9,  // any other format the image plugins read (WebP, ...)
};

// Error numbers. The texts users see for them are chosen by the checked loader.
namespace picture_error {
inline constexpr std::int32_t NotThisFormat = 20101;  // file is not of the tried format
inline constexpr std::int32_t CannotOpen = 20100;     // file missing or unreadable
inline constexpr std::int32_t TooLarge = 20103;       // above the pixel limit; reads as corrupt
inline constexpr std::int32_t CorruptData = 20104;    // decoder failed on the file's data
inline constexpr std::int32_t OutOfMemory = 20102;    //
inline constexpr std::int32_t WriteFailed = 20107;    // SaveImage could not write the file
inline constexpr std::int32_t UnsupportedCompression = 20133;
inline constexpr std::int32_t PaletteNeedsFlag =
    20166;  // ReduceColors above 235 colours needs the flag
inline constexpr std::int32_t UnsupportedJpeg = 20174;  // a JPEG kind the decoder cannot read
inline constexpr std::int32_t UnsupportedColorSpace = 20201;
inline constexpr std::int32_t LoadAbandoned = 20300;  // OnCallback set the count to 0, or Cancel
inline constexpr std::int32_t NoPicture = 20400;      // the member needs a picture; none held
inline constexpr std::int32_t BadArgument = 20401;    // size, depth, index or mode out of range
inline constexpr std::int32_t Busy = 20402;           // called again while a load is under way
inline constexpr std::int32_t CannotWriteFormat = 20403;  // SaveImage with a code other than 3 or 7
}  // namespace picture_error

// Pictures above this many pixels are refused before any pixel memory is taken.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;

class PictureBufferError : public std::runtime_error {
public:
    PictureBufferError(std::int32_t number, const std::string& what)
        : std::runtime_error(what), number_(number) {}
    std::int32_t number() const { return number_; }

private:
    std::int32_t number_;
};

// Colours in and out of the palette members are 0x00BBGGRR values.
using ColorRef = std::int32_t;

class PictureBuffer {
public:
    // Fires while a picture is decoded; count is 1, 2, 3, ... Setting it to 0 cancels.
    using CallbackHandler = std::function<void(PictureBuffer& sender, std::int16_t& count)>;

    PictureBuffer();
    ~PictureBuffer();
    PictureBuffer(const PictureBuffer&) = delete;
    PictureBuffer& operator=(const PictureBuffer&) = delete;

    // Properties.
    const std::string& FileName() const;
    void SetFileName(const std::string& path);
    int ImageNumber() const;  // 0 before loading; n >= 1 picks the n-th image of a GIF or TIFF
    void SetImageNumber(int number);
    int ImageFormat() const;
    void SetImageFormat(int code);
    int WriteCompression() const;  // 0 for BMP; JPEG quality 5..95
    void SetWriteCompression(int value);
    int AssignMode() const;  // 0: CopyImageFrom replaces; 3: resamples into the present size
    void SetAssignMode(int mode);
    int ResizeMode() const;
    void SetResizeMode(int mode);
    int ColorDepth() const;  // 0 when empty
    int Contents() const;    // 0 empty, 1 picture held
    int Xresolution() const;
    int Yresolution() const;
    void SetPicture(const QImage& picture);  // same as SetFromBitmap
    std::int32_t ErrorNumber() const;
    void SetOnCallback(CallbackHandler handler);
    // From any thread: the decode under way (or, when none is, the next one) gives up soon with
    // LoadAbandoned, whatever its decoder is doing.
    void Cancel();
    // A flag of the caller's (a worker's) that cancels this buffer's decodes as Cancel() does
    // once it is true; it must outlive them. Null: none.
    void WatchCancel(const std::atomic<bool>* flag);

    // Painting guard of the host: while set, the buffer does not paint; the next erase-background
    // request is reported as handled (true) and clears it.
    bool SuppressPaint() const;
    void SetSuppressPaint(bool on);
    bool EraseBackgroundRequest();

    // Members.
    void LoadImage();          // reads FileName as format ImageFormat
    int ImageCount();          // images in the file last loaded (or in FileName when none is)
    void SaveImage();          // writes FileName as ImageFormat 3 (BMP) or 7 (JPEG)
    void CompleteReduction();  // after ReduceColors to 236: the 20 system colours join the palette
    ColorRef GetPaletteEntry(int index);
    void PromoteColorDepth(int bits);
    void CopyPaletteFrom(PictureBuffer& source);
    void RealizePalette();  // nothing to do on true-colour displays; kept for palette displays
    void SetPaletteEntry(int index, ColorRef colour);
    void ApplyGamma(
        double parameter);  // 5 is gamma 1; applies the exponent 1/gamma to each channel
    void CreateImage(int bits, int width, int height, int reserved = 0);  // blank (black) picture
    void SetFromBitmap(const QImage& bitmap);                             // copies it in
    QImage GetBitmapHandle();                                             // a copy the caller owns
    QList<QRgb> GetPaletteHandle();  // a copy the caller owns; empty above 8 bits
    void ClearImage(int mode = 2);   // Contents 0
    // Replaces this picture by source's (AssignMode 0), or resamples source into the present
    // size (AssignMode 3): area averaging when shrinking, bilinear when enlarging.
    void CopyImageFrom(bool reserved1, PictureBuffer& source, bool reserved2 = false,
                       int reserved3 = 0);
    // Reduces to `colours` (2..256) with dithering; above 235 colours the flag must be true
    // (the 20 system colours stay free), else error 20166.
    void ReduceColors(int colours, bool flag, bool dither = true, bool optimise = true);

    // Decodes a pending picture now, at the scale that covers width x height (0 x 0: the full
    // picture), so that the operations after it that need no more take their pixels from it.
    void DecodeForSize(int width, int height);

    // Read access for drawing code: the decoded picture at full size (decodes a pending JPEG,
    // so it can throw like any member); a null image when the buffer is empty.
    const QImage& Image();

    struct State;  // the implementation's own

private:
    std::unique_ptr<State> d_;
};

}  // namespace moravin
