// The page manager beside plain positioned reads and writes, and a cache hit
// beside a plain copy of a page. The page manager works on "table.dat", on the
// operating system's file system or inside a container; the plain side on a
// file of its own, "plain.dat" beside it, of the same size and written the same
// way. Both sides run in each iteration in alternating order on the same page
// numbers; the counters give each side's time per page and the plain side's
// time over the page manager's ("vs_pread": above 1 = the page manager is faster).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"

namespace {

constexpr int32_t kPage = 4096;
constexpr int64_t kFileBytes = int64_t{32} << 20;
constexpr int32_t kPages = static_cast<int32_t>(kFileBytes / kPage);
constexpr int kBatch = 1024;
constexpr int kBatches = 64;

using nvxbench::ScratchFolder;
using nvxbench::Side;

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

// Writes kFileBytes of one byte value in 1 MB chunks through Write(at, chunk).
template <typename WriteChunk>
void FillFile(WriteChunk&& Write) {
  const std::vector<uint8_t> chunk(1 << 20, 0x5A);
  for (int64_t at = 0; at < kFileBytes; at += static_cast<int64_t>(chunk.size())) Write(at, chunk);
}

// The descriptor of the plain side's file, closed at the end.
class PlainFile {
public:
  explicit PlainFile(const std::string& Path) : fd_(open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot create " + Path);
    FillFile([&](int64_t at, const std::vector<uint8_t>& chunk) {
      if (pwrite(fd_, chunk.data(), chunk.size(), at) != static_cast<ssize_t>(chunk.size()))
        throw std::runtime_error("cannot write " + Path);
    });
  }
  ~PlainFile() { close(fd_); }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;
  int Fd() const { return fd_; }

private:
  int fd_;
};

// The table file "table.dat" of kFileBytes, on the operating system's file
// system or inside a container "db.nvxd", opened by a client of a manager of
// its own with a budget of cachePercent of the file; and the plain side's file.
struct Target {
  Target(bool inContainer, int cachePercent) : plain(scratch.Folder() + "/plain.dat") {
    if (inContainer) {
      auto view = std::make_unique<ThvCompoundFileIntf>();
      view->SetFileName(scratch.Folder() + "/db.nvxd");
      ThvCompoundFileSettings settings;
      settings.SyncOnDowngrade = false; // neither side syncs
      view->SetSettings(settings);
      view->CreateContainer();
      view->Open();
      fs = std::move(view);
    } else {
      auto os = std::make_unique<ThvOSFileSystem>();
      os->SetRoot(scratch.Folder());
      fs = std::move(os);
    }
    const ThvFileHandle handle = fs->CreateFile("table.dat");
    FillFile([&](int64_t at, const std::vector<uint8_t>& chunk) {
      fs->Write(handle, chunk.data(), at, static_cast<int32_t>(chunk.size()));
    });
    fs->CloseFile(handle);
    manager.SetSyncOnFlush(false); // the plain side does not sync either
    manager.IncCacheLimit(static_cast<int32_t>(kFileBytes * cachePercent / 100 / 1024));
    client = std::make_unique<TNvxClientStorage>(&manager, 1, fs.get());
    client->FileName = u"table.dat";
    client->SetPageSize(kPage);
    site = client->Open(false, false);
  }
  ~Target() {
    client.reset();
    fs->Close();
  }

  ScratchFolder scratch;
  PlainFile plain;
  std::unique_ptr<ThvFileSystem> fs;
  TNvxPageManager manager;
  std::unique_ptr<TNvxClientStorage> client;
  TNvxStoragePageSite* site = nullptr;
};

// A side that calls Each(page) for every page of the iteration's batch of Pages.
template <typename PerPage>
std::function<void(int64_t)> OverBatch(const std::vector<int32_t>& Pages, PerPage Each) {
  return [&Pages, Each](int64_t Iteration) {
    const size_t first = static_cast<size_t>(Iteration % (static_cast<int64_t>(Pages.size()) / kBatch)) * kBatch;
    for (size_t i = first; i < first + kBatch; ++i) Each(Pages[i]);
  };
}

} // namespace

