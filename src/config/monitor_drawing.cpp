/*
 * Draws a monitor pixel by pixel into an image and shows it in a widget of fixed size. DrawMonitor
 * paints from back to front through a small plotter, so the order of its calls decides what stays
 * visible. The widget keeps the finished image and draws it anew only when the screen colour or
 * the window's background colour has changed.
 */
#include "config/monitor_drawing.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstdlib>
#include <initializer_list>

namespace moravin {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGray(0x80, 0x80, 0x80);
const QColor kGreen(0x00, 0x80, 0x00);

// Draws the way the drawing's pens do: a width-1 line leaves out its end point, a polyline
// only its very last one; a width-2 pen covers a 2 x 2 square at each point, ends included.
class Plotter {
public:
    explicit Plotter(QImage& image) : image_(image) {}

    // The width falls back to 1 unless given, so choosing a new colour also ends a wide pen.
    void pen(const QColor& colour, int width = 1) {
        colour_ = colour.rgb();
        width_ = width;
    }
    void dot(int x, int y) {
        if (width_ == 1) return set(x, y);
        // The square reaches up and left of the point: (54, 133) covers columns 53 to 54 and rows
        // 132 to 133.
        for (int dy = -1; dy <= 0; ++dy)
            for (int dx = -1; dx <= 0; ++dx) set(x + dx, y + dy);
    }
    void line(QPoint from, QPoint to) { segment(from, to, width_ > 1); }
    void polyline(std::initializer_list<QPoint> points) {
        const QPoint* p = points.begin();
        // A corner is drawn as the start of the next segment, so only the last segment needs its
        // end point, and only with a wide pen.
        for (std::size_t i = 1; i < points.size(); ++i)
            segment(p[i - 1], p[i], width_ > 1 && i + 1 == points.size());
    }
    // Rectangles include their left and top edge, not their right and bottom one.
    void fill(int left, int top, int right, int bottom, const QColor& colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) setColour(x, y, colour.rgb());
    }
    void frame(int left, int top, int right, int bottom, const QColor& colour) {
        // All four edges lie inside the rectangle, so a second frame one pixel smaller fits right
        // within the first.
        fill(left, top, right, top + 1, colour);
        fill(left, bottom - 1, right, bottom, colour);
        fill(left, top, left + 1, bottom, colour);
        fill(right - 1, top, right, bottom, colour);
    }

private:
    void segment(QPoint from, QPoint to, bool includeEnd) {
        // Bresenham; the drawing's lines are level, upright or at 45 degrees.
        int x = from.x(), y = from.y();
        // dy is kept negative so that one error term serves both axes. On a level line dy is 0 and
        // only x steps; at 45 degrees both step each time.
        const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
        const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
        int err = dx + dy;
        // The end point is tested before drawing, which is what leaves it out. A line of no length
        // draws nothing unless the end is asked for.
        while (x != to.x() || y != to.y()) {
            dot(x, y);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        if (includeEnd) dot(x, y);
    }
    void set(int x, int y) { setColour(x, y, colour_); }
    void setColour(int x, int y, QRgb colour) {
        // Points outside the image are dropped, because setPixel accepts only valid positions.
        if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
            image_.setPixel(x, y, colour);
    }

    QImage& image_;
    QRgb colour_ = 0;
    int width_ = 1;
};

}  // namespace

