#pragma once
// The mapping from the user's gamma value to the picture buffer's gamma parameter.

namespace moravin {

// 5 for gamma 1; 5 - (g - 1) x 4 above 1 (1.99 gives 1.04); (1 - g) x 5 + 5 below (0.01
// gives 9.95).
double GammaParameter(double g);

}  // namespace moravin
