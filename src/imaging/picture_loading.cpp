/*
 * Brings one picture file into a picture buffer and gets it ready for the screen. Detection runs
 * first, then the target size is worked out and FitPicture and MatchDisplayDepth adapt the pixels.
 * Thumbnails pass through a temporary carrier file, as JPEG, on their way between a picture buffer
 * and the queue's record buffer. The operations that touch the record's thumbnail share
 * QueueFileBusy: each returns at once when it is already set. Most buffer errors end here as a
 * message, an empty buffer or an unchanged picture, but ResampleThumbnail lets them out to its
 * caller.
 */
#include "imaging/picture_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "imaging/file_age.h"
#include "imaging/picture_pixels.h"
#include "imaging/presentation.h"
#include "queue/paths.h"
#include "settings/conversions.h"

namespace moravin {
namespace {

// Clears QueueFileBusy on every way out of the operation that set it.
struct BusyGuard {
    // The flag is set without looking at its old value and later cleared, not restored. Test it
    // before building a guard: a nested guard would release the flag while the outer operation is
    // still running.
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    bool& flag_;
};

// The carrier file of a thumbnail: created exclusively with a unique name in the private
// temporary folder, so that two processes of the program (a saver and a configuration
// window) never pick up each other's thumbnail, and nobody else can plant a file there.
// The path stays bytes; the file goes when the carrier does.
class Carrier {
public:
    // Failure does not throw; it leaves fd_ at -1, so callers ask isOpen() before they use the
    // path or the descriptor.
    explicit Carrier(ProcessContext& ctx) {
        std::string folder = ctx.platform.tempFolder().systemTempFolder();
        if (folder.empty()) folder = ctx.startup.TempFolder;
        if (folder.empty()) return;
        if (folder.back() != '/') folder += '/';
        std::string name = folder + "~tempfil.XXXXXX.tmp";
        // The 4 is the length of ".tmp", which tells mkostemps where the six X characters end.
        // They are replaced inside name itself, so name holds the real path afterwards. O_CLOEXEC
        // keeps the descriptor out of programs started later.
        fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC);
        if (fd_ >= 0) path_ = std::move(name);
    }
    ~Carrier() {
        // Without a descriptor no file was created, so there is nothing to close or unlink.
        if (fd_ < 0) return;
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // A copy would close the same descriptor and unlink the same path a second time.
    Carrier(const Carrier&) = delete;
    Carrier& operator=(const Carrier&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Asks the open descriptor on each call, so the loop in storeThumbnail gets the current length
    // after every save; -1 when fstat fails.
    std::int64_t size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? std::int64_t(st.st_size) : -1;
    }
    // Loops because pwrite may take only part of the data. An interrupted call is repeated, while
    // a result of 0 counts as failure, since retrying it could loop forever. An empty span
    // succeeds without a write.
    bool write(std::span<const std::uint8_t> bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }
    // The first `limit` bytes; what SaveImage wrote by name is read through the same file.
    QByteArray read(std::int64_t limit) const {
        // The array starts at the full limit with undefined contents; the truncate below cuts it
        // to what was really read, so a 3000-byte file gives 3000 bytes.
        QByteArray bytes(qsizetype(limit), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::pread(fd_, bytes.data() + got, std::size_t(bytes.size() - got), off_t(got));
            if (n < 0 && errno == EINTR) continue;
            // End of file and a read error both stop here, and the bytes read so far are kept.
            if (n <= 0) break;
            got += n;
        }
        bytes.truncate(got);
        return bytes;
    }

private:
    // -1 means no file; path_ is filled only when this is a valid descriptor.
    int fd_ = -1;
    std::string path_;
};

void ShowInformation(ProcessContext& ctx, const std::string& text) {
    ctx.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok,
                                      MessageIcon::Information);
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
long long RoundHalfToEven(double v) {
    return std::llrint(v);
}  // the default rounding mode is to nearest even

}  // namespace

bool LoadPictureForShow(ProcessContext& ctx, PictureBuffer& buffer, const std::string& path,
                        const std::function<void()>& closeSaverWindow) {
    // A buffer that still holds something is refused as well, so the caller has to empty it before
    // asking for the next picture.
    if (ctx.flags.StopShow || buffer.Contents() != 0) return false;
    if (ctx.flags.Closing) {
        // Once StopShow is set, later calls leave at the test above, so the window is not asked to
        // close again for each picture.
        ctx.flags.StopShow = true;
        if (ctx.flags.SaverActive && closeSaverWindow) closeSaverWindow();
        return false;
    }
    buffer.SetFileName(path);
    if (!RunFormatDetection(buffer)) {
        buffer.ClearImage(2);
        return false;
    }
    // A load without an error is not enough; the buffer must also report contents of exactly 1.
    return buffer.Contents() == 1;
}

// Groups the numbers by what the user can be told, so several errors share one text. Only some of
// the texts name the file.
std::string LoadErrorText(std::int32_t errorNumber, const std::string& fileName) {
    switch (errorNumber) {
        case 20100:
        case 20101:
        case 20103:
        case 20104:
        case 20106:
        case 20109:
        case 20130:
        case 20131:
        case 20170:
        case 20180:
        case 20181:
        case 20183:
        case 20196:
        case 20300:
            return "There was a problem reading " + fileName +
                   ".  The file may be corrupted, or the file type is not a graphics type that "
                   "this program can read.";
        case 20102:
        case 20136:
            return "The system is too low on memory for Pictovo to perform this action.";
        case 20107:
        case 20182:
        case 20184:
        case 20185:
            return "A file write error occurred.  There may be inadequate disk space available, or "
                   "the file may be read-only.";
        case 20133:
            return "This appears to be a format that has an unsupported compression scheme.  "
                   "Pictovo cannot read it.";
        case 20169:
            return "This TIFF file was compressed with LZW.  Pictovo is not licensed to read/write "
                   "LZW TIFF.  Another "
                   "application will have to be used to convert this file to uncompressed format "
                   "before Pictovo can read it.";
        case 20174:
            return fileName +
                   " is in a JPEG file type not supported by Pictovo.  Pictovo supports only JFIF "
                   "standard JPEG "
                   "files.  If you have another utility that will read this file, try loading it "
                   "and resaving it.";
        case 20201:
            return fileName + " has a colorspace (perhaps CMYK?) that this program cannot read.";
        // A number without a case of its own is shown as it is: 20105 gives "Unexpected error
        // number 20105 occurred."
        default:
            return "Unexpected error number " + std::to_string(errorNumber) +
                   " occurred.  Please contact the author to let him know this.";
    }
}

void LoadPictureChecked(ProcessContext& ctx, PictureBuffer& buffer, const std::string& path) {
    // While the program is closing, no message box opens and the buffer is left as it was.
    if (ctx.flags.Closing) return;
    // A trailing space is part of a name here: the trimmed path is tried as well, not instead.
    if (!FileExists(path) && !FileExists(TrimBlanks(path))) {
        ShowInformation(ctx, path + " does not exist or has been moved");
        buffer.ClearImage(2);
        return;
    }
    buffer.SetFileName(path);
    if (!RunFormatDetection(buffer)) {
        const PathParts parts = SplitPath(path);
        // The text is made before ClearImage, while the buffer still reports the error that ended
        // detection. Only the name part of the path is shown.
        ShowInformation(ctx, LoadErrorText(buffer.ErrorNumber(), parts.FileName));
        buffer.ClearImage(2);
    }
}

// The height is fixed for narrow pictures and the width for wide ones, and the other side is cut
// down to a whole number. 600 x 800 has a ratio of 0.75 and gives 600 * 114 / 800 = 85, so 85 x
// 114. 800 x 600 lies just above 1.33 and gives 152 x 114.
QSize ThumbnailSize(long long w, long long h) {
    long long tw, th;
    if (static_cast<long double>(w) / static_cast<long double>(h) <= 1.33L) {
        tw = w * 114 / h;
        th = 114;
    } else {
        tw = 152;
        // For a 5000 x 10 strip this is 10 * 152 / 5000 = 0, which the clamp below lifts to 1.
        th = h * 152 / w;
    }
    // A sliver of a picture still gets a thumbnail one pixel thick.
    return QSize(int(std::max(1LL, tw)), int(std::max(1LL, th)));
}

void ResampleThumbnail(PictureBuffer& source, PictureBuffer& work, QRgb background) {
    const QSize size = ThumbnailSize(source.Xresolution(), source.Yresolution());
    source.SetAssignMode(0);
    // work gets its final size before the copy, which then has to fit source into it.
    work.CreateImage(source.ColorDepth(), size.width(), size.height(), 0);
    work.SetAssignMode(3);
    work.SetResizeMode(3);
    work.CopyImageFrom(false, source, false, 0);
    // Transparent areas show the background the saver shows around the picture.
    const QImage thumbnail = work.Image();
    if (thumbnail.hasAlphaChannel())
        work.SetFromBitmap(CompositeOnBackground(thumbnail, background));
}

namespace {

// The thumbnail in work, encoded into the record buffer; QueueFileBusy is held by the caller.
void storeThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                    PictureBuffer& work, int width, int height, int depth) {
    ImageRecord& record = queue.Record;
    // The depth is recorded even when no carrier can be opened; the other fields wait until the
    // encoding is done.
    record.SetColorBits(depth);
    const Carrier carrier(ctx);
    if (!carrier.isOpen()) return;
    work.SetFileName(carrier.path());
    work.SetImageFormat(FormatJpeg);
    int quality = 95;
    std::int64_t size = 0;
    // Encodes at 95, 90 and so on until the file fits into kThumbnailSize. The quality drops
    // before the test, so the last possible pass runs at 5, after at most 19 saves.
    do {
        work.SetWriteCompression(quality);
        work.SaveImage();
        quality -= 5;
        size = carrier.size();
    } while (size > kThumbnailSize && quality >= 5);

    // Written only after the last save, so an error thrown by SaveImage leaves the record's old
    // size, thumbnail and stamp in place. Width and height are those of the full picture.
    record.SetPictureWidth(width);
    record.SetPictureHeight(height);
    record.SetHasThumbnail(1);
    const QByteArray bytes = carrier.read(kThumbnailSize);
    record.SetThumbnail(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  std::size_t(bytes.size())));
    // The stamp is taken from the picture's own file, not from the carrier.
    record.SetFileStamp(FileAge(record.ImagePath()));
    loading.RecordChanged = true;
}

}  // namespace

void CaptureThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                      PictureBuffer& source, PictureBuffer& work) {
    // Tested before the guard exists; otherwise this call would clear a flag that belongs to
    // another operation.
    if (queue.QueueFileBusy || source.Contents() == 0) return;
    BusyGuard busy(queue.QueueFileBusy);
    try {
        queue.Record.SetColorBits(source.ColorDepth());
        if (source.Xresolution() <= 0 || source.Yresolution() <= 0) return;
        // The saver shows the picture right after: its pixels are decoded once, at the scale
        // the show needs, and the thumbnail is made from them.
        if (ctx.startup.RunMode == ModeSaver) {
            // A copy takes the computed target, so planning the decode leaves the caller's loading
            // state alone.
            LoadingState planned = loading;
            if (ComputeTargetSize(ctx.settings, queue, planned, source))
                source.DecodeForSize(planned.TargetWidth, planned.TargetHeight);
            else
                source.DecodeForSize(0, 0);
        }
        ResampleThumbnail(
            source, work,
            BackgroundFill(ctx.settings.BackgroundColor, ctx.platform.desktopColor()).rgb());
        storeThumbnail(ctx, queue, loading, work, source.Xresolution(), source.Yresolution(),
                       source.ColorDepth());
    } catch (const PictureBufferError&) {
        // Thumbnails never show a message; the next showing tries again.
    }
}

