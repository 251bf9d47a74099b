/*
 * Turns a table's engine field definitions into form-model column descriptions, one per definition
 * and in the same order, so index i means the same field in both.
 */
#include "designers/gridformat/LmxFieldColumns.h"

#include "api/dataset/NvxFieldDefs.h"

namespace designers {

std::vector<nvx::forms::TLmxColumnInfo> LmxFieldColumns(nvx::dataset::TNvxFieldDefs& FieldDefs) {
  std::vector<nvx::forms::TLmxColumnInfo> columns;
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    nvx::dataset::TNvxFieldDef& def = FieldDefs.GetItem(i);
    columns.push_back({def.Name(), def.DataTypeNvx(), def.Precision(), def.Specification()});
  }
  return columns;
}

} // namespace designers
