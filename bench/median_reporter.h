#pragma once
// A console reporter that keeps each benchmark's median, for the ratio lines a benchmark
// prints after its table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace moravin {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    // "name 1.23 ms, reference 0.98 ms, ratio 1.26 (target <= 1.50)", when both ran.
    void printRatio(const char* name, const char* reference, double target,
                    const char* unit = "ms") const {
        const auto a = medians.find(name), b = medians.find(reference);
        if (a == medians.end() || b == medians.end() || b->second <= 0) return;
        std::printf("%s %.2f %s, %s %.2f %s, ratio %.2f (target <= %.2f)\n", name, a->second, unit,
                    reference, b->second, unit, a->second / b->second, target);
    }
    std::map<std::string, double> medians;
};

// Runs the registered benchmarks in alternation (so that a busy machine slows each alike) with
// the reporter, after the command line's own options.
inline void RunInterleaved(int argc, char** argv, MedianReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace moravin
