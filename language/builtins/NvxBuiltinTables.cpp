// Group 203: dispatch, the table argument, and the members that move, find,
// describe and lock (records: NvxBuiltinRecords.cpp; marks: NvxBuiltinMarks.cpp).

#include "language/builtins/NvxBuiltinTables.h"

#include <filesystem>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxOwnTransaction.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationColumns.h"

using nvx::engine::TNvxTable;

namespace {

using NvxBuiltinArgument::kNext;
// 6 "Index "%s" nicht vorhanden"
// The language's numbers of the two paths that are no index.
constexpr int64_t kPhysicalOrder = -1;
// Both path numbers are negative and so lie outside the 0 to 254 that IndexSlot takes for an
// index. One Integer can therefore name a path or an index without ambiguity.
constexpr int64_t kMarkedOrder = -2;

std::u16string Wide(std::string_view Text) { return NvxAnsiToWide(Text); }
// The decimal text holds ASCII digits and perhaps a minus sign, so widening it character by
// character is exact: -12 gives "-12".
std::u16string DecimalText(int64_t N) {
  const std::string text = std::to_string(N);
  return std::u16string(text.begin(), text.end());
}

// The engine table a relation is; none for no relation or another kind.
TNvxTable* EngineTable(TNvxRelation* Relation) { return Relation != nullptr ? Relation->EngineTable() : nullptr; }

// An index number of the relation that names an index: its slot, else -1.
int16_t IndexSlot(TNvxRelation& Relation, int64_t Number) {
  // The range test must come before the narrowing to 8 bits: 256 would otherwise turn into 0 and
  // name the index in slot 0.
  if (Number < 0 || Number > 254) return -1;
  return Relation.GetIndex(static_cast<uint8_t>(Number)) != nullptr ? static_cast<int16_t>(Number) : -1;
}

// The language's number of the accessor's path.
int64_t PathNumber(TNvxAccessor& Accessor) {
  // The inverse of the choice in EvalAccess: the accessor's state is turned back into the number
  // that IndName takes as its argument.
  switch (Accessor.PathKind()) {
  case kNvxMarkedPath: return kMarkedOrder;
  case kNvxIndexPath: return Accessor.IndexNo();
  default: return kPhysicalOrder;
  }
}

// ---- navigation

// A move made and taken back: the record number it reached, 0 when it failed.
int32_t PeekMove(TNvxAccessor& Accessor, TNvxResult (TNvxAccessor::*Move)()) {
  // The reached record number has to be read between the move and PopState, because PopState puts
  // the old position back. It also runs after a failed move, so each PushState is matched.
  Accessor.PushState();
  const TNvxResult moved = (Accessor.*Move)();
  const int32_t reached = moved.Ok() ? Accessor.RecordNo() : 0;
  Accessor.PopState();
  return reached;
}

// 2 to 5: the record number that First, Last, Next or Prior would reach, while the accessor stays
// where it is. The order of steps here recurs in the members below: read the arguments and the
// closing parenthesis in every pass, set a neutral value of the right type, and touch the table
// after MayAct has agreed.
void EvalPeek(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  static constexpr TNvxResult (TNvxAccessor::*kMoves[])() = {&TNvxAccessor::First, &TNvxAccessor::Last,
                                                               &TNvxAccessor::Next, &TNvxAccessor::Prior};
  // The function number less 2 is the index into kMoves: 4 gives entry 2, Next. The order of
  // kMoves is thus bound to the numbers 2 to 5 that kTableMembers sends here.
  Value.SetInteger(PeekMove(*accessor, kMoves[Call.Number() - 2]));
}

// 73 and 76: the accessor leaves its record.
void EvalMoveBegin(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  // No record is reached by this, so the result stays 0; 74 and 75 make the moves that follow.
  if (TNvxAccessor* accessor = Call.RequireAccessor()) accessor->Reset();
}

// 74 and 75: 1 when the move succeeded.
void EvalStep(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // Unlike EvalPeek this keeps the move, with no PushState around it. A move that fails gives 0
  // and raises no error, so a loop in the language can end on it.
  const TNvxResult moved = Call.Number() == 74 ? accessor->Next() : accessor->Prior();
  Value.SetInteger(moved.Ok() ? 1 : 0);
}

// 6: seeks a text in an index and gives what SeekKey found, leaving the accessor's position as it
// was. The index is the named one or, for an empty name, the one the accessor is following.
void EvalFindRec(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string searched, indexName;
  int64_t mode = 0;
  TNvxBuiltinCall& call = Call.Call();
  if (!call.Text(kNext, searched) || !call.Text(kNext, indexName) || !call.Integer(kNext, mode, false) ||
      !call.Close())
    return;
  Value.SetInteger(0);
  if (!call.MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  TNvxRelation& relation = accessor->Relation();
  uint8_t slot = 0;
  if (indexName.empty()) {
    // Without a name there must be an index path to fall back on; in physical or marked order the
    // result stays 0, with no error.
    if (accessor->PathKind() != kNvxIndexPath) return;
    slot = accessor->IndexNo();
  } else {
    const TNvxResult found = relation.FindIndex(NvxWideToAnsi(indexName));
    if (found.Failed()) return call.Fail(NvxErr::IndexNotPresent, indexName);
    slot = static_cast<uint8_t>(found.Value());
  }
  // The index is opened before its key length is asked and the key is built. One that cannot be
  // opened leaves the result 0.
  if (!relation.EnsureIndexOpen(slot, false)) return;
  // TextToKey receives a bare pointer without a length, so the buffer must have the full key
  // length of this very index.
  std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyLength()));
  // A text that makes no key for this index gives -1, which sets it apart from the 0 of a search
  // without a hit.
  if (relation.TextToKey(slot, searched, key.data(), u',', 0).Failed()) {
    Value.SetInteger(-1);
    return call.Fail(NvxErr::RecordedErrorStands);
  }
  bool exact = false;
  // The seek works on the accessor itself, so its state is saved around it. PopState comes before
  // the failure test so that the error path restores the position too; the result and the exact
  // flag are held in locals and outlast it.
  accessor->PushState();
  const TNvxNumberResult sought = accessor->SeekKey(slot, key, exact);
  accessor->PopState();
  if (sought.Failed()) return call.Fail(sought.ErrorNumber());
  // With mode 1 an inexact hit gives 0; with mode 0, also the default, the same seek gives the
  // value it found.
  Value.SetInteger(mode != 0 && !exact ? 0 : sought.Value());
}

