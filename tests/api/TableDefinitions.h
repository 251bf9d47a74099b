/*
 * Turns typed column, key, check and foreign-key records into the fixed-size byte blocks that the
 * table functions take. A test fills the lists of a definition, using ColumnSpec for the columns,
 * and then calls Create or Alter on it. Both write each list into a buffer of its own and pass it
 * with that list's element count, so count and data cannot drift apart. Neither call changes the
 * definition, so a test can extend it and hand it over again.
 */
#pragma once
// Definition records for the table functions, built the way a caller of
// the interface builds them: blocks of each record's fixed size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace apitest {

inline TNvxColumnInfoRec ColumnSpec(std::string Name, int16_t Type, int32_t Size = 0, std::string Detail = {},
                                    int16_t SourceColumn = 0) {
  TNvxColumnInfoRec column;
  column.SourceColumn = SourceColumn;
  column.Name = std::move(Name);
  column.Type = Type;
  column.Size = Size;
  column.Detail = std::move(Detail);
  return column;
}

// A table's whole definition, handed to NvxCreateTable or NvxAlterTable.
struct TTableDefinition {
  TNvxTableSpec Spec;
  std::vector<TNvxColumnInfoRec> Columns;
  std::vector<TNvxKeySpec> Keys;
  std::vector<TNvxCheckSpec> Checks;
  std::vector<TNvxIntegrityRuleSpec> ForeignKeys;

  int16_t Create(int16_t Session, const char16_t* Password = u"") const {
    // The blocks are named locals so that their pointers stay valid until the call returns. The
    // single table spec is wrapped in a one-element vector to go through the same block writer as
    // the lists.
    const std::vector<uint8_t> spec = NvxRecordBlocks(std::vector{Spec}), columns = NvxRecordBlocks(Columns),
                               keys = NvxRecordBlocks(Keys), checks = NvxRecordBlocks(Checks),
                               foreignKeys = NvxRecordBlocks(ForeignKeys);
    return NvxCreateTable(Session, spec.data(), Password, Count(Columns), columns.data(), Count(Keys), keys.data(),
                          Count(Checks), checks.data(), Count(ForeignKeys), foreignKeys.data());
  }
  int16_t Alter(int16_t Table, const char16_t* Password = u"") const {
    const std::vector<uint8_t> spec = NvxRecordBlocks(std::vector{Spec}), columns = NvxRecordBlocks(Columns),
                               keys = NvxRecordBlocks(Keys), checks = NvxRecordBlocks(Checks),
                               foreignKeys = NvxRecordBlocks(ForeignKeys);
    return NvxAlterTable(Table, spec.data(), Password, Count(Columns), columns.data(), Count(Keys), keys.data(),
                         Count(Checks), checks.data(), Count(ForeignKeys), foreignKeys.data(), nullptr);
  }

private:
  // The interface counts in int16_t, so a list may hold at most 32,767 entries.
  template <class T>
  static int16_t Count(const std::vector<T>& List) { return static_cast<int16_t>(List.size()); }
};

} // namespace apitest
