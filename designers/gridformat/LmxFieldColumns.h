#pragma once
// The columns of a table as the form model's column descriptions (name,
// type, decimals, enumeration values), from its engine field definitions.

#include <vector>

#include "forms/model/LmxMask.h"

namespace nvx::dataset {
class TNvxFieldDefs;
}

namespace designers {

std::vector<nvx::forms::TLmxColumnInfo> LmxFieldColumns(nvx::dataset::TNvxFieldDefs& FieldDefs);

} // namespace designers