// ---- information: answers in the run pass also without actions when the
// slot holds a relation

bool Informs(TNvxTableCall& Call) {
  // This asks Relation() and not RequireRelation(): an empty slot is no error at this point, and
  // the callers then give their neutral value.
  return Call.Call().MayAct() || (Call.Call().InRunPass() && Call.Relation() != nullptr);
}

// 10: the record count. It asks MayAct and not Informs, so without actions it gives 0 even if the
// slot holds a relation, and with actions an empty slot is an error.
void EvalFileSize(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  if (TNvxAccessor* accessor = Call.RequireAccessor()) Value.SetInteger(accessor->Relation().GetRecordCount());
}

// 25: the current record number. The neutral value is 1 here, not 0, and it is also the answer for
// an empty slot, which raises no error.
void EvalRecNo(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  TNvxAccessor* accessor = Informs(Call) ? Call.Accessor() : nullptr;
  Value.SetInteger(accessor != nullptr ? accessor->RecordNo() : 1);
}

// 72: a value drawn from the relation's last record identifier; the accessor's position plays no
// part in it.
void EvalCurrentRecordId(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  TNvxRelation* relation = Informs(Call) ? Call.Relation() : nullptr;
  // One less than the last identifier, but not below 0: 8 gives 7, and 0 gives 0 instead of -1.
  // Widening to 64 bits first keeps the subtraction from overflowing.
  if (relation != nullptr) Value.SetInteger(std::max<int64_t>(0, int64_t{relation->GetLastRecordId()} - 1));
}

// 16: the relation's file name; 48: the folder of the engine table's file, ending in a slash. For
// 48 a relation that is no engine table gives the empty text.
void EvalDbName(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetString(u"");
  TNvxRelation* relation = Informs(Call) ? Call.Relation() : nullptr;
  if (relation == nullptr) return;
  std::string name;
  if (Call.Number() == 16) {
    relation->GetFileName(name);
  } else {
    const TNvxTable* table = EngineTable(relation);
    if (table == nullptr) return;
    name = std::filesystem::path(table->FileName).parent_path().string();
    // parent_path drops the closing slash, "/data/a.dat" giving "/data", so it is put back; the
    // root "/" already ends in one and stays as it is. The test for empty must come first, since
    // back() needs at least one character.
    if (name.empty() || name.back() != '/') name += '/';
  }
  Value.SetString(Wide(name));
}

// 187 Contains, 188 FullTextRank: the full-text test of a record gives 0.
void EvalFulltextTest(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string expression;
  if (!Call.Call().Text(kNext, expression) || !Call.Call().Close()) return;
  Value.SetInteger(0);
}

// ---- access paths and indexes

