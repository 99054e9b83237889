#pragma once
// Sizing and placing a dialog: the design's client size at 96 dpi, never smaller than what its
// fonts need (word-wrapped texts included, whose height depends on the width they get), centred
// on the desktop rather than on its owner.

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace moravin {

// A number box at least wide enough for `characters` digits at its font, beside its frame.
inline void FitNumberBox(QLineEdit* box, int characters) {
    const int text = box->fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
    box->setMinimumWidth(std::max(box->minimumWidth(), text + 14));
}

inline void PlaceDialogAtDesignSize(QDialog& dialog, int width, int height) {
    QSize size = QSize(width, height).expandedTo(dialog.minimumSizeHint());
    if (QLayout* layout = dialog.layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    dialog.resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}

}  // namespace moravin
