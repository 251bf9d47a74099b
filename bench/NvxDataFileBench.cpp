// Records of a table data file through the page cache: appending (record and
// record count), reading in file order and at random, and rewriting, plain and
// under Rijndael. The cache is flushed without syncing, so the numbers show
// the engine's own cost, not the disk's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchScratchFolder.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxDataFile.h"

namespace data_file_bench {

// Times single-record calls on a TNvxDataFile1, one benchmark per access pattern, each registered
// with 0 and 1 to select the encryption. Each run builds its own Table; the read and rewrite runs
// call Fill first so that record numbers 1 to kRecords exist, while the append run starts empty.
// One iteration handles one record, so the item rate is records per second.
constexpr int32_t kRecords = 20000;

using nvxbench::ScratchFolder;

// A level-5 table of about 100-byte records in a folder of its own.
struct Table {
  explicit Table(TNvxEncryptionMethod kind) {
    fs.SetRoot(folder.Folder());
    manager.IncCacheLimit(64 * 1024);
    manager.SetSyncOnFlush(false);
    auto client = std::make_unique<TNvxClientStorage>(&manager, 1, &fs);
    client->FileName = u"Bench.dat";
    file = std::make_unique<TNvxDataFile1>(std::move(client), nullptr);
    file->SetKind(kind);
    file->SetPassword(u"geheim");
    file->AddColumn("Nr", ctRecordId, u"", u"", 0, 1);
    file->AddColumn("Name", ctString, u"", u"", kNvxColNullable, 60);
    file->AddColumn("Menge", ctLongInt, u"", u"", kNvxColNullable, 0);
    file->AddColumn("Preis", ctFloat, u"", u"", kNvxColNullable, 2);
    file->AddColumn("Text", ctWideString, u"", u"", 0, 10);
    TNvxNamedDefs keys, foreign;
    file->CreateFile(keys, foreign);
    // The record size is asked for only once the columns are defined and the file is created. Each
    // record written is this same block of 0x41 bytes.
    record.assign(file->RecordSize(), 0x41);
  }
  void Fill() {
    for (int32_t i = 0; i < kRecords; ++i) file->AppendRecord(record.data());
    file->Flush();
  }

  // Members are destroyed in reverse order: file goes before the manager and file system its
  // storage points to, and the folder goes last.
  ScratchFolder folder;
  ThvOSFileSystem fs;
  TNvxPageManager manager;
  std::unique_ptr<TNvxDataFile1> file;
  std::vector<uint8_t> record;
};

TNvxEncryptionMethod KindOf(const benchmark::State& state) {
  return state.range(0) == 0 ? temNone : temRijndael;
}

void BM_DataFileAppend(benchmark::State& state) {
  Table table(KindOf(state));
  int64_t appended = 0;
  for (auto _ : state) {
    // Keeps the file at kRecords or fewer however many iterations run; the truncation is untimed,
    // but this count check is part of each measured append.
    if (table.file->GetRecordCount() >= kRecords) {
      state.PauseTiming();
      table.file->Truncate();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(table.file->AppendRecord(table.record.data()));
    ++appended;
  }
  state.SetItemsProcessed(appended);
}
BENCHMARK(BM_DataFileAppend)->Arg(0)->Arg(1);

void BM_DataFileReadInOrder(benchmark::State& state) {
  Table table(KindOf(state));
  table.Fill();
  std::vector<uint8_t> buffer(table.file->RecordSize());
  int32_t n = 0;
  for (auto _ : state) {
    // Record numbers start at 1: n goes 0 to 1, and 20000 wraps to 1.
    n = n % kRecords + 1;
    benchmark::DoNotOptimize(table.file->ReadRecord(n, buffer.data()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataFileReadInOrder)->Arg(0)->Arg(1);

void BM_DataFileReadAtRandom(benchmark::State& state) {
  Table table(KindOf(state));
  table.Fill();
  std::vector<uint8_t> buffer(table.file->RecordSize());
  // The xorshift state must not be zero, or it would stay zero; the fixed seed repeats the same
  // sequence in each run.
  uint32_t x = 2463534242u;
  for (auto _ : state) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    benchmark::DoNotOptimize(table.file->ReadRecord(static_cast<int32_t>(x % kRecords) + 1, buffer.data()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataFileReadAtRandom)->Arg(0)->Arg(1);

void BM_DataFileRewrite(benchmark::State& state) {
  Table table(KindOf(state));
  table.Fill();
  int32_t n = 0;
  for (auto _ : state) {
    // Cycles through 1 to kRecords, so each write hits an existing record and the file doesn't
    // grow.
    n = n % kRecords + 1;
    benchmark::DoNotOptimize(table.file->WriteRecord(n, table.record.data()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataFileRewrite)->Arg(0)->Arg(1);

} // namespace data_file_bench
