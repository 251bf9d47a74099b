// Fuzz entry for memo and blob chains: the input is taken as a memo file
// (first byte even) or a blob file (odd), and the chains that start at the
// blocks the second byte names are read, sized and walked as a table would.
// Engine results are the expected outcome; a crash, a hang, a read outside a
// block or a sanitizer report is the fault looked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBlobFile.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uint8_t kChainStarts = 4;

// Reads and sizes the chains that start at First and the blocks after it.
template <class TFile>
void ReadChains(TFile& File, int32_t First);

template <>
void ReadChains(TNvxMemoFile& Memo, int32_t First) {
  for (int32_t start = First; start < First + kChainStarts; ++start) {
    std::string text;
    (void)Memo.ReadText(start, text, false, -1);
    (void)Memo.ReadText(start, text, true, 100);
    (void)Memo.GetTextLength(start);
  }
  (void)Memo.CheckChains();
}

template <>
void ReadChains(TNvxBlobFile& Blob, int32_t First) {
  for (int32_t start = First; start < First + kChainStarts; ++start) {
    std::string data;
    (void)Blob.ReadString(start, data);
    (void)Blob.GetSize(start);
    (void)Blob.GetTag(start);
  }
}

template <class TFile>
void Exercise(TNvxPageManager& Manager, ThvFileSystem& Files, const std::string& Name, int32_t First) {
  auto client = std::make_unique<TNvxClientStorage>(&Manager, 1, &Files);
  client->FileName = NvxAnsiToWide(Name);
  TFile file(std::move(client));
  TNvxNoEncryption plain;
  file.SetEncryption(&plain);
  if (file.Open(true, false) == 0) {
    ReadChains(file, First);
    // Every block's place in a chain or the free list, as a consistency check walks them.
    std::vector<TNvxBlockScanEntry> entries;
    int32_t firstFree = 0;
    (void)file.ScanBlocks(entries, firstFree);
  }
  (void)file.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  static const nvxtest::TempDir folder; // removed when the process ends normally
  const bool memo = (Data[0] & 1) == 0;
  const std::string name = memo ? "fuzz.mmo" : "fuzz.blb";
  if (FILE* out = std::fopen(folder.File(name).c_str(), "wb")) {
    std::fwrite(Data + 2, 1, Size - 2, out);
    std::fclose(out);
  }
  ThvOSFileSystem files;
  files.SetRoot(folder.Path().string());
  TNvxPageManager manager;
  manager.IncCacheLimit(256);
  const int32_t first = Data[1] % 16;
  if (memo)
    Exercise<TNvxMemoFile>(manager, files, name, first);
  else
    Exercise<TNvxBlobFile>(manager, files, name, first);
  return 0;
}
