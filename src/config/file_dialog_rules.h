#pragma once
// The rules of the file dialogs, apart from their widgets: where the preview picture lies on
// the monitor's screen, the picture-information line, the preview box's colour depth, the
// name filters, and the view-style memory with the scroll position restored from it.

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace moravin {

// a x b / c rounded to the nearest integer, halves away from zero, over a 64-bit product;
// -1 when c is 0 or the result does not fit in 32 bits (as the system's MulDiv does).
int MulDiv(int a, int b, int c);

// The screen area of the preview monitor (x 12..131, y 7..96 inclusive).
inline constexpr int kPreviewScreenLeft = 12;
inline constexpr int kPreviewScreenTop = 7;
inline constexpr int kPreviewScreenWidth = 120;
inline constexpr int kPreviewScreenHeight = 90;

// The rectangle, in the preview box, that a picture of width x height covers: stretched into
// the screen area keeping its proportions and centred. Empty for an empty size.
QRect PreviewPictureRect(int width, int height);

// "800x600x16777216 Colors": the size and two to the power of the colour depth.
std::string PictureInfoText(int width, int height, int colorDepth);

// The colour depth of the preview box's device from its bits per pixel times planes: above 14
// counts as 24, 9 to 14 as 8, 5 to 7 as 4.
int PreviewDeviceDepth(int bitsTimesPlanes);

// A mask that matches without regard to letter case on a case-sensitive file system:
// "*.JPG" gives "*.[jJ][pP][gG]". "*.*", which matches every name, gives "*".
QString CaseInsensitivePattern(const QString& mask);

// Qt name filters from "Description|*.A;*.B|Description|*.C": one "Description (p p)" per
// pair, its patterns made case-insensitive. A trailing description without patterns is
// dropped; patterns separated by ';' or spaces.
QStringList QtNameFilters(const std::string& filter);

// The view-style memory: style 1 is the details view, every other value the list view; the
// style recorded for each (the list view's style bits: 1 details, 3 list).
bool IsDetailStyle(int listStyle);
int ListStyleFor(bool detailView);

// The list position recorded when the dialog is accepted and restored at its next opening.
struct FileListPosition {
    int placeholder = 0;      // index of the first selected item; 0 = none
    int numColumns = 0;       // columns visible in the list
    int columnItemCount = 0;  // items that fit in the list's visible area
};

// Columns visible: the list's width over the width of its first column (0 when that is not
// positive).
int VisibleColumns(int listWidth, int firstColumnWidth);

// Details view: the item to scroll into view, two below the one last chosen when there are
// that many items.
int DetailScrollItem(int placeholder, int itemCount);

// List view: the column, counted from the first, in which the item last chosen lay
// (items fill the columns top to bottom); 0 or less counts as 6 items in 1 column.
int ListScrollColumn(const FileListPosition& position);

}  // namespace moravin
