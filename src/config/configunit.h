#pragma once
// TConfig: the configuration window. It loads the settings when it is created and ends the
// process when it is closed.

#include <QWidget>

#include "settings/process_context.h"

namespace moravin {

class TConfig : public QWidget {
    Q_OBJECT
public:
    explicit TConfig(ProcessContext& ctx, QWidget* parent = nullptr);

private:
    void FormCreate();
    ProcessContext& ctx_;
};

}  // namespace moravin
