#pragma once
// TLumoScrForm: the live preview drawn inside another program's window, whose X11 id was
// given on the command line.

#include <QWidget>

#include "settings/process_context.h"

class QWindow;

namespace moravin {

class TLumoScrForm : public QWidget {
    Q_OBJECT
public:
    explicit TLumoScrForm(ProcessContext& ctx, QWidget* parent = nullptr);

private:
    void FormCreate();
    ProcessContext& ctx_;
    QWindow* host_ = nullptr;
};

}  // namespace moravin
