#include "config/picture_preview.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>

#include "config/file_dialog_rules.h"
#include "imaging/picture_loading.h"

namespace moravin {

namespace {

// An existing regular file whose attributes can be read; folders and devices are not.
bool IsUsableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Loads with probing; a failure of any kind (not only the buffer's own) means not loaded.
bool LoadForPreview(PictureBuffer& buffer, const std::string& path) {
    try {
        return ProbePictureFormats(buffer, path);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

PicturePreview PreparePicturePreview(PictureBuffer& buffer, PictureBuffer& scratch,
                                     const std::string& path, int deviceBitsTimesPlanes,
                                     double devicePixelRatio) {
    PicturePreview preview;
    bool loaded = IsUsableFile(path) && LoadForPreview(buffer, path);
    if (loaded) {
        preview.width = buffer.Xresolution();
        preview.height = buffer.Yresolution();
        preview.colorDepth = buffer.ColorDepth();
        preview.info = PictureInfoText(preview.width, preview.height, preview.colorDepth);
        preview.animated = buffer.ImageFormat() == FormatGif && buffer.ImageCount() > 1;
    }
    // The palette fix and the depth match run whatever the load gave; an error in either
    // counts as a failed load.
    try {
        if (buffer.ColorDepth() == 1 && buffer.GetPaletteEntry(0) == 0 &&
            buffer.GetPaletteEntry(1) == 0)
            buffer.SetPaletteEntry(1, 0xFFFFFF);
        if (loaded) {
            // Only the drawn size is ever shown: shrinking first lets a JPEG decode at a
            // reduced DCT scale and keeps the colour reduction below small.
            const QRect drawn = PreviewPictureRect(preview.width, preview.height);
            const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
            const int w = std::max(1, int(std::ceil(drawn.width() * ratio)));
            const int h = std::max(1, int(std::ceil(drawn.height() * ratio)));
            if (preview.width > w || preview.height > h) FitPicture(buffer, scratch, w, h, 1);
        }
        const int device = PreviewDeviceDepth(deviceBitsTimesPlanes);
        if (buffer.Contents() != 0 && device < buffer.ColorDepth())
            MatchDisplayDepth(buffer, device);
        if (loaded) preview.image = buffer.GetBitmapHandle();
    } catch (const std::exception&) {
        loaded = false;
    }
    buffer.ClearImage(2);
    scratch.ClearImage(2);
    if (!loaded || preview.image.isNull()) return {};
    return preview;
}

}  // namespace moravin
