// The engine table beside SQLite on the same work: one million records (a
// LongInt key in random order, a 40-character text, a Float, a Date, and a
// memo of 200 bytes on every tenth record) appended in one transaction with a
// unique index on the key and an index on the text; then one million lookups
// of a record by its key, and a scan of every record in the text index's
// order. Both sides run in child processes of their own, with the same page
// size, syncing switched off (SQLite: synchronous=OFF; ours: no sync on flush)
// and a cache that holds every page.
//
// SQLite's table keeps its rows by rowid, as ours keeps records by number,
// with the key and the text in secondary indexes: the same structure. A
// second peer keeps the rows clustered by the key (WITHOUT ROWID), where a
// lookup needs no second step but every insert into the text index carries
// the key.
//
// Counters: "<line>_vs_sqlite" and "<line>_vs_sqlite_clustered", the peer's
// time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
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
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace table_bench {

using nvx::engine::TNvxTable;
using nvxbench::ScratchFolder;
using nvxbench::Timed;

// One million records; NVX_BENCH_TABLE_RECORDS asks for another count.
int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_TABLE_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}
const int32_t kRecords = RecordCount();
constexpr int32_t kTextLength = 40;
constexpr int32_t kMemoEvery = 10;
constexpr int32_t kMemoLength = 200;
constexpr int32_t kCacheKB = 1024 * 1024; // every page of both stores stays in memory

// The records of the run, the same on both sides.
struct Rows {
  std::vector<int32_t> Keys;     // a permutation of 1 .. kRecords
  std::vector<std::string> Texts;
  std::vector<int32_t> LookupOrder; // keys to look up
  std::string Memo;

  Rows() : Keys(kRecords), Texts(kRecords), LookupOrder(kRecords), Memo(kMemoLength, 'm') {
    std::mt19937 random(20261212);
    std::iota(Keys.begin(), Keys.end(), 1);
    std::shuffle(Keys.begin(), Keys.end(), random);
    for (std::string& text : Texts) {
      text.resize(kTextLength);
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
    }
    LookupOrder = Keys;
    std::shuffle(LookupOrder.begin(), LookupOrder.end(), random);
  }
  double Value(int32_t i) const { return i * 0.25; }
  // A packed date (year * 512 + month * 32 + day) in 2020.
  int32_t Day(int32_t i) const { return 2020 * 512 + (1 + i % 12) * 32 + 1 + i % 28; }
  bool HasMemo(int32_t i) const { return i % kMemoEvery == 0; }
};

const Rows& TheRows() {
  static const Rows rows;
  return rows;
}

// What a side measured, and what it found (so that both did the same work).
struct Measured {
  double AppendSeconds = 0, LookupSeconds = 0, ScanSeconds = 0;
  double Found = 0, Scanned = 0, ScanChecksum = 0;

  std::vector<double> ToNumbers() const {
    return {AppendSeconds, LookupSeconds, ScanSeconds, Found, Scanned, ScanChecksum};
  }
  static Measured FromNumbers(const std::vector<double>& N) {
    if (N.size() != 6) throw std::runtime_error("a child process answered with the wrong number of figures");
    return {N[0], N[1], N[2], N[3], N[4], N[5]};
  }
};

