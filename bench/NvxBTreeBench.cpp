// The B-tree beside SQLite on the same work: a million random keys of 8 and of
// 40 bytes inserted (one transaction, written out at the end), a million point
// lookups in another random order, and a full scan in key order. SQLite keeps
// the keys in "CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID" with the same
// page size, synchronous off and the same cache budget; our flushes skip the
// fdatasync for the same reason. Each benchmark runs both sides once and
// reports their seconds and "ours_vs_sqlite" (SQLite's time / ours: 1 = as
// fast, 2 = twice as fast).
//
// BM_BTreePageSites* time the page cache alone on the tree's access pattern
// (a site per level, staying or moving), to show what share of a lookup it is.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchScratchFolder.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBTree.h"

namespace {

using nvxbench::ScratchFolder;

constexpr int32_t kKeyCount = 1'000'000;
constexpr int32_t kCacheKB = 512 * 1024; // both sides hold every page in memory

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point From) { return std::chrono::duration<double>(Clock::now() - From).count(); }

// Distinct random keys of KeyLength bytes, and the same keys in another order.
struct KeySet {
  int32_t KeyLength;
  std::vector<uint8_t> Keys;    // insertion order
  std::vector<uint8_t> Lookups; // lookup order

  explicit KeySet(int32_t Length) : KeyLength(Length) {
    std::mt19937_64 random(uint64_t(Length) * 7919);
    std::vector<std::string> keys(kKeyCount, std::string(size_t(Length), '\0'));
    for (std::string& key : keys)
      for (int32_t i = 0; i < Length; i += 8) {
        const uint64_t bits = random();
        std::memcpy(key.data() + i, &bits, size_t(std::min(8, Length - i)));
      }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::shuffle(keys.begin(), keys.end(), random);
    for (const std::string& key : keys) Keys.insert(Keys.end(), key.begin(), key.end());
    std::shuffle(keys.begin(), keys.end(), random);
    for (const std::string& key : keys) Lookups.insert(Lookups.end(), key.begin(), key.end());
  }
  int32_t Count() const { return int32_t(Keys.size() / size_t(KeyLength)); }
  const uint8_t* Key(int32_t I) const { return Keys.data() + size_t(I) * size_t(KeyLength); }
  const uint8_t* Lookup(int32_t I) const { return Lookups.data() + size_t(I) * size_t(KeyLength); }
};

const KeySet& Keys(int32_t Length) {
  static std::map<int32_t, std::unique_ptr<KeySet>> sets;
  auto& set = sets[Length];
  if (!set) set = std::make_unique<KeySet>(Length);
  return *set;
}

bool MemLess(void* Data, const uint8_t* A, const uint8_t* B, uint8_t&, void*) {
  return std::memcmp(A, B, *static_cast<const size_t*>(Data)) < 0;
}

// ---- our side

class OurTree {
public:
  explicit OurTree(int32_t KeyLength) : keyLength_(size_t(KeyLength)) {
    fs_.SetRoot(folder_.Folder());
    TNvxPageManager* manager = GetPageManager();
    manager->SetSyncOnFlush(false);
    manager->IncCacheLimit(kCacheKB);
    tree_ = std::make_unique<TNvxBTree>(std::make_unique<TNvxClientStorage>(manager, 1, &fs_));
    tree_->SetLevel(5);
    tree_->SetCompare(nullptr, MemLess, &keyLength_);
    const int32_t pageSize = TNvxBTree::ChoosePageSize(5, KeyLength, kKeyCount);
    if (tree_->CreateFile(u"bench.ind", pageSize, KeyLength) != 0) throw std::runtime_error("create failed");
  }
  ~OurTree() {
    tree_.reset();
    GetPageManager()->DecCacheLimit(kCacheKB);
  }
  TNvxBTree& Tree() { return *tree_; }

private:
  ScratchFolder folder_;
  ThvOSFileSystem fs_;
  size_t keyLength_;
  std::unique_ptr<TNvxBTree> tree_;
};

// ---- SQLite's side

