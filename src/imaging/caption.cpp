/*
 * Builds a picture's caption and paints it onto an image. DrawPictureCaption looks up the date if
 * the mode shows one, CaptionText composes the string, and DrawCaption paints it at the size
 * CaptionPixelSize derives from the image height. An empty text leaves the image untouched.
 */
#include "imaging/caption.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "imaging/exif_date.h"
#include "queue/paths.h"
#include "settings/settings_catalogue.h"

namespace moravin {

namespace {

constexpr QChar kReplacement(0xFFFD);

QString shownName(const std::string& path) {
    QString name = QString::fromUtf8(SplitPath(path).FileName);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control) c = kReplacement;
    return name;
}

}  // namespace

QString CaptionText(int captionMode, const std::string& path, const QDateTime& taken,
                    const QLocale& locale) {
    if (captionMode != CaptionFileName && captionMode != CaptionFileNameAndDate) return {};
    QString text = shownName(path);
    // Without a valid date the file name stands alone, with no dangling dash.
    if (captionMode == CaptionFileNameAndDate && taken.isValid())
        text += QStringLiteral("  \u2013  ") + locale.toString(taken, QLocale::ShortFormat);
    return text;
}

int CaptionPixelSize(int imageHeight) {
    // A height of 1080 gives 27; a height of 100 gives 2.5, rounded to 3 and raised to 8.
    return std::max(8, int(std::lround(imageHeight / 40.0)));
}

void DrawCaption(QImage& image, const QString& text) {
    if (text.isEmpty() || image.isNull() || image.depth() < 16) return;
    const int size = CaptionPixelSize(image.height());
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double margin = size * 0.75;
    const double room = image.width() - 2 * margin;
    if (room <= 0) return;
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, room);
    QPainterPath path;
    // The point is the left end of the baseline, so the descent is taken off as well: at size 27
    // the descenders end about 20 pixels above the bottom edge.
    path.addText(QPointF(margin, image.height() - margin - metrics.descent()), font, shown);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow, then the outline, then the letters over the outline's inner half: light on
    // dark at every edge, on white pictures as on black ones.
    const double shadow = std::max(1.0, size / 16.0);
    painter.fillPath(path.translated(shadow, shadow), QColor(0, 0, 0, 140));
    // The pen is centred on the contour: at size 27 it is 4.5 wide, and the letters filled
    // afterwards leave about 2.25 of it showing outside them.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 220), std::max(1.5, size / 6.0), Qt::SolidLine,
                                  Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, QColor(245, 245, 245));
}

void DrawPictureCaption(QImage& image, int captionMode, const std::string& path) {
    if (captionMode != CaptionFileName && captionMode != CaptionFileNameAndDate) return;
    const QDateTime taken = captionMode == CaptionFileNameAndDate
                                ? PictureDateTaken(path, QDateTime::currentDateTime())
                                : QDateTime();
    DrawCaption(image, CaptionText(captionMode, path, taken, QLocale()));
}

}  // namespace moravin
