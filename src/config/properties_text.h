#pragma once
// The texts of the image properties panel (Frame1) and the rules that choose them, apart
// from the widgets: the size line, the two resize lines, the sound line, the queue defaults,
// and where the thumbnail sits over the preview screen. The panel only puts these texts into
// its labels.

#include <functional>
#include <optional>
#include <string>

namespace moravin {

inline constexpr const char* kImagePropertiesCaption = "Image Properties";
inline constexpr const char* kQueueDefaultsCaption = "Queue Defaults";
inline constexpr const char* kSeveralSelectedLine = "Set Properties for all selected images";
inline constexpr const char* kDefaultsLine1 = "Default values are used for new image additions";
inline constexpr const char* kDefaultsLine2 = "and when image-specific values are not set.";
inline constexpr const char* kNoSoundShown = "(None)";
inline constexpr const char* kCouldNotBeDetermined = "Could not be determined";

// "800x600x16777216 Colors": width, "x", height, "x", 2 to the power colorBits, " Colors".
// The power is written out exactly for any stored depth (0 .. 255).
std::string ImageSizeText(int width, int height, int colorBits);

// The queue default lines: "Small img: resize", "... stretch", "... no resize" by the mode
// (0 proportional, 1 stretch, anything else no resize); the same for "Large img: ".
std::string DefaultResizeText(bool small, int mode);

// How the resize state of one picture is known.
enum class ResizeCheck {
    NotMade,       // the icon alone decides
    Resizes,       // the picture is resized to the target
    NotResized,    // it is shown at its own size
    Undetermined,  // the record's own resize values are out of their ranges
};

struct ResizeLines {
    std::string line1;  // label18
    std::string line2;  // label19
    bool operator==(const ResizeLines&) const = default;
};

// label18 and label19 for a picture with the given list icon (1 or 5 tiled, 2 single and
// resized, 3 single and not resized, anything else unknown), its record's ResizeMode, the
// outcome of the resize check and the target size it found.
ResizeLines ResizeStateLines(int icon, int resizeMode, ResizeCheck check, int targetWidth,
                             int targetHeight);

// A record's own fixed size is usable when FixedSize is 0 (the screen size is taken) or both
// sides lie in 32 .. twice the screen's side.
bool OwnFixedSizeUsable(int fixedSize, int fixedWidth, int fixedHeight, int screenWidth,
                        int screenHeight);

// Whether a sound path names a file that can be played: a regular file that exists now.
// Folders, devices and missing paths are not.
using SoundFileTest = std::function<bool(const std::string&)>;
bool SoundFileExists(const std::string& path);

// The sound line of the queue defaults: "(None)" when the default sound is off or its file
// is missing, else the file name part of the default sound.
std::string DefaultSoundText(bool defaultSoundOff, const std::string& defaultSound,
                             const SoundFileTest& exists);

// The sound line of one picture by its SoundChoice: 0 "Default " and the default sound's file
// name (or "Default (None)"), 1 "None", 2 its own file's name (or "(None)"). A choice outside
// these shows "(None)": the line never keeps another picture's sound.
std::string PictureSoundText(int soundChoice, const std::string& soundFile, bool defaultSoundOff,
                             const std::string& defaultSound, const SoundFileTest& exists);

// The top-left corner of a thumbnail of width x height centred over a preview screen of
// 152 x 114 whose top-left corner is at screenLeft, screenTop (halves are dropped).
struct ThumbnailPlace {
    int left = 0;
    int top = 0;
    bool operator==(const ThumbnailPlace&) const = default;
};
ThumbnailPlace ThumbnailPlaceOver(int screenLeft, int screenTop, int width, int height);

}  // namespace moravin
