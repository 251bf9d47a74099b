// Fields of relation slots, link paths that hop from record to record through
// link columns, and lists of field assignments that write records.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"

namespace {

// The auto-number a link column's value names; 0 for none.
int64_t LinkedId(const TNvxVariant& Value) {
  // Text that does not parse as a number and a value of another kind, null included, both give 0,
  // which FollowLinkPath treats as a link to no record.
  if (Value.Kind() == kEasyTypeInteger) return Value.Integer();
  if (Value.Kind() == kEasyTypeString) {
    int64_t id = 0;
    return NvxValInt64W(Value.Text(), id) == 0 ? id : 0;
  }
  return 0;
}

std::u16string ColumnTypeText(int16_t Type) { return NvxAnsiToWide(NvxColumnTypeName(Type)); }

} // namespace

// ---------------------------------------------------------------------------
// Fields

void TNvxCoreSolver::EvalField(TNvxVariant& Value) {
  // The caller has already consumed the code byte, while ReadCodeField decodes from that byte on,
  // so the position steps back by one first.
  --position_;
  TNvxFieldRef field;
  if (!Read(ReadCodeField, field)) return;
  INvxSolverAccessor* accessor = SlotAccessor(field.Slot);
  if (accessor == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber);
  const auto column = static_cast<int16_t>(field.Column);
  RaiseLevel(ContextIndexOfSlot(field.Slot));
  TNvxRelation& relation = accessor->Relation();
  const int16_t type = relation.GetColumnType(column);
  if (type < 0) return Fail(NvxErr::ColumnNotFound, NvxAnsiToWide("#" + std::to_string(column)));

  // The right side is evaluated and its type checked even where no action may happen; only the
  // write itself depends on MayAct. Value keeps the assigned value as the result of the
  // expression.
  if (Accept(NvxCode::Assign)) {
    EvalExpression(Value);
    if (Failed()) return;
    if (Value.IsEmpty()) return Fail(NvxErr::ExpressionHasNoValue);
    if (!relation.IsTypeCompatible(type, Value.Kind()))
      return Fail(NvxErr::TypeMismatch, EasyTypeName(Value.Kind()) + u" -> " + ColumnTypeText(type));
    if (!MayAct()) return;
    if (const int16_t result = accessor->SetColumnValue(column, Value); result < 0) {
      const auto error = static_cast<int16_t>(-result);
      if (error == NvxErr::UnknownIdentifier) return Fail(error, NvxAnsiToWide(Value.ToString()));
      Fail(error);
    }
    return;
  }
  if (const int16_t result = accessor->GetFieldValue(mode_, column, Value); result < 0)
    return Fail(static_cast<int16_t>(-result));
  // Without strict typing a null field is given the type of its column, so the expression goes on
  // with a typed value instead of null.
  if (!StrictTyping() && Value.IsNull()) Value.SetType(ColumnTypeToEasyType(type));
  ReplayRead(Value); // a replayed statement reads what its decoded run read
}

// ---------------------------------------------------------------------------
// Link paths

