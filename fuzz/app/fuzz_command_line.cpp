// Any command line: the start-up checks decide a mode or refuse, never crash, and a mode
// that goes on is one of the four with the values it needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_checks.h"
#include "platform/fake/fake_platform.h"
#include "saver/hack_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moravin;
    static const std::string install = [] {
        const auto dir = std::filesystem::temp_directory_path() / "moravin-fuzz-install";
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    // Arguments are separated by NUL bytes, as the kernel hands them over.
    std::vector<std::string> arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (!current.empty() || arguments.empty()) arguments.push_back(current);
    if (size == 0) arguments.clear();

    FakePlatform platform;
    platform.fakeRegistry.writeValue(RegistryRoot::LocalMachine, kProgramSettingsKey, "FilePath",
                                     RegValue::string(install));
    SettingsStore store(platform.registry());
    StartupValues values;
    RandomGenerator random;
    StartupContext ctx{platform, store, values, random};
    const bool goesOn = RunStartupChecks(ctx, arguments);
    if (goesOn) {
        if (values.RunMode < ModeConfigure || values.RunMode > ModePreview) std::abort();
        if (values.QueueFileName != install + "/untitled.qu3") std::abort();
        if ((values.RunMode == ModePreview || values.RunMode == ModePassword) &&
            !values.ParentWindowSet)
            std::abort();
    }
    if (!platform.fakeDialogs.messages.empty())
        std::abort();  // the installation exists: nothing to say
    // As a hack's: a window to draw on, or a reason on standard error.
    for (const char* environment : {static_cast<const char*>(nullptr), "0x5", "garbage"}) {
        const HackParse hack = ParseHackCommandLine(arguments, environment);
        if (hack.isHack != IsHackCommandLine(arguments)) std::abort();
        if (hack.ok && !hack.options.useRootWindow && hack.options.window == 0) std::abort();
        if (hack.isHack && !hack.ok && hack.error.empty()) std::abort();
    }
    return 0;
}
