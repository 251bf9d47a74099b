/*
 * Builds a form in memory and saves it: a table's field definitions become a column list in their
 * own order, from which the form model makes its standard form; without a table the model gets
 * null.
 */
#include "shell/frame/LmxFrameNewForm.h"

#include <vector>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "forms/model/LmxMask.h"
#include "foundation/NvxCodePage.h"

namespace {

std::vector<nvx::forms::TLmxColumnInfo> LmxNewFormColumns(nvx::dataset::TNvxTable& Table) {
  std::vector<nvx::forms::TLmxColumnInfo> columns;
  nvx::dataset::TNvxFieldDefs& defs = Table.FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
    columns.push_back({def.Name(), def.DataTypeNvx(), def.Precision(), def.Specification()});
  }
  return columns;
}

} // namespace

void LmxWriteNewForm(const std::string& Path, nvx::dataset::TNvxTable* Table) {
  nvx::forms::TLmxMask form;
  if (Table == nullptr) {
    form.BuildStandardForm(nullptr);
  } else {
    const std::vector<nvx::forms::TLmxColumnInfo> columns = LmxNewFormColumns(*Table);
    form.BuildStandardForm(&columns);
  }
  // Path comes in code page 1252 and is turned to UTF-8 for the file call.
  nvx::forms::SaveFormFile(form, NvxAnsiToUtf8(Path));
}
