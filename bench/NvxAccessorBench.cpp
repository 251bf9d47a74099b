// The record accessor beside SQLite on one table of a million records with
// an index on a number: a walk in index order reading each record, and
// 100,000 searches of random numbers reading the record found. The walk holds
// one read lock from its first record to its last, as SQLite's statement
// holds its read transaction; each search takes its own. SQLite walks
// "SELECT rowid, nr, name FROM t ORDER BY nr" over its index and runs one
// prepared point query per number; both sides use 8 KB pages (our page
// cache's tile; SQLite's page_size), write without syncing and cache up to
// 40 MB. NVX_BENCH_ACCESSOR_RECORDS sets another size (for short runs); the
// table is built once per run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/binding/NvxLanguage.h"
#include "language/compiler/NvxParse.h"
#include "storage/NvxIndexFile.h"

namespace accessor_bench {

constexpr int16_t kNr = 1, kName = 2;
constexpr int32_t kSeeks = 100'000;

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_ACCESSOR_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

// The numbers 1..Count in a random order: record i holds Numbers[i - 1].
std::vector<int32_t> Shuffled(int32_t Count, uint32_t Seed) {
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(Seed));
  return numbers;
}

std::string NameOf(int32_t Nr) { return "Name " + std::to_string(Nr); }

// The table in a session of ours.
class Ours {
public:
  Ours(const std::string& Folder, const std::vector<int32_t>& Numbers) {
    NvxStartLanguage();
    NvxRegisterLanguage(NvxCreateCoreCoder, NvxCreateCoreSolver);
    NvxRegisterRecordAccessor();
    TNvxNewTable table;
    table.Name = "Werte";
    table.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20)};
    table.Capacity = static_cast<int32_t>(Numbers.size());
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    accessor_ = std::make_unique<TNvxAccessor>(session_->Handle(), session_->TableSlot(), "Bench");
    TNvxAccessor& a = *accessor_;
    TNvxVariant nr;
    for (const int32_t n : Numbers) {
      Check(a.InitRecordBuffer(false).Ok(), "record");
      nr.SetInteger(n);
      Check(a.SetColumnValue(kNr, nr).Ok() && a.SetColumnFromText(kName, NameOf(n), false).Ok(), "values");
      Check(a.PostInsert().Ok(), "append");
    }
    TNvxIndexFieldList desc{};
    NvxSetIndexDescPart(desc, 1, TNvxIndexPart{kNr, 4, static_cast<uint8_t>(ctLongInt)});
    const TNvxResult index = a.Relation().CreateIndex("NachNr", desc, {}, static_cast<int32_t>(Numbers.size()), true);
    Check(index.Ok(), "index");
    index_ = static_cast<uint8_t>(index.Value());
    Check(a.SetAccessPath(kNvxIndexPath, index_).Ok(), "path");
    key_.resize(static_cast<size_t>(a.KeySize()));
  }
  ~Ours() {
    accessor_.reset();
    session_.reset();
    NvxUnregisterAccessHooks();
    NvxUnregisterLanguageCore();
    NvxStopLanguage();
  }

  // Every record in index order: the sum of the numbers read.
  int64_t Walk() {
    TNvxAccessor& a = *accessor_;
    TNvxRelation& relation = a.Relation();
    // One read lock for the whole walk, as SQLite's statement holds its read
    // transaction from the first row to the last.
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
    int64_t sum = 0;
    int32_t nr = 0;
    for (TNvxResult step = a.First(); step.Ok(); step = a.Next()) {
      relation.GetIntegerField(a.RecordBuffer(), kNr, nr);
      sum += nr;
    }
    return sum;
  }
  // The record of each number: the number of names read.
  int64_t Seek(const std::vector<int32_t>& Keys) {
    TNvxAccessor& a = *accessor_;
    TNvxRelation& relation = a.Relation();
    int64_t found = 0;
    std::string name;
    TNvxVariant value;
    for (const int32_t k : Keys) {
      value.SetInteger(k);
      (void)relation.BuildKeyFromValues(index_, std::span<const TNvxVariant>(&value, 1), key_.data(), 0);
      bool exact = true;
      if (a.SeekKey(index_, key_, exact).Value() > 0) {
        relation.GetStringField(a.RecordBuffer(), kName, name);
        found += name.empty() ? 0 : 1;
      }
    }
    return found;
  }

