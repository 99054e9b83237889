#include "saver/scrform.h"

#include <QPalette>
#include <QWindow>

namespace moravin {

TLumoScrForm::TLumoScrForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QWidget* parent)
    : QWidget(parent), ctx_(ctx), queue_(queue), loading_(loading) {
    setObjectName("LumoScrForm");
    setWindowTitle("LumoScrForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    FormCreate();
}

void TLumoScrForm::FormCreate() {
    LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    winId();
    ctx_.platform.windows().setWindowClass(*windowHandle(), "TLumoScrForm");
    host_ = QWindow::fromWinId(static_cast<WId>(ctx_.startup.ParentWindow));
    if (host_) windowHandle()->setParent(host_);
    resize(152, 114);
    show();
}

}  // namespace moravin
