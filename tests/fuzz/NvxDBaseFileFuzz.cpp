// Fuzz entry for the dBase reader: any .dbf with any memo file must read as
// rows or raise ETable, never crash, hang or read past its end. The first two
// input bytes (little-endian) give the length of the .dbf part; the rest is
// the memo file (.fpt for a FoxPro version byte, else .dbt).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/external/NvxDBaseTable.h"
#include "tests/fuzz/FuzzScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(Data) + 2, Size - 2);
  const size_t dbfSize = std::min<size_t>(Data[0] | (Data[1] << 8), input.size());
  const std::string_view dbf = input.substr(0, dbfSize);
  const auto& folder = nvxfuzz::ScratchFolder();
  const bool foxPro = !dbf.empty() && static_cast<uint8_t>(dbf[0]) == nvx::external::kNvxFoxProMemo;
  folder.Remove("in.dbt");
  folder.Remove("in.fpt");
  folder.Write(foxPro ? "in.fpt" : "in.dbt", input.substr(dbfSize));
  nvx::external::TDBaseTable table;
  table.SetFileName(folder.Write("in.dbf", dbf));
  try {
    table.Open();
    for (table.First(); !table.IsEof(); table.Next())
      for (int32_t i = 0; i < table.GetColumnCount(); ++i) {
        (void)table.GetColumnType(i);
        (void)table.GetField(i);
      }
    table.Close();
  } catch (const nvx::external::ETable&) {
    // refused input
  }
  return 0;
}
