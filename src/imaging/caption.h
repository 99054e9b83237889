#pragma once
// The caption drawn under each picture shown, as "CaptionMode" asks: nothing, the picture's
// file name, or its file name and the date it was taken. It is drawn onto a surface's image
// after the transition, at the bottom left, in light letters with a dark outline so that it
// reads on white and on black alike; the Frame and the wallpaper never carry it.

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>

#include <string>

namespace moravin {

// The caption's text for the picture at path (bytes): its file name, shown with U+FFFD for
// bytes that are not UTF-8 and for control characters (a name may hold a line break), and for
// CaptionFileNameAndDate the date taken in the locale's short form. Empty for CaptionNone.
QString CaptionText(int captionMode, const std::string& path, const QDateTime& taken,
                    const QLocale& locale);

// The letters' pixel height on an image of this height: about 1/40 of it, never below 8.
int CaptionPixelSize(int imageHeight);

// Draws text at the bottom left of image, shortened in its middle to fit the width. Pictures
// of 256 colours or fewer (an indexed image) are left as they are.
void DrawCaption(QImage& image, const QString& text);

// The caption of the picture at path drawn onto image, as the settings ask (the date read from
// the file only when it is shown).
void DrawPictureCaption(QImage& image, int captionMode, const std::string& path);

}  // namespace moravin
