// TNvxResultSet writing through to the table of a one-slot result: changed,
// new and deleted rows, long values, and deleting every row.

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/resultset/NvxResultSet.h"

// Writes go through only when the result draws on exactly one slot and that slot has an accessor;
// a result over two tables gets NotSupported. The writing methods call this first, which is why
// they can use PrimaryAccessor() afterwards without testing it again.
TNvxResult TNvxResultSet::RefuseWhenReadOnly() {
  if (slots_.size() == 1 && PrimaryAccessor() != nullptr) return TNvxResult::Success();
  return NotSupported();
}

// Translates the 1-based row into the table's own record number and moves the accessor there, so
// that a following WriteRow or Delete acts on that record. A number below 1 means the row has no
// record.
TNvxResult TNvxResultSet::ShowPrimary(int32_t N) {
  const int32_t record = RecordNumberOfRow(N);
  if (record < 1) return TNvxResult::Error(NvxErr::RecordNotFound);
  return PrimaryAccessor()->GoToRecord(record);
}

// Fills the accessor's current record in two passes, plain columns from Buffer and long values
// from BlobData. Nothing reaches the table here: the caller positions the accessor or prepares a
// new record beforehand, and calls StoreRecord or PostInsert afterwards.
TNvxResult TNvxResultSet::WriteRow(const uint8_t* Buffer, const TNvxBlobDataList& BlobData) {
  TNvxAccessor* primary = PrimaryAccessor();
  if (primary == nullptr) return NotSupported();
  const auto isLong = [](int16_t Type) { return Type == ctMemo || Type == ctBlob || Type == ctWideMemo; };
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const TNvxColumnDef& def = *GetColumnDef(column);
    TNvxRltnIdx slot = 0;
    int16_t origin = 0;
    // Long columns wait for the second pass, because Buffer does not hold their text. Columns
    // without an origin in the first slot have nowhere to be written and are passed over without
    // an error.
    if (def.Size <= 0 || isLong(def.ColumnType) || !OriginOf(column, slot, origin) || slot != slots_.front()) continue;
    // The null flag is the last of the column's Size bytes, and 0 there means NULL. With Offset 10
    // and Size 21 the flag is byte 30.
    const bool isNull = def.HasNullFlag() && Buffer[def.Offset + def.Size - 1] == 0;
    if (const TNvxResult written = primary->SetRawColumn(origin, Buffer + def.Offset, isNull); written.Failed())
      return written;
  }
  for (const TNvxBlobData& item : BlobData) {
    TNvxRltnIdx slot = 0;
    int16_t origin = 0;
    if (item.ColumnNo <= 0 || !OriginOf(static_cast<int16_t>(item.ColumnNo), slot, origin) || slot != slots_.front())
      continue;
    TNvxResult written = TNvxResult::Success();
    switch (GetColumnType(static_cast<int16_t>(item.ColumnNo))) {
      case ctMemo: written = primary->SetMemoText(origin, item.Text); break;
      case ctBlob: written = primary->SetBlobText(origin, item.Text); break;
      case ctWideMemo: written = primary->SetWideMemoText(origin, item.WideText); break;
      // An item that names a column of another type leaves written at Success and is ignored.
      default: break;
    }
    if (written.Failed()) return written;
  }
  return TNvxResult::Success();
}

// The order matters: the record is loaded first, so that columns WriteRow passes over keep their
// stored values, then overwritten, then stored under the same record number. Observers hear of the
// change only when the store succeeded.
TNvxResult TNvxResultSet::ModifyRecord(uint8_t* NewRecord, const uint8_t*, int32_t RecordNo,
                                       const TNvxBlobDataList& BlobData) {
  if (const TNvxResult writable = RefuseWhenReadOnly(); writable.Failed()) return writable;
  if (const TNvxResult shown = ShowPrimary(RecordNo); shown.Failed()) return shown;
  if (const TNvxResult written = WriteRow(NewRecord, BlobData); written.Failed()) return written;
  const TNvxResult stored = PrimaryAccessor()->StoreRecord(RecordNumberOfRow(RecordNo));
  if (stored.Ok()) NotifyRecordChanged(RecordNo);
  return stored;
}

TNvxNumberResult TNvxResultSet::AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) {
  if (const TNvxResult writable = RefuseWhenReadOnly(); writable.Failed()) return TNvxNumberResult::From(writable);
  TNvxAccessor& primary = *PrimaryAccessor();
  // Only an accessor standing on a numbered record is given a new buffer; at record number 0 the
  // buffer in place is filled as it is.
  if (primary.RecordNo() != 0) {
    if (const TNvxResult made = primary.InitRecordBuffer(true); made.Failed()) return TNvxNumberResult::From(made);
  }
  if (const TNvxResult written = WriteRow(Record, BlobData); written.Failed()) return TNvxNumberResult::From(written);
  if (const TNvxResult posted = primary.PostInsert(); posted.Failed()) return TNvxNumberResult::From(posted);
  // The record's number is read after PostInsert, since the accessor stands on the new record only
  // then. The row joins the end of the list, so the count returned is also its row number; a
  // result that is not open keeps its list unchanged.
  if (open_) {
    rows_.push_back(primary.RecordNo());
    NotifyChanged();
  }
  return TNvxNumberResult::Value(RowCount());
}

