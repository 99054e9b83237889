#pragma once
// The open dialog's preview box: PicturePanel (150 x 131, no frame) holding PaintPanel, which
// holds PaintBox. PaintBox draws the small monitor in the desktop's colour and the previewed
// picture stretched into its screen, centred and in proportion, with a red bold "A" at the
// picture's top left for a GIF of several images. The monitor is drawn pixel for pixel and
// scaled by whole blocks; the picture is drawn at the device's resolution.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QWidget>

#include "config/picture_preview.h"

namespace moravin {

class PreviewPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPaintBox(QWidget* parent = nullptr);

    void setDesktopColour(const QColor& colour);
    void setPreview(PicturePreview preview);
    void clearPreview();
    const PicturePreview& preview() const { return preview_; }

    // The whole box as it is painted, at one pixel per box pixel (tests and screenshots).
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintOn(QPainter& painter) const;

    QColor desktopColour_ = Qt::black;
    PicturePreview preview_;
};

class PreviewPanel : public QFrame {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);
    PreviewPaintBox* paintBox() const { return paintBox_; }

private:
    PreviewPaintBox* paintBox_;
};

}  // namespace moravin
