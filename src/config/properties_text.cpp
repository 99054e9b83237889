/*
 * Turns values of a picture or queue record into the lines of text the properties panel shows, and
 * works out the thumbnail's corner. The functions keep no state: the outcome of the resize check
 * and the test for sound files are passed in, so apart from SoundFileExists nothing here touches
 * the disk itself.
 */
#include "config/properties_text.h"

#include "platform/regular_file.h"
#include "queue/paths.h"

namespace moravin {

namespace {

// 2 to the power n in decimal, exactly: doubling a decimal string n times.
std::string PowerOfTwoText(int n) {
    // Built as text because 2 to the power 255 fits no built-in integer. Doubling "8" gives 16:
    // the digit becomes 6 and the carry 1 is appended, stored as "61" and reversed to "16" on
    // return.
    std::string digits = "1";  // least significant digit first
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (char& d : digits) {
            const int v = (d - '0') * 2 + carry;
            d = char('0' + v % 10);
            carry = v / 10;
        }
        if (carry) digits.push_back(char('0' + carry));
    }
    return std::string(digits.rbegin(), digits.rend());
}

std::string TargetText(int width, int height) {
    return "Resizes to " + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::string ImageSizeText(int width, int height, int colorBits) {
    // Depths outside 0 .. 255 are clamped, so a negative one shows as 1 colour.
    const int bits = colorBits < 0 ? 0 : (colorBits > 255 ? 255 : colorBits);
    return std::to_string(width) + "x" + std::to_string(height) + "x" + PowerOfTwoText(bits) +
           " Colors";
}

std::string DefaultResizeText(bool small, int mode) {
    const std::string head = small ? "Small img: " : "Large img: ";
    switch (mode) {
        case 0:
            return head + "resize";
        case 1:
            return head + "stretch";
        default:
            return head + "no resize";
    }
}

ResizeLines ResizeStateLines(int icon, int resizeMode, ResizeCheck check, int targetWidth,
                             int targetHeight) {
    // Mode 3 takes the queue's default; here it changes only the wording, never the outcome.
    const bool useDefault = resizeMode == 3;
    // Comes before the icon is looked at, so it overrides even icon 3, which ignores the other
    // check results.
    if (check == ResizeCheck::Undetermined) return {kCouldNotBeDetermined, ""};
    switch (icon) {
        case 1:
        case 5:
            if (check == ResizeCheck::Resizes)
                return {"Tiled and Resized", TargetText(targetWidth, targetHeight)};
            if (check == ResizeCheck::NotResized) return {"Tiled, not resized", ""};
            // A check that was not made leaves the switch and ends in the "could not be
            // determined" line; the same holds for icon 2.
            break;
        case 2:
            if (check == ResizeCheck::Resizes)
                return {useDefault ? "Default (Will Resize)" : "Resized",
                        TargetText(targetWidth, targetHeight)};
            if (check == ResizeCheck::NotResized) return {"Not Resized", ""};
            break;
        case 3:
            return {useDefault ? "Default (Not Resized)" : "Not resized", ""};
        default:
            break;
    }
    return {kCouldNotBeDetermined, ""};
}

bool OwnFixedSizeUsable(int fixedSize, int fixedWidth, int fixedHeight, int screenWidth,
                        int screenHeight) {
    if (fixedSize == 0) return true;
    if (fixedSize != 1) return false;
    // On a 1920 x 1080 screen the width may be 32 .. 3840 and the height 32 .. 2160, limits
    // included.
    return fixedWidth >= 32 && fixedWidth <= 2 * screenWidth && fixedHeight >= 32 &&
           fixedHeight <= 2 * screenHeight;
}

bool SoundFileExists(const std::string& path) {
    return !path.empty() && isReadableRegularFile(path);
}

std::string DefaultSoundText(bool defaultSoundOff, const std::string& defaultSound,
                             const SoundFileTest& exists) {
    // The test runs only when the default sound is on; it must hold a callable, as calling an
    // empty std::function throws.
    if (defaultSoundOff || !exists(defaultSound)) return kNoSoundShown;
    return SplitPath(defaultSound).FileName;
}

std::string PictureSoundText(int soundChoice, const std::string& soundFile, bool defaultSoundOff,
                             const std::string& defaultSound, const SoundFileTest& exists) {
    switch (soundChoice) {
        case 0:
            if (!defaultSoundOff && exists(defaultSound))
                return "Default " + SplitPath(defaultSound).FileName;
            return "Default (None)";
        case 1:
            return "None";
        case 2:
            if (exists(soundFile)) return SplitPath(soundFile).FileName;
            return kNoSoundShown;
        default:
            return kNoSoundShown;
    }
}

ThumbnailPlace ThumbnailPlaceOver(int screenLeft, int screenTop, int width, int height) {
    // Integer division drops the half toward zero, as Trunc does for a thumbnail wider than
    // the screen too.
    return {(152 - width) / 2 + screenLeft, (114 - height) / 2 + screenTop};
}

}  // namespace moravin