TNvxResult TNvxResultSet::DeleteRecord(const uint8_t*, int32_t RecordNo) {
  if (const TNvxResult writable = RefuseWhenReadOnly(); writable.Failed()) return writable;
  if (const TNvxResult shown = ShowPrimary(RecordNo); shown.Failed()) return shown;
  // The deletion moves the table's last record into the deleted one's place;
  // PrimaryRecordMoved keeps the rows in step.
  const TNvxResult deleted = PrimaryAccessor()->Delete();
  // Rows count from 1, so 0 as the new position names no row.
  if (deleted.Ok()) NotifyRecordMoved(RecordNo, 0);
  return deleted;
}

// One failing record does not stop the others. The first failure is returned only when nothing was
// deleted; with three records of which one fails, the result is the value 2.
TNvxNumberResult TNvxResultSet::DeleteAll() {
  if (const TNvxResult writable = RefuseWhenReadOnly(); writable.Failed()) return TNvxNumberResult::From(writable);
  // Each record once, the highest first: a deletion moves only the table's
  // last record, which is no longer among those still to go.
  std::vector<int32_t> records;
  for (int32_t row = 1; row <= RowCount(); ++row) records.push_back(RecordNumberOfRow(row));
  // For records 2, 5 and 3 of a five-record table the order is 5, 3, 2: deleting 3 moves record 4
  // into its place, and 2 is still where it was. Starting with 2 would move record 5 there, and
  // the later deletion of 5 would miss it.
  std::sort(records.begin(), records.end(), std::greater<>());
  // std::unique drops only neighbouring duplicates, so it relies on the sort. A number left in
  // twice could delete the record that had just moved into the freed place.
  records.erase(std::unique(records.begin(), records.end()), records.end());
  TNvxAccessor& primary = *PrimaryAccessor();
  // The row list is emptied below, so following each move would be wasted work. The flag has to be
  // true again before the next DeleteRecord, which depends on the rows being kept in step.
  followMoves_ = false;
  int32_t deleted = 0;
  TNvxResult failure = TNvxResult::Success();
  for (const int32_t record : records) {
    TNvxResult result = primary.GoToRecord(record);
    if (result.Ok()) result = primary.Delete();
    if (result.Ok()) ++deleted;
    else if (failure.Ok()) failure = result;
  }
  followMoves_ = true;
  rows_.clear();
  NotifyCleared();
  if (deleted == 0 && failure.Failed()) return TNvxNumberResult::From(failure);
  return TNvxNumberResult::Value(deleted);
}

// Shared by the three long-value writers, which differ only in the relation method that Write
// calls. Column counts in the result, while Write receives the matching column of the primary
// table.
template <class TWrite>
TNvxResult TNvxResultSet::WriteLongValue(uint8_t* Record, int16_t Column, TWrite Write) {
  TNvxRltnIdx slot = 0;
  int16_t origin = 0;
  TNvxRelation* primary = PrimaryRelation();
  if (primary == nullptr || !OriginOf(Column, slot, origin) || slot != slots_.front()) return NotSupported();
  // Written in the primary table's layout; its first block goes into the result's column.
  std::vector<uint8_t> scratch(static_cast<size_t>(primary->GetRecordSize()), 0);
  if (const TNvxResult written = Write(*primary, scratch.data(), origin); written.Failed()) return written;
  // The two layouts place the column at different offsets, so only the block reference is carried
  // over. A failed write returns before this and leaves Record as it was.
  SetBlockRef(Record, Column, primary->GetBlockRef(scratch.data(), origin));
  return TNvxResult::Success();
}

// The lambda captures by reference, which holds because WriteLongValue calls it before returning
// and does not keep it.
TNvxResult TNvxResultSet::WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) {
  return WriteLongValue(Record, Column, [&](TNvxRelation& Primary, uint8_t* Scratch, int16_t Origin) {
    return Primary.WriteMemo(Scratch, Origin, Text);
  });
}

TNvxResult TNvxResultSet::WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) {
  return WriteLongValue(Record, Column, [&](TNvxRelation& Primary, uint8_t* Scratch, int16_t Origin) {
    return Primary.WriteBlob(Scratch, Origin, Data);
  });
}

TNvxResult TNvxResultSet::WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) {
  return WriteLongValue(Record, Column, [&](TNvxRelation& Primary, uint8_t* Scratch, int16_t Origin) {
    return Primary.WriteBlobWide(Scratch, Origin, Text);
  });
}
