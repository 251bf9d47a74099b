// The page manager beside plain positioned reads and writes of the same file,
// and a cache hit beside a plain copy of a page. Each benchmark times both
// sides in the same run and reports their ratio (page manager / plain).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchScratchFolder.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"

namespace {

constexpr int32_t kPage = 4096;
constexpr int64_t kFileBytes = int64_t{32} << 20;
constexpr int32_t kPages = static_cast<int32_t>(kFileBytes / kPage);
constexpr int kBatch = 1024;

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

using nvxbench::ScratchFolder;

// Page numbers spread over the file by a fixed xorshift sequence.
std::vector<int32_t> RandomPages(size_t count, int32_t pageCount) {
  std::vector<int32_t> pages(count);
  uint32_t x = 2463534242u;
  for (int32_t& page : pages) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    page = static_cast<int32_t>(x % static_cast<uint32_t>(pageCount));
  }
  return pages;
}

// The table file "table.dat" of kFileBytes, on the operating system's file
// system or inside a container "db.nvxd", opened by a client of a manager of
// its own with a budget of cachePercent of the file; and the file that holds
// the bytes (the table file, or the container) opened for plain transfers.
struct Target {
  Target(bool inContainer, int cachePercent) {
    std::string plainPath;
    if (inContainer) {
      auto view = std::make_unique<ThvCompoundFileIntf>();
      plainPath = scratch.Folder() + "/db.nvxd";
      view->SetFileName(plainPath);
      ThvCompoundFileSettings settings;
      settings.SyncOnDowngrade = false; // neither side syncs
      view->SetSettings(settings);
      view->CreateContainer();
      view->Open();
      fs = std::move(view);
    } else {
      auto os = std::make_unique<ThvOSFileSystem>();
      os->SetRoot(scratch.Folder());
      plainPath = scratch.Folder() + "/table.dat";
      fs = std::move(os);
    }
    const ThvFileHandle handle = fs->CreateFile("table.dat");
    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    for (int64_t at = 0; at < kFileBytes; at += static_cast<int64_t>(chunk.size()))
      fs->Write(handle, chunk.data(), at, static_cast<int32_t>(chunk.size()));
    fs->CloseFile(handle);
    manager.SetSyncOnFlush(false); // the plain side does not sync either
    manager.IncCacheLimit(static_cast<int32_t>(kFileBytes * cachePercent / 100 / 1024));
    client = std::make_unique<TNvxClientStorage>(&manager, 1, fs.get());
    client->FileName = u"table.dat";
    client->SetPageSize(kPage);
    site = client->Open(false, false);
    fd = open(plainPath.c_str(), O_RDWR);
  }
  ~Target() {
    client.reset();
    close(fd);
    fs->Close();
  }

  ScratchFolder scratch;
  std::unique_ptr<ThvFileSystem> fs;
  TNvxPageManager manager;
  std::unique_ptr<TNvxClientStorage> client;
  TNvxStoragePageSite* site = nullptr;
  int fd = -1;
};

// Runs the page-manager side and the plain side of each batch in turn, timing
// each, and reports both per operation and their ratio. Each side is called
// with the batch's page numbers.
template <typename ManagedBatch, typename PlainBatch>
void RunPaired(benchmark::State& state, const std::vector<int32_t>& pages, ManagedBatch managed, PlainBatch plain) {
  double managerNs = 0, plainNs = 0;
  int64_t ops = 0;
  size_t cursor = 0;
  for (auto _ : state) {
    const int32_t* batch = pages.data() + cursor;
    const auto t0 = Clock::now();
    managed(batch);
    const auto t1 = Clock::now();
    plain(batch);
    const auto t2 = Clock::now();
    managerNs += Nanoseconds(t1 - t0);
    plainNs += Nanoseconds(t2 - t1);
    ops += kBatch;
    cursor = (cursor + kBatch) % pages.size();
  }
  state.counters["pm_ns"] = managerNs / static_cast<double>(ops);
  state.counters["plain_ns"] = plainNs / static_cast<double>(ops);
  state.counters["ratio"] = managerNs / plainNs;
  state.SetItemsProcessed(ops);
}

} // namespace

// Random 4 KB page reads: through the page manager (range(0): its budget in
// percent of the file; range(1): 0 the operating system's files, 1 a
// container) and by pread at the same offsets of the file that holds the bytes.
static void BM_PageManRandomRead(benchmark::State& state) {
  Target target(state.range(1) == 1, static_cast<int>(state.range(0)));
  const std::vector<int32_t> pages = RandomPages(kBatch * 64, kPages);
  std::vector<uint8_t> buffer(kPage);
  for (int32_t page : pages) target.site->LoadPage(page); // warm both caches
  for (int32_t page : pages) benchmark::DoNotOptimize(pread(target.fd, buffer.data(), kPage, int64_t{page} * kPage));
  RunPaired(
      state, pages,
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i) {
          target.site->LoadPage(batch[i]);
          target.site->ReadBytes(0, buffer.data(), kPage, 0);
        }
      },
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i)
          benchmark::DoNotOptimize(pread(target.fd, buffer.data(), kPage, int64_t{batch[i]} * kPage));
      });
}
BENCHMARK(BM_PageManRandomRead)->ArgsProduct({{100, 25}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Random 4 KB page writes, a flush after every 1024 of them: through the page
// manager and by pwrite at the same offsets (arguments as above).
static void BM_PageManRandomWrite(benchmark::State& state) {
  Target target(state.range(1) == 1, static_cast<int>(state.range(0)));
  const std::vector<int32_t> pages = RandomPages(kBatch * 64, kPages);
  std::vector<uint8_t> buffer(kPage, 0x33);
  for (int32_t page : pages) target.site->LoadPage(page);
  RunPaired(
      state, pages,
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i) {
          target.site->NewPage(batch[i]);
          target.site->WriteBytes(buffer.data(), 0, kPage, 0);
        }
        target.client->Flush();
      },
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i)
          benchmark::DoNotOptimize(pwrite(target.fd, buffer.data(), kPage, int64_t{batch[i]} * kPage));
      });
}
BENCHMARK(BM_PageManRandomWrite)->ArgsProduct({{100, 25}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A cache hit: a site moves to one of 256 cached pages at random and copies it
// out, beside a plain copy of one of 256 page buffers. range(0) 1: the site
// stays on its page (no lookup at all).
static void BM_PageManCacheHit(benchmark::State& state) {
  Target target(false, 100);
  constexpr int32_t kCached = 256;
  const std::vector<int32_t> pages = state.range(0) == 1 ? std::vector<int32_t>(kBatch, 7) : RandomPages(kBatch, kCached);
  for (int32_t page = 0; page < kCached; ++page) target.site->LoadPage(page);
  std::vector<std::vector<uint8_t>> plainPages(kCached, std::vector<uint8_t>(kPage, 1));
  std::vector<uint8_t> out(kPage);
  RunPaired(
      state, pages,
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i) {
          target.site->LoadPage(batch[i]);
          target.site->ReadBytes(0, out.data(), kPage, 0);
          benchmark::ClobberMemory();
        }
      },
      [&](const int32_t* batch) {
        for (int i = 0; i < kBatch; ++i) {
          std::memcpy(out.data(), plainPages[static_cast<size_t>(batch[i])].data(), kPage);
          benchmark::ClobberMemory();
        }
      });
}
BENCHMARK(BM_PageManCacheHit)->Arg(0)->Arg(1);
