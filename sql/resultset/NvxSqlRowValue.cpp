/*
 * Turns one column of a record buffer into a variant: both kinds of long text are read whole and
 * end up as wide strings, while other types take the relation's own conversion.
 */
#include "sql/resultset/NvxSqlRowValue.h"

#include <string>

#include "foundation/NvxCodePage.h"
#include "storage/NvxRelation.h"

TNvxResult NvxReadRowValue(TNvxRelation& Relation, const uint8_t* Record, int16_t Column, TNvxVariant& Value) {
  const int16_t type = Relation.GetColumnType(Column);
  if (type != ctMemo && type != ctWideMemo) {
    Relation.GetFieldAsVariant(Record, Column, Value);
    return TNvxResult::Success();
  }
  // Block reference 0 means the column has no chain, so the value is NULL without any read.
  if (Relation.GetBlockRef(Record, Column) == 0) {
    Value.SetNull();
    return TNvxResult::Success();
  }
  std::u16string text;
  if (type == ctWideMemo) {
    if (const TNvxResult read = Relation.GetBlobWideText(Record, Column, text); read.Failed()) return read;
  } else {
    std::string bytes;
    if (const TNvxResult read = Relation.GetMemoText(Record, Column, false, -1, bytes); read.Failed()) return read;
    text = NvxAnsiToWide(bytes);
  }
  if (text.empty()) Value.SetNull();
  else Value.SetString(std::move(text));
  return TNvxResult::Success();
}
