#pragma once
// TAbout: the About box, shown modally by the configuration window and freed when it closes.
// Its icon and picture open their help pages; "System Info" shows only when the machine names
// a system-information program that exists.

#include <QDialog>

#include <memory>
#include <string>

#include "config/help.h"
#include "settings/settings_store.h"

namespace Ui {
class TAbout;
}

namespace moravin {

class TAbout : public QDialog {
    Q_OBJECT
public:
    TAbout(SettingsStore& store, HelpService& help, QSize screen, QWidget* parent = nullptr);
    ~TAbout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SystemInfoClick();

    std::unique_ptr<Ui::TAbout> ui_;
    HelpService& help_;
    std::string systemInfo_;
};

}  // namespace moravin
