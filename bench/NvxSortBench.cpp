// The session's sorter beside the standard library's sorts on the same million
// records: add (copy in), sort by key, read every record back out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/NvxSort.h"

namespace {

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

void BM_SortMillion_NvxSorter(benchmark::State& state) {
  TNvxStack stack;
  TNvxSorter sorter(stack);
  for (auto _ : state) benchmark::DoNotOptimize(WithNvxSorter(sorter, MillionRecords()));
}
BENCHMARK(BM_SortMillion_NvxSorter)->Unit(benchmark::kMillisecond);

void BM_SortMillion_StdStableSort(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WithStd<true>(MillionRecords()));
}
BENCHMARK(BM_SortMillion_StdStableSort)->Unit(benchmark::kMillisecond);

void BM_SortMillion_StdSort(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WithStd<false>(MillionRecords()));
}
BENCHMARK(BM_SortMillion_StdSort)->Unit(benchmark::kMillisecond);

// All three in each iteration; the counters give the sorter's time as a
// multiple of each standard sort's (below 1.5 against the stable sort is the aim).
void BM_SortMillion_Ratio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TNvxStack stack;
  TNvxSorter sorter(stack);
  const std::vector<Rec>& input = MillionRecords();
  Clock::duration ours{}, stable{}, unstable{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    const uint64_t a = WithNvxSorter(sorter, input);
    auto t1 = Clock::now();
    const uint64_t b = WithStd<true>(input);
    auto t2 = Clock::now();
    const uint64_t c = WithStd<false>(input);
    auto t3 = Clock::now();
    if (a != b || b != c) state.SkipWithError("the sorts disagree");
    ours += t1 - t0;
    stable += t2 - t1;
    unstable += t3 - t2;
  }
  state.counters["vs_stable_sort"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(stable);
  state.counters["vs_sort"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(unstable);
}
BENCHMARK(BM_SortMillion_Ratio)->Unit(benchmark::kMillisecond);

} // namespace
