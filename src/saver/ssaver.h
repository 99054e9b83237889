#pragma once
// TLumoSaverForm: the full-screen saver window. It covers the primary screen, top-most and
// frameless, with keyboard and pointer grabbed; its title becomes "Lumo SaverForm" the
// moment it starts to close, so that a new saver may start.

#include <QWidget>

#include "imaging/imgresiz.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

class TLumoSaverForm : public QWidget {
    Q_OBJECT
public:
    TLumoSaverForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void RequestClose();
    ProcessContext& ctx_;
    QueueState& queue_;
    LoadingState& loading_;
};

}  // namespace moravin