void Require(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

// An order-sensitive checksum of the keys a scan met.
struct ScanSum {
  uint64_t Sum = 0;
  double Count = 0;
  void Add(int32_t Key) {
    Sum = Sum * 1000003u + static_cast<uint32_t>(Key);
    ++Count;
  }
  double Checksum() const { return static_cast<double>(Sum % (uint64_t{1} << 52)); }
};

// ---- our side

constexpr int16_t kKey = 1, kText = 2, kValue = 3, kDay = 4, kNote = 5;
constexpr TNvxRltnIdx kSlot = 1;

class OurTable {
public:
  explicit OurTable(const std::string& Folder) : engine_(Folder, kCacheKB) {

    table_ = std::make_unique<TNvxTable>(engine_.Services());
    table_->FileName = "Bench.dat";
    table_->SetRelationNumber(kSlot);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(1, kSlot), table_.get());
    table_->PrepareCreate(5);
    TNvxDataFile1& data = *table_->DataFile();
    Require(data.AddColumn("Nr", ctLongInt, u"", u"", 0, 0) == 0 && data.AddColumn("Name", ctString, u"", u"", 0, kTextLength) == 0 &&
                data.AddColumn("Wert", ctFloat, u"", u"", 0, 2) == 0 && data.AddColumn("Datum", ctDate, u"", u"", 0, 0) == 0 &&
                data.AddColumn("Notiz", ctMemo, u"", u"", 0, 0) == 0,
            "cannot define the columns");
    const TNvxNamedDefs none;
    Require(table_->CreateStorage(none, none).Ok(), "cannot create the table");
    table_->SetFlags(kNvxOpenRights);
    Require(table_->Open(false).Ok(), "cannot open the table");
    const TNvxResult key = table_->CreateIndex("NachNr", "Nr", {}, kRecords, true);
    const TNvxResult text = table_->CreateIndex("NachName", "Name", {}, kRecords, false);
    Require(key.Ok() && text.Ok(), "cannot create the indexes");
    keySlot_ = static_cast<uint8_t>(key.Value());
    textSlot_ = static_cast<uint8_t>(text.Value());
  }
  ~OurTable() {
    (void)table_->Close();
    NvxRelationList().Clear(TRelationList::GlobalNumber(1, kSlot));
  }

  int32_t PageSize() { return table_->GetIndex(keySlot_)->Tree().PageSize(); }

  void AppendAll(const Rows& R) {
    std::vector<uint8_t> record(static_cast<size_t>(table_->GetRecordSize()));
    TNvxBlobDataList memo(1), none;
    memo[0].ColumnNo = kNote;
    memo[0].Text = R.Memo;
    Require(table_->WriteLock().Ok(), "no write lock");
    engine_.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t i = 0; i < kRecords; ++i) {
      std::fill(record.begin(), record.end(), uint8_t{0});
      table_->SetIntegerField(record.data(), kKey, false, R.Keys[static_cast<size_t>(i)]);
      table_->SetStringField(record.data(), kText, false, R.Texts[static_cast<size_t>(i)]);
      table_->SetFloatField(record.data(), kValue, false, R.Value(i));
      table_->SetIntegerField(record.data(), kDay, false, R.Day(i));
      Require(table_->AppendRecord(record.data(), R.HasMemo(i) ? memo : none).Ok(), "append failed");
    }
    engine_.Services().SetTransactionState(TNvxTransactionState::Idle);
    Require(table_->CommitTransaction().Ok(), "commit failed");
    while (table_->WriteLockCount() > 0) (void)table_->WriteUnlock();
  }

  // Finds each key's record and reads it: how many were found whole.
  double LookupAll(const Rows& R) {
    TNvxIndexFile& index = *table_->GetIndex(keySlot_);
    std::vector<uint8_t> record(static_cast<size_t>(table_->GetRecordSize()));
    std::vector<uint8_t> searched(static_cast<size_t>(index.KeyLength())), found(searched.size());
    const size_t partBytes = searched.size() - 4;
    double hits = 0;
    Require(table_->ReadLock().Ok(), "no read lock");
    for (const int32_t key : R.LookupOrder) {
      table_->SetIntegerField(record.data(), kKey, false, key);
      Require(table_->BuildKey(record.data(), index.Description(), searched.data(), 0).Ok(), "no key");
      std::memcpy(found.data(), searched.data(), searched.size());
      if (index.FindNearest(found.data()) != 0 || std::memcmp(found.data() + 4, searched.data() + 4, partBytes) != 0)
        continue;
      if (table_->ReadRecord(NvxKeyRecordNo(found.data()), record.data()).Failed()) continue;
      int32_t stored = 0;
      double value = 0;
      (void)table_->GetIntegerField(record.data(), kKey, stored);
      (void)table_->GetFloatField(record.data(), kValue, value);
      if (stored == key) ++hits;
    }
    (void)table_->ReadUnlock();
    return hits;
  }

  // Every record in the text index's order, read with its text and value.
  ScanSum ScanAll() {
    ScanSum sum;
    std::vector<uint8_t> record(static_cast<size_t>(table_->GetRecordSize()));
    std::vector<uint8_t> key(static_cast<size_t>(table_->GetIndex(textSlot_)->KeyLength()));
    std::string text;
    Require(table_->ReadLock().Ok(), "no read lock");
    for (TNvxKeyResult step = table_->IndexFirst(textSlot_, key.data()); step.IsFound();
         step = table_->IndexNext(textSlot_, key.data())) {
      if (table_->ReadRecord(NvxKeyRecordNo(key.data()), record.data()).Failed()) break;
      int32_t stored = 0;
      double value = 0;
      (void)table_->GetIntegerField(record.data(), kKey, stored);
      (void)table_->GetStringField(record.data(), kText, text);
      (void)table_->GetFloatField(record.data(), kValue, value);
      sum.Add(stored);
    }
    (void)table_->ReadUnlock();
    return sum;
  }

