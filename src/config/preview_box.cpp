/*
 * Paints a small monitor with the previewed picture on its screen, and builds the nested panels
 * that hold it. The setters store a colour or a preview and ask for a repaint; the drawing itself
 * happens in paintOn, which the paint event and render() share, so the image from render() follows
 * the same steps as the widget.
 */
#include "config/preview_box.h"

#include <QFont>
#include <QPainter>
#include <QVBoxLayout>

#include "config/file_dialog_rules.h"
#include "config/preview_monitor.h"

namespace moravin {

PreviewPaintBox::PreviewPaintBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBox"));
    // Qt does not clear the background first, so paintOn must cover the whole box; the monitor
    // image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kPreviewBoxWidth, kPreviewBoxHeight);
}

void PreviewPaintBox::setDesktopColour(const QColor& colour) {
    desktopColour_ = colour;
    update();
}

void PreviewPaintBox::setPreview(PicturePreview preview) {
    preview_ = std::move(preview);
    update();
}

void PreviewPaintBox::clearPreview() {
    preview_ = PicturePreview();
    update();
}

QImage PreviewPaintBox::render() const {
    QImage image(kPreviewBoxWidth, kPreviewBoxHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    paintOn(painter);
    return image;
}

void PreviewPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOn(painter);
}

void PreviewPaintBox::paintOn(QPainter& painter) const {
    const QRect box(0, 0, kPreviewBoxWidth, kPreviewBoxHeight);
    // Whole blocks of device pixels per drawn pixel keep the monitor crisp when scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(box, DrawPreviewMonitor(palette().color(QPalette::Window), desktopColour_));
    if (preview_.empty()) return;
    // Placed by the full picture's size, not by that of the image, which may already be shrunk to
    // device pixels.
    const QRect target = PreviewPictureRect(preview_.width, preview_.height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, preview_.image);
    if (preview_.animated) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(255, 0, 0));
        // The text area runs to the box's corner, not the picture's, so a very small picture does
        // not cut the letter off.
        painter.drawText(QRect(target.topLeft(), box.bottomRight()), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("A"));
    }
}

PreviewPanel::PreviewPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PicturePanel"));
    setFrameShape(QFrame::NoFrame);
    setFixedSize(kPreviewBoxWidth, kPreviewBoxHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* paintPanel = new QWidget(this);
    paintPanel->setObjectName(QStringLiteral("PaintPanel"));
    outer->addWidget(paintPanel);
    auto* inner = new QVBoxLayout(paintPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    // Owned by its Qt parent; paintBox_ only points to it.
    paintBox_ = new PreviewPaintBox(paintPanel);
    inner->addWidget(paintBox_);
    // With the box hidden (every use but pictures) the dialog keeps its room, as it is enlarged
    // for every open dialog.
    QSizePolicy policy = sizePolicy();
    // Without this the layout around the panel would close up when it is hidden.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

}  // namespace moravin
