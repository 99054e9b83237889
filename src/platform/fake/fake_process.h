#pragma once
// A whole process on the fake platform: the platform, the settings store over its registry,
// the start-up values, the in-memory settings, the run-time flags, the random generator and
// the ProcessContext over all of them, as main owns them in the real program. Tests,
// benchmarks, fuzz targets and tools start from one of these.

#include "platform/fake/fake_platform.h"
#include "settings/process_context.h"

namespace moravin {

// Platform: the fake desktop, or a variant of it with a real service in place of a fake one.
template <typename Platform>
struct BasicFakeProcess {
    explicit BasicFakeProcess(RandomGenerator::result_type seed = RandomGenerator::default_seed)
        : random(seed) {}
    BasicFakeProcess(const BasicFakeProcess&) = delete;
    BasicFakeProcess& operator=(const BasicFakeProcess&) = delete;

    Platform platform;
    SettingsStore store{platform.registry()};
    StartupValues startup;
    Settings settings;
    RunFlags flags;
    RandomGenerator random;
    ProcessContext ctx{platform, store, startup, settings, flags, random};
};

using FakeProcess = BasicFakeProcess<FakePlatform>;

}  // namespace moravin
