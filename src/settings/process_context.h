#pragma once
// References to what main owns for the whole process, handed to every main window and to
// the logic it calls. A test builds one over a fake platform.

#include "platform/platform.h"
#include "settings/process_state.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"

namespace moravin {

struct ProcessContext {
    Platform& platform;
    SettingsStore& store;
    StartupValues& startup;
    Settings& settings;
    RunFlags& flags;
    RandomGenerator& random;
};

}  // namespace moravin