int16_t TNvxCoreSolver::FollowLinkPath(const TNvxLinkPath& Path, int32_t& RecordNo, int16_t& Column,
                                       TNvxRltnIdx& Slot) {
  // Entry 0 is the link column read from the current record of the starting slot. Each entry up to
  // Hops names the slot reached and the column read there: the next link, or at the last hop the
  // target column. When a hop ends in success, the target accessor stands on the record with its
  // earlier state pushed, and the caller must pop it. A result of -1 means a slot that is empty or
  // has no record identity.
  RecordNo = 0;
  const TNvxFieldRef& last = Path.Entries[Path.Hops];
  Column = static_cast<int16_t>(last.Column);
  Slot = last.Slot;
  INvxSolverAccessor* from = SlotAccessor(Path.Entries[0].Slot);
  if (from == nullptr || session_ == nullptr) return -1;
  TNvxVariant link;
  if (const int16_t result = from->GetFieldValue(kModeRun, static_cast<int16_t>(Path.Entries[0].Column), link);
      result < 0)
    return result;
  for (int32_t hop = 1; hop <= Path.Hops; ++hop) {
    const TNvxFieldRef& entry = Path.Entries[hop];
    TNvxRelation* relation = session_->RelationBySlot(entry.Slot);
    INvxSolverAccessor* accessor = SlotAccessor(entry.Slot);
    if (relation == nullptr || accessor == nullptr || !relation->HasRecordIdColumn()) return -1;
    int32_t recordNo = 0;
    {
      // The read lock covers only the translation of the id into a record number and is released
      // at the end of this block, before the accessor moves.
      const TNvxRelationLock lock(*relation, TNvxRelationLock::TKind::Read);
      if (!lock.Held()) return lock.Result().Raw();
      // An id outside 1 to INT32_MAX skips the look-up and counts as record number 0. A link value
      // of 0 or 3000000000 therefore ends as a missing record, not as a failed look-up.
      const int64_t id = LinkedId(link);
      const TNvxNumberResult found =
          id >= 1 && id <= INT32_MAX ? relation->RecordNoOfId(static_cast<int32_t>(id)) : TNvxNumberResult::Value(0);
      if (found.Failed()) return found.Status().Raw();
      recordNo = found.Value();
    }
    if (recordNo == 0) {
      // No record at this hop: the target's state is saved all the same, for the caller to put back.
      if (INvxSolverAccessor* target = SlotAccessor(Slot)) target->PushState();
      return -NvxErr::RecordNotFound;
    }
    // The state is pushed before the access path changes, so that a pop restores both path and
    // position. From here each exit pops it, except arrival at the last hop.
    accessor->PushState();
    accessor->SetAccessPath(kNvxPhysicalPath, 255);
    if (const int16_t moved = accessor->GoToRecord(recordNo); moved < 0) {
      accessor->PopState();
      return moved;
    }
    if (hop == Path.Hops) {
      RecordNo = recordNo;
      return 0;
    }
    // The next link must be read before the pop, which takes the accessor off this record. Popping
    // between hops also lets a path pass through the same slot twice without piling up states.
    const int16_t read = accessor->GetFieldValue(kModeRun, static_cast<int16_t>(entry.Column), link);
    accessor->PopState();
    if (read < 0) return read;
  }
  return 0;
}

int16_t TNvxCoreSolver::PositionLinkPath(const uint8_t* Path, uint8_t Count, uint8_t* KeyBuffer, int16_t& Column,
                                         TNvxRltnIdx& Slot) {
  TNvxLinkPath path;
  // The count is checked before the loop fills the entries, because the loop writes Count + 1 of
  // them.
  if (Count > NvxCode::MaxLinkHops) return -1;
  path.Hops = Count;
  // Each packed entry takes three bytes, a slot byte and then a column word. With Count 2 the
  // slots are at offsets 0, 3 and 6 and the columns at 1, 4 and 7.
  for (int32_t i = 0; i <= Count; ++i) {
    path.Entries[size_t(i)].Slot = Path[3 * i];
    path.Entries[size_t(i)].Column = ThvMemory::ReadWord(Path, 3 * i + 1);
  }
  int32_t recordNo = 0;
  const int16_t result = FollowLinkPath(path, recordNo, Column, Slot);
  // The record number is written whatever the result; it is 0 unless the path reached its target.
  // The state that FollowLinkPath pushed stays pushed for the caller.
  if (KeyBuffer != nullptr) ThvMemory::WriteInteger(KeyBuffer, 0, recordNo);
  return result;
}