void StoreThumbnail(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                    PictureBuffer& work, int width, int height, int depth) {
    // CaptureThumbnail already holds the flag and would be turned away here, which is why both
    // share the inner storeThumbnail instead of one calling the other.
    if (queue.QueueFileBusy || work.Contents() == 0) return;
    BusyGuard busy(queue.QueueFileBusy);
    try {
        storeThumbnail(ctx, queue, loading, work, width, height, depth);
    } catch (const PictureBufferError&) {
        // Thumbnails never show a message; the next showing tries again.
    }
}

void LoadThumbnail(ProcessContext& ctx, QueueState& queue, PictureBuffer& buffer) {
    if (queue.QueueFileBusy) return;
    BusyGuard busy(queue.QueueFileBusy);
    // Lives until the function returns, so the file is still there when LoadImage opens it by
    // name.
    const Carrier carrier(ctx);
    const auto thumbnail = queue.Record.Thumbnail();
    // The buffer has not been touched yet, so the exception leaves its picture alone, and the
    // guard clears the flag on the way out.
    if (!carrier.isOpen() || !carrier.write(thumbnail))
        throw ThumbnailFileError("the thumbnail could not be written to the temporary folder");
    buffer.SetFileName(carrier.path());
    // No detection is needed, because storeThumbnail encodes as JPEG.
    buffer.SetImageFormat(FormatJpeg);
    try {
        buffer.LoadImage();
    } catch (const PictureBufferError&) {
        buffer.ClearImage(2);
    }
}

bool ComputeTargetSize(const Settings& settings, const QueueState& queue, LoadingState& loading,
                       PictureBuffer& buffer) {
    return ComputeTargetSize(settings, queue, loading, buffer.Xresolution(), buffer.Yresolution());
}

