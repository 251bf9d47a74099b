#pragma once
// What the class of a column definition adds to TNvxColumnDef, asked of a
// definition whose class the caller does not know: the link part of Link and
// Relation columns, the auto-number's display definition, and the size and
// detail that the column info record gives of each class. Every question a
// caller has about a definition's class is answered here, in one place.

#include <string_view>

#include "storage/NvxRelationColumns.h"

// The definition of a Link or Relation column; null for a definition of any
// other class, and for none.
TNvxAdlColumnDef* NvxAdlColumnDef(TNvxColumnDef* Def) noexcept;
const TNvxAdlColumnDef* NvxAdlColumnDef(const TNvxColumnDef* Def) noexcept;

// Sets the display definition of an auto-number column (cut to a short
// string); nothing for a definition of another class.
void NvxSetDisplaySpec(TNvxColumnDef& Def, std::string_view Spec);

// The Size and Detail of a column info record that come from the class of a
// definition of its type: a string's characters, a Float's decimals, a
// Time's precision; an Enum's values (cut to the record's field), a Link's
// target or a Relation column's partner table, an auto-number's display
// definition. Info's other fields are left alone; so are both fields for a
// definition whose class does not fit its type.
void NvxDescribeColumnClass(const TNvxColumnDef& Def, TNvxColumnInfoRec& Info);
