#pragma once
// The window's own glyphs, drawn at two device pixels per pixel so that they stay sharp on
// scaled displays: the tool bar's "Add Image" and help buttons, and the program's icon.

#include <QIcon>
#include <QPixmap>

namespace moravin {

QIcon AddImageGlyph();
QIcon HelpGlyph();
// The program's icon: a small monitor showing a picture.
QIcon ApplicationIcon();
// The About box's picture, 54 x 50: a stack of photographs.
QPixmap AboutPicture();

}  // namespace moravin