// Random 4 KB page reads: through the page manager (range(0): its budget in
// percent of the file; range(1): 0 the operating system's files, 1 a
// container) and by pread at the same offsets of the plain file.
static void BM_PageManRandomRead(benchmark::State& state) {
  Target target(state.range(1) == 1, static_cast<int>(state.range(0)));
  const std::vector<int32_t> pages = RandomPages(kBatch * kBatches, kPages);
  std::vector<uint8_t> buffer(kPage);
  for (int32_t page : pages) target.site->LoadPage(page); // warm both caches
  for (int32_t page : pages) benchmark::DoNotOptimize(pread(target.plain.Fd(), buffer.data(), kPage, int64_t{page} * kPage));
  const Side ours{"", OverBatch(pages, [&](int32_t page) {
                    target.site->LoadPage(page);
                    target.site->ReadBytes(0, buffer.data(), kPage, 0);
                  })};
  const Side plain{"pread", OverBatch(pages, [&](int32_t page) {
                     benchmark::DoNotOptimize(pread(target.plain.Fd(), buffer.data(), kPage, int64_t{page} * kPage));
                   })};
  nvxbench::RunRotating(state, kBatch, ours, {plain});
}
BENCHMARK(BM_PageManRandomRead)->ArgsProduct({{100, 25}, {0, 1}})->Unit(benchmark::kMicrosecond)->Apply(nvxbench::Comparison);

// Random 4 KB page writes, a flush after every 1024 of them: through the page
// manager and by pwrite at the same offsets of the plain file (arguments as above).
static void BM_PageManRandomWrite(benchmark::State& state) {
  Target target(state.range(1) == 1, static_cast<int>(state.range(0)));
  const std::vector<int32_t> pages = RandomPages(kBatch * kBatches, kPages);
  std::vector<uint8_t> buffer(kPage, 0x33);
  for (int32_t page : pages) target.site->LoadPage(page);
  const auto writePages = OverBatch(pages, [&](int32_t page) {
    target.site->NewPage(page);
    target.site->WriteBytes(buffer.data(), 0, kPage, 0);
  });
  const Side ours{"", [&](int64_t iteration) {
                    writePages(iteration);
                    target.client->Flush();
                  }};
  const Side plain{"pwrite", OverBatch(pages, [&](int32_t page) {
                     benchmark::DoNotOptimize(pwrite(target.plain.Fd(), buffer.data(), kPage, int64_t{page} * kPage));
                   })};
  nvxbench::RunRotating(state, kBatch, ours, {plain});
}
BENCHMARK(BM_PageManRandomWrite)->ArgsProduct({{100, 25}, {0, 1}})->Unit(benchmark::kMicrosecond)->Apply(nvxbench::Comparison);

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
  const Side ours{"", [&](int64_t) {
                    for (int i = 0; i < kBatch; ++i) {
                      target.site->LoadPage(pages[i]);
                      target.site->ReadBytes(0, out.data(), kPage, 0);
                      benchmark::ClobberMemory();
                    }
                  }};
  const Side plain{"memcpy", [&](int64_t) {
                     for (int i = 0; i < kBatch; ++i) {
                       std::memcpy(out.data(), plainPages[static_cast<size_t>(pages[i])].data(), kPage);
                       benchmark::ClobberMemory();
                     }
                   }};
  nvxbench::RunRotating(state, kBatch, ours, {plain});
}
BENCHMARK(BM_PageManCacheHit)->Arg(0)->Arg(1)->Apply(nvxbench::Comparison);

static const bool summarised = nvxbench::AddToSummary({
    {"BM_PageManRandomRead/100/0", "vs_pread", "pread", "page cache: random 4 KB reads, file cached"},
    {"BM_PageManRandomRead/100/1", "vs_pread", "pread", "page cache in a container: random 4 KB reads"},
    {"BM_PageManRandomWrite/100/0", "vs_pwrite", "pwrite", "page cache: random 4 KB writes + flush, no sync"},
    {"BM_PageManRandomWrite/100/1", "vs_pwrite", "pwrite", "page cache in a container: random 4 KB writes"},
});