// Reads the target of a link path or, when an assignment sign follows, writes it. For a write the
// path is followed before the right side is evaluated, so the target record is fixed even if the
// expression moves a link on the way.
void TNvxCoreSolver::EvalLinkPath(TNvxVariant& Value) {
  --position_;
  TNvxLinkPath path;
  if (!Read(ReadCodeLinkPath, path)) return;
  if (Peek() != NvxCode::Assign) return ReadLinkPath(path, Value);
  TLinkTarget target;
  if (!FollowForEvaluation(path, target)) return;
  ++position_;
  // The expression must see the slot at its own record, not at the target. Popping here loses
  // nothing, since target keeps the record number and WriteLinkTarget goes there again.
  if (target.Accessor != nullptr) target.Accessor->PopState();
  EvalExpression(Value);
  if (Failed()) return;
  if (Value.IsEmpty()) return Fail(NvxErr::ExpressionHasNoValue);
  if (!InRunPass()) return;
  // A missing target is an error only in the run pass; the passes that left above accept the
  // assignment without a record.
  if (target.Missing) return Fail(NvxErr::RecordNotFound);
  // A statement replayed after its decoded run wrote takes that write's outcome.
  if (replayNext_ < replayEnd_) return TakeOutcome(replayNext_++, Value);
  EndReplay(); // it writes for real: what follows was not logged
  WriteLinkTarget(target, Value);
}

void TNvxCoreSolver::WriteLinkTarget(const TLinkTarget& Target, const TNvxVariant& Value) {
  if (const int16_t written = AssignLinkTarget(*Target.Accessor, Target.Column, Target.RecordNo, Value); written < 0)
    Fail(static_cast<int16_t>(-written));
}

// Follows a path for EvalLinkPath and ReadLinkPath and turns its failures into errors, except a
// missing record, which is handed on in Target.Missing because reading one is allowed. After a
// return of true the caller has to pop the state of Target.Accessor.
bool TNvxCoreSolver::FollowForEvaluation(const TNvxLinkPath& Path, TLinkTarget& Target) {
  RaiseLevel(ContextIndexOfSlot(Path.Entries[0].Slot));
  TNvxRltnIdx slot = 0;
  const int16_t result = FollowLinkPath(Path, Target.RecordNo, Target.Column, slot);
  // The target's state is saved when the path led to it or to a missing record.
  Target.Missing = result == -NvxErr::RecordNotFound;
  Target.Accessor = result == 0 || Target.Missing ? SlotAccessor(slot) : nullptr;
  if (result < 0 && !Target.Missing) {
    // A slot of the path that is empty or has no record identity.
    Fail(result == -1 ? NvxErr::InvalidTableNameOrNumber : static_cast<int16_t>(-result));
    return false;
  }
  Defer();
  return true;
}

void TNvxCoreSolver::ReadLinkPath(const TNvxLinkPath& Path, TNvxVariant& Value) {
  TLinkTarget target;
  if (!FollowForEvaluation(Path, target) || target.Accessor == nullptr) return;
  const int16_t type = target.Accessor->Relation().GetColumnType(target.Column);
  // Reading through a link that leads nowhere is no error: it gives null under strict typing and
  // otherwise a value of the target column's type, just as a null column does below.
  if (target.Missing) {
    if (StrictTyping())
      Value.SetNull();
    else
      Value.SetType(ColumnTypeToEasyType(type));
  } else if (const int16_t read = target.Accessor->GetFieldValue(mode_, target.Column, Value); read < 0) {
    Fail(static_cast<int16_t>(-read));
  } else if (!StrictTyping() && Value.IsNull()) {
    Value.SetType(ColumnTypeToEasyType(type));
  }
  // This pop matches the push made in FollowLinkPath and is reached on a failed read too, since
  // Fail above does not return.
  target.Accessor->PopState();
  if (!Failed()) ReplayRead(Value); // a replayed statement reads what its decoded run read
}

// Writes one column of record RecordNo through the target's accessor: edit,
// set, post; a failure cancels the edit. The accessor's state is kept.
int16_t TNvxCoreSolver::AssignLinkTarget(INvxSolverAccessor& Target, int16_t Column, int32_t RecordNo,
                                         const TNvxVariant& Value) {
  const TNvxAccessorStateScope saved(Target);
  int16_t result = Target.GoToRecord(RecordNo);
  if (result >= 0) result = Target.Edit();
  // No edit is open yet when the move or Edit itself fails, so this leaves without Cancel.
  if (result < 0) return result;
  result = Target.SetColumnValue(Column, Value);
  if (result >= 0) result = Target.Post();
  // The error of the set or the post stays in result; what Cancel returns is not looked at.
  if (result < 0) Target.Cancel();
  return result;
}

