#pragma once
// The desktop wallpaper from the last picture shown full screen. The wallpaper buffer's
// picture is written as a BMP file at WallpaperBitmapPath and handed to the desktop, tiled
// or centred as the picture was shown ("tilewallpaper" under "Control Panel\Desktop" says
// which, and "Wallpaper" there names the file, as the desktop settings keep them). The buffer
// is empty afterwards. An empty buffer changes nothing. While it runs, TransitionRunning is
// set; it is cleared again on every way out.

#include "imaging/picture_buffer.h"
#include "settings/process_context.h"

namespace moravin {

inline constexpr const char* kTileWallpaperValue = "tilewallpaper";
inline constexpr const char* kWallpaperValue = "Wallpaper";

// True when the desktop took the new wallpaper.
bool SetWallpaperFromPicture(ProcessContext& context, PictureBuffer& wallpaperBuffer,
                             bool showTiled);

}  // namespace moravin
