#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchCompare.h"
#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "tests/platform/dataset/MemoryDataSet.h"

// A walk of one million records of the in-memory data set through a data
// link of 20 buffers (a grid's window), reading two fields of each record,
// beside a plain loop over the same rows that keeps a window of 20 row
// copies and reads the same two values: the framework's overhead per record.

namespace {

constexpr int32_t kRows = 1'000'000;
constexpr int32_t kWindow = 20;

std::unique_ptr<nvxtest::TMemoryTable> MakeTable() {
  namespace ds = platform::dataset;
  auto table = std::make_unique<nvxtest::TMemoryTable>(
      std::vector<nvxtest::TMemoryColumn>{{"No", ds::TFieldType::ftInteger}, {"Name", ds::TFieldType::ftString, 12}});
  TNvxVariant no, name;
  for (int32_t i = 0; i < kRows; ++i) {
    no.SetInteger(i);
    name.SetString(u"Kunde " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    table->AppendValues({no, name});
  }
  return table;
}

} // namespace

// "vs_plain_loop" is the plain loop's time over the walk's.
static void BM_DataSetWalk(benchmark::State& state) {
  namespace ds = platform::dataset;
  const auto table = MakeTable();
  nvxtest::TMemoryDataSet data(*table);
  ds::TDataSource source;
  source.SetDataSet(&data);
  ds::TDataLink grid;
  grid.SetBufferCount(kWindow);
  grid.SetDataSource(&source);
  data.Open();
  ds::TField& no = data.FieldByName("No");
  ds::TField& name = data.FieldByName("Name");

  const int32_t rowSize = table->RowSize();
  const int32_t noAt = table->ColumnOffset(0) + 1;
  const int32_t nameAt = table->ColumnOffset(1) + 1;
  std::vector<std::vector<uint8_t>> window(kWindow, std::vector<uint8_t>(static_cast<size_t>(rowSize)));
  int64_t walkSum = 0;
  int64_t plainSum = 0;

  nvxbench::RunRotating(state, kRows,
                        {"",
                         [&](int64_t) {
                           for (data.First(); !data.Eof(); data.Next())
                             walkSum += no.AsInteger() + static_cast<int64_t>(name.AsString().size());
                         }},
                        {{"plain_loop", [&](int64_t) {
                            for (int32_t i = 0; i < table->Count(); ++i) {
                              std::vector<uint8_t>& slot = window[static_cast<size_t>(i % kWindow)];
                              std::memcpy(slot.data(), table->RowAt(i).Data, static_cast<size_t>(rowSize));
                              int32_t value;
                              std::memcpy(&value, slot.data() + noAt, sizeof value);
                              const std::string text(reinterpret_cast<const char*>(slot.data() + nameAt));
                              plainSum += value + static_cast<int64_t>(text.size());
                            }
                          }}});
  benchmark::DoNotOptimize(walkSum);
  benchmark::DoNotOptimize(plainSum);
}
BENCHMARK(BM_DataSetWalk)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);
