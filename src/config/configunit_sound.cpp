// The sound commands of the configuration window.
#include "config/configunit.h"

namespace moravin {

void TConfig::Button3Click() {}
void TConfig::mnuDefSoundClick() {}
void TConfig::mnuSoundClick() {}

}  // namespace moravin
