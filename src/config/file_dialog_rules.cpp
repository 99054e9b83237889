/*
 * Holds the calculations behind the file dialogs as free functions without widgets or shared
 * state. They cover placing and describing the preview picture, turning filter strings into Qt
 * name filters, and working out the view style and scroll position.
 */
#include "config/file_dialog_rules.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace moravin {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // Two 32-bit factors cannot overflow the 64-bit product. Half the divisor is then added to the
    // magnitude, so 3 x 1 / 2 gives (3 + 1) / 2 = 2, and the sign is put back afterwards, giving
    // -2 for -3.
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t divisor = std::llabs(c);
    const std::int64_t magnitude = (std::llabs(product) + divisor / 2) / divisor;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}

QRect PreviewPictureRect(int width, int height) {
    // 52 and 72 below are the screen area's centre (7 + 45 and 12 + 60). A 1600x600 picture gets
    // height 45 and top 52 - 22 = 30; an 800x600 one is not wider than 4:3 and fills the area
    // exactly.
    if (width <= 0 || height <= 0) return {};
    // Wider than 4:3: the picture spans the screen's width; otherwise its height.
    if (height * 4.0 / 3.0 < width) {
        const int h = MulDiv(height, kPreviewScreenWidth, width);
        const int top = 52 - h / 2;
        return QRect(kPreviewScreenLeft, top, kPreviewScreenWidth, h);
    }
    const int w = MulDiv(width, kPreviewScreenHeight, height);
    const int left = 72 - w / 2;
    return QRect(left, kPreviewScreenTop, w, kPreviewScreenHeight);
}

std::string PictureInfoText(int width, int height, int colorDepth) {
    // The clamp to 0..62 keeps the shift defined and the result positive in 64 bits.
    const int bits = colorDepth < 0 ? 0 : colorDepth > 62 ? 62 : colorDepth;
    const std::int64_t colours = std::int64_t(1) << bits;
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(colours) +
           " Colors";
}

int PreviewDeviceDepth(int bitsTimesPlanes) {
    if (bitsTimesPlanes > 14) return 24;
    if (bitsTimesPlanes >= 9) return 8;
    if (bitsTimesPlanes >= 5 && bitsTimesPlanes <= 7) return 4;
    // Reached by 8 and by values of 4 or less, which pass unchanged.
    return bitsTimesPlanes;
}

QString CaseInsensitivePattern(const QString& mask) {
    if (mask == QLatin1String("*.*")) return QStringLiteral("*");
    QString out;
    bool inSet = false;  // a [...] set of the mask stays as written
    for (const QChar c : mask) {
        if (c == u'[') inSet = true;
        if (!inSet && c.isLetter() && c.toLower() != c.toUpper()) {
            out += u'[';
            out += c.toLower();
            out += c.toUpper();
            out += u']';
        } else {
            out += c;
        }
        if (c == u']') inSet = false;
    }
    return out;
}

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    // Steps over description and mask pairs: "Images|*.JPG;*.BMP" becomes "Images (*.[jJ][pP][gG]
    // *.[bB][mM][pP])".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& mask :
             parts[i + 1].split(QRegularExpression(QStringLiteral("[; ]+")), Qt::SkipEmptyParts))
            patterns << CaseInsensitivePattern(mask.trimmed());
        if (patterns.isEmpty()) continue;
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

bool IsDetailStyle(int listStyle) {
    // Only the low seven bits are compared, so 0x81 is a details style too.
    return (listStyle & 0x7F) == 1;
}

int ListStyleFor(bool detailView) {
    return detailView ? 1 : 3;
}

int VisibleColumns(int listWidth, int firstColumnWidth) {
    if (firstColumnWidth <= 0) return 0;
    return listWidth / firstColumnWidth;
}

int DetailScrollItem(int placeholder, int itemCount) {
    // With 10 items, item 5 gives 7; with 7 items it stays 5, as 7 would lie past the end.
    return placeholder < itemCount - 2 ? placeholder + 2 : placeholder;
}

int ListScrollColumn(const FileListPosition& position) {
    const int itemCount = position.columnItemCount <= 0 ? 6 : position.columnItemCount;
    const int columns = position.numColumns <= 0 ? 1 : position.numColumns;
    // The division is done in floating point because items per column may be fractional: 20 items
    // in 3 columns make 6.67, so item 13 lies in column 1, where integer division would give 2.
    return int(std::trunc(double(position.placeholder) / (double(itemCount) / double(columns))));
}

}  // namespace moravin
