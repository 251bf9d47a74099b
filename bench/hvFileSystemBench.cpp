#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchScratchFolder.h"
#include "foundation/NvxStream.h"
#include "foundation/hvFileSystem.h"
#include "platform/File.h"

namespace {

// A scratch folder with one 1 MB file "table.dat", removed at the end.
class ScratchTableFolder : public nvxbench::ScratchFolder {
public:
  ScratchTableFolder() {
    std::vector<char> bytes(1 << 20, 'x');
    platform::File::Create(Folder() + "/table.dat").Write(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  }
};

constexpr uint32_t kShared = platform::fmOpenReadWrite | platform::fmShareDenyNone;

// A stream opened on the scratch file, shared as lock files are.
struct ScratchStream {
  ScratchStream() {
    fs.SetRoot(scratch.Folder());
    stream.Open("table.dat", kShared);
  }
  ScratchTableFolder scratch;
  ThvOSFileSystem fs;
  ThvFileSystemStream stream{fs};
};

} // namespace

// Positioned reads of one 8 KB tile through the file system, as the page
// manager reads (compare BM_FileReadTile: the cost of the handle table).
static void BM_OSFileSystemReadTile(benchmark::State& state) {
  ScratchTableFolder scratch;
  ThvOSFileSystem fs;
  fs.SetRoot(scratch.Folder());
  const ThvFileHandle handle = fs.OpenFile("TABLE.DAT", kShared);
  std::vector<char> tile(8192);
  int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs.Read(handle, tile.data(), position, 8192));
    position = (position + 8192) % (1 << 20);
  }
  state.SetBytesProcessed(state.iterations() * 8192);
  fs.CloseFile(handle);
}
BENCHMARK(BM_OSFileSystemReadTile);

// A 55-byte session slot read through a stream, with its test for a foreign lock.
static void BM_StreamReadSlot(benchmark::State& state) {
  ScratchStream scratch;
  char slot[55];
  for (auto _ : state) benchmark::DoNotOptimize(scratch.stream.Read(55, slot, 26 + 56 * 3, false));
}
BENCHMARK(BM_StreamReadSlot);

// The header lock of a lock file: take and give back bytes 0 to 3.
static void BM_StreamLockRegion(benchmark::State& state) {
  ScratchStream scratch;
  for (auto _ : state) {
    scratch.stream.LockRegion(true, 0, 4);
    scratch.stream.UnlockRegion(true, 0, 4);
  }
}
BENCHMARK(BM_StreamLockRegion);
