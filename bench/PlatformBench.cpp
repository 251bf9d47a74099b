#include <benchmark/benchmark.h>

#include "platform/Format.h"

// Formatting of an engine message with a number and a text argument.
static void BM_StrFormatMessage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::StrFormat("Code = %d, Description = %s", 19, "table.dat"));
}
BENCHMARK(BM_StrFormatMessage);