// ---------------------------------------------------------------------------
// Field-assignment lists

namespace {

// The slot a list writes: from its header (69 slot x), its first field, or
// the primary slot for a first link path; 0 for none. Start receives the
// position of its first entry and End the last position of the list.
TNvxRltnIdx ListSlot(const std::string& Code, TNvxRltnIdx PrimarySlot, int32_t& Start, int32_t& End) {
  // Positions count from 1, so without a header the list runs from 1 to the size of the code, and
  // its first field or path is read again as an ordinary entry.
  Start = 1;
  End = static_cast<int32_t>(Code.size());
  if (Code.empty()) return 0;
  switch (static_cast<uint8_t>(Code[0])) {
    case NvxCode::Table:
      // The header takes the first three bytes and the last byte of the code is not part of the
      // entries: in a code of 20 bytes they run from 4 to 19.
      Start = 4;
      End = static_cast<int32_t>(Code.size()) - 1;
      return Code.size() >= 2 ? static_cast<uint8_t>(Code[1]) : 0;
    case NvxCode::Field: return Code.size() >= 2 ? static_cast<uint8_t>(Code[1]) : 0;
    case NvxCode::LinkPath: return PrimarySlot;
    default: return 0;
  }
}

} // namespace

void TNvxCoreSolver::AssignFields(std::string& Code, bool NewRecord, int16_t& Error, bool CheckOnly) {
  // The list runs as a run of its own with its own code, mode, error and level; the state of the
  // surrounding run comes back on each exit.
  const TRunState saved = SaveRun();
  const TNvxScopeExit restore([&] { RestoreRun(saved); });
  code_ = &Code;
  codeEnd_ = kWholeCode;
  mode_ = CheckOnly ? kModeCheckAssignments : kModeRun;
  errorCode_ = 0;
  dependencyLevel_ = 0;
  INvxSolverContext* context = CurrentEvalContext();
  int32_t end = 0;
  // This call also sets position_ to the first entry. Without a context the primary slot is 0, so
  // a list that begins with a link path ends in the syntax error below.
  const TNvxRltnIdx listSlot = ListSlot(Code, context != nullptr ? context->PrimarySlot() : 0, position_, end);
  if (listSlot == 0) Fail(NvxErr::SyntaxError, u"");
  INvxSolverAccessor* accessor = listSlot != 0 ? SlotAccessor(listSlot) : nullptr;
  if (!Failed() && accessor == nullptr) Fail(NvxErr::InvalidTableNameOrNumber);

  Guarded([&] { RunAssignments(listSlot, accessor, end, NewRecord, CheckOnly); });
  // The error and its position have to be taken here, before the scope exit restores those of the
  // surrounding run.
  if (errorCode_ > 0) ReportCodeError(errorCode_, Code, 1, position_);
  Error = errorCode_ > 0 ? errorCode_ : int16_t{0};
}

