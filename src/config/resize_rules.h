#pragma once
// The rules of the two resize dialogs, without widgets: which size controls a side enables,
// the clamp of every stored width and height, and the fields the dialogs read and write (the
// queue header's defaults for small and large pictures and the threshold; an image record's
// own method and fixed size).
//
// Method tags: 2 None, 0 Proportional, 1 Stretch, 3 Use Default (the per-picture dialog only).
// Size tags: 0 the screen size, 1 a fixed size.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "queue/queue_layout.h"

namespace moravin {

class ImageRecord;
class QueueHeader;

inline constexpr int kMethodProportional = 0;
inline constexpr int kMethodStretch = 1;
inline constexpr int kMethodNone = 2;
inline constexpr int kMethodUseDefault = 3;
inline constexpr int kScreenSizeTag = 0;
inline constexpr int kFixedSizeTag = 1;
// Every stored width and height is at least this, and at most twice the screen's side.
inline constexpr int kSmallestResizeSide = 32;
// The per-picture dialog takes a stored side below this for a missing one.
inline constexpr int kSmallestStoredFixedSide = 16;

inline constexpr const char* kNotAnIntegerHead = "'";
inline constexpr const char* kNotAnIntegerTail = "' is not a valid integer value";
// The number conversion's message for a box that holds no integer.
std::string NotAnIntegerMessage(std::string_view text);

struct ResizeSideEnabling {
    bool sizeButtons = false;  // "Screen Size" and "Fixed Size"
    bool sizeBoxes = false;    // the width and height boxes
    bool operator==(const ResizeSideEnabling&) const = default;
};
// "None" and "Use Default" leave no size to choose; the boxes need "Fixed Size" as well.
ResizeSideEnabling ResizeSideEnablingFor(int methodTag, bool fixedSizeChecked);

int ClampResizeWidth(int width, int screenWidth);
int ClampResizeHeight(int height, int screenHeight);

// --- the default dialog (queue header) ---

// Its six boxes in the order "OK" takes them: small fixed width and height (text10, text11),
// threshold width and height (text12, text13), large fixed width and height (text14, text15).
inline constexpr int kDefaultResizeBoxes = 6;
using DefaultResizeBoxes = std::array<std::string, kDefaultResizeBoxes>;

struct DefaultResizeSide {
    int method = kMethodProportional;  // 2 None, 1 Stretch, else Proportional
    bool fixedSize = false;
    bool operator==(const DefaultResizeSide&) const = default;
};

struct DefaultResizeView {
    DefaultResizeSide small;
    DefaultResizeSide large;
    DefaultResizeBoxes boxes;  // the stored numbers in decimal
    bool operator==(const DefaultResizeView&) const = default;
};
DefaultResizeView DefaultResizeViewOf(const QueueHeader& header);

// "OK": the two sides' size and method, then each pair of boxes in turn, converted, clamped and
// stored into header. A box that holds no integer stops there: its index (0..5) is returned,
// and what was stored before it stays in header. Nothing when every box converted.
std::optional<int> StoreDefaultResize(QueueHeader& header, const DefaultResizeSide& small,
                                      const DefaultResizeSide& large,
                                      const DefaultResizeBoxes& boxes, int screenWidth,
                                      int screenHeight);

// --- the per-picture dialog (image records) ---

struct PictureResizeView {
    int method = kMethodUseDefault;
    bool fixedSize = false;
    int width = 0;
    int height = 0;
    bool operator==(const PictureResizeView&) const = default;
};
// What the dialog opens with: with no record its design state ("Use Default", "Screen Size",
// the screen size in the boxes); a method or size value outside the buttons' tags leaves that
// design state checked; a side below 16 shows the screen's.
PictureResizeView PictureResizeViewOf(const ImageRecord* record, int screenWidth, int screenHeight);

// ChosenResizeMode, ChosenFixedSize, ChosenWidth, ChosenHeight.
struct PictureResizeChoice {
    int ResizeMode = kMethodUseDefault;
    int FixedSize = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const PictureResizeChoice&) const = default;
};
// "OK": text that is no integer becomes the screen's side; each side is clamped; "Screen Size"
// stores the screen size itself.
PictureResizeChoice PictureResizeChoiceOf(int methodTag, bool screenSizeChecked,
                                          std::string_view widthText, std::string_view heightText,
                                          int screenWidth, int screenHeight);
void ApplyPictureResize(ImageRecord& record, const PictureResizeChoice& choice);
// The record fields ApplyPictureResize sets.
inline constexpr std::initializer_list<RecordField> kPictureResizeFields{
    RecordField::ResizeMode, RecordField::FixedSize, RecordField::FixedWidth,
    RecordField::FixedHeight};

}  // namespace moravin
