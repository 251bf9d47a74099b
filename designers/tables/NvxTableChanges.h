#pragma once
// The changes a restructure makes, one row each, as the table designer shows
// them before it applies them: every difference of every column (renamed and
// enlarged both, decimal places too), deleted and new columns, and the
// table's level, protection and language driver.

#include <string>
#include <vector>

#include <QString>

#include "foundation/NvxCrypt.h"

namespace nvx::dataset {
class TNvxFieldDef;
class TNvxFieldDefs;
} // namespace nvx::dataset

namespace designers {

class TNvxTableProperties;

struct TNvxChangeRow {
  QString Column; // the old position, 1-based; empty for new columns and the table
  QString Text;
  bool operator==(const TNvxChangeRow&) const = default;
};

// The table's settings as they are now.
struct TNvxTableState {
  int Level = 0;
  TNvxEncryptionMethod Method = temNone;
  std::u16string Key;
  std::string LangDriver;
};

// Every difference between Old and New ("%s umbenannt.", "%s vergrößert." ...
// with the old column's name), in a fixed order.
std::vector<QString> NvxColumnDifferences(const nvx::dataset::TNvxFieldDef& Old, const nvx::dataset::TNvxFieldDef& New);

// The rows of the change list; "Keine Änderungen" and "Die Tabelle wird ohne
// Änderung reorganisiert." when nothing differs.
std::vector<TNvxChangeRow> NvxListTableChanges(nvx::dataset::TNvxFieldDefs& Old, nvx::dataset::TNvxFieldDefs& New,
                                               const TNvxTableState& Table, const TNvxTableProperties& Properties);

} // namespace designers
