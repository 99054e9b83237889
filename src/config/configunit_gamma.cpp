// The gamma correction command of the configuration window.
#include "config/configunit.h"

namespace moravin {

void TConfig::mnuGammaClick() {}

}  // namespace moravin
