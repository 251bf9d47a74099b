// Fuzz entry for the separated-text reader: any file must read as rows or
// raise ETable, never crash or hang. The first input byte chooses the
// settings (quote or none, names line, OEM), the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/external/NvxPlainTextTable.h"
#include "tests/fuzz/FuzzScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string path =
      nvxfuzz::ScratchFolder().Write("in.txt", std::string_view(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  nvx::external::TPlainTextTable table;
  table.Quote = (Data[0] & 1) != 0 ? '"' : 0;
  table.ColumnNamesInFirstLine = (Data[0] & 2) != 0;
  table.CharSet = (Data[0] & 4) != 0 ? 1 : ((Data[0] & 16) != 0 ? 2 : 0);
  table.Separator = (Data[0] & 8) != 0 ? ',' : ';';
  table.SetFileName(path);
  try {
    table.Open();
    for (table.First(); !table.IsEof(); table.Next())
      for (int32_t i = 0; i < table.GetColumnCount() + 1; ++i) (void)table.GetField(i);
    table.Close();
  } catch (const nvx::external::ETable&) {
    // refused input
  }
  return 0;
}
