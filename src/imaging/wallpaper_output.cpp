#include "imaging/wallpaper_output.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/file_replacement.h"

namespace moravin {

namespace {

// Clears TransitionRunning however the operation ends.
struct TransitionGuard {
    explicit TransitionGuard(RunFlags& flags) : flags(flags) { flags.TransitionRunning = true; }
    ~TransitionGuard() { flags.TransitionRunning = false; }
    RunFlags& flags;
};

// The desktop's own values; a store that refuses them does not keep the picture off the desktop.
void writeDesktopValue(SettingsStore& store, const char* name, const std::string& value) {
    try {
        store.WriteRegistryString(RegistryRoot::CurrentUser, kDesktopKey, name, value);
    } catch (const RegistryWriteError&) {
    }
}

// The buffer's picture as the bitmap file's bytes; empty when there is none.
QByteArray encodeBitmap(PictureBuffer& buffer) {
    QByteArray data;
    try {
        const QImage& image = buffer.Image();
        if (image.isNull()) return {};
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "bmp");
        if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32)
                                                  : image))
            return {};
    } catch (const PictureBufferError&) {
        return {};
    }
    return data;
}

}  // namespace

bool SetWallpaperFromPicture(ProcessContext& context, PictureBuffer& wallpaperBuffer,
                             bool showTiled) {
    if (wallpaperBuffer.Contents() == 0) return false;
    TransitionGuard guard(context.flags);
    writeDesktopValue(context.store, kTileWallpaperValue, showTiled ? "1" : "0");

    const std::string& path = context.startup.WallpaperBitmapPath;
    bool written = false;
    if (!path.empty()) {
        wallpaperBuffer.SetFileName(path);
        wallpaperBuffer.SetImageFormat(FormatBmp);
        wallpaperBuffer.SetWriteCompression(0);
        // The folder may be shared ("TempDirectory" naming /tmp): the bitmap is never written
        // through the fixed name, but made aside exclusively and renamed over it, and a file
        // another user planted at the name is left alone. Without a bitmap file (full disk,
        // no temporary folder, a refused name) the desktop keeps what it shows.
        const QByteArray bitmap = encodeBitmap(wallpaperBuffer);
        written = !bitmap.isEmpty() &&
                  ReplaceFileContents(
                      path, std::string_view(bitmap.constData(), std::size_t(bitmap.size()))) ==
                      ReplaceResult::Ok;
    }
    wallpaperBuffer.ClearImage(2);

    bool applied = false;
    if (written) {
        applied = context.platform.wallpaper().applyWallpaper(path, showTiled);
        if (applied) writeDesktopValue(context.store, kWallpaperValue, path);
    }
    context.platform.eventPump().processMessages();
    return applied;
}

}  // namespace moravin
