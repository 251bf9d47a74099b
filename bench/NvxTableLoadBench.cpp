// A load of N rows (an integer key in scattered order, a 40-byte text, one
// unique index on the key) in one transaction, ours beside SQLite, each in a
// child process of its own with the same 40 MB cache budget and no syncing
// (SQLite: synchronous=OFF, its rollback journal). Beside the time each side
// reports its peak resident memory (the child's ru_maxrss), its resident
// memory when it started and after the commit: a transaction larger than the
// cache spills its pages to the files, so memory stays near the budget
// whatever N is. The rows are made on the fly, so no input inflates a side's
// memory.
//
// N: 1M; NVX_BENCH_LOAD_ROWS asks for another count (10M: the size).
// Counters: "load_vs_sqlite" (SQLite's time over ours), "<side>_peak_rss_mb",
// "<side>_start_rss_mb", "<side>_commit_rss_mb".

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchEngineServices.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace table_load_bench {

using nvx::engine::TNvxTable;
using nvxbench::ScratchFolder;
using nvxbench::Timed;

constexpr int32_t kCacheKB = 40 * 1024;
constexpr int32_t kTextLength = 40;
constexpr int32_t kSqlitePageSize = 8192; // our cache's tile

int32_t LoadRows() {
  const char* text = std::getenv("NVX_BENCH_LOAD_ROWS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}
const int32_t kRows = LoadRows();

// Row i's key: a permutation of 1 .. kRows that scatters the inserts over
// the index.
uint64_t KeyStep() {
  uint64_t step = 2654435761u;
  while (std::gcd(step, static_cast<uint64_t>(kRows)) != 1) ++step;
  return step;
}
const uint64_t kKeyStep = KeyStep();
int32_t KeyOf(int32_t i) { return static_cast<int32_t>(static_cast<uint64_t>(i) * kKeyStep % kRows) + 1; }

// Row i's 40 letters.
void TextOf(int32_t i, char* text) {
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15u;
  for (int32_t k = 0; k < kTextLength; ++k) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9u;
    text[k] = static_cast<char>('a' + (x >> 40) % 26);
  }
}

void Require(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

// The resident memory of this process now, in MB.
double ResidentMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What a side measured: the load's time, the rows it holds, and its memory.
struct Measured {
  double Seconds = 0, Rows = 0, StartMB = 0, PeakMB = 0, CommitMB = 0;
  std::vector<double> ToNumbers() const { return {Seconds, Rows, StartMB, PeakMB, CommitMB}; }
  static Measured FromNumbers(const std::vector<double>& N) {
    if (N.size() != 5) throw std::runtime_error("a child process answered with the wrong number of figures");
    return {N[0], N[1], N[2], N[3], N[4]};
  }
};

// ---- our side

constexpr int16_t kKey = 1, kText = 2;
constexpr TNvxRltnIdx kSlot = 1;

class OurLoad {
public:
  explicit OurLoad(const std::string& Folder) : engine_(Folder, kCacheKB) {
    table_ = std::make_unique<TNvxTable>(engine_.Services());
    table_->FileName = "Ladung.dat";
    table_->SetRelationNumber(kSlot);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(1, kSlot), table_.get());
    table_->PrepareCreate(5);
    TNvxDataFile1& data = *table_->DataFile();
    Require(data.AddColumn("Nr", ctLongInt, u"", u"", 0, 0) == 0 &&
                data.AddColumn("Name", ctString, u"", u"", 0, kTextLength) == 0,
            "cannot define the columns");
    const TNvxNamedDefs none;
    Require(table_->CreateStorage(none, none).Ok(), "cannot create the table");
    table_->SetFlags(kNvxOpenRights);
    Require(table_->Open(false).Ok(), "cannot open the table");
    Require(table_->CreateIndex("NachNr", "Nr", {}, 0, true).Ok(), "cannot create the index");
  }
  ~OurLoad() {
    (void)table_->Close();
    NvxRelationList().Clear(TRelationList::GlobalNumber(1, kSlot));
  }

  void Load() {
    std::vector<uint8_t> record(static_cast<size_t>(table_->GetRecordSize()));
    char text[kTextLength];
    Require(table_->WriteLock().Ok(), "no write lock");
    engine_.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t i = 0; i < kRows; ++i) {
      std::fill(record.begin(), record.end(), uint8_t{0});
      TextOf(i, text);
      table_->SetIntegerField(record.data(), kKey, false, KeyOf(i));
      table_->SetStringField(record.data(), kText, false, std::string_view(text, kTextLength));
      Require(table_->AppendRecord(record.data(), {}).Ok(), "append failed");
    }
    engine_.Services().SetTransactionState(TNvxTransactionState::Idle);
    Require(table_->CommitTransaction().Ok(), "commit failed");
    while (table_->WriteLockCount() > 0) (void)table_->WriteUnlock();
  }
  double Rows() { return table_->GetRecordCount(); }

private:
  nvxbench::BenchEngineServices engine_;
  std::unique_ptr<TNvxTable> table_;
};

// ---- SQLite

class SqliteLoad {
public:
  explicit SqliteLoad(const std::string& Folder) : db_(Folder + "/load.db") {
    db_.Exec("PRAGMA page_size=" + std::to_string(kSqlitePageSize));
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-" + std::to_string(kCacheKB));
    db_.Exec("CREATE TABLE t(k INTEGER NOT NULL, name TEXT NOT NULL)");
    db_.Exec("CREATE UNIQUE INDEX t_k ON t(k)");
  }

  void Load() {
    char text[kTextLength];
    db_.Exec("BEGIN");
    {
      nvxbench::SqliteDatabase::Statement insert(db_, "INSERT INTO t(k, name) VALUES(?, ?)");
      for (int32_t i = 0; i < kRows; ++i) {
        TextOf(i, text);
        sqlite3_stmt* s = insert.Get();
        sqlite3_bind_int(s, 1, KeyOf(i));
        sqlite3_bind_text(s, 2, text, kTextLength, SQLITE_TRANSIENT);
        Require(sqlite3_step(s) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
        sqlite3_reset(s);
      }
    }
    db_.Exec("COMMIT");
  }
  double Rows() {
    nvxbench::SqliteDatabase::Statement count(db_, "SELECT count(*) FROM t");
    Require(sqlite3_step(count.Get()) == SQLITE_ROW, "no count");
    return sqlite3_column_int64(count.Get(), 0);
  }

private:
  nvxbench::SqliteDatabase db_;
};

// ---- the comparison

template <class Store>
std::vector<double> MeasureInChild() {
  return nvxbench::RunInChildProcess([] {
    Measured m;
    m.StartMB = ResidentMB();
    ScratchFolder folder;
    Store store(folder.Folder());
    m.Seconds = Timed([&] { store.Load(); });
    m.CommitMB = ResidentMB();
    m.PeakMB = PeakResidentMB();
    m.Rows = store.Rows();
    return m.ToNumbers();
  });
}

void BM_TableLoad(benchmark::State& state) {
  static int round = 0; // which side goes first in this repetition
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    Measured ours, peer;
    try {
      if (oursFirst) ours = Measured::FromNumbers(MeasureInChild<OurLoad>());
      peer = Measured::FromNumbers(MeasureInChild<SqliteLoad>());
      if (!oursFirst) ours = Measured::FromNumbers(MeasureInChild<OurLoad>());
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (ours.Rows != kRows || peer.Rows != kRows) return state.SkipWithError("a side lost rows");
    nvxbench::ReportComparison(state, "sqlite", ours.Seconds, peer.Seconds, kRows, "load");
    for (const auto& [side, m] : {std::pair{"ours", ours}, std::pair{"sqlite", peer}}) {
      state.counters[std::string(side) + "_peak_rss_mb"] = m.PeakMB;
      state.counters[std::string(side) + "_start_rss_mb"] = m.StartMB;
      state.counters[std::string(side) + "_commit_rss_mb"] = m.CommitMB;
    }
    state.counters["rows"] = kRows;
    state.counters["cache_mb"] = kCacheKB / 1024;
  }
}
BENCHMARK(BM_TableLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_TableLoad", nvxbench::RatioCounter("sqlite", "load"), "SQLite",
      "Load in one transaction, int key + 40-byte text, 1 index, 40 MB cache (peak RSS in counters)",
      nvxbench::SummaryGroup::LikeForLike}});

} // namespace table_load_bench
