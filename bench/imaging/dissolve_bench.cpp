// One Dissolve step over a 3840 x 2160 32-bit picture against a memcpy of the same size,
// measured in the same run; prints the ratio of the medians.

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/dissolve.h"

namespace {

// Four bytes a pixel make 33,177,600 bytes, a multiple of 4, so the filling loop's four-byte
// copies end exactly at the buffers' end.
constexpr std::size_t kBytes = std::size_t(3840) * 2160 * 4;

struct Buffers {
    std::vector<std::uint8_t> old, fresh, shown;
    Buffers() : old(kBytes), fresh(kBytes), shown(kBytes) {
        std::mt19937 random(1);
        // One draw fills one pixel of each picture in turn; the fixed seed gives the same pixels
        // on every run.
        for (std::size_t k = 0; k < kBytes; k += 4) {
            const auto v = random();
            std::memcpy(&old[k], &v, 4);
            const auto u = random();
            std::memcpy(&fresh[k], &u, 4);
        }
        std::memset(shown.data(), 0, kBytes);  // touched once, as the shown picture is
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so the filling is
// not timed and both write to the same destination.
Buffers& Shared() {
    static Buffers buffers;
    return buffers;
}

void DissolveStep(benchmark::State& state) {
    auto& b = Shared();
    int weight = 1;
    for (auto _ : state) {
        moravin::DissolveBlend(b.shown.data(), b.old.data(), b.fresh.data(), kBytes, weight);
        // Makes the written pixels count as used, so that the compiler cannot drop the work.
        benchmark::ClobberMemory();
        // Cycles through 1 to 31: 30 becomes 31, and 31 % 31 + 1 returns to 1, so 0 and 32 are
        // never passed.
        weight = weight % 31 + 1;
    }
    // Counts the destination bytes once although two pictures are read, which keeps the throughput
    // comparable with Memcpy's.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void Memcpy(benchmark::State& state) {
    auto& b = Shared();
    for (auto _ : state) {
        std::memcpy(b.shown.data(), b.fresh.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

BENCHMARK(DissolveStep)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    moravin::MedianReporter reporter;
    moravin::RunInterleaved(argc, argv, reporter);
    // The keys must match the registered function names; if either benchmark did not run, for
    // example because it was filtered out, no ratio is printed.
    const auto dissolve = reporter.medians.find("DissolveStep");
    const auto copy = reporter.medians.find("Memcpy");
    if (dissolve != reporter.medians.end() && copy != reporter.medians.end() && copy->second > 0) {
        std::printf(
            "Dissolve step 3840x2160: %.2f ms, memcpy %.2f ms, ratio %.2f (target <= 1.30)\n",
            dissolve->second, copy->second, dissolve->second / copy->second);
    }
    return 0;
}
