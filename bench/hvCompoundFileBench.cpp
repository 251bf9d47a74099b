#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchScratchFolder.h"
#include "foundation/hvCompoundFile.h"

namespace {

// A container in a scratch folder with one file "table.dat" of 1 MB, open
// through one view without a lock thread; removed at the end.
struct ScratchContainer {
  explicit ScratchContainer(bool sync) {
    ThvCompoundFileSettings settings;
    settings.LockThreadIntervalMs = 0;
    settings.SyncOnDowngrade = sync;
    view.SetFileName(scratch.Folder() + "/bench.nvxd");
    view.SetSettings(settings);
    view.CreateContainer();
    view.Open();
    handle = view.CreateFile("table.dat");
    std::vector<char> bytes(1 << 20, 'x');
    view.Write(handle, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    view.ReleaseIdleLock();
  }
  ~ScratchContainer() {
    view.CloseFile(handle);
    view.Close();
  }

  nvxbench::ScratchFolder scratch; // made before the view and removed after it
  ThvCompoundFileIntf view;
  ThvFileHandle handle = -1;
};

} // namespace

// Reads of one 8 KB tile, as the page manager reads, cycling through 1 MB;
// whole tiles go from the file straight to the caller (compare
// BM_OSFileSystemReadTile).
static void BM_CompoundReadTile(benchmark::State& state) {
  ScratchContainer scratch(true);
  std::vector<char> tile(8192);
  int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scratch.view.Read(scratch.handle, tile.data(), position, 8192));
    position = (position + 8192) % (1 << 20);
  }
  state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_CompoundReadTile);

// Small reads inside one tile: the file's tile buffer answers.
static void BM_CompoundReadSmall(benchmark::State& state) {
  ScratchContainer scratch(true);
  char bytes[100];
  for (auto _ : state) benchmark::DoNotOptimize(scratch.view.Read(scratch.handle, bytes, 8192 + 500, 100));
}
BENCHMARK(BM_CompoundReadSmall);

// A burst of writes to one tile and the downgrade that commits them: the
// argument turns the sync to disk on (1) or off (0).
static void BM_CompoundWriteAndDowngrade(benchmark::State& state) {
  ScratchContainer scratch(state.range(0) != 0);
  std::vector<char> tile(8192, 'y');
  for (auto _ : state) {
    scratch.view.Write(scratch.handle, tile.data(), 16384, 8192);
    scratch.view.ReleaseIdleLock();
  }
}
BENCHMARK(BM_CompoundWriteAndDowngrade)->Arg(0)->Arg(1);

// Appending a 1 MB file tile by tile, then deleting it: allocation, the
// chain table and trimming the container.
static void BM_CompoundAppendMegabyte(benchmark::State& state) {
  ScratchContainer scratch(false);
  std::vector<char> tile(8192, 'z');
  for (auto _ : state) {
    const ThvFileHandle h = scratch.view.CreateFile("append.dat");
    for (int i = 0; i < 128; ++i) scratch.view.Write(h, tile.data(), int64_t{i} * 8192, 8192);
    scratch.view.CloseFile(h);
    scratch.view.DeleteFile("append.dat");
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_CompoundAppendMegabyte);