private:
  nvxbench::BenchEngineServices engine_;
  std::unique_ptr<TNvxTable> table_;
  uint8_t keySlot_ = 0, textSlot_ = 0;
};

// ---- SQLite

class SqliteTable {
public:
  SqliteTable(const std::string& Folder, int32_t PageSize, bool Clustered) : db_(Folder + "/bench.db") {
    Exec("PRAGMA page_size=" + std::to_string(PageSize));
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheKB));
    Exec(Clustered ? "CREATE TABLE t(k INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, value REAL NOT NULL, "
                     "day INTEGER NOT NULL, note TEXT) WITHOUT ROWID"
                   : "CREATE TABLE t(k INTEGER NOT NULL, name TEXT NOT NULL, value REAL NOT NULL, day INTEGER NOT NULL, "
                     "note TEXT)");
    if (!Clustered) Exec("CREATE UNIQUE INDEX t_k ON t(k)");
    Exec("CREATE INDEX t_name ON t(name)");
  }

  void AppendAll(const Rows& R) {
    Exec("BEGIN");
    Statement insert(db_, "INSERT INTO t(k, name, value, day, note) VALUES(?, ?, ?, ?, ?)");
    for (int32_t i = 0; i < kRecords; ++i) {
      sqlite3_stmt* s = insert.Get();
      sqlite3_bind_int(s, 1, R.Keys[static_cast<size_t>(i)]);
      sqlite3_bind_text(s, 2, R.Texts[static_cast<size_t>(i)].data(), kTextLength, SQLITE_STATIC);
      sqlite3_bind_double(s, 3, R.Value(i));
      sqlite3_bind_int(s, 4, R.Day(i));
      if (R.HasMemo(i)) sqlite3_bind_text(s, 5, R.Memo.data(), kMemoLength, SQLITE_STATIC);
      else sqlite3_bind_null(s, 5);
      Require(sqlite3_step(s) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
      sqlite3_reset(s);
    }
    Exec("COMMIT");
  }

  double LookupAll(const Rows& R) {
    double hits = 0;
    Exec("BEGIN");
    Statement select(db_, "SELECT k, value FROM t WHERE k=?");
    for (const int32_t key : R.LookupOrder) {
      sqlite3_stmt* s = select.Get();
      sqlite3_bind_int(s, 1, key);
      if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == key) {
        benchmark::DoNotOptimize(sqlite3_column_double(s, 1));
        ++hits;
      }
      sqlite3_reset(s);
    }
    Exec("COMMIT");
    return hits;
  }

  ScanSum ScanAll() {
    ScanSum sum;
    Exec("BEGIN");
    {
      Statement scan(db_, "SELECT k, name, value FROM t INDEXED BY t_name ORDER BY name");
      while (sqlite3_step(scan.Get()) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(scan.Get(), 1));
        benchmark::DoNotOptimize(sqlite3_column_double(scan.Get(), 2));
        sum.Add(sqlite3_column_int(scan.Get(), 0));
      }
    }
    Exec("COMMIT");
    return sum;
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;

  void Exec(const std::string& Sql) { db_.Exec(Sql); }

  nvxbench::SqliteDatabase db_;
};

