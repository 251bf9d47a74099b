// Fuzz entry for full-text index files: the input is taken as an ".ift" file
// (the first byte chooses the tree's level, 4 or 5), opened as a table opens
// it, and read as a search reads it: its header, every entry, the records of
// keywords the input names, single entries. Engine errors are the expected
// outcome; a crash, a hang, a read outside a page or a sanitizer report is the
// fault looked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "access/fulltext/NvxFTIndexFile.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kVisits = 1000;

void Exercise(nvx::engine::TNvxFTIndexFile& Index, const uint8_t* Data, size_t Size) {
  (void)Index.TotalEntries();
  (void)Index.AllEntries();
  for (size_t at = 0; at + 8 <= Size && at < 64; at += 8) {
    int32_t keyword = 0, record = 0;
    for (int i = 0; i < 4; ++i) {
      keyword |= int32_t(Data[at + size_t(i)]) << (8 * i);
      record |= int32_t(Data[at + 4 + size_t(i)]) << (8 * i);
    }
    (void)Index.EntryCount(keyword, record);
    int visits = 0;
    Index.SearchTarget().VisitRecordsOf(keyword, [&visits](int32_t) { ++visits; });
    if (visits > kVisits) break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  static const nvxtest::TempDir folder; // removed when the process ends normally
  const std::string path = folder.File("fuzz!Volltext.ift");
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(Data + 1, 1, Size - 1, out);
    std::fclose(out);
  }
  ThvOSFileSystem files;
  auto storage = std::make_unique<TNvxClientStorage>(GetPageManager(), 1, &files);
  nvx::engine::TNvxFTIndexFile index("Volltext", std::move(storage));
  index.SetFileName(path);
  index.SetTreeLevel((Data[0] & 1) != 0 ? 5 : 4);
  index.SetOpenMode(true, false);
  try {
    index.OpenFile();
    Exercise(index, Data + 1, Size - 1);
  } catch (const ENvxEngine&) {
    // a damaged file: the expected outcome for most inputs
  }
  index.Close();
  return 0;
}
