/*
 * Defines and creates a three-field keyword table beside an existing one, by filling a new table
 * component with the neighbour's database and level, adding the fields and calling CreateTable,
 * and hands that component to the caller, who owns it.
 */
#include "designers/indexes/NvxKeywordTable.h"

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;

std::unique_ptr<nvx::dataset::TNvxTable> NvxCreateKeywordTable(const nvx::dataset::TNvxTable& Beside,
                                                              const std::string& Name, int32_t KeywordLength,
                                                              bool Unicode) {
  // Held by the unique_ptr from the start, so an exception from CreateTable frees the
  // half-prepared component on its way to the caller.
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName(Beside.DatabaseName());
  table->SetTableName(Name);
  table->SetTableLevel(Beside.TableLevel());
  nvx::dataset::TNvxFieldDefs& defs = table->FieldDefsNvx();
  defs.Add("Stichwort", Unicode ? TNvxDataType::dtWideString : TNvxDataType::dtString, false, KeywordLength);
  defs.Add(platform::ui::QStringToAnsi(u"Häufigkeit"_qs), TNvxDataType::dtSmallInt, false, 0);
  defs.Add("Laufende_Nummer", TNvxDataType::dtAutoInc, false, 0).SetSpecification("Stichwort");
  table->CreateTable();
  return table;
}

} // namespace designers