// ---- the comparison

enum Side { kOurs, kSqlite, kSqliteClustered, kSides };
const char* const kPeerNames[kSides] = {"ours", "sqlite", "sqlite_clustered"};

template <class Store>
Measured Measure(Store& S, const Rows& R) {
  Measured m;
  m.AppendSeconds = Timed([&] { S.AppendAll(R); });
  m.LookupSeconds = Timed([&] { m.Found = S.LookupAll(R); });
  ScanSum scan;
  m.ScanSeconds = Timed([&] { scan = S.ScanAll(); });
  m.Scanned = scan.Count;
  m.ScanChecksum = scan.Checksum();
  return m;
}

// Our page size: the key index's, which the SQLite side takes over.
int32_t OurPageSize() {
  static const int32_t size = [] {
    return static_cast<int32_t>(nvxbench::RunInChildProcess([] {
      ScratchFolder folder;
      OurTable table(folder.Folder());
      return std::vector<double>{static_cast<double>(table.PageSize())};
    }).at(0));
  }();
  return size;
}

Measured MeasureInChild(Side Which, const Rows& R, int32_t PageSize) {
  return Measured::FromNumbers(nvxbench::RunInChildProcess([&] {
    ScratchFolder folder;
    if (Which == kOurs) {
      OurTable table(folder.Folder());
      return Measure(table, R).ToNumbers();
    }
    SqliteTable table(folder.Folder(), PageSize, Which == kSqliteClustered);
    return Measure(table, R).ToNumbers();
  }));
}

void BM_Table(benchmark::State& state) {
  const Rows& rows = TheRows();
  static int round = 0; // which side goes first in this repetition
  const int first = round++;
  for (auto _ : state) {
    std::array<Measured, kSides> m;
    try {
      const int32_t pageSize = OurPageSize();
      for (int k = 0; k < kSides; ++k) {
        const Side which = Side((first + k) % kSides);
        m[which] = MeasureInChild(which, rows, pageSize);
      }
      state.counters["page_size"] = pageSize;
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    for (const Measured& each : m)
      if (each.Found != kRecords || each.Scanned != kRecords || each.ScanChecksum != m[kOurs].ScanChecksum)
        return state.SkipWithError("a side lost records or scanned them out of order");
    for (Side peer : {kSqlite, kSqliteClustered}) {
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].AppendSeconds, m[peer].AppendSeconds, kRecords,
                                 "append");
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].LookupSeconds, m[peer].LookupSeconds, kRecords,
                                 "lookup");
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].ScanSeconds, m[peer].ScanSeconds, kRecords, "scan");
    }
  }
}
BENCHMARK(BM_Table)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = [] {
  struct Line {
    const char* Counter;
    const char* Text;
  } const lines[] = {{"append", "Table append, 1M records, 2 indexes, memos"},
                     {"lookup", "Table lookup by unique key, 1M records"},
                     {"scan", "Table scan in text-index order, 1M records"}};
  std::vector<nvxbench::SummaryLine> summary;
  for (const Line& line : lines)
    for (const auto& [peer, name] : {std::pair{"sqlite", "SQLite"}, std::pair{"sqlite_clustered", "SQLite keyed"}})
      summary.push_back({"BM_Table", nvxbench::RatioCounter(peer, line.Counter), name, line.Text,
                         nvxbench::SummaryGroup::LikeForLike});
  return nvxbench::AddToSummary(std::move(summary));
}();

} // namespace table_bench