// The entries of a field-assignment list from the position to End.
void TNvxCoreSolver::RunAssignments(TNvxRltnIdx ListSlot, INvxSolverAccessor* Accessor, int32_t End, bool NewRecord,
                                    bool CheckOnly) {
  // Each turn takes one entry: the target, an equals or assignment sign, the expression and a
  // separator. An error raised before the call ends the loop before its first turn.
  while (!Failed() && position_ <= End) {
    const int32_t byte = Peek();
    bool linked = false;
    INvxSolverAccessor* target = Accessor;
    int16_t column = 0;
    int32_t recordNo = 0;
    if (byte == NvxCode::LinkPath) {
      TNvxLinkPath path;
      if (!Read(ReadCodeLinkPath, path)) break;
      TNvxRltnIdx slot = 0;
      const int16_t result = FollowLinkPath(path, recordNo, column, slot);
      target = result == 0 || result == -NvxErr::RecordNotFound ? SlotAccessor(slot) : nullptr;
      // Only the accessor and the record number are needed later, so the state is put back now and
      // the expression is evaluated at the slot's own record.
      if (target != nullptr) target->PopState();
      linked = true;
      // A check accepts a path whose record is missing, since the links may lead elsewhere when
      // the list really runs.
      if (result < 0 && !(result == -NvxErr::RecordNotFound && CheckOnly)) {
        Fail(result == -1 ? NvxErr::InvalidTableNameOrNumber : static_cast<int16_t>(-result));
        break;
      }
      if (!CheckOnly && (target == nullptr || recordNo == 0)) {
        Fail(NvxErr::UnknownError, u"");
        break;
      }
    } else if (byte == NvxCode::Field) {
      TNvxFieldRef field;
      if (!Read(ReadCodeField, field)) break;
      // A plain field must belong to the slot the list writes; another slot can be reached only
      // through a link path.
      if (field.Slot != ListSlot) {
        Fail(NvxErr::SyntaxError, u"");
        break;
      }
      column = static_cast<int16_t>(field.Column);
    } else {
      Fail(NvxErr::SyntaxError, u"");
      break;
    }
    if (!Accept(NvxCode::Equal) && !Accept(NvxCode::Assign)) {
      Fail(NvxErr::EqualsMissing);
      break;
    }
    TNvxVariant value;
    EvalExpression(value);
    if (Failed()) break;
    if (value.IsEmpty()) {
      Fail(NvxErr::ExpressionHasNoValue);
      break;
    }
    if (!CheckOnly && target != nullptr) {
      // A linked column is only checked by this call; AssignLinkTarget then edits and posts its
      // record at once. A column of the list's own slot is stored here and waits for the Post of
      // the method that opened the edit.
      AssignOneField(*target, column, NewRecord, linked, value);
      if (!Failed() && linked) {
        if (const int16_t written = AssignLinkTarget(*target, column, recordNo, value); written < 0)
          Fail(static_cast<int16_t>(-written));
      }
    }
    // The last entry needs no separator, and one that ends the list is accepted, because the loop
    // then stops at End.
    if (Failed() || position_ > End) break;
    if (!Accept(NvxCode::And)) Fail(NvxErr::Expected, u",");
  }
}

// Checks one assignment of a list and, for a column of the list's own slot,
// stores the value in the record being written.
void TNvxCoreSolver::AssignOneField(INvxSolverAccessor& Accessor, int16_t Column, bool NewRecord, bool LinkTarget,
                                    const TNvxVariant& Value) {
  TNvxRelation& relation = Accessor.Relation();
  if (relation.IsReadOnly()) return Fail(NvxErr::NoWriteRightForTable, NvxAnsiToWide(relation.Name()));
  const int16_t type = relation.GetColumnType(Column);
  // Formula columns and the record id column cannot be assigned, and both are reported as a type
  // mismatch, like an unknown column.
  const bool readOnlyColumn = relation.IsFormulaColumn(Column) || Column == relation.RecordIdColumn();
  if (type < 0 || readOnlyColumn || !relation.IsTypeCompatible(type, Value.Kind()))
    return Fail(NvxErr::TypeMismatch, EasyTypeName(Value.Kind()) + u" -> " + ColumnTypeText(type));
  // For an existing record reached through an index, a column of that index is refused, since a
  // new key would move the record within the order being walked. New records and link targets are
  // exempt.
  if (!NewRecord && !LinkTarget && Accessor.PathKind() == kNvxIndexPath && Accessor.RecordNo() > 0) {
    const uint8_t index = Accessor.IndexNo();
    if (relation.EnsureIndexOpen(index) &&
        NvxIndexDescHasColumn(relation.GetIndex(index)->Description(), Column)) {
      return Fail(NvxErr::InvalidAccess, relation.GetIndex(index)->Name());
    }
  }
  if (LinkTarget) return;
  if (const int16_t result = Accessor.SetColumnValue(Column, Value); result < 0)
    Fail(static_cast<int16_t>(-result));
}