bool ComputeTargetSize(const Settings& settings, const QueueState& queue, LoadingState& loading,
                       int w, int h) {
    const QueueHeader& header = queue.Header;
    const ImageRecord& record = queue.Record;
    const int mode = record.ResizeMode();
    if (mode == ResizeUseDefault) {
        // One short side is enough: with thresholds of 640 x 480, an 800 x 400 picture counts as
        // small.
        const bool small = w < header.ThresholdWidth() || h < header.ThresholdHeight();
        const int method = small ? header.SmallResizeMode() : header.LargeResizeMode();
        // Leaves before anything is written, so loading keeps its earlier values.
        if (method == ResizeNone) return false;
        loading.StretchToTarget = std::uint8_t(method);
        const bool fixed = (small ? header.SmallFixedSize() : header.LargeFixedSize()) == 1;
        if (fixed) {
            loading.TargetWidth = small ? header.SmallFixedWidth() : header.LargeFixedWidth();
            loading.TargetHeight = small ? header.SmallFixedHeight() : header.LargeFixedHeight();
        } else {
            loading.TargetWidth = settings.ScreenWidth;
            loading.TargetHeight = settings.ScreenHeight;
        }
    } else if (mode == ResizeProportional || mode == ResizeStretch) {
        // The record's own fixed size wins over the screen size, and the header's sizes play no
        // part in this branch.
        if (record.FixedSize() == 1) {
            loading.TargetWidth = record.FixedWidth();
            loading.TargetHeight = record.FixedHeight();
        } else {
            loading.TargetWidth = settings.ScreenWidth;
            loading.TargetHeight = settings.ScreenHeight;
        }
        loading.StretchToTarget = std::uint8_t(mode);
    } else {
        return false;
    }
    // When stretching, the box itself is the answer. A zero side has to leave here too, because
    // the ratios below divide by the height and may divide by r.
    if ((w == loading.TargetWidth && h == loading.TargetHeight) || w == 0 || h == 0 ||
        loading.StretchToTarget != 0)
        return true;
    // Single precision, as the proportions have always been computed.
    const float r = float(w) / float(h);
    const float t = float(loading.TargetWidth) / float(loading.TargetHeight);
    // Shrinks one side of the box to the picture's shape. For a 1920 x 1080 box, 1600 x 1200 has r
    // = 1.33 below t = 1.78 and gives 1440 x 1080; 3000 x 1000 has r = 3 and gives 1920 x 640.
    if (r >= t)
        loading.TargetHeight = int(std::nearbyintf(float(loading.TargetWidth) / r));
    else
        loading.TargetWidth = int(std::nearbyintf(float(loading.TargetHeight) * r));
    return true;
}

void FitPicture(PictureBuffer& source, PictureBuffer& work, int width, int height, int stretch) {
    if (source.Contents() == 0) return;
    try {
        const int w = source.Xresolution(), h = source.Yresolution();
        long long newWidth = width, newHeight = height;
        // The box is narrowed on one side only: 1000 x 800 into 800 x 600 compares 1.25 with 1.33
        // and gives 600 * 1.25 = 750, so 750 x 600.
        if (stretch == 0) {
            const double r = double(w) / double(h);
            const double t = double(width) / double(height);
            if (r < t)
                newWidth = RoundHalfToEven(double(height) * r);
            else
                newHeight = RoundHalfToEven(double(width) / r);
        }
        const int depth = source.ColorDepth();
        work.SetAssignMode(0);
        work.CreateImage(depth, int(std::max(1LL, newWidth)), int(std::max(1LL, newHeight)), 0);
        work.SetAssignMode(3);
        work.SetResizeMode(3);
        work.CopyImageFrom(false, source, false, 0);
        // Pixels of up to 8 bits are palette indexes and mean nothing without the source's
        // colours.
        if (depth < 9) work.CopyPaletteFrom(source);
        work.SetAssignMode(0);
        source.SetAssignMode(0);
        // The result goes back into source, so callers keep using the same buffer, and work is
        // emptied afterwards.
        source.CopyImageFrom(false, work, false, 0);
        work.ClearImage(2);
    } catch (const PictureBufferError&) {
        // The error may come while source is being overwritten, so neither buffer is kept.
        work.ClearImage(2);
        source.ClearImage(2);
    }
}

void MatchDisplayDepth(PictureBuffer& buffer, int bits) {
    try {
        // Displays of 15 bits or more skip the reduction: a 24-bit picture on a 16-bit display
        // passes through both steps unchanged.
        if (bits < buffer.ColorDepth() && bits < 15) {
            // 4 bits give 16 colours; 8 bits give 256, cut to 236 so that the 20 system colours
            // still fit into the palette.
            int colours = int(std::trunc(std::pow(2.0, bits)));
            if (colours == 256) colours = 236;
            try {
                buffer.ReduceColors(colours, colours > 235, true, true);
            } catch (const PictureBufferError&) {
                // Only this one error earns a second try with the flag on. Any other returns at
                // once and skips the promotion below too.
                if (buffer.ErrorNumber() != picture_error::PaletteNeedsFlag) return;
                buffer.ReduceColors(colours, true, true, true);
            }
            if (colours == 236) buffer.CompleteReduction();
        }
        // The depth is asked for again because a reduction may have changed it.
        if (buffer.ColorDepth() < bits) buffer.PromoteColorDepth(bits);
    } catch (const PictureBufferError&) {
        // The picture stays as it was.
    }
}

}  // namespace moravin
