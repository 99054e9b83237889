#pragma once
// A whole process on the fake platform: the platform, the settings store over its registry,
// the start-up values, the in-memory settings, the run-time flags, the random generator and
// the ProcessContext over all of them, as main owns them in the real program. Tests,
// benchmarks, fuzz targets and tools start from one of these.

#include "platform/fake/fake_platform.h"
#include "settings/process_context.h"

namespace moravin {

struct FakeProcess {
    explicit FakeProcess(RandomGenerator::result_type seed = RandomGenerator::default_seed) : random(seed) {}
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    FakePlatform platform;
    SettingsStore store{platform.registry()};
    StartupValues startup;
    Settings settings;
    RunFlags flags;
    RandomGenerator random;
    ProcessContext ctx{platform, store, startup, settings, flags, random};
};

}  // namespace moravin
