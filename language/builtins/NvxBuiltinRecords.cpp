// Group 203: reading, writing and deleting records, columns as text, the
// record's raw bytes through a Real array, and copying a record between tables.

#include <algorithm>
#include <cstring>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxRelation.h"

namespace {

using NvxBuiltinArgument::kNext;
// 182 "Der Kursor steht nicht auf einem gültigen Datensatz"
// Results of the raw record members (values, not errors).
constexpr int64_t kNotARealArray = 44;
constexpr int64_t kNoRelation = 25;

bool RecordNoArgument(TNvxTableCall& Call, int64_t& RecordNo) {
  return Call.Call().Integer(kNext, RecordNo) && Call.Call().Close();
}

// A record number from 0 to the record count, else error 49 with "RecNo".
bool ValidRecordNo(TNvxTableCall& Call, TNvxAccessor& Accessor, int64_t RecordNo) {
  if (RecordNo >= 0 && RecordNo <= Accessor.Relation().GetRecordCount()) return true;
  Call.Call().Fail(NvxErr::InvalidParameterValue, u"RecNo");
  return false;
}

// The accessor when the member may act, else null (the value stays neutral).
TNvxAccessor* ActingAccessor(TNvxTableCall& Call) {
  return Call.Call().MayAct() ? Call.RequireAccessor() : nullptr;
}

// 7: the record becomes current; 0 prepares an empty new record.
void ReadRec(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t recordNo = 0;
  if (!RecordNoArgument(Call, recordNo)) return;
  Value.SetInteger(0);
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr || !ValidRecordNo(Call, *accessor, recordNo)) return;
  accessor->Cancel();
  const TNvxResult read = recordNo == 0 ? accessor->InitRecordBuffer(true)
                                        : accessor->GoToRecord(static_cast<int32_t>(recordNo));
  if (Call.Succeeded(read)) Value.SetInteger(accessor->RecordNo());
}

// 8: the record buffer stored over a record, or inserted as a new one.
void WriteRec(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t recordNo = 0, flag = 0;
  if (!Call.Call().Integer(kNext, recordNo) || !Call.Call().Integer(kNext, flag, false) || !Call.Call().Close())
    return;
  Value.SetInteger(0);
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr) return;
  TNvxRelation& relation = accessor->Relation();
  const bool inserting = recordNo > relation.GetRecordCount();
  TNvxResult written = TNvxResult::Success();
  if (inserting) {
    if (relation.HasRecordIdColumn()) written = relation.AssignRecordId(accessor->RecordBuffer());
    if (written.Ok()) written = accessor->StoreRecord(0);
  } else {
    written = accessor->StoreRecord(static_cast<int32_t>(std::max<int64_t>(recordNo, -1)));
  }
  if (!Call.SucceededAsEngine(written)) return;
  if (inserting ? flag != 0 : flag >= 0) Call.SucceededAsEngine(relation.Flush(false));
  Value.SetInteger(accessor->RecordNo());
}

// 9: deletes record RecordNo (0: the current one).
void DelRec(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t recordNo = 0;
  if (!RecordNoArgument(Call, recordNo)) return;
  Value.SetInteger(0);
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr) return;
  TNvxRelation& relation = accessor->Relation();
  if (relation.IsReadOnly()) return Call.Call().Fail(NvxErr::NoWriteRightForTable, NvxAnsiToWide(relation.Name()));
  if (!ValidRecordNo(Call, *accessor, recordNo)) return;
  accessor->Cancel();
  if (recordNo > 0 && !Call.Succeeded(accessor->GoToRecord(static_cast<int32_t>(recordNo)))) return;
  if (Call.Succeeded(accessor->Delete())) Value.SetInteger(accessor->RecordNo());
}

// 77: the current record is put into editing.
void ModifyRec(TNvxTableCall& Call, TNvxVariant&) {
  if (!Call.Call().Close()) return;
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr) return;
  accessor->Cancel();
  if (accessor->RecordNo() < 1) return Call.Call().Fail(NvxErr::CursorNotOnRecord);
  Call.Succeeded(accessor->Edit());
}

// 78: a new record is begun.
void NewRec(TNvxTableCall& Call, TNvxVariant&) {
  if (!Call.Call().Close()) return;
  if (TNvxAccessor* accessor = ActingAccessor(Call)) Call.Succeeded(accessor->BeginInsert());
}

// 79: the pending edit or insert is written; minus the engine error as result.
void PostRec(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr) return;
  if (accessor->State() != kNvxEdit && accessor->State() != kNvxInsert)
    return Call.Call().Fail(NvxErr::NotInEditMode);
  const TNvxResult posted = accessor->Post();
  Value.SetInteger(posted.Ok() ? int64_t{accessor->RecordNo()} : int64_t{posted.Raw()});
}