// 21: the slot becomes the primary slot of the current context.
void EvalPrimFile(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  // RequireAccessor is called for its check alone: an empty slot is reported before the context is
  // changed.
  if (!Call.Call().MayAct() || Call.RequireAccessor() == nullptr) return;
  INvxSolverContext* context = Call.Call().Solver().CurrentEvalContext();
  if (context == nullptr) return;
  if (TNvxDbContext* engine = context->EngineContext()) engine->SetPrimarySlot(static_cast<TNvxRltnIdx>(Call.Slot()));
  // The answer is read back from the context and not taken from the argument, so it shows the
  // primary slot that really holds, also when there was no engine context to set it in.
  Value.SetInteger(context->PrimarySlot());
}

// 22: chooses the accessor's path by name and gives the number of the path then in force, as IndNo
// would.
void EvalAccess(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string name;
  if (!Call.Call().Text(kNext, name) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  TNvxTable* table = EngineTable(&accessor->Relation());
  const std::string ansi = NvxWideToAnsi(name);
  const int16_t slot = table != nullptr ? table->IndexSlotByName(ansi) : accessor->Relation().FindIndex(ansi).Raw();
  // The lookup gives -2 for marked order, -1 for physical order and 0 or more for an index. Any
  // other negative slot matches none of the branches and leaves this starting error in place,
  // which is then reported with the name.
  TNvxResult chosen = TNvxResult::Error(NvxErr::IndexNotPresent);
  if (slot == kMarkedOrder) chosen = accessor->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  else if (slot == kPhysicalOrder) chosen = accessor->SetAccessPath(kNvxPhysicalPath, 0);
  else if (slot >= 0) chosen = accessor->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(slot));
  if (chosen.Failed()) return Call.Call().Fail(chosen.ErrorNumber(), name);
  Value.SetInteger(PathNumber(*accessor));
}

// 31: the number of the accessor's path: -2, -1 or an index number. The neutral 0 is an index
// number too, so a 0 from a pass without actions says nothing about the path.
void EvalIndNo(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  if (TNvxAccessor* accessor = Call.RequireAccessor()) Value.SetInteger(PathNumber(*accessor));
}

// 27: the name that belongs to a path number. A number that names no index gives the empty text
// without an error.
void EvalIndName(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t number = 0;
  if (!Call.Call().Integer(kNext, number) || !Call.Call().Close()) return;
  Value.SetString(u"");
  if (!Call.Call().MayAct()) return;
  // The two paths that are no index have fixed names. They are answered before the slot is looked
  // at, so they need no relation in it.
  if (number == kMarkedOrder) return Value.SetString(u"Markierung");
  if (number == kPhysicalOrder) return Value.SetString(u"Nummer");
  TNvxRelation* relation = Call.RequireRelation();
  const int16_t slot = relation != nullptr ? IndexSlot(*relation, number) : -1;
  if (slot >= 0) Value.SetString(relation->GetIndex(static_cast<uint8_t>(slot))->Name());
}

// 28: the definition of an index as text, with two option bits for its form.
void EvalIndDef(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t number = 0, options = 0;
  if (!Call.Call().Integer(kNext, number) || !Call.Call().Integer(kNext, options, false) || !Call.Call().Close())
    return;
  Value.SetString(u"");
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  const int16_t slot = relation != nullptr ? IndexSlot(*relation, number) : -1;
  if (slot < 0) return;
  std::string text;
  // Bit 0 of the options picks 0 instead of 2 for the fourth argument, and bit 1 sets the last
  // one. Options 3 thus pass 0 and true; left out, they pass 2 and false.
  relation->GetIndexDescText(static_cast<uint8_t>(slot), true, text, (options & 1) != 0 ? 0 : 2, (options & 2) != 0);
  Value.SetString(Wide(text));
}

// 29: creates an index from a definition text and gives the positive result of the creation.
void EvalGenIndex(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string definition, name;
  int64_t unique = 0, capacity = 0;
  TNvxBuiltinCall& call = Call.Call();
  if (!call.Text(kNext, definition) || !call.Text(kNext, name) || !call.Integer(kNext, unique, false) ||
      !call.Integer(kNext, capacity, false) || !call.Close())
    return;
  Value.SetInteger(0);
  if (!call.MayAct()) return;
  TNvxTable* table = EngineTable(Call.RequireRelation());
  // Null has two causes: an empty slot, already reported by RequireRelation, or a relation that is
  // no engine table, for which the result is 0 without an error.
  if (table == nullptr) return;
  // The capacity is clamped before it is narrowed: 3000000000 becomes 2147483647 and -5 becomes 0,
  // where a bare cast would give an unrelated number.
  const TNvxResult made = table->CreateIndexFromText(NvxWideToAnsi(name), NvxWideToAnsi(definition), {},
                                                     static_cast<int32_t>(std::clamp<int64_t>(capacity, 0, INT32_MAX)),
                                                     unique != 0);
  // A raw result of 0 counts as failure like a negative one; the error is taken as already
  // recorded, so no number is passed on.
  if (made.Raw() <= 0) return call.Fail(NvxErr::RecordedErrorStands);
  Value.SetInteger(made.Value());
}

