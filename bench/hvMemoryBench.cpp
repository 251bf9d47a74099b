/*
 * Measures how fast numbers are read from a packed byte record, so that the checked view can be
 * compared with the raw calls. Each benchmark builds the same record before its timed loop, so
 * filling it is not measured. The loops then sum what they read and hand the sum to DoNotOptimize,
 * without which the compiler could drop the reads.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/hvMemory.h"

namespace {

// A record of 64 fields, 16 bytes apart: an int32, a double and a 6-byte real each.
constexpr int kFields = 64;
// The 4, 8 and 6 bytes lie without gaps: field 1 has its integer at 18, its double at 22 and its
// real at 30.
constexpr int kStride = 18;

std::vector<uint8_t> MakeRecord() {
  std::vector<uint8_t> record(kFields * kStride);
  for (int i = 0; i < kFields; ++i) {
    ThvMemory::WriteInteger(record.data(), i * kStride, i);
    ThvMemory::WriteDouble(record.data(), i * kStride + 4, i * 1.5);
    ThvMemory::WriteReal48(record.data(), i * kStride + 12, ThvMemory::DoubleToReal48(i * 0.25));
  }
  return record;
}

} // namespace

// The field codec's inner loop: unchecked reads.
static void BM_hvMemoryReadFieldsUnchecked(benchmark::State& state) {
  const std::vector<uint8_t> record = MakeRecord();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kFields; ++i)
      sum += ThvMemory::ReadInteger(record.data(), i * kStride) + ThvMemory::ReadDouble(record.data(), i * kStride + 4);
    benchmark::DoNotOptimize(sum);
  }
  // Two items a field, since the real at offset 12 is not read here.
  state.SetItemsProcessed(state.iterations() * kFields * 2);
}
BENCHMARK(BM_hvMemoryReadFieldsUnchecked);

// The same reads through a checked view.
static void BM_hvMemoryReadFieldsChecked(benchmark::State& state) {
  const std::vector<uint8_t> record = MakeRecord();
  const ThvConstMemoryView view(record.data(), record.size());
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kFields; ++i) sum += view.ReadInteger(i * kStride) + view.ReadDouble(i * kStride + 4);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFields * 2);
}
BENCHMARK(BM_hvMemoryReadFieldsChecked);

// Decodes each real and encodes it again; one item in the count covers both conversions.
static void BM_hvMemoryReal48BothWays(benchmark::State& state) {
  const std::vector<uint8_t> record = MakeRecord();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kFields; ++i) {
      const long double value = ThvMemory::ReadReal48(record.data(), i * kStride + 12);
      sum += static_cast<double>(value);
      benchmark::DoNotOptimize(ThvMemory::DoubleToReal48(static_cast<double>(value)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_hvMemoryReal48BothWays);
