#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/BenchCompare.h"
#include "foundation/NvxBookmarks.h"

// The record-number list's Sort beside std::sort of a plain vector holding the
// same one million numbers. Inputs: 0 random, 1 ascending (marks added in
// record order), 2 descending, 3 random with a quarter of the slots deleted.

namespace {

constexpr int32_t kCount = 1'000'000;

std::vector<int32_t> Numbers(int64_t shape) {
  std::vector<int32_t> numbers(kCount);
  std::mt19937 rng(110);
  for (int32_t i = 0; i < kCount; ++i) {
    switch (shape) {
    case 1: numbers[i] = i + 1; break;
    case 2: numbers[i] = kCount - i; break;
    default: numbers[i] = std::uniform_int_distribution<int32_t>(1, 50'000'000)(rng);
    }
  }
  if (shape == 3)
    for (int32_t i = 0; i < kCount; i += 4) numbers[i] = 0;
  return numbers;
}

void Fill(TNvxBookmarkList& list, const std::vector<int32_t>& numbers) {
  list.Clear();
  for (int32_t v : numbers) list.Add(v); // a 0 stands for a deleted slot; Sort looks at slots only
}

} // namespace

// Both sorts in each iteration, in alternating order, each on a fresh copy of
// the numbers; "vs_std_sort" is std::sort's time over the list's.
static void BM_NvxBookmarksSort(benchmark::State& state) {
  const std::vector<int32_t> numbers = Numbers(state.range(0));
  TNvxBookmarkList list(kCount);
  std::vector<int32_t> work;
  nvxbench::RunRotating(
      state, kCount,
      {"", [&](int64_t) { list.Sort(); }, [&](int64_t) { Fill(list, numbers); }},
      {{"std_sort", [&](int64_t) { std::sort(work.begin(), work.end()); }, [&](int64_t) { work = numbers; }}});
  benchmark::DoNotOptimize(list.Items(kCount / 2));
  benchmark::DoNotOptimize(work[kCount / 2]);
}
BENCHMARK(BM_NvxBookmarksSort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);
