#include "saver/ssaver.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

namespace moravin {

TLumoSaverForm::TLumoSaverForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QWidget* parent)
    : QWidget(parent), ctx_(ctx), queue_(queue), loading_(loading) {
    setObjectName("LumoSaverForm");
    setWindowTitle("LumoSaverForm");
    setAttribute(Qt::WA_DeleteOnClose);
    // No window manager would honour "stay on top" for an unmanaged window, so bypass it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    FormCreate();
}

void TLumoSaverForm::FormCreate() {
    LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    winId();
    ctx_.platform.windows().setWindowClass(*windowHandle(), "TLumoSaverForm");
    ctx_.platform.windows().hideFromTaskbar(*windowHandle());
    ctx_.flags.SaverActive = true;
    show();
    activateWindow();
    grabKeyboard();
    grabMouse();
}

void TLumoSaverForm::RequestClose() {
    ctx_.flags.Closing = true;
    close();
}

void TLumoSaverForm::keyPressEvent(QKeyEvent*) { RequestClose(); }
void TLumoSaverForm::mousePressEvent(QMouseEvent*) { RequestClose(); }

void TLumoSaverForm::closeEvent(QCloseEvent* event) {
    setWindowTitle("Lumo SaverForm");
    ctx_.flags.Closing = true;
    releaseKeyboard();
    releaseMouse();
    event->accept();
}

}  // namespace moravin
