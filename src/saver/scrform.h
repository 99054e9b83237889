#pragma once
// TLumoScrForm: the live preview drawn inside another program's window, whose X11 id was
// given on the command line.

#include <QWidget>

#include "imaging/imgresiz.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

class QWindow;

namespace moravin {

class TLumoScrForm : public QWidget {
    Q_OBJECT
public:
    TLumoScrForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QWidget* parent = nullptr);

private:
    void FormCreate();
    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
    QWindow* host_ = nullptr;
};

}  // namespace moravin
