// Reading large hives: the parse of a 1 MB hive and of a key 1,000 levels deep, as written by
// hand and as the program writes it back (goal: under 50 ms each), the parse of a 2 MB hive
// against the 1 MB one (linear: a ratio near 2), and a setting read through the file registry
// from an unchanged 1 MB hive file, as every call of a start does.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "median_reporter.h"
#include "platform/hive_format.h"
#include "platform/linux/file_registry.h"

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

// Keys of several vendors and products, each with a text, a number and an expandable text,
// as a registry export holds them.
std::string hiveOfSize(std::size_t bytes) {
    std::string text = kHeader;
    char line[256];
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(line, sizeof line,
                      "[HKEY_CURRENT_USER\\Software\\Vendor%03d\\Product%06d\\Settings]\n"
                      "\"Name\"=\"Product number %d\"\n\"Count\"=dword:%08x\n"
                      "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\n\n",
                      i % 97, i, i, unsigned(i));
        text += line;
    }
    return text;
}

std::string deepKeyHive(int levels) {
    std::string text = kHeader;
    text += "[HKEY_CURRENT_USER";
    char part[16];
    for (int i = 0; i < levels; ++i) {
        std::snprintf(part, sizeof part, "\\L%03d", i % 1000);
        text += part;
    }
    text += "]\n\"Deep\"=\"value\"\n";
    return text;
}

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto parsed = moravin::parseHive(text);
        if (!std::holds_alternative<moravin::Hive>(parsed))
            state.SkipWithError("the hive does not parse");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void ParseOneMegabyteHive(benchmark::State& state) {
    static const std::string text = hiveOfSize(1 << 20);
    parse(state, text);
}

void ParseTwoMegabyteHive(benchmark::State& state) {
    static const std::string text = hiveOfSize(2 << 20);
    parse(state, text);
}

void ParseThousandLevelKey(benchmark::State& state) {
    static const std::string text = deepKeyHive(1000);
    parse(state, text);
}

// The same hive once the program has written it back (after any setting is saved).
void ParseThousandLevelKeyRewritten(benchmark::State& state) {
    static const std::string text = [] {
        auto parsed = moravin::parseHive(deepKeyHive(1000));
        return moravin::serializeHive(std::get<moravin::Hive>(parsed));
    }();
    parse(state, text);
}

// One setting read from an unchanged 1 MB hive file, as the settings of a start are read. The
// file was written a few seconds before, as a settings file is at any start.
struct HiveFileFixture {
    HiveFileFixture() {
        std::filesystem::create_directories(dir);
        std::ofstream(user, std::ios::binary) << hiveOfSize(1 << 20);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ~HiveFileFixture() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("moravin-hive-bench-" + std::to_string(::getpid()));
    std::string user = (dir / "user.reg").string();
};

void ReadSettingFromOneMegabyteHiveFile(benchmark::State& state) {
    static const HiveFileFixture fixture;
    moravin::FileRegistry registry(fixture.user, (fixture.dir / "machine.reg").string(), {});
    for (auto _ : state) {
        auto value = registry.readValue(moravin::RegistryRoot::CurrentUser,
                                        "Software\\Vendor005\\Product000005\\Settings", "Name");
        if (!value) state.SkipWithError("the setting is missing");
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(ParseOneMegabyteHive)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ParseTwoMegabyteHive)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ParseThousandLevelKey)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ParseThousandLevelKeyRewritten)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReadSettingFromOneMegabyteHiveFile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    moravin::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto median = [&](const char* name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? -1.0 : it->second;
    };
    const double one = median("ParseOneMegabyteHive"), two = median("ParseTwoMegabyteHive");
    const double deep = median("ParseThousandLevelKey");
    if (one > 0) std::printf("1 MB hive: %.2f ms (goal < 50)\n", one);
    if (deep > 0) std::printf("1,000-level key: %.2f ms (goal < 50)\n", deep);
    if (const double rewritten = median("ParseThousandLevelKeyRewritten"); rewritten > 0)
        std::printf("1,000-level key as written back: %.2f ms (goal < 50)\n", rewritten);
    if (one > 0 && two > 0)
        std::printf("2 MB against 1 MB: ratio %.2f (linear: about 2)\n", two / one);
    if (const double read = median("ReadSettingFromOneMegabyteHiveFile"); read > 0)
        std::printf("one setting from an unchanged 1 MB hive file: %.1f us\n", read);
    return 0;
}
