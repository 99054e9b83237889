// Before any test runs: the program modules are those of this build tree, unless the test
// command chose others.
#include <cstdlib>

namespace {
const bool kModulesChosen = [] {
    return ::setenv("MORAVIN_MODULES", MORAVIN_TEST_MODULES, 0) == 0;
}();
}  // namespace
