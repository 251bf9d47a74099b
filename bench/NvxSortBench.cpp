// The session's sorter beside the standard library's sorts on the same million
// records: add (copy in), sort by key, read every record back out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchCompare.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxSort.h"

namespace sort_bench {

// A key, the number of the record it stands for, and a payload: 12 bytes.
struct Rec {
  int32_t Key;
  uint32_t Number;
  uint32_t Payload;
};

const std::vector<Rec>& MillionRecords() {
  static const std::vector<Rec> records = [] {
    std::vector<Rec> r(1'000'000);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < r.size(); ++i) r[i] = {static_cast<int32_t>(random()), i, i ^ 0x5A5A5A5A};
    return r;
  }();
  return records;
}

int32_t KeyOf(const uint8_t* record) {
  int32_t key;
  std::memcpy(&key, record, sizeof key);
  return key;
}

uint64_t WithNvxSorter(TNvxSorter& sorter, const std::vector<Rec>& input) {
  sorter.BeginSort();
  for (const Rec& r : input) sorter.Add(&r, sizeof r);
  sorter.Sort([](const uint8_t* a, const uint8_t* b, bool&, void*) { return KeyOf(a) < KeyOf(b); });
  uint64_t sum = 0;
  Rec r;
  while (!sorter.Eof()) {
    sorter.Next(&r);
    sum = sum * 31 + r.Number;
  }
  sorter.EndSort();
  return sum;
}

template <bool kStable>
uint64_t WithStd(const std::vector<Rec>& input) {
  std::vector<Rec> records(input);
  if constexpr (kStable) {
    std::stable_sort(records.begin(), records.end(), [](const Rec& a, const Rec& b) { return a.Key < b.Key; });
  } else {
    // Ties broken by the record number give the stable order.
    std::sort(records.begin(), records.end(),
              [](const Rec& a, const Rec& b) { return a.Key < b.Key || (a.Key == b.Key && a.Number < b.Number); });
  }
  uint64_t sum = 0;
  Rec r;
  for (const Rec& each : records) {
    std::memcpy(&r, &each, sizeof r);
    benchmark::DoNotOptimize(r);
    sum = sum * 31 + r.Number;
  }
  return sum;
}

// The sorter beside both standard sorts in each iteration, in rotating order;
// the counters give each one's time per record and the standard sorts' time
// over the sorter's ("vs_stable_sort": above 1 = the sorter is faster).
void BM_SortMillion(benchmark::State& state) {
  TNvxStack stack;
  TNvxSorter sorter(stack);
  const std::vector<Rec>& input = MillionRecords();
  const uint64_t expected = WithStd<true>(input);
  if (WithNvxSorter(sorter, input) != expected || WithStd<false>(input) != expected)
    return state.SkipWithError("the sorts disagree");
  nvxbench::RunRotating(state, double(input.size()),
                        {"", [&](int64_t) { benchmark::DoNotOptimize(WithNvxSorter(sorter, input)); }},
                        {{"stable_sort", [&](int64_t) { benchmark::DoNotOptimize(WithStd<true>(input)); }},
                         {"sort", [&](int64_t) { benchmark::DoNotOptimize(WithStd<false>(input)); }}});
}
BENCHMARK(BM_SortMillion)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_SortMillion", "vs_stable_sort", "std::stable_sort", "stable sort of 1M 12-byte records"}});

} // namespace sort_bench
