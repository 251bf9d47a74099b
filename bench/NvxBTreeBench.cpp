// Our B-tree beside LMDB (the like-for-like peer: a bare B+tree) and SQLite (a
// whole SQL engine around its tree, shown as context) on the same work
// (BenchKeySet.h): a million, and ten million, random keys of 8 and of 40
// bytes inserted in one transaction and written to the file, looked up in
// another random order, and scanned in key order; and the size of the file
// each store leaves. All three use the same page size, keep every page in
// memory (ours and SQLite with the same cache budget; LMDB maps its file) and
// never sync (KeyStorePeers.h). Each store runs in a child process of its own,
// in an order that rotates from one repetition to the next; its lookups are
// timed as the median of three passes, its scan as the median of five (the
// insert cannot be repeated on the same file). The counters give each line's
// time per key and the peer's time over ours ("insert_vs_lmdb": 2 = ours
// takes half the time), and the file sizes with the peer's size over ours
// ("size_vs_lmdb": above 1 = ours is smaller).
// Arguments: key length, keys.
//
// BM_BTreePageSites* time the page cache alone on the tree's access pattern
// (a site per level, staying or moving), to show what share of a lookup it is.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchKeySet.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/KeyStorePeers.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBTree.h"

namespace btree_bench {

using nvxbench::KeySet;
using nvxbench::KeyStore;
using nvxbench::ScanResult;
using nvxbench::ScratchFolder;
using nvxbench::Timed;

constexpr int16_t kLevel = 5;

// The cache budget of ours and SQLite: every page of the store stays in memory.
int64_t CacheBytes(int32_t KeyCount) { return KeyCount > KeySet::kKeyCount ? int64_t{3} << 30 : int64_t{512} << 20; }

const KeySet& Keys(int32_t KeyLength, int32_t KeyCount = KeySet::kKeyCount) {
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<KeySet>> sets;
  auto& set = sets[{KeyLength, KeyCount}];
  if (!set) set = std::make_unique<KeySet>(KeyLength, KeyCount);
  return *set;
}

int32_t OurPageSize(int32_t KeyLength) { return TNvxBTree::ChoosePageSize(kLevel, KeyLength, KeySet::kKeyCount); }

// ---- our side: an index file of the process-wide page cache, flushes without sync

class OurStore : public KeyStore {
public:
  OurStore(const std::string& Folder, int32_t KeyLength, int64_t CacheBytes)
      : keyLength_(size_t(KeyLength)), path_(Folder + "/bench.ind"), cacheKB_(int32_t(CacheBytes / 1024)) {
    fs_.SetRoot(Folder);
    TNvxPageManager* manager = GetPageManager();
    manager->SetSyncOnFlush(false);
    manager->IncCacheLimit(cacheKB_);
    tree_ = std::make_unique<TNvxBTree>(std::make_unique<TNvxClientStorage>(manager, 1, &fs_));
    tree_->SetLevel(kLevel);
    tree_->SetByteOrder(); // memcmp's order, as the peers keep their keys
    if (tree_->CreateFile(u"bench.ind", OurPageSize(KeyLength), KeyLength) != 0)
      throw std::runtime_error("cannot create the index file");
  }
  ~OurStore() override {
    tree_.reset();
    GetPageManager()->DecCacheLimit(cacheKB_);
  }

  void InsertAll(const KeySet& Keys) override {
    for (int32_t i = 0; i < Keys.Count(); ++i)
      if (tree_->Insert(Keys.Key(i)) != kNvxBTreeOk) throw std::runtime_error("insert failed");
    if (tree_->Flush() != 0) throw std::runtime_error("flush failed");
  }

  int64_t LookupAll(const KeySet& Keys) override {
    std::vector<uint8_t> key(keyLength_);
    int64_t found = 0;
    for (int32_t i = 0; i < Keys.Count(); ++i) {
      std::memcpy(key.data(), Keys.Lookup(i), keyLength_);
      if (tree_->SeekKey(key.data()) == kNvxBTreeOk && std::memcmp(key.data(), Keys.Lookup(i), keyLength_) == 0)
        ++found;
    }
    return found;
  }

  ScanResult ScanAll() override {
    std::vector<uint8_t> key(keyLength_);
    ScanResult result;
    for (int16_t r = tree_->First(key.data()); r == kNvxBTreeOk; r = tree_->Next(key.data())) result.Add(key.data());
    return result;
  }

