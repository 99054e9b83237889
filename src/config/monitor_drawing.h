#pragma once
// PaintBox1 of the configuration window: the drawing of a computer monitor whose screen is
// the preview picture lying over it. The drawing is made pixel for pixel at 195 x 159 and
// shown scaled by whole device pixels, so it stays crisp at any device pixel ratio.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

namespace moravin {

inline constexpr int kMonitorWidth = 195;
inline constexpr int kMonitorHeight = 159;
// The screen area of the drawing, which the preview picture covers exactly.
inline constexpr int kMonitorScreenLeft = 12;
inline constexpr int kMonitorScreenTop = 7;

// The monitor drawn on boxColour, its screen filled with screenColour (BackgroundColor).
QImage DrawMonitor(const QColor& boxColour, const QColor& screenColour);

class MonitorDrawing : public QWidget {
    Q_OBJECT
public:
    explicit MonitorDrawing(QWidget* parent = nullptr);

    void setScreenColour(const QColor& colour);
    // While it returns true a transition draws on the screen and the drawing is left alone.
    void setTransitionTest(std::function<bool()> test) { transitionRunning_ = std::move(test); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor screenColour_ = Qt::black;
    QColor boxColour_;
    QImage drawing_;
    std::function<bool()> transitionRunning_;
};

}  // namespace moravin