// 30: drops an index. A failure, an unknown index number included, comes back as the value and
// does not stop the evaluation as Fail would.
void EvalDelIndex(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t number = 0;
  if (!Call.Call().Integer(kNext, number) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxTable* table = EngineTable(Call.RequireRelation());
  if (table == nullptr) return;
  const int16_t slot = IndexSlot(*table, number);
  const TNvxResult dropped =
      slot >= 0 ? table->DropIndex(static_cast<uint8_t>(slot)) : TNvxResult::Error(NvxErr::IndexNotPresent);
  // The sign is turned: a raw result of -5 would reach the program as 5.
  Value.SetInteger(-int64_t{dropped.Raw()});
}

// 41: rebuilds one index. The value is 0 in any case, so a failure shows through the error alone.
void EvalRegenInd(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t number = 0;
  if (!Call.Call().Integer(kNext, number) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  const int16_t slot = relation != nullptr ? IndexSlot(*relation, number) : -1;
  // Slot -1 stands for an empty table slot as well as for a number that names no index.
  if (slot < 0) return Call.Call().Fail(NvxErr::RecordedErrorStands);
  // The returned bool is not needed: the call is made because SucceededAsEngine raises the error
  // when the rebuild fails.
  Call.SucceededAsEngine(relation->RebuildIndex(static_cast<uint8_t>(slot), 0, {}, false));
}

void EvalRegenAll(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  // 23 rebuilds through the engine table and reports the result's own error number, where
  // EvalRegenInd reports that the recorded error stands.
  if (TNvxTable* table = EngineTable(Call.RequireRelation())) Call.Succeeded(table->RebuildIndexes({}));
}

// 62: limits the accessor's index path to the keys between two texts, or lifts the limit.
void EvalSetFilter(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string lower;
  if (!Call.Call().Text(kNext, lower)) return;
  // The lower text must be read first, because the upper bound used when the second argument is
  // left out is made from it. U+007F sorts after the ASCII letters and digits, so "Mei" alone
  // spans "Mei" to "Mei\x7f" and takes in "Meier".
  std::u16string upper = lower + u'\x7f';
  if (!Call.Call().Text(kNext, upper, false) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // An empty lower text is the way to remove the range. Outside an index path there are no keys to
  // limit, so any range is cleared there as well.
  if (accessor->PathKind() != kNvxIndexPath || lower.empty()) return accessor->ClearRange();
  Call.Succeeded(accessor->SetRangeFromText(accessor->IndexNo(), lower, u',', upper));
}

// ---- columns

void EvalLabel(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  int64_t complete = 0;
  if (!Call.Column(kNext, column) || !Call.Call().Integer(kNext, complete, false) || !Call.Call().Close()) return;
  Value.SetString(u"");
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  TNvxColumnInfoRec info;
  // Column() lets 0 through, so it is GetColumnInfo that decides whether there is a text to give;
  // a refusal leaves it empty.
  if (relation == nullptr || !relation->GetColumnInfo(column, info)) return;
  std::u16string text = Wide(info.Name);
  // With complete equal to 1 a link or relation column also shows its detail: name "Customer" and
  // detail "Address" give "Customer: (Address)". Any other value, 2 for instance, gives the bare
  // name.
  if (complete == 1 && (info.Type == ctLink || info.Type == ctRelation)) text += u": (" + Wide(info.Detail) + u")";
  Value.SetString(std::move(text));
}

// The type letters by column type code.
constexpr char16_t kTypeLetters[] = u"CSIFBJDMANLPRZ??GTWYHU";

// 36: a column's type as a letter; a detail of 2 or more adds the width, and one above 4 adds the
// mark for a null flag.
void EvalGetType(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  int64_t detail = 0;
  if (!Call.Column(kNext, column) || !Call.Call().Integer(kNext, detail, false) || !Call.Call().Close()) return;
  Value.SetString(u"");
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  TNvxColumnInfoRec info;
  // The type code indexes kTypeLetters directly, so it is bounded here. The table has 22 letters,
  // for codes 0 to 21: kNvxLastColumnType must not pass 21 unless letters are added.
  if (relation == nullptr || !relation->GetColumnInfo(column, info) || info.Type < 0 || info.Type > kNvxLastColumnType)
    return;
  std::u16string text(1, kTypeLetters[info.Type]);
  if (detail >= 2) {
    // For these four types the width is the size in the column information; the others report the
    // data size of their column definition.
    const bool sized = info.Type == ctString || info.Type == ctWideString || info.Type == ctFloat || info.Type == ctTime;
    const int64_t width = sized ? info.Size : relation->GetColumnDef(column)->DataSize();
    std::u16string digits = DecimalText(width);
    // The width is padded with blanks on the left to three places, so 8 gives "  8" and 40 gives "
    // 40". A longer one such as 1000 is kept whole, so the text has no fixed length.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), u' ');
    text += digits;
  }
  if (detail > 4 && relation->ColumnHasNullFlag(column)) text += u",N";
  Value.SetString(std::move(text));
}

void EvalLabelNo(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string name;
  if (!Call.Call().Text(kNext, name) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  // The result of ColumnByName goes out unchanged; SetRecord treats a number below 1 from the same
  // lookup as no such column.
  if (TNvxRelation* relation = Call.RequireRelation()) Value.SetInteger(relation->ColumnByName(NvxWideToAnsi(name)));
}

void EvalMaxLabel(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  // Columns are numbered from 1, so the count is also the highest column number.
  if (TNvxRelation* relation = Call.RequireRelation()) Value.SetInteger(relation->ColumnCount());
}

void EvalEnumStr(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  int64_t ordinal = 0;
  if (!Call.Column(kNext, column) || !Call.Call().Integer(kNext, ordinal) || !Call.Call().Close()) return;
  Value.SetString(u"");
  TNvxRelation* relation = Call.Call().MayAct() ? Call.RequireRelation() : nullptr;
  // The ordinal is tested before the cast to 32 bits: 4294967296 would otherwise become 0 and
  // fetch the text of another value. An ordinal out of range, like column 0, gives the empty text
  // and no error.
  if (relation == nullptr || column < 1 || ordinal < INT32_MIN || ordinal > INT32_MAX) return;
  std::string text;
  relation->GetEnumValue(column, static_cast<int32_t>(ordinal), text);
  Value.SetString(Wide(text));
}

// 91: the reverse of 90, from the name of an enumeration value to its ordinal. Column 0 gives 0.
void EvalEnumVal(TNvxTableCall& Call, TNvxVariant& Value) {
  int16_t column = 0;
  std::u16string name;
  if (!Call.Column(kNext, column) || !Call.Call().Text(kNext, name) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  TNvxRelation* relation = Call.Call().MayAct() ? Call.RequireRelation() : nullptr;
  if (relation != nullptr && column >= 1) Value.SetInteger(relation->GetEnumOrdinal(column, NvxWideToAnsi(name)));
}

void EvalNetUsers(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  if (TNvxRelation* relation = Call.RequireRelation()) Value.SetInteger(relation->GetSessionCount());
}

// ---- transactions and locks

void EvalTransaction(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // The slot serves to find the session; the transaction belongs to that session and not to the
  // one table.
  TNvxLocalSession& session = accessor->Session();
  // 18 starts a transaction, 19 ends it with true and 20 with false. The raw result is the value
  // and no error is raised, so the program has to look at it.
  const TNvxResult result = Call.Number() == 18 ? session.StartTransaction() : session.EndTransaction(Call.Number() == 19);
  Value.SetInteger(result.Raw());
}

// 33: locks the current record for this accessor and gives 1 when the lock was granted. A refusal
// is the value 0, not an error.
void EvalEditOn(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  // Record numbers start at 1; without a current record there is nothing to lock and the answer is
  // 0.
  if (accessor == nullptr || accessor->RecordNo() < 1) return;
  Value.SetInteger(accessor->Relation().LockRecord(accessor->RecordNo(), accessor).Ok() ? 1 : 0);
}

void EvalEditOff(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  // The raw result of the unlocking is given, not the 1 or 0 of EvalEditOn, so the two values must
  // not be tested alike.
  if (accessor != nullptr) Value.SetInteger(accessor->Relation().UnlockRecord(accessor->RecordNo()).Raw());
}

// Every lock's result counts: a read lock refused gives 0 like a write lock.
void EvalLock(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t forWrite = 0, dontWait = 0;
  if (!Call.Call().Integer(kNext, forWrite, false) || !Call.Call().Integer(kNext, dontWait, false) ||
      !Call.Call().Close())
    return;
  // The neutral value is 1, as if the lock had been granted; EvalUnlock does the same. It stands
  // whenever the member may not act.
  Value.SetInteger(1);
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  if (relation == nullptr) return;
  // Exactly 1 selects the Try variants; 0, 2 or any other number uses the plain lock calls.
  const bool tryOnly = dontWait == 1;
  const TNvxResult locked = forWrite != 0 ? (tryOnly ? relation->TryWriteLock() : relation->WriteLock())
                                          : (tryOnly ? relation->TryReadLock() : relation->ReadLock());
  Value.SetInteger(locked.Ok() ? 1 : 0);
}

void EvalUnlock(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t lockType = 0;
  if (!Call.Call().Integer(kNext, lockType, false) || !Call.Call().Close()) return;
  Value.SetInteger(1);
  if (!Call.Call().MayAct()) return;
  TNvxRelation* relation = Call.RequireRelation();
  if (relation == nullptr) return;
  TNvxResult released = TNvxResult::Success();
  // The lock count is asked first, so releasing a lock that is not held calls nothing and gives 1.
  // One call releases one lock, of the chosen kind: with lockType 0 a write lock stays untouched.
  if (lockType != 0 && relation->WriteLockCount() > 0) released = relation->WriteUnlock();
  else if (lockType == 0 && relation->ReadLockCount() > 0) released = relation->ReadUnlock();
  Value.SetInteger(released.Ok() ? 1 : 0);
}

// 45: with start 0 reads the table's last record identifier, with any other start sets it. Setting
// leaves the value 0, and since 0 means reading, it cannot be set by this call.
void EvalSetAuto(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t start = 0;
  if (!Call.Call().Integer(kNext, start) || !Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxTable* table = EngineTable(Call.RequireRelation());
  // The upper bound protects the cast to 32 bits below. A negative start or a table without record
  // identifiers gives 0 without an error.
  if (table == nullptr || !table->HasRecordIdColumn() || start < 0 || start > INT32_MAX) return;
  // The write lock covers the reading as well as the setting. From here on no branch may return
  // early, or the unlock at the end would be skipped.
  if (table->WriteLock().Failed()) return;
  if (start != 0) Call.Succeeded(table->SetLastRecordId(static_cast<int32_t>(start)));
  else Value.SetInteger(table->GetLastRecordId());
  (void)table->WriteUnlock();
}

void EvalClearDat(TNvxTableCall& Call, TNvxVariant& Value) {
  if (!Call.Call().Close()) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // A pending edit or insert is given up first, as it belongs to a record that is about to go.
  accessor->Cancel();
  // With delete rules the table empties record by record: a rule that
  // refuses midway must leave every record, so that walk runs whole.
  TNvxTable* table = EngineTable(&accessor->Relation());
  TNvxOwnTransaction transaction(accessor->Session(), table != nullptr && table->DeleteRulesApply());
  TNvxResult cleared = transaction.Result();
  // Each step runs only if the one before succeeded, so the commit is reached after a full
  // deletion alone and the first failure is what the value reports.
  if (cleared.Ok()) cleared = accessor->Relation().DeleteAll().Status();
  if (cleared.Ok()) cleared = transaction.Commit();
  Value.SetInteger(cleared.Raw());
  // The reset is done after a failure too, so the accessor does not stay on a record that may no
  // longer exist.
  accessor->Reset();
}

// A table name that stays in the database folder: no path of its own.
bool IsPlainTableName(std::u16string_view Name) {
  // "Orders" and "a.b" pass; "../Orders", "C:Orders" and the empty name do not. Two dots in a row
  // are refused anywhere, so "a..b" is turned down as well.
  return !Name.empty() && Name.find_first_of(u"/\\:") == std::u16string_view::npos && Name.find(u"..") == Name.npos;
}

// A text and two optional Integers, then the list's end.
bool TextAndTwoIntegers(TNvxBuiltinCall& Call, std::u16string& Text, int64_t& First, int64_t& Second) {
  // The reading order is the order of the arguments in the list, and the first one that fails ends
  // it.
  return Call.Text(kNext, Text) && Call.Integer(kNext, First, false) && Call.Integer(kNext, Second, false) &&
         Call.Close();
}

// 55: a new table with the slot's columns; minus the session's result.
void EvalNewTable(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string name;
  int64_t firstId = 1, level = 0;
  if (!TextAndTwoIntegers(Call.Call(), name, firstId, level)) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr) return;
  // The name is tested before anything is built, so a refused one leaves no trace in the database
  // folder.
  if (!IsPlainTableName(name)) return Call.Call().Fail(NvxErr::InvalidTableNameOrNumber, name);
  TNvxRelation& relation = accessor->Relation();
  TNvxNewTable table;
  table.Name = NvxWideToAnsi(name);
  // Level 0, also the default, takes the level of the slot's table. Others are brought into 0 to
  // 5: 9 becomes 5 and -3 becomes 0.
  table.Level = level != 0 ? static_cast<int16_t>(std::clamp<int64_t>(level, 0, 5)) : relation.GetLevel();
  // The new table receives the column descriptions; no records or indexes are handed over here.
  for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
    TNvxColumnInfoRec info;
    if (relation.GetColumnInfo(column, info)) table.Specs.push_back(std::move(info));
  }
  TNvxLocalSession& session = accessor->Session();
  TNvxResult made = session.CreateTable(table);
  // A first identifier other than 1 has to be set in the finished table, which must be opened for
  // that. Without a record identifier column the argument has no effect.
  if (made.Ok() && firstId != 1 && relation.HasRecordIdColumn()) {
    const TNvxResult opened = session.OpenTable(table.Name, {}, false, false, false, kNvxOpenRights);
    TNvxTable* created = opened.Ok() ? EngineTable(session.RelationBySlot(static_cast<TNvxRltnIdx>(opened.Value())))
                                     : nullptr;
    // If the opening failed, its result replaces the successful creation, so the program learns of
    // it although the table exists. The identifier is clamped before the cast: 0 becomes 1.
    made = created != nullptr
               ? created->SetLastRecordId(static_cast<int32_t>(std::clamp<int64_t>(firstId, 1, INT32_MAX)))
               : opened;
    // The slot was taken just for this step and is given back whether or not the setting worked.
    // The result of closing is dropped so that it cannot hide the one in made.
    if (opened.Ok()) (void)session.CloseRelation(static_cast<TNvxRltnIdx>(opened.Value()), false, true);
  }
  // A positive raw result is a success and is cut to 0 before the sign is turned: 7 gives 0, -25
  // gives 25.
  Value.SetInteger(-int64_t{std::min<int16_t>(0, made.Raw())});
}

// The dBase routines belong to the engine interface (api/external,
// NvxDBaseExportTable), which the language does not reach: a clear refusal
// once the arguments are read.
void EvalDatToDbf(TNvxTableCall& Call, TNvxVariant& Value) {
  std::u16string file;
  int64_t mode = 0, flag = 0;
  if (!TextAndTwoIntegers(Call.Call(), file, mode, flag)) return;
  Value.SetInteger(0);
  // The refusal is raised when the member may act; the check pass accepts the call and its
  // argument types.
  if (Call.Call().MayAct()) Call.Call().Fail(NvxErr::FeatureNotSupported, u"dBase");
}

void EvalConvBlob(TNvxTableCall& Call, TNvxVariant& Value) {
  int64_t mode = 0;
  if (!Call.Call().Integer(kNext, mode) || !Call.Call().Close()) return;
  Value.SetInteger(0);
}

struct TTableMember {
  uint8_t Number;
  void (*Run)(TNvxTableCall&, TNvxVariant&);
};

// Some numbers share a function that tells them apart by Call.Number(): EvalPeek, EvalDbName,
// EvalTransaction and EvalStep. No number occurs twice, so the order is free. The record, mark and
// word index members are asked first, so an entry with one of their numbers would not be reached.
constexpr TTableMember kTableMembers[] = {
    {2, EvalPeek},          {3, EvalPeek},          {4, EvalPeek},           {5, EvalPeek},
    {6, EvalFindRec},       {10, EvalFileSize},     {16, EvalDbName},        {17, EvalLabel},
    {18, EvalTransaction},  {19, EvalTransaction},  {20, EvalTransaction},   {21, EvalPrimFile},         {22, EvalAccess},
    {23, EvalRegenAll},     {25, EvalRecNo},        {27, EvalIndName},       {28, EvalIndDef},
    {29, EvalGenIndex},     {30, EvalDelIndex},     {31, EvalIndNo},         {33, EvalEditOn},
    {34, EvalEditOff},      {36, EvalGetType},      {37, EvalLabelNo},       {38, EvalMaxLabel},
    {39, EvalLock},         {40, EvalUnlock},       {41, EvalRegenInd},      {44, EvalNetUsers},
    {45, EvalSetAuto},      {47, EvalClearDat},      {55, EvalNewTable},     {48, EvalDbName},        {61, EvalConvBlob},
    {62, EvalSetFilter},    {63, EvalDatToDbf},     {72, EvalCurrentRecordId}, {73, EvalMoveBegin},
    {74, EvalStep},         {75, EvalStep},         {76, EvalMoveBegin},     {90, EvalEnumStr},
    {91, EvalEnumVal},      {187, EvalFulltextTest}, {188, EvalFulltextTest},
};

// The record group and the index group are not deferred in the check pass.
bool IsDeferred(uint8_t Number) {
  // Just these numbers are exempt. The other record members, 42, 43, 51, 52 and 56, fall under the
  // default and are deferred.
  switch (Number) {
  case 7: case 8: case 9: case 77: case 78: case 79: // records
  case 27: case 28: case 30: case 41:                // indexes
    return false;
  default: return true;
  }
}

} // namespace

// ---- TNvxTableCall

TNvxAccessor* TNvxTableCall::Accessor() {
  // The range is tested before the slot number is narrowed. Null is returned without an error;
  // RequireAccessor is the variant that reports it.
  if (slot_ < 1 || slot_ > 254) return nullptr;
  return call_.Solver().AccessorOfSlot(static_cast<TNvxRltnIdx>(slot_));
}

TNvxRelation* TNvxTableCall::Relation() {
  // A solver may have no session; the slot then counts as empty.
  INvxSolverSession* session = call_.Solver().Session();
  if (session == nullptr || slot_ < 1 || slot_ > 254) return nullptr;
  return session->RelationBySlot(static_cast<TNvxRltnIdx>(slot_));
}

// The error is raised here, so callers just return on null, and the neutral value they set before
// remains.
TNvxAccessor* TNvxTableCall::RequireAccessor() {
  TNvxAccessor* accessor = Accessor();
  if (accessor == nullptr) call_.Fail(NvxErr::InvalidTableNameOrNumber, SlotText());
  return accessor;
}

TNvxRelation* TNvxTableCall::RequireRelation() {
  TNvxRelation* relation = Relation();
  if (relation == nullptr) call_.Fail(NvxErr::InvalidTableNameOrNumber, SlotText());
  return relation;
}

std::u16string TNvxTableCall::SlotText() const { return u"#" + DecimalText(slot_); }

// Reads a column argument introduced by Byte. 0 is accepted, and the members decide for themselves
// what it means: SetField fails on it, GetField gives the empty text.
bool TNvxTableCall::Column(uint8_t Byte, int16_t& Column) {
  int64_t number = 0;
  if (!call_.Integer(Byte, number)) return false;
  // The number is compared with the real columns in the run pass alone. If the slot is empty it
  // passes unchecked, and the member's own RequireRelation or RequireAccessor reports the slot.
  TNvxRelation* relation = call_.InRunPass() ? Relation() : nullptr;
  if (relation != nullptr) {
    if (number < 0 || number > relation->ColumnCount()) {
      call_.Fail(NvxErr::NotAColumn, u"#" + DecimalText(number));
      return false;
    }
  }
  // Numbers that were not checked against a relation may be of any size; clamping turns 70000 into
  // 32767 and -1 into 0, where a bare cast would make 4464 of 70000.
  Column = static_cast<int16_t>(std::clamp<int64_t>(number, 0, INT16_MAX));
  return true;
}

TNvxArrayVariable* TNvxTableCall::ArrayOf(uint16_t Number) {
  TNvxCoreVariables* store = call_.Solver().Variables();
  return store != nullptr ? store->ArrayOf(Number) : nullptr;
}

// Passes the result's own error number to Fail. Several callers ignore the bool and rely on that
// effect.
bool TNvxTableCall::Succeeded(TNvxResult Result) {
  if (Result.Ok()) return true;
  call_.Fail(Result.ErrorNumber());
  return false;
}

// Like Succeeded, but leaves the error that the engine recorded in force instead of naming a
// number.
bool TNvxTableCall::SucceededAsEngine(TNvxResult Result) {
  if (Result.Ok()) return true;
  call_.Fail(NvxErr::RecordedErrorStands);
  return false;
}

// ---- the group

void NvxEvalTableFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t number = 0;
  int64_t slot = 0;
  if (!Call.FunctionNumber(number) || !Call.Integer(NvxCode::Open, slot)) return;
  // An invalid slot is an error only when the call may act. In the other passes it goes on to the
  // members, where Accessor() and Relation() answer it with null.
  if (Call.MayAct() && (slot < 1 || slot > 254))
    return Call.Fail(NvxErr::InvalidTableNameOrNumber, u"#" + DecimalText(slot));
  TNvxTableCall table(Call, number, slot);
  // The groups are asked in turn and the first that knows the number runs it and ends the search.
  // The members read the remaining arguments from the same call, so no two may run.
  bool known =
      NvxEvalRecordMember(table, Value) || NvxEvalMarkMember(table, Value) || NvxEvalWordIndexMember(table, Value);
  if (!known) {
    for (const TTableMember& member : kTableMembers) {
      if (member.Number != number) continue;
      member.Run(table, Value);
      known = true;
      break;
    }
  }
  // A number that no group knows leaves the value untouched and is not deferred.
  if (!known) return;
  if (IsDeferred(number)) Call.Defer();
}
