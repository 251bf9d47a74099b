#pragma once
// The definition records of table maintenance made from a table component's
// definition collections: a column from a field definition, a key from a
// primary index definition, a check from a constraint, a foreign key from
// its definition, and the index description the engine compiles
// ("${Name},-${Datum}" or "(expression)"). Definition errors raise the
// framework's EDatabaseError before the engine is called.

#include <string>
#include <string_view>
#include <vector>

#include "api/dataset/NvxForeignKeyDefs.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "platform/dataset/CheckConstraint.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/IndexDef.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::dataset {

class TNvxFieldDef;

// The items of a ";"-list of field names; with Quotes, double quotes group
// (and are dropped).
std::vector<std::string> NvxSplitFieldList(std::string_view Text, bool Quotes);

// With ixExpression "(" Fields ")"; else each field of the ";"-list (double
// quotes group) as "${name}", or "-${name}" when DescFields lists it too,
// joined by ",".
std::string NvxIndexFieldsDescription(std::string_view Fields, platform::dataset::TIndexOptions Options,
                                      std::string_view DescFields);

// The column of a field definition; its column number names the old column
// that fills it on a restructure (0: a new, empty column).
TNvxColumnInfoRec NvxBuildFieldSpec(const TNvxFieldDef& Def);
TNvxKeySpec NvxBuildKeySpec(const platform::dataset::TIndexDef& Def);
TNvxCheckSpec NvxBuildCheckSpec(const platform::dataset::TCheckConstraint& Constraint);
TNvxIntegrityRuleSpec NvxBuildForeignKeySpec(const TNvxForeignKeyDef& Def);

// Indexes the engine makes itself: names ending ".id", ".inr" or ".in1" to
// ".in9", or starting "sys_" (ignoring case). CreateTable skips them.
bool NvxIsEngineIndexName(std::string_view Name);

} // namespace nvx::dataset
