/*
 * Two straight lines that meet at gamma 1, without clamping.
 */
#include "imaging/gamma_correction.h"

namespace moravin {

double GammaParameter(double g) {
    if (g > 1.0) return 5.0 - (g - 1.0) * 4.0;
    return (1.0 - g) * 5.0 + 5.0;
}

}  // namespace moravin