  int64_t FileBytes() override { return int64_t(std::filesystem::file_size(path_)); }
  int32_t PageSize() override { return tree_->PageSize(); }
  TNvxBTree& Tree() { return *tree_; }

private:
  ThvOSFileSystem fs_;
  size_t keyLength_;
  std::string path_;
  int32_t cacheKB_;
  std::unique_ptr<TNvxBTree> tree_;
};

// ---- one store's measurements, made in a child process

enum Store { kOurs, kSqlite, kLmdb, kStores };
const char* const kPeerNames[kStores] = {"ours", "sqlite", "lmdb"};

std::unique_ptr<KeyStore> MakeStore(Store Which, const std::string& Folder, int32_t KeyLength, int32_t KeyCount) {
  switch (Which) {
    case kOurs: return std::make_unique<OurStore>(Folder, KeyLength, CacheBytes(KeyCount));
    case kSqlite: return nvxbench::MakeSqliteStore(Folder, OurPageSize(KeyLength), CacheBytes(KeyCount));
    default: return nvxbench::MakeLmdbStore(Folder);
  }
}

struct Measured {
  double InsertSeconds = 0, LookupSeconds = 0, ScanSeconds = 0;
  double FileBytes = 0, PageSize = 0, Found = 0;
  ScanResult Scan;

