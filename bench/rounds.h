// Timing on a machine that has other things to do.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

// Other work on the machine only ever adds time, so the fastest repetition is the truest.
class fastest_runs : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, double> nanoseconds;  // of processor time, by benchmark name

    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            double& best =
                nanoseconds.try_emplace(run.run_name.function_name, HUGE_VAL).first->second;
            best = std::min(best, run.GetAdjustedCPUTime());
        }
    }
};

// Runs whole rounds, so that a busy spell cannot hit every repetition of one benchmark.
inline std::map<std::string, double> fastest_of_rounds(int rounds) {
    fastest_runs fastest;
    for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&fastest);
    return fastest.nanoseconds;
}
