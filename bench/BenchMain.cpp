// The benchmark program: Google Benchmark's usual command line, with the
// closing summary of comparisons (BenchSummary.h) after the raw figures.

#include <benchmark/benchmark.h>

#include "bench/BenchSummary.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nvxbench::SummaryReporter reporter(*benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
