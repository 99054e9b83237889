// The gamma correction command of the configuration window.
#include "config/configunit.h"
#include "config/gamma.h"
#include "config/help.h"
#include "ui_configunit.h"

namespace moravin {

void TConfig::mnuGammaClick() {
    // The switch in memory is the queue header's GammaOn as loaded or last set here: the menu
    // check shows it, so a queue opened with correction on is switched off by the next click.
    bool GammaInUse = queue_.Header.GammaOn() != 0;
    if (GammaInUse) {
        GammaInUse = false;
    } else {
        PreviewPause pause(*this);
        TGammaCorr dialog(ctx_, GammaInUse, *help_, this);
        dialog.exec();
    }
    // The action toggles its own check when triggered; the mark follows the switch alone.
    ui_->mnuGamma->setChecked(GammaInUse);
    queue_.Header.SetGammaOn(GammaInUse ? 1 : 0);
    StoreQueueHeader();
}

}  // namespace moravin