private:
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  std::unique_ptr<TNvxAccessor> accessor_;
  uint8_t index_ = 0;
  std::vector<uint8_t> key_;
};

// The same rows in SQLite.
class Peer {
public:
  Peer(const std::string& File, const std::vector<int32_t>& Numbers) {
    Check(sqlite3_open(File.c_str(), &db_) == SQLITE_OK, "sqlite");
    // The session's page cache holds 40 MB by default: SQLite gets as much.
    Execute("PRAGMA page_size=8192; PRAGMA synchronous=OFF; PRAGMA cache_size=-40960; "
            "CREATE TABLE t(nr INTEGER, name TEXT); BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES (?, ?)");
    for (const int32_t n : Numbers) {
      const std::string name = NameOf(n);
      sqlite3_bind_int(insert, 1, n);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Execute("COMMIT; CREATE UNIQUE INDEX t_nr ON t(nr)");
    walk_ = Prepare("SELECT rowid, nr, name FROM t ORDER BY nr");
    seek_ = Prepare("SELECT rowid, name FROM t WHERE nr = ?");
  }
  ~Peer() {
    sqlite3_finalize(walk_);
    sqlite3_finalize(seek_);
    sqlite3_close(db_);
  }

  int64_t Walk() {
    int64_t sum = 0;
    while (sqlite3_step(walk_) == SQLITE_ROW) {
      sum += sqlite3_column_int(walk_, 1);
      benchmark::DoNotOptimize(sqlite3_column_text(walk_, 2));
    }
    sqlite3_reset(walk_);
    return sum;
  }
  int64_t Seek(const std::vector<int32_t>& Keys) {
    int64_t found = 0;
    for (const int32_t k : Keys) {
      sqlite3_bind_int(seek_, 1, k);
      if (sqlite3_step(seek_) == SQLITE_ROW) found += sqlite3_column_bytes(seek_, 1) > 0 ? 1 : 0;
      sqlite3_reset(seek_);
    }
    return found;
  }

private:
  void Execute(const char* Sql) { Check(sqlite3_exec(db_, Sql, nullptr, nullptr, nullptr) == SQLITE_OK, Sql); }
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_, Sql, -1, &s, nullptr) == SQLITE_OK, Sql);
    return s;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
  sqlite3_stmt* seek_ = nullptr;
};

// Both tables, built once per run and removed when the program ends.
struct Tables {
  Tables()
      : Numbers(Shuffled(RecordCount(), 4711)), Keys(Shuffled(RecordCount(), 815)),
        Nvx(Folder.Folder(), Numbers), Sql(Folder.Folder() + "/peer.db", Numbers) {
    Keys.resize(std::min<size_t>(Keys.size(), kSeeks));
  }
  nvxbench::ScratchFolder Folder;
  std::vector<int32_t> Numbers;
  std::vector<int32_t> Keys;
  Ours Nvx;
  Peer Sql;
};

Tables& Shared() {
  static Tables* tables = [] {
    auto* made = new Tables();
    std::atexit([] { delete &Shared(); });
    return made;
  }();
  return *tables;
}

void BM_AccessorIndexWalk(benchmark::State& state) {
  Tables& t = Shared();
  nvxbench::RunRotating(state, double(t.Numbers.size()),
                        {"", [&](int64_t) { benchmark::DoNotOptimize(t.Nvx.Walk()); }},
                        {{"sqlite", [&](int64_t) { benchmark::DoNotOptimize(t.Sql.Walk()); }}});
}
BENCHMARK(BM_AccessorIndexWalk)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_AccessorSeek(benchmark::State& state) {
  Tables& t = Shared();
  nvxbench::RunRotating(state, double(t.Keys.size()),
                        {"", [&](int64_t) { benchmark::DoNotOptimize(t.Nvx.Seek(t.Keys)); }},
                        {{"sqlite", [&](int64_t) { benchmark::DoNotOptimize(t.Sql.Seek(t.Keys)); }}});
}
BENCHMARK(BM_AccessorSeek)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_AccessorIndexWalk", "vs_sqlite", "SQLite", "accessor: walk of 1M records in index order"},
     {"BM_AccessorSeek", "vs_sqlite", "SQLite", "accessor: 100,000 random key searches"}});

} // namespace accessor_bench
