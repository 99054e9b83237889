// The sound commands of the configuration window: the queue's default sound, the sound of the
// selected pictures, and the properties panel's sound "Change..." button.
#include "config/configunit.h"

#include "config/help.h"
#include "config/soundunit.h"

namespace moravin {

void TConfig::ShowSoundDialog(int mode) {
    TSoundForm form(mode, mode == kSoundDialogPictures ? SelectedSlots() : std::vector<int>{}, ctx_,
                    queue_, *help_, this);
    form.exec();
}

void TConfig::Button3Click() {
    PreviewPause pause(*this);
    ShowSoundDialog(SelectionMode_ == 0 ? kSoundDialogDefault : kSoundDialogPictures);
    RefreshProperties();
}

void TConfig::mnuDefSoundClick() {
    PreviewPause pause(*this);
    ShowSoundDialog(kSoundDialogDefault);
    RefreshProperties();
}

void TConfig::mnuSoundClick() {
    ShowSoundDialog(kSoundDialogPictures);
    RefreshProperties();
}

}  // namespace moravin
