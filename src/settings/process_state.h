#pragma once
// Process-wide values: the start-up values set once by the start-up checks, and the run-time
// flags of the user-interface thread. main owns one of each; logic receives references.

#include <random>
#include <string>
#include <vector>

#include "platform/password_libraries.h"
#include "settings/picture_names.h"

namespace moravin {

enum RunModeValue : int {
    ModeUndecided = 0,
    ModeConfigure = 1,
    ModeSaver = 2,
    ModePassword = 3,
    ModePreview = 4,
};

inline constexpr const char* kApplicationTitle = "Moravin Image Screen Saver";
// The design's folder-queue mask, and what a Linux desk adds to it: "*.tif" matched ".tiff" on
// the system the design was written for; WebP, HEIC/HEIF and AVIF are what phones and browsers
// save today.
inline constexpr const char* kImageFileMask =
    "*.jpg;*.gif;*.bmp;*.pcx;*.png;*.rle;*.tif;*.tga;*.jpeg;*.jpe;*.tiff;*.webp;*.heic;*.heif;*."
    "avif";

struct StartupValues {
    int RunMode = ModeUndecided;
    // The show runs as an xscreensaver hack (RunMode is then ModeSaver): inside a window that
    // another program owns, which also owns input, grabs and locking.
    bool HackMode = false;
    WindowHandle ParentWindow = 0;
    bool ParentWindowSet = false;
    std::string InstallFolder;
    std::string TempFolder;
    std::string WallpaperBitmapPath;
    std::string ImageFileMask;
    PictureNames FolderFileList;
    int DisplayColorBits = 0;
    int OsPlatform = 0;
    int OsVersion = 0;
    std::string QueueFileName;
    // A first start's folder (see app/first_start.h), ending in '/': the queue file, missing
    // until now, is made a folder queue of it; empty otherwise, and once that queue is made.
    std::string FirstStartFolder;
};

// The process's pseudo-random generator (random picture order, effect choice); seeded from
// the clock at start-up except in password mode.
using RandomGenerator = std::mt19937;

struct RunFlags {
    bool Closing = false;
    bool LoadingControls = false;
    bool SaverActive = false;
    bool PasswordPromptOpen = false;
    bool StopShow = false;
    bool ChoosingPicture = false;
    bool Presenting = false;
    bool TransitionRunning = false;
    bool ListFilling = false;
    bool ListFilled = false;
};

}  // namespace moravin