  std::vector<double> ToNumbers() const {
    return {InsertSeconds, LookupSeconds, ScanSeconds, FileBytes, PageSize, Found, double(Scan.Count),
            std::bit_cast<double>(Scan.Checksum)};
  }
  static Measured FromNumbers(const std::vector<double>& N) {
    if (N.size() != 8) throw std::runtime_error("a child process answered with the wrong number of figures");
    return {N[0], N[1], N[2], N[3], N[4], N[5], {int64_t(N[6]), std::bit_cast<uint64_t>(N[7])}};
  }
};

// The median time of Runs runs of W: one slow run on a busy machine does not count.
template <typename Work>
double MedianTime(int Runs, Work&& W) {
  std::vector<double> times(size_t(Runs), 0.0);
  for (double& time : times) time = Timed(W);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Measured MeasureInChild(Store Which, const KeySet& Keys) {
  return Measured::FromNumbers(nvxbench::RunInChildProcess([&] {
    ScratchFolder folder;
    Measured m;
    {
      std::unique_ptr<KeyStore> store = MakeStore(Which, folder.Folder(), Keys.KeyLength(), Keys.Count());
      m.InsertSeconds = Timed([&] { store->InsertAll(Keys); });
      // Never one pass alone: LMDB's first pass over its map after the
      // insert pays a page fault per page, which the median leaves out.
      m.LookupSeconds = MedianTime(3, [&] { m.Found = double(store->LookupAll(Keys)); });
      m.ScanSeconds = MedianTime(5, [&] { m.Scan = store->ScanAll(); });
      m.FileBytes = double(store->FileBytes());
      m.PageSize = store->PageSize();
    }
    return m.ToNumbers();
  }));
}

void BM_BTree(benchmark::State& state) {
  const int32_t keyLength = int32_t(state.range(0));
  const int32_t keyCount = int32_t(state.range(1));
  const KeySet& keys = Keys(keyLength, keyCount);
  static std::map<std::pair<int32_t, int32_t>, int> rounds; // which store goes first in this repetition
  const int round = rounds[{keyLength, keyCount}]++;
  // NVX_BENCH_WITHOUT_SQLITE=1 leaves out SQLite (context, not a goal), which
  // takes the longest at ten million keys.
  const bool withSqlite = std::getenv("NVX_BENCH_WITHOUT_SQLITE") == nullptr;
  for (auto _ : state) {
    std::array<Measured, kStores> m;
    try {
      for (int k = 0; k < kStores; ++k) {
        const Store which = Store((round + k) % kStores);
        if (which != kSqlite || withSqlite) m[which] = MeasureInChild(which, keys);
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    for (int k = 0; k < kStores; ++k) {
      const Measured& each = m[size_t(k)];
      if (k == kSqlite && !withSqlite) continue;
      if (each.Found != keys.Count() || each.Scan.Count != keys.Count() || each.Scan.Checksum != m[kOurs].Scan.Checksum)
        return state.SkipWithError("a store lost keys or scanned them out of order");
      if (each.PageSize != m[kOurs].PageSize) return state.SkipWithError("the page sizes differ");
    }
    const double n = keys.Count();
    for (Store peer : {kLmdb, kSqlite}) {
      if (peer == kSqlite && !withSqlite) continue;
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].InsertSeconds, m[peer].InsertSeconds, n, "insert");
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].LookupSeconds, m[peer].LookupSeconds, n, "lookup");
      nvxbench::ReportComparison(state, kPeerNames[peer], m[kOurs].ScanSeconds, m[peer].ScanSeconds, n, "scan");
      state.counters[std::string(kPeerNames[peer]) + "_MB"] = m[peer].FileBytes / 1e6;
      state.counters[nvxbench::RatioCounter(kPeerNames[peer], "size")] = m[peer].FileBytes / m[kOurs].FileBytes;
    }
    state.counters["ours_MB"] = m[kOurs].FileBytes / 1e6;
    state.counters["page_size"] = m[kOurs].PageSize;
  }
}
// 10M keys take minutes per store: run them alone, one repetition per
// process and three processes for the median (bench/btree-10m.sh), with
// NVX_BENCH_REPETITIONS=1 --benchmark_filter='BM_BTree/.*/10000000'.
BENCHMARK(BM_BTree)
    ->ArgNames({"key_bytes", "keys"})
    ->Args({8, 1'000'000})
    ->Args({40, 1'000'000})
    ->Args({8, 10'000'000})
    ->Args({40, 10'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nvxbench::Comparison);

const bool summarised = [] {
  struct Line {
    const char* Counter;
    const char* Text;
  } const lines[] = {{"insert", "insert, %s random %d-byte keys"},
                     {"lookup", "lookup, %s random %d-byte keys"},
                     {"scan", "scan in key order, %s %d-byte keys"},
                     {"size", "file size, %s random %d-byte keys"}};
  // LMDB is the tree's like-for-like peer; SQLite wraps its tree in a whole
  // SQL engine, so those lines read as a tree against an SQL engine.
  struct Peer {
    const char* Counter;
    const char* Name;
    const char* Prefix;
    nvxbench::SummaryGroup Group;
  } const peers[] = {{"lmdb", "LMDB", "B-tree", nvxbench::SummaryGroup::LikeForLike},
                     {"sqlite", "SQLite (SQL engine)", "tree vs SQL engine", nvxbench::SummaryGroup::OtherKind}};
  std::vector<nvxbench::SummaryLine> summary;
  for (const Peer& peer : peers)
    for (const auto& [keyCount, countText] : {std::pair{1'000'000, "1M"}, std::pair{10'000'000, "10M"}})
      for (int keyLength : {8, 40})
        for (const Line& line : lines) {
          char text[96];
          std::snprintf(text, sizeof text, line.Text, countText, keyLength);
          summary.push_back({"BM_BTree/key_bytes:" + std::to_string(keyLength) + "/keys:" + std::to_string(keyCount),
                             nvxbench::RatioCounter(peer.Counter, line.Counter), peer.Name,
                             std::string(peer.Prefix) + " " + text, peer.Group});
        }
  return nvxbench::AddToSummary(std::move(summary));
}();

// ---- the page cache's share

// Our tree of a million keys of KeyLength bytes, built once in this process
// for the benchmarks of our side alone.
OurStore& BuiltTree(int32_t KeyLength = 8) {
  GetPageManager(); // made before the trees, so that they go first at exit
  static std::map<int32_t, std::pair<std::unique_ptr<ScratchFolder>, std::unique_ptr<OurStore>>> trees;
  auto& [folder, store] = trees[KeyLength];
  if (!store) {
    folder = std::make_unique<ScratchFolder>();
    store = std::make_unique<OurStore>(folder->Folder(), KeyLength, CacheBytes(KeySet::kKeyCount));
    store->InsertAll(Keys(KeyLength));
  }
  return *store;
}

// Our lookups alone, key by key in the lookup order: a steadier figure than
// the comparison's on a busy machine, for weighing a change to the read path.
void BM_BTreeLookupAlone(benchmark::State& state) {
  const int32_t keyLength = int32_t(state.range(0));
  const KeySet& keys = Keys(keyLength);
  TNvxBTree& tree = BuiltTree(keyLength).Tree();
  std::vector<uint8_t> key(static_cast<size_t>(keyLength));
  int32_t i = 0;
  for (auto _ : state) {
    std::memcpy(key.data(), keys.Lookup(i), key.size());
    if (tree.SeekKey(key.data()) != kNvxBTreeOk) return state.SkipWithError("a key was not found");
    if (++i == keys.Count()) i = 0;
  }
}
BENCHMARK(BM_BTreeLookupAlone)->ArgName("key_bytes")->Arg(8)->Arg(40);

// One site per tree level: LoadPage of the page the site holds already (what
// the upper levels of a lookup cost), and of another cached page (what a level
// whose page changes costs), then PageData.
void BM_BTreePageSitesStay(benchmark::State& state) {
  TNvxClientStorage& storage = BuiltTree().Tree().Storage();
  std::unique_ptr<TNvxStoragePageSite> site = storage.CreateSite();
  site->LoadPage(1);
  for (auto _ : state) {
    site->LoadPage(1);
    benchmark::DoNotOptimize(site->PageData());
  }
}
BENCHMARK(BM_BTreePageSitesStay);

void BM_BTreePageSitesMove(benchmark::State& state) {
  TNvxBTree& tree = BuiltTree().Tree();
  const int32_t pages = tree.GetPageCount();
  std::unique_ptr<TNvxStoragePageSite> site = tree.Storage().CreateSite();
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

} // namespace btree_bench