QImage DrawMonitor(const QColor& boxColour, const QColor& screenColour) {
    QImage image(kMonitorWidth, kMonitorHeight, QImage::Format_RGB32);
    Plotter p(image);
    // A new QImage has undefined contents, so the whole area is filled before anything else.
    p.fill(0, 0, kMonitorWidth, kMonitorHeight, boxColour);
    p.pen(kSilver);
    p.polyline({{2, 2}, {174, 2}, {174, 128}, {2, 128}, {2, 2}});
    p.pen(kGray);
    p.polyline({{1, 129}, {176, 129}, {176, 130}, {1, 130}, {1, 129}});
    p.pen(Qt::black);
    p.line({2, 131}, {175, 131});
    // These strips cover rows 0 and 1 and columns 0 and 1, including the pixel of the grey line at
    // (1, 129).
    p.fill(0, 0, 176, 2, Qt::white);
    p.fill(0, 0, 2, 130, Qt::white);
    p.pen(Qt::white);
    // The white dots all fall where x + y is odd, so the checks run on unbroken around the top
    // left corner.
    for (int x = 3; x <= 173; x += 2) p.dot(x, 2);
    for (int x = 2; x <= 172; x += 2) p.dot(x, 3);
    for (int y = 3; y <= 129; y += 2) p.dot(2, y);
    for (int y = 4; y <= 128; y += 2) p.dot(3, y);
    p.pen(kGray);
    for (int x = 6; x <= 172; x += 2) p.dot(x, 127);
    for (int x = 5; x <= 173; x += 2) p.dot(x, 128);
    for (int y = 3; y <= 125; y += 2) p.dot(173, y);
    for (int y = 2; y <= 126; y += 2) p.dot(174, y);
    // Two nested frames, then the screen: columns 12 to 163 and rows 7 to 120, or 152 x 114
    // pixels, right up to the black frame.
    p.frame(10, 5, 166, 123, kGray);
    p.frame(11, 6, 165, 122, Qt::black);
    p.fill(12, 7, 164, 121, screenColour);
    p.pen(Qt::white);
    p.line({10, 124}, {168, 124});
    p.line({167, 5}, {167, 124});
    p.pen(kGray, 2);
    p.polyline({{54, 133}, {120, 133}, {114, 139}, {59, 139}});
    p.polyline({{66, 142}, {112, 142}, {112, 148}});
    p.pen(Qt::white, 2);
    p.line({55, 134}, {58, 137});
    p.line({64, 144}, {64, 148});
    p.pen(Qt::black, 1);
    // The line runs down to (113, 148) and back over itself, so that turning point is drawn, while
    // the final point (121, 131) is left out.
    p.polyline({{61, 140}, {113, 140}, {113, 148}, {113, 140}, {115, 140}, {121, 134}, {121, 131}});
    p.pen(kGray);
    p.polyline({{52, 149},
                {63, 149},
                {63, 141},
                {63, 149},
                {122, 149},
                {123, 150},
                {123, 153},
                {122, 154},
                {52, 154},
                {51, 153},
                {51, 149}});
    p.polyline({{97, 136}, {107, 136}, {107, 133}});
    p.pen(Qt::white);
    p.polyline({{52, 153}, {52, 150}, {123, 150}});
    p.polyline({{93, 134}, {93, 136}, {90, 136}});
    p.line({96, 134}, {96, 137});
    p.pen(Qt::black);
    p.polyline({{90, 136}, {90, 133}, {94, 133}});
    // Right and bottom are excluded, so this is a 2 x 2 square.
    p.fill(101, 134, 103, 136, kGreen);
    return image;
}

MonitorDrawing::MonitorDrawing(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background for this widget, so painting has to cover the whole area,
    // as the drawing does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kMonitorWidth, kMonitorHeight);
}

void MonitorDrawing::setScreenColour(const QColor& colour) {
    if (colour == screenColour_ && !drawing_.isNull()) return;
    screenColour_ = colour;
    // A null image marks the drawing as stale, and the next paint event makes the new one. Several
    // changes before that cost one redraw.
    drawing_ = QImage();
    update();
}

void MonitorDrawing::paintEvent(QPaintEvent*) {
    // While a transition runs, nothing is painted, and what is already on the screen stays there.
    // The callback may be unset, hence the first test.
    if (transitionRunning_ && transitionRunning_()) return;
    const QColor box = palette().color(QPalette::Window);
    // Comparing the palette at each paint picks up a changed background without a separate event
    // handler.
    if (drawing_.isNull() || box != boxColour_) {
        boxColour_ = box;
        drawing_ = DrawMonitor(box, screenColour_);
    }
    QPainter painter(this);
    // Nearest-neighbour scaling keeps each drawn pixel a whole block of device pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), drawing_);
}

}  // namespace moravin
