// The resize commands of the configuration window.
#include "config/configunit.h"

namespace moravin {

void TConfig::Button2Click() {}
void TConfig::ShowDefaultResizeDialog() {}
void TConfig::ResizeSelectedPictures() {}

}  // namespace moravin
