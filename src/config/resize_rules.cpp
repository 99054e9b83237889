/*
 * Carries resize settings between stored numbers and dialog values, in both directions, and limits
 * what is stored. For the queue defaults, DefaultResizeViewOf fills the boxes and
 * StoreDefaultResize takes them back in the same order, reporting the first bad one. For single
 * pictures, PictureResizeChoiceOf replaces bad input instead of reporting it, and
 * ApplyPictureResize copies the result into a record. The changes are made in memory; writing them
 * to the queue file is left to the caller.
 */
#include "config/resize_rules.h"

#include "queue/image_record.h"
#include "queue/queue_header.h"
#include "settings/conversions.h"

namespace moravin {

namespace {

// Any unknown number, kMethodUseDefault included, reads as Proportional, since the queue defaults
// have no further default to fall back on.
int viewMethod(int stored) {
    return stored == kMethodNone
               ? kMethodNone
               : (stored == kMethodStretch ? kMethodStretch : kMethodProportional);
}

int storedMethod(int tag) {
    return tag == kMethodNone ? kMethodNone
                              : (tag == kMethodStretch ? kMethodStretch : kMethodProportional);
}

}  // namespace

std::string NotAnIntegerMessage(std::string_view text) {
    return kNotAnIntegerHead + std::string(text) + kNotAnIntegerTail;
}

ResizeSideEnabling ResizeSideEnablingFor(int methodTag, bool fixedSizeChecked) {
    ResizeSideEnabling enabling;
    enabling.sizeButtons = methodTag != kMethodNone && methodTag != kMethodUseDefault;
    enabling.sizeBoxes = enabling.sizeButtons && fixedSizeChecked;
    return enabling;
}

int ClampResizeWidth(int width, int screenWidth) {
    if (width < kSmallestResizeSide) width = kSmallestResizeSide;
    // The upper limit comes last and wins if both apply: on a 1920 wide screen 5 becomes 32 and
    // 5000 becomes 3840, but a screen under 16 wide yields less than 32.
    if (width > 2 * screenWidth) width = 2 * screenWidth;
    return width;
}

int ClampResizeHeight(int height, int screenHeight) {
    if (height < kSmallestResizeSide) height = kSmallestResizeSide;
    if (height > 2 * screenHeight) height = 2 * screenHeight;
    return height;
}

DefaultResizeView DefaultResizeViewOf(const QueueHeader& header) {
    DefaultResizeView view;
    view.small = {viewMethod(header.SmallResizeMode()), header.SmallFixedSize() == 1};
    view.large = {viewMethod(header.LargeResizeMode()), header.LargeFixedSize() == 1};
    view.boxes = {
        std::to_string(header.SmallFixedWidth()), std::to_string(header.SmallFixedHeight()),
        std::to_string(header.ThresholdWidth()),  std::to_string(header.ThresholdHeight()),
        std::to_string(header.LargeFixedWidth()), std::to_string(header.LargeFixedHeight())};
    return view;
}

std::optional<int> StoreDefaultResize(QueueHeader& header, const DefaultResizeSide& small,
                                      const DefaultResizeSide& large,
                                      const DefaultResizeBoxes& boxes, int screenWidth,
                                      int screenHeight) {
    // Sizes and methods go in before any box is read, so they are changed even when a box then
    // fails.
    header.SetSmallFixedSize(small.fixedSize ? 1 : 0);
    header.SetLargeFixedSize(large.fixedSize ? 1 : 0);
    header.SetSmallResizeMode(storedMethod(small.method));
    header.SetLargeResizeMode(storedMethod(large.method));
    using Setter = void (QueueHeader::*)(int);
    struct Pair {
        Setter width;
        Setter height;
    };
    // Row i takes boxes 2i and 2i+1, so the rows must keep the box order of DefaultResizeViewOf.
    static constexpr std::array<Pair, 3> pairs{{
        {&QueueHeader::SetSmallFixedWidth, &QueueHeader::SetSmallFixedHeight},
        {&QueueHeader::SetThresholdWidth, &QueueHeader::SetThresholdHeight},
        {&QueueHeader::SetLargeFixedWidth, &QueueHeader::SetLargeFixedHeight},
    }};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::optional<int> width = ParseInteger(boxes[2 * i]);
        if (!width) return int(2 * i);
        // A pair is stored only once both halves convert: with 800, 600, 320, x the small size is
        // stored, 3 is returned and the threshold keeps its old width.
        const std::optional<int> height = ParseInteger(boxes[2 * i + 1]);
        if (!height) return int(2 * i + 1);
        (header.*pairs[i].width)(ClampResizeWidth(*width, screenWidth));
        (header.*pairs[i].height)(ClampResizeHeight(*height, screenHeight));
    }
    return std::nullopt;
}

PictureResizeView PictureResizeViewOf(const ImageRecord* record, int screenWidth,
                                      int screenHeight) {
    PictureResizeView view{kMethodUseDefault, false, screenWidth, screenHeight};
    if (!record) return view;
    const int mode = record->ResizeMode();
    if (mode >= kMethodProportional && mode <= kMethodUseDefault) view.method = mode;
    view.fixedSize = record->FixedSize() == 1;
    // Width and height fall back separately. A stored 20 shows as 20, though PictureResizeChoiceOf
    // raises it to 32 when a fixed size is confirmed.
    view.width =
        record->FixedWidth() < kSmallestStoredFixedSide ? screenWidth : record->FixedWidth();
    view.height =
        record->FixedHeight() < kSmallestStoredFixedSide ? screenHeight : record->FixedHeight();
    return view;
}

PictureResizeChoice PictureResizeChoiceOf(int methodTag, bool screenSizeChecked,
                                          std::string_view widthText, std::string_view heightText,
                                          int screenWidth, int screenHeight) {
    PictureResizeChoice choice;
    choice.Width = ClampResizeWidth(ParseInteger(widthText).value_or(screenWidth), screenWidth);
    choice.Height =
        ClampResizeHeight(ParseInteger(heightText).value_or(screenHeight), screenHeight);
    choice.FixedSize = screenSizeChecked ? 0 : 1;
    // Overrides the clamped boxes, so the screen size is stored without limits. With a fixed size
    // on a 1920 x 1080 screen, the texts abc and 10 give 1920 x 32 instead.
    if (screenSizeChecked) {
        choice.Width = screenWidth;
        choice.Height = screenHeight;
    }
    choice.ResizeMode = (methodTag >= kMethodProportional && methodTag <= kMethodUseDefault)
                            ? methodTag
                            : kMethodUseDefault;
    return choice;
}

// Sets the fields listed in kPictureResizeFields; the list and these calls must change together.
void ApplyPictureResize(ImageRecord& record, const PictureResizeChoice& choice) {
    record.SetResizeMode(choice.ResizeMode);
    record.SetFixedSize(choice.FixedSize);
    record.SetFixedWidth(choice.Width);
    record.SetFixedHeight(choice.Height);
}

}  // namespace moravin