// Finds the accessor before the list runs, so that callers can open the insert or edit on it
// first. Slot is 0 and the result null when the code names no slot.
INvxSolverAccessor* TNvxCoreSolver::ListAccessor(const std::string& Code, TNvxRltnIdx& Slot) {
  INvxSolverContext* context = CurrentEvalContext();
  int32_t start = 0;
  int32_t end = 0;
  Slot = ListSlot(Code, context != nullptr ? context->PrimarySlot() : 0, start, end);
  return Slot != 0 ? SlotAccessor(Slot) : nullptr;
}

void TNvxCoreSolver::RunFieldAssignments(std::string& Code, bool CheckOnly, int16_t& Error, TNvxRltnSet& Slots,
                                         INvxSolverContext* Context) {
  Error = 0;
  const TNvxScopedValue<INvxSolverContext*> context(context_, Context);
  TNvxRltnIdx slot = 0;
  INvxSolverAccessor* accessor = ListAccessor(Code, slot);
  if (accessor == nullptr) {
    Error = NvxErr::InvalidTableNameOrNumber;
  } else {
    // The slot leaves the caller's set even for a check and even if the insert fails to begin.
    RltnSetExclude(Slots, slot);
    if (CheckOnly) {
      AssignFields(Code, true, Error, true);
    } else if (const int16_t begun = accessor->BeginInsert(); begun < 0) {
      Error = static_cast<int16_t>(-begun);
    } else {
      AssignFields(Code, true, Error, false);
      // The record is posted only if each assignment succeeded. A failed assignment and a failed
      // post both end in Cancel, so no insert stays open.
      const int16_t posted = Error == 0 ? accessor->Post() : int16_t{0};
      if (posted < 0) Error = static_cast<int16_t>(-posted);
      if (Error != 0) accessor->Cancel();
    }
  }
}

void TNvxCoreSolver::ModifyRecordIn(std::string& Code, uint8_t Mode, int16_t& Error, INvxSolverContext* Context) {
  Error = 0;
  const TNvxScopedValue<INvxSolverContext*> swapped(context_, Context);
  INvxSolverContext* context = CurrentEvalContext();
  TNvxRltnIdx slot = 0;
  INvxSolverAccessor* accessor = ListAccessor(Code, slot);
  if (accessor == nullptr) {
    // Where actions are not allowed, mode 0 may write only a slot that belongs to the context's
    // slot set; without a context it is refused. This is decided before Edit, so a refusal leaves
    // the record untouched.
    Error = NvxErr::InvalidTableNameOrNumber;
  } else if (Mode == 0 && !ActionsAllowed() && (context == nullptr || !RltnSetContains(context->SlotSet(), slot))) {
    Error = NvxErr::InvalidAccess;
    ErrorText = NvxAnsiToWide(accessor->Relation().Name());
  } else if (Mode == kModeCheckAssignments) {
    AssignFields(Code, false, Error, true);
  } else if (const int16_t edited = accessor->Edit(); edited < 0) {
    Error = static_cast<int16_t>(-edited);
  } else {
    AssignFields(Code, false, Error, Mode != 0);
    const int16_t posted = Error == 0 ? accessor->Post() : int16_t{0};
    if (posted < 0) Error = static_cast<int16_t>(-posted);
    if (Error != 0) accessor->Cancel();
  }
}

// Without a session or a context given, ModifyRecordIn runs with a null context.
void TNvxCoreSolver::ModifyRecord(std::string& Code, uint8_t Mode, int16_t& Error, TNvxDbContext* Context) {
  INvxSolverContext* context = session_ != nullptr && Context != nullptr ? session_->ContextOf(Context) : nullptr;
  ModifyRecordIn(Code, Mode, Error, context);
}
