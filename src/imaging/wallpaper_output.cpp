#include "imaging/wallpaper_output.h"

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

}  // namespace

bool SetWallpaperFromPicture(ProcessContext& context, PictureBuffer& wallpaperBuffer, bool showTiled) {
    if (wallpaperBuffer.Contents() == 0) return false;
    TransitionGuard guard(context.flags);
    writeDesktopValue(context.store, kTileWallpaperValue, showTiled ? "1" : "0");

    const std::string& path = context.startup.WallpaperBitmapPath;
    bool written = false;
    if (!path.empty()) {
        try {
            wallpaperBuffer.SetFileName(path);
            wallpaperBuffer.SetImageFormat(FormatBmp);
            wallpaperBuffer.SetWriteCompression(0);
            wallpaperBuffer.SaveImage();
            written = true;
        } catch (const PictureBufferError&) {
            // No bitmap file (full disk, no temporary folder): the desktop keeps what it shows.
        }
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
