#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchScratchFolder.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBlobFile.h"

// Replacing and reading one value in a memo or blob file whose blocks stay in
// the page cache: what the files add to a record write beside the cache and
// the cipher. Values of 100 bytes, 4 KB and 64 KB in 512-byte blob blocks,
// without encryption and under AES; memo text of 2 KB with line breaks.

namespace {

// A temporary folder with a file system and a page cache of its own.
class Folder {
public:
  Folder() {
    fileSystem_.SetRoot(scratch_.Folder());
    manager_.IncCacheLimit(64 * 1024);
    manager_.SetSyncOnFlush(false);
  }

  template <typename File>
  std::unique_ptr<File> Make(const char16_t* name, TNvxEncryption* encryption, int32_t blockSize = 0) {
    auto client = std::make_unique<TNvxClientStorage>(&manager_, 1, &fileSystem_);
    client->FileName = name;
    auto file = std::make_unique<File>(std::move(client));
    if (blockSize > 0) file->SetBlockSize(blockSize);
    file->SetEncryption(encryption);
    if (file->CreateFile() < 0 || file->Open(false, true) < 0) throw std::runtime_error("cannot create the file");
    return file;
  }

private:
  nvxbench::ScratchFolder scratch_;
  ThvOSFileSystem fileSystem_;
  TNvxPageManager manager_;
};

std::unique_ptr<TNvxEncryption> Encryption(int64_t aes) {
  if (aes != 0) return std::make_unique<TNvxRijndaelEncryption>(u"bench");
  return std::make_unique<TNvxNoEncryption>();
}

} // namespace

static void BM_NvxBlobFileReplaceAndRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  Folder folder;
  auto encryption = Encryption(state.range(1));
  {
    auto blob = folder.Make<TNvxBlobFile>(u"b.blb", encryption.get(), 512);
    const std::string value(size, 'v');
    std::string back;
    int32_t first = blob->WriteData(0, value);
    for (auto _ : state) {
      first = blob->WriteData(first, value);
      if (first < 0 || blob->ReadString(first, back) < 0) state.SkipWithError("blob file failed");
      benchmark::DoNotOptimize(back.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size) * 2);
}
BENCHMARK(BM_NvxBlobFileReplaceAndRead)->ArgsProduct({{100, 4096, 65536}, {0, 1}});

static void BM_NvxMemoFileReplaceAndRead(benchmark::State& state) {
  Folder folder;
  auto encryption = Encryption(state.range(0));
  std::string text;
  while (text.size() < 2000) text += "Eine Zeile Text im Memo\r\n";
  {
    auto memo = folder.Make<TNvxMemoFile>(u"m.mmo", encryption.get());
    std::string back;
    int32_t first = memo->WriteText(0, text);
    for (auto _ : state) {
      first = memo->WriteText(first, text);
      if (first < 0 || memo->ReadText(first, back, false, -1) < 0) state.SkipWithError("memo file failed");
      benchmark::DoNotOptimize(back.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()) * 2);
}
BENCHMARK(BM_NvxMemoFileReplaceAndRead)->Arg(0)->Arg(1);

// Reading an 8 MB memo whose blocks stay in the page cache, into buffers that
// are reused (what the walk costs, without the first touch of new memory):
// 0 the text into a string, 1 its length only, 2 the text into a buffer of
// its size.
static void BM_NvxMemoFileReadLong(benchmark::State& state) {
  Folder folder;
  auto encryption = Encryption(0);
  std::string text(8 << 20, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  {
    auto memo = folder.Make<TNvxMemoFile>(u"m.mmo", encryption.get());
    const int32_t first = memo->WriteText(0, text);
    std::string back;
    std::string into(text.size(), ' ');
    for (auto _ : state) {
      int64_t result = 0;
      switch (state.range(0)) {
        case 0: result = memo->ReadText(first, back, false, -1); break;
        case 1: result = memo->GetTextLength(first); break;
        default: result = memo->ReadTextInto(first, into); break;
      }
      if (first < 0 || result < 0) state.SkipWithError("memo file failed");
      benchmark::DoNotOptimize(back.data());
      benchmark::DoNotOptimize(into.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NvxMemoFileReadLong)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
