// The main of a google-benchmark program with goals: runs the benchmarks named on the command
// line (all by default) and exits non-zero when one missed its goal (bench/BenchGoal.h).
#pragma once

#include <benchmark/benchmark.h>

#include "bench/BenchGoal.h"

namespace bench {

inline int RunBenchmarks(int argc, char** argv, Goals& goals)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return goals.ExitStatus();
}

}  // namespace bench