// 42: a column of the current record as text. Column 0 names no column.
void GetField(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  if (!Call.Column(kNext, column) || !Call.Call().Close()) return;
  Value.SetString(u"");
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr || column < 1) return;
  std::u16string text;
  accessor->Relation().GetFieldAsWideString(accessor->RecordBuffer(), column, text);
  Value.SetString(std::move(text));
}

// 43: a column of the record buffer set from a text.
void SetField(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  std::u16string text;
  if (!Call.Column(kNext, column) || !Call.Call().Text(kNext, text) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  TNvxAccessor* accessor = ActingAccessor(Call);
  if (accessor == nullptr) return;
  if (column < 1) return Call.Call().Fail(NvxErr::NotAColumn, u"#0");
  Call.Succeeded(accessor->SetColumnText(column, text, false));
}

// The Real array of a raw record member: 0, or the result that refuses it.
int64_t CheckRecordArray(TNvxTableCall& Call, uint16_t Number, TNvxArrayVariable*& Array) {
  Array = Call.ArrayOf(Number);
  if (Array == nullptr || Array->ValueType != kEasyTypeReal) return kNotARealArray;
  return 0;
}

// 51 GetRec: the record buffer's bytes into the array's storage; 52 PutRec:
// the storage's bytes into the record buffer. PutRec takes only an array that
// holds the whole record, so that no record is made of two images.
void RawRecord(TNvxTableCall& Call, TNvxVariant& Value) {
  uint16_t number = 0;
  if (!Call.Call().WholeVariable(kNext, number) || !Call.Call().Close()) return;
  TNvxArrayVariable* array = nullptr;
  const int64_t refused = CheckRecordArray(Call, number, array);
  Value.SetInteger(refused);
  if (refused != 0 || !Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.Relation() != nullptr ? Call.Accessor() : nullptr;
  if (accessor == nullptr) return Value.SetInteger(kNoRelation);
  std::vector<uint8_t>* storage = array->HasStorage() ? &array->Storage()->Bytes() : nullptr;
  const int64_t stored = storage != nullptr ? static_cast<int64_t>(storage->size()) : 0;
  const int64_t recordSize = accessor->Relation().GetRecordSize();
  const auto count = static_cast<size_t>(std::min(stored, recordSize));
  if (Call.Number() == 51) {
    if (count > 0) std::memcpy(storage->data(), accessor->RecordBuffer(), count);
    return Value.SetInteger(std::min<int64_t>(0, stored - recordSize));
  }
  if (stored < recordSize) return Value.SetInteger(stored - recordSize);
  std::memcpy(accessor->RecordBuffer(), storage->data(), count);
  Value.SetInteger(0);
}

// 56: the target's record buffer made empty and filled with the columns of
// the source's current record that have the same name, record identifiers
// left out (a copied one would name two records).
void SetRecord(TNvxTableCall& Call, TNvxVariant&) {
  int64_t target = 0;
  if (!Call.Call().Integer(kNext, target) || !Call.Call().Close()) return;
  TNvxAccessor* source = ActingAccessor(Call);
  if (source == nullptr) return;
  TNvxTableCall targetCall(Call.Call(), Call.Number(), target);
  TNvxAccessor* into = targetCall.Relation() != nullptr ? targetCall.Accessor() : nullptr;
  if (into == nullptr || &into->Relation() == &source->Relation())
    return Call.Call().Fail(NvxErr::InvalidTableNameOrNumber, targetCall.SlotText());
  if (!Call.Succeeded(into->InitRecordBuffer(false))) return;
  TNvxRelation& from = source->Relation();
  TNvxRelation& to = into->Relation();
  for (int16_t column = 1; column <= to.ColumnCount(); ++column) {
    if (column == to.RecordIdColumn()) continue;
    std::string name;
    to.GetColumnName(column, name);
    const int16_t found = from.ColumnByName(name);
    if (found < 1 || found == from.RecordIdColumn()) continue;
    if (!Call.Succeeded(into->CopyColumnFrom(column, *source, found))) return;
  }
}

struct TRecordMember {
  uint8_t Number;
  void (*Run)(TNvxTableCall&, TNvxVariant&);
};

constexpr TRecordMember kRecordMembers[] = {
    {7, ReadRec},   {8, WriteRec},   {9, DelRec},     {77, ModifyRec}, {78, NewRec},      {79, PostRec},
    {42, GetField}, {43, SetField},  {51, RawRecord}, {52, RawRecord}, {56, SetRecord},
};

} // namespace

bool NvxEvalRecordMember(TNvxTableCall& Call, TNvxVariant& Value) {
  for (const TRecordMember& member : kRecordMembers) {
    if (member.Number != Call.Number()) continue;
    member.Run(Call, Value);
    return true;
  }
  return false;
}
