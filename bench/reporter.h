#pragma once
// What every benchmark program reports: Google Benchmark's usual table, the
// time per iteration of each run kept for the program's own figures, and the
// "RATIO <name> <value>" lines that `make bench` collects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Prints one ratio line: how many times faster we are than the peer measured
// in the same run (or whatever the program's line says it is).
inline void PrintRatio(const char* name, double value, int decimals = 3) {
  std::printf("RATIO %s %.*f\n", name, decimals, value);
}

// Shows the usual table as plain text (the output ends up in logs) and keeps
// each run's time per iteration by its name ("BM_MixSources/8"). Processor
// time is what the ratios use: on a shared machine other processes' time
// slices do not inflate it, as they do the wall clock.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        real[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  bool Has(const std::string& name) const { return cpu.count(name) > 0; }

  std::map<std::string, double> cpu;   // processor time per iteration
  std::map<std::string, double> real;  // wall-clock time per iteration
};

// Runs the benchmarks the command line selects, reporting to `reporter`.
inline void RunBenchmarks(int* argc, char** argv, TimesReporter& reporter) {
  benchmark::Initialize(argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace bench
