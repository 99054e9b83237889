#include "config/configunit.h"

#include <QWindow>

namespace moravin {

TConfig::TConfig(ProcessContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName("Config");
    setWindowTitle(kApplicationTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(620, 460);
    FormCreate();
}

void TConfig::FormCreate() {
    LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    winId();  // the native window must exist to carry its class name
    ctx_.platform.windows().setWindowClass(*windowHandle(), "TConfig");
    ctx_.platform.windows().hideFromTaskbar(*windowHandle());
    show();
}

}  // namespace moravin