class SqliteTable {
public:
  SqliteTable() {
    const std::string path = folder_.Folder() + "/bench.db";
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open failed");
    Exec("PRAGMA page_size=4096");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheKB));
    Exec("CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID");
  }
  ~SqliteTable() { sqlite3_close(db_); }

  void Exec(const std::string& Sql) {
    if (sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, Sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return statement;
  }
  int32_t PageSize() {
    sqlite3_stmt* statement = Prepare("PRAGMA page_size");
    sqlite3_step(statement);
    const int32_t size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
  }

private:
  ScratchFolder folder_;
  sqlite3* db_ = nullptr;
};

// ---- the work, timed

double OurInsert(OurTree& Ours, const KeySet& Set) {
  const auto start = Clock::now();
  for (int32_t i = 0; i < Set.Count(); ++i)
    if (Ours.Tree().Insert(Set.Key(i)) != kNvxBTreeOk) throw std::runtime_error("insert failed");
  if (Ours.Tree().Flush() != 0) throw std::runtime_error("flush failed");
  return Seconds(start);
}

double SqliteInsert(SqliteTable& Theirs, const KeySet& Set) {
  const auto start = Clock::now();
  Theirs.Exec("BEGIN");
  sqlite3_stmt* insert = Theirs.Prepare("INSERT INTO t(k) VALUES(?)");
  for (int32_t i = 0; i < Set.Count(); ++i) {
    sqlite3_bind_blob(insert, 1, Set.Key(i), Set.KeyLength, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Theirs.Exec("COMMIT");
  return Seconds(start);
}

double OurLookups(OurTree& Ours, const KeySet& Set, int64_t& Found) {
  std::vector<uint8_t> key(size_t(Set.KeyLength));
  Found = 0;
  const auto start = Clock::now();
  for (int32_t i = 0; i < Set.Count(); ++i) {
    std::memcpy(key.data(), Set.Lookup(i), key.size());
    if (Ours.Tree().SeekKey(key.data()) == kNvxBTreeOk && std::memcmp(key.data(), Set.Lookup(i), key.size()) == 0)
      ++Found;
  }
  return Seconds(start);
}

double SqliteLookups(SqliteTable& Theirs, const KeySet& Set, int64_t& Found) {
  Found = 0;
  const auto start = Clock::now();
  Theirs.Exec("BEGIN");
  sqlite3_stmt* select = Theirs.Prepare("SELECT 1 FROM t WHERE k=?");
  for (int32_t i = 0; i < Set.Count(); ++i) {
    sqlite3_bind_blob(select, 1, Set.Lookup(i), Set.KeyLength, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) ++Found;
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  Theirs.Exec("COMMIT");
  return Seconds(start);
}

double OurScan(OurTree& Ours, const KeySet& Set, int64_t& Count, uint64_t& Sum) {
  std::vector<uint8_t> key(size_t(Set.KeyLength));
  Count = 0;
  Sum = 0;
  const auto start = Clock::now();
  for (int16_t r = Ours.Tree().First(key.data()); r == kNvxBTreeOk; r = Ours.Tree().Next(key.data())) {
    ++Count;
    Sum = Sum * 31 + key[0];
  }
  return Seconds(start);
}

double SqliteScan(SqliteTable& Theirs, int64_t& Count, uint64_t& Sum) {
  Count = 0;
  Sum = 0;
  const auto start = Clock::now();
  sqlite3_stmt* scan = Theirs.Prepare("SELECT k FROM t");
  while (sqlite3_step(scan) == SQLITE_ROW) {
    const auto* key = static_cast<const uint8_t*>(sqlite3_column_blob(scan, 0));
    ++Count;
    Sum = Sum * 31 + key[0];
  }
  sqlite3_finalize(scan);
  return Seconds(start);
}

// Both sides built once per key length and kept for the lookups and the scan.
struct Pair {
  std::unique_ptr<OurTree> Ours;
  std::unique_ptr<SqliteTable> Theirs;
  double OursInsert = 0, TheirsInsert = 0;
};

Pair& Built(int32_t KeyLength) {
  // Made after the process-wide page manager, so that they go before it at exit.
  GetPageManager();
  static std::map<int32_t, Pair> pairs;
  Pair& pair = pairs[KeyLength];
  if (!pair.Ours) {
    const KeySet& set = Keys(KeyLength);
    pair.Ours = std::make_unique<OurTree>(KeyLength);
    pair.Theirs = std::make_unique<SqliteTable>();
    if (pair.Theirs->PageSize() != pair.Ours->Tree().PageSize()) throw std::runtime_error("page sizes differ");
    pair.OursInsert = OurInsert(*pair.Ours, set);
    pair.TheirsInsert = SqliteInsert(*pair.Theirs, set);
  }
  return pair;
}

void Report(benchmark::State& State, double Ours, double Theirs, int64_t Operations) {
  State.counters["ours_s"] = Ours;
  State.counters["sqlite_s"] = Theirs;
  State.counters["ours_ns_per_op"] = Ours * 1e9 / double(Operations);
  State.counters["sqlite_ns_per_op"] = Theirs * 1e9 / double(Operations);
  State.counters["ours_vs_sqlite"] = Theirs / Ours;
}

void BM_BTreeInsertVsSqlite(benchmark::State& state) {
  const int32_t keyLength = int32_t(state.range(0));
  for (auto _ : state) {
    Pair& pair = Built(keyLength);
    Report(state, pair.OursInsert, pair.TheirsInsert, Keys(keyLength).Count());
  }
  state.counters["pages"] = Built(keyLength).Ours->Tree().GetPageCount();
  state.counters["height"] = Built(keyLength).Ours->Tree().GetHeight();
}
BENCHMARK(BM_BTreeInsertVsSqlite)->Arg(8)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BTreeLookupVsSqlite(benchmark::State& state) {
  const int32_t keyLength = int32_t(state.range(0));
  Pair& pair = Built(keyLength);
  const KeySet& set = Keys(keyLength);
  for (auto _ : state) {
    int64_t ours = 0, theirs = 0;
    const double oursTime = OurLookups(*pair.Ours, set, ours);
    const double theirTime = SqliteLookups(*pair.Theirs, set, theirs);
    if (ours != set.Count() || theirs != set.Count()) state.SkipWithError("a key was not found");
    Report(state, oursTime, theirTime, set.Count());
  }
}
BENCHMARK(BM_BTreeLookupVsSqlite)->Arg(8)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BTreeScanVsSqlite(benchmark::State& state) {
  const int32_t keyLength = int32_t(state.range(0));
  Pair& pair = Built(keyLength);
  for (auto _ : state) {
    int64_t ourCount, theirCount;
    uint64_t ourSum, theirSum;
    const double oursTime = OurScan(*pair.Ours, Keys(keyLength), ourCount, ourSum);
    const double theirTime = SqliteScan(*pair.Theirs, theirCount, theirSum);
    if (ourCount != theirCount || ourSum != theirSum) state.SkipWithError("the scans differ");
    Report(state, oursTime, theirTime, ourCount);
  }
}
BENCHMARK(BM_BTreeScanVsSqlite)->Arg(8)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the page cache's share

// One site per tree level: LoadPage of the page the site holds already (what
// the upper levels of a lookup cost), and of another cached page (what a level
// whose page changes costs), then PageData.
void BM_BTreePageSitesStay(benchmark::State& state) {
  Pair& pair = Built(8);
  TNvxClientStorage& storage = pair.Ours->Tree().Storage();
  std::unique_ptr<TNvxStoragePageSite> site = storage.CreateSite();
  site->LoadPage(1);
  for (auto _ : state) {
    site->LoadPage(1);
    benchmark::DoNotOptimize(site->PageData());
  }
}
BENCHMARK(BM_BTreePageSitesStay);

void BM_BTreePageSitesMove(benchmark::State& state) {
  Pair& pair = Built(8);
  TNvxClientStorage& storage = pair.Ours->Tree().Storage();
  const int32_t pages = pair.Ours->Tree().GetPageCount();
  std::unique_ptr<TNvxStoragePageSite> site = storage.CreateSite();
  std::mt19937 random(3);
  std::vector<int32_t> order(4096);
  for (int32_t& page : order) page = 1 + int32_t(random() % uint32_t(pages));
  size_t i = 0;
  for (auto _ : state) {
    site->LoadPage(order[i++ & 4095]);
    benchmark::DoNotOptimize(site->PageData());
  }
}
BENCHMARK(BM_BTreePageSitesMove);

} // namespace
