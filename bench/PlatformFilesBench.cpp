#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchScratchFolder.h"
#include "platform/File.h"

namespace {

// A scratch folder with one 1 MB file, removed at the end of the benchmark.
class ScratchFile {
public:
  ScratchFile() : path_(scratch_.Folder() + "/table.dat") {
    std::vector<char> bytes(1 << 20, 'x');
    platform::File::Create(path_).Write(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  }
  const std::string& Folder() const { return scratch_.Folder(); }
  const std::string& Path() const { return path_; }

private:
  nvxbench::ScratchFolder scratch_;
  std::string path_;
};

} // namespace

// Opening and closing a shared file: resolution, descriptor, share marks and checks.
static void BM_FileOpenClose(benchmark::State& state) {
  ScratchFile scratch;
  for (auto _ : state) {
    platform::File file = platform::File::Open(scratch.Path(), platform::fmOpenReadWrite | platform::fmShareDenyNone);
    benchmark::DoNotOptimize(file.IsOpen());
  }
}
BENCHMARK(BM_FileOpenClose);

// Opening through a name whose case differs from the stored one.
static void BM_FileOpenCaseBlind(benchmark::State& state) {
  ScratchFile scratch;
  const std::string path = scratch.Folder() + "\\TABLE.DAT";
  for (auto _ : state) {
    platform::File file = platform::File::Open(path, platform::fmOpenRead | platform::fmShareDenyNone);
    benchmark::DoNotOptimize(file.IsOpen());
  }
}
BENCHMARK(BM_FileOpenCaseBlind);

// Positioned reads of one 8 KB tile at a time.
static void BM_FileReadTile(benchmark::State& state) {
  ScratchFile scratch;
  platform::File file = platform::File::Open(scratch.Path(), platform::fmOpenRead | platform::fmShareDenyNone);
  std::vector<char> tile(8192);
  int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.Read(tile.data(), 8192, position));
    position = (position + 8192) % (1 << 20);
  }
  state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_FileReadTile);

// Taking and releasing one byte-range lock, as the lock-file header lock does.
static void BM_FileLockUnlock(benchmark::State& state) {
  ScratchFile scratch;
  platform::File file = platform::File::Open(scratch.Path(), platform::fmOpenReadWrite | platform::fmShareDenyNone);
  for (auto _ : state) {
    file.TryLockRegion(0, 4);
    file.UnlockRegion(0, 4);
  }
}
BENCHMARK(BM_FileLockUnlock);
