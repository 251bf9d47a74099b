/*
 * Measures how fast the field readers and writers move values between C++ variables and a raw
 * record buffer, and how fast a table header is parsed from bytes in memory. The read benchmarks
 * prepare their input once before the timed loop, through MakeRecord or MakeHeader, so that
 * building it costs no measured time. What is read back must be described by the same level,
 * offsets and password it was written with. The write benchmark fills one buffer over and over at
 * level 5.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/NvxDataFile.h"
#include "storage/NvxFieldCodec.h"

namespace {

// A record of 16 groups of five fields: LongInt, Float, string(30), nullable
// SmallInt and a 4-byte Time.
constexpr int kGroups = 16;
// Comes to 50 bytes, so the fields start at 0, 4, 12, 43 and 46 within a group and a record has
// 800 bytes. The offsets are written out again in the reads and writes below, so a changed width
// must be carried through them all.
constexpr int kGroupSize = 4 + 8 + 31 + 3 + 4;

std::vector<uint8_t> MakeRecord(int16_t level) {
  std::vector<uint8_t> record(kGroups * kGroupSize);
  for (int g = 0; g < kGroups; ++g) {
    const int32_t at = g * kGroupSize;
    NvxWriteIntegerField(record.data(), {at, 4, level, false}, false, g);
    NvxWriteFloatField(record.data(), {at + 4, 8, level, false}, false, g * 1.5);
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the e is one. The longest text, in group 15, has 15 bytes and fits the field of 30.
    NvxWriteStringField(record.data(), {at + 12, 31, level, false}, false, "Musterstra\xDF" "e " + std::to_string(g));
    NvxWriteSmallIntField(record.data(), {at + 43, 3, level, true}, false, static_cast<int16_t>(g));
    NvxWriteTimeField(record.data(), {at + 46, 4, level, false}, false, g * int64_t{10'000'000});
  }
  return record;
}

void ReadRecord(benchmark::State& state, int16_t level) {
  const std::vector<uint8_t> record = MakeRecord(level);
  std::string text;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int g = 0; g < kGroups; ++g) {
      const int32_t at = g * kGroupSize;
      int32_t i = 0;
      double d = 0;
      int16_t s = 0;
      int64_t t = 0;
      NvxReadIntegerField(record.data(), {at, 4, level, false}, i);
      NvxReadFloatField(record.data(), {at + 4, 8, level, false}, d);
      NvxReadStringField(record.data(), {at + 12, 31, level, false}, text);
      NvxReadSmallIntField(record.data(), {at + 43, 3, level, true}, s);
      NvxReadTimeField(record.data(), {at + 46, 4, level, false}, t);
      // Each decoded value goes into the sum, so that the compiler cannot drop a read as unused.
      sum += i + static_cast<int64_t>(d) + static_cast<int64_t>(text.size()) + s + t;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kGroups * 5);
}

// A table of 100 columns of mixed types, written at the level.
std::vector<uint8_t> MakeHeader(int16_t level, TNvxEncryptionMethod kind) {
  TNvxTableHeader header;
  header.Level = level;
  header.Kind = kind;
  const int16_t types[] = {ctString, ctLongInt, ctFloat, ctDate, ctMemo};
  for (int i = 0; i < 100; ++i) {
    TColumnDefinition column;
    column.Name = "Spalte" + std::to_string(i);
    column.TypeCode = static_cast<uint8_t>(types[i % 5]);
    column.Precision = 2;
    column.SizeLessOne = NvxNewColumnSizeLessOne(column.TypeCode, level, 40, 2, false);
    // FieldSize is asked only once the type and the size are set. The addition is done in int,
    // hence the cast back to 16 bits.
    header.RecordSize = static_cast<uint16_t>(header.RecordSize + column.FieldSize());
    header.Columns.push_back(column);
  }
  TNvxNamedDefs candidateKeys, foreignKeys;
  TNvxHeaderWriteOptions options;
  options.Password = u"Kennwort";
  return NvxBuildTableHeader(header, options, candidateKeys, foreignKeys).Bytes;
}

void ReadHeader(benchmark::State& state, int16_t level, TNvxEncryptionMethod kind) {
  const std::vector<uint8_t> bytes = MakeHeader(level, kind);
  TNvxHeaderReadOptions options;
  options.Password = u"Kennwort";
  TNvxTableHeader header;
  TNvxNamedDefs candidateKeys, foreignKeys;
  for (auto _ : state) {
    // A new source for each pass starts again at the first byte; it points into bytes, which
    // outlives the loop.
    TNvxBufferHeaderSource source(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(NvxReadTableHeader(source, options, header, candidateKeys, foreignKeys));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

// Every column access of the engine passes through these readers.
static void BM_NvxFieldCodecReadRecord(benchmark::State& state) { ReadRecord(state, 5); }
BENCHMARK(BM_NvxFieldCodecReadRecord);

// Level 1 converts every text from the OEM code page.
static void BM_NvxFieldCodecReadRecordLevel1(benchmark::State& state) { ReadRecord(state, 1); }
BENCHMARK(BM_NvxFieldCodecReadRecordLevel1);

static void BM_NvxFieldCodecWriteRecord(benchmark::State& state) {
  std::vector<uint8_t> record(kGroups * kGroupSize);
  // Built once outside the loop, so that putting the string together is not timed.
  const std::string text = "Musterstra\xDF" "e 12";
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      const int32_t at = g * kGroupSize;
      NvxWriteIntegerField(record.data(), {at, 4, 5, false}, false, g);
      NvxWriteFloatField(record.data(), {at + 4, 8, 5, false}, false, g * 1.5);
      NvxWriteStringField(record.data(), {at + 12, 31, 5, false}, false, text);
      NvxWriteSmallIntField(record.data(), {at + 43, 3, 5, true}, false, static_cast<int16_t>(g));
      NvxWriteTimeField(record.data(), {at + 46, 4, 5, false}, false, g * int64_t{10'000'000});
    }
    benchmark::DoNotOptimize(record.data());
  }
  // One iteration writes 16 groups of five fields, 80 items, counted as in ReadRecord, so the
  // rates compare per field.
  state.SetItemsProcessed(state.iterations() * kGroups * 5);
}
BENCHMARK(BM_NvxFieldCodecWriteRecord);

// Opening a table of 100 columns reads its header once.
static void BM_NvxReadTableHeaderLevel4(benchmark::State& state) { ReadHeader(state, 4, temNone); }
BENCHMARK(BM_NvxReadTableHeaderLevel4);

static void BM_NvxReadTableHeaderLevel5Rijndael(benchmark::State& state) { ReadHeader(state, 5, temRijndael); }
BENCHMARK(BM_NvxReadTableHeaderLevel5Rijndael);
