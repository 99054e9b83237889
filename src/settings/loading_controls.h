#pragma once
// LoadingControls for the length of a scope: set at the start, put back as it was on every way
// out, an exception included, so that a failed settings write or dialog never leaves every
// control of a window dead. Nested scopes keep an outer one's setting.

#include "settings/process_state.h"

namespace moravin {

class LoadingControlsScope {
public:
    explicit LoadingControlsScope(RunFlags& flags)
        : flag_(flags.LoadingControls), before_(flags.LoadingControls) {
        flag_ = true;
    }
    ~LoadingControlsScope() { flag_ = before_; }
    LoadingControlsScope(const LoadingControlsScope&) = delete;
    LoadingControlsScope& operator=(const LoadingControlsScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace moravin
