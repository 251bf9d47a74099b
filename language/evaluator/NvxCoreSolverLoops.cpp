// The expression forms that loop: record loops (Sel, LoopRecs, Exists,
// CountRecs, SumRecs), Choice with its compile-time position list, NLoop.

#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxRelation.h"

bool TNvxCoreSolver::LoopCancelled(int64_t Step) {
  if (Step % kCancelCheckInterval != 0 || session_ == nullptr || !session_->CancelFlag()) return false;
  Fail(NvxErr::OperationAborted, u"");
  return true;
}

// ---------------------------------------------------------------------------
// Record loops

void TNvxCoreSolver::EvalRecordLoop(uint8_t Construct, TNvxVariant& Value) {
  --position_;
  TNvxRltnSet slots;
  std::string_view argument;
  if (!Read(ReadRecordLoop, slots, argument)) return;
  if (!BeginRecordLoop(slots, Value)) return;
  // A statement replayed after its decoded run takes the loop's outcome of
  // that run: the loop does not walk (and accumulate) again.
  if (replayNext_ < replayEnd_) return TakeOutcome(replayNext_++, Value);
  EndReplay(); // it walks for real: what follows was not logged
  PerformRecordLoop(Construct, slots, argument, Value);
}

bool TNvxCoreSolver::BeginRecordLoop(TNvxRltnSet& Slots, TNvxVariant& Value) {
  dependencyLevel_ = std::max<uint16_t>(dependencyLevel_, 1);
  INvxSolverContext* context = CurrentEvalContext();
  const TNvxRltnIdx primary = context != nullptr ? context->PrimarySlot() : TNvxRltnIdx{0};
  RltnSetExclude(Slots, primary);
  Value.SetInteger(0);
  if (InRunPass() && errorCode_ == 0) return true;
  Defer();
  return false;
}

void TNvxCoreSolver::PerformRecordLoop(uint8_t Construct, const TNvxRltnSet& Slots, std::string_view Argument,
                                       TNvxVariant& Value) {
  std::string code(Argument); // the loop's own copy takes the markers its conditions get
  if (Construct == NvxCode::Select) {
    const TNvxScopeExit suppressed([this, suppress = SuppressStatistics()] { SetSuppressStatistics(suppress); });
    SetSuppressStatistics(true);
    const TNvxScopedValue<bool> single(singleFactor_, false);
    int16_t error = static_cast<int16_t>(-TestCondition(currentObject_, code, kModeEvaluate));
    if (error == 0) {
      uint16_t levels = 0;
      const bool holds = EvaluateCondition(currentObject_, code, levels, error, kModeRun);
      Value.SetInteger(holds ? 1 : 0);
    }
    if (error > 0) Fail(error);
    return;
  }
  if (!RltnSetIsEmpty(Slots)) return LoopLinkedRows(Construct, Slots, code, Value);
  LoopPrimary(Construct, code, Value);
}

// A loop over the primary relation through its accessor, on the index that
// narrows the condition best.
void TNvxCoreSolver::LoopPrimary(uint8_t Construct, std::string& Argument, TNvxVariant& Value) {
  INvxSolverContext* context = CurrentEvalContext();
  INvxSolverAccessor* accessor = context != nullptr ? SlotAccessor(context->PrimarySlot()) : nullptr;
  if (accessor == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber);
  const TNvxRltnIdx primary = context->PrimarySlot();
  const bool isSum = Construct == NvxCode::SumLoop;

  const TNvxAccessorStateScope state(*accessor);

  if (!isSum) {
    if (const int16_t checked = TestCondition(currentObject_, Argument, kModeEvaluate); checked < 0)
      return Fail(static_cast<int16_t>(-checked));
  }
  if (Construct == NvxCode::LinkLoop) ResetStatistics(0, RltnSetOf(primary), false);
  const TNvxRelationLock lock(accessor->Relation(), TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return Fail(lock.Result().ErrorNumber());
  const TNvxScopeExit rangeFlag([this, on = RangeFlag()] { SetRangeFlag(on); });
  if (!isSum) accessor->ChooseIndexForCondition(Argument);

  int16_t step = accessor->First();
  for (int64_t visited = 0; step >= 0 && !Failed(); step = accessor->Next(), ++visited) {
    if (LoopCancelled(visited)) return;
    if (isSum) {
      TNvxVariant term;
      uint16_t level = 0;
      int32_t position = 1;
      if (const int16_t error = Execute(currentObject_, Argument, level, term, kModeRun, position); error > 0)
        return Fail(error);
      if (const int16_t added = AddValues(Value, term); added < 0) return Fail(static_cast<int16_t>(-added));
      continue;
    }
    uint16_t levels = 0;
    int16_t error = 0;
    const bool holds = EvaluateCondition(currentObject_, Argument, levels, error, kModeRun);
    if (error > 0) return Fail(error);
    if (!holds) continue;
    switch (Construct) {
      case NvxCode::Exists: Value.SetInteger(1); return;
      case NvxCode::LinkLoop:
        Value.SetInteger(1);
        AccumulateStatistics(RltnSetOf(primary));
        break;
      default: Value.SetInteger(Value.Integer() + 1); break;
    }
  }
  // Running off the end is no error; a failing read is.
  if (step < 0 && step != -NvxErr::RecordNotFound) Fail(static_cast<int16_t>(-step));
}

// ---------------------------------------------------------------------------
// Choice and its position list

void TNvxCoreSolver::EvalChoice(TNvxVariant& Value) {
  --position_;
  TNvxChoiceTable table;
  if (!Read(ReadChoiceTable, table)) return;
  const TNvxScopedValue<bool> single(singleFactor_, false);
  int64_t selector = 0;
  if (!EvalInteger(selector)) return;
  const int32_t choices = table.Count - 1;
  // A choice ends where the construct ends: the last one's expression reads
  // nothing that follows it (an assignment's value would take it).
  const auto bound = BoundTo(table.End() - 1);
  if (mode_ > kModeCheckAssignments) {
    position_ = table.ChoiceStart(selector);
    EvalExpression(Value);
    if (!Failed()) position_ = table.End();
    return;
  }
  // The check passes evaluate every choice: their kinds must agree.
  uint16_t first = kEasyTypeEmpty;
  for (int32_t k = 1; k <= choices && !Failed(); ++k) {
    position_ = table.ChoiceStart(k);
    TNvxVariant choice;
    EvalExpression(choice);
    if (Failed()) return;
    const uint16_t kind = choice.Kind();
    if (kind == kEasyTypeEmpty || kind == kEasyTypeNothing) continue;
    if (first == kEasyTypeEmpty) {
      first = kind;
      Value = std::move(choice);
    } else if (!IsAssignable(first, kind, StrictTyping()) && !IsAssignable(kind, first, StrictTyping())) {
      return FailTypes(first, u"->", kind);
    }
  }
  if (first == kEasyTypeEmpty) Value.SetNull();
  position_ = table.End();
}

// The compile-time form of Choice: the offsets of the choices as characters.
void TNvxCoreSolver::EvalPositionList(TNvxVariant& Value) {
  const TNvxScopedValue<bool> single(singleFactor_, false);
  int64_t selector = 0;
  if (!EvalInteger(selector)) return;
  std::u16string offsets;
  while (Accept(NvxCode::And)) {
    offsets.push_back(static_cast<char16_t>(position_ - 1));
    TNvxVariant choice;
    EvalExpression(choice);
    if (Failed()) return;
  }
  offsets.push_back(static_cast<char16_t>(position_ - 1));
  Value.SetString(std::move(offsets));
  Defer();
}

// ---------------------------------------------------------------------------
// NLoop

void TNvxCoreSolver::EvalNLoop(TNvxVariant& Value) {
  if (!Accept(NvxCode::NLoopMarker)) return Fail(NvxErr::IncompleteExpression);
  uint8_t length = 0;
  const int32_t lengthAt = position_;
  if (!Read(ReadCodeByte, length)) return;
  const int32_t end = lengthAt + length + 2;    // past the body and its closing 0
  const int32_t bodyEnd = lengthAt + length + 1; // the closing 0
  if (end - 1 > CodeLength()) return Fail(NvxErr::IncompleteExpression);
  if (!Accept(NvxCode::Variable)) return Fail(NvxErr::VariableExpected);
  uint16_t variable = 0;
  if (!Read(ReadCodeWord, variable)) return;
  const TNvxScopedValue<bool> single(singleFactor_, false);
  const int64_t count = ReadIntegerArgument(NvxCode::And, true);
  if (Failed() || ReplayedConstruct(Value, false)) return; // replayed: the decoded run looped
  const int32_t bodyStart = position_;
  // The body ends at its closing 0, also for an expression inside its last
  // statement that takes the 0: what follows the loop is not the body's.
  const auto bound = BoundTo(bodyEnd);
  const auto runBody = [&] {
    position_ = bodyStart;
    while (!Failed() && position_ < bodyEnd) {
      if (!Accept(NvxCode::And)) return Fail(NvxErr::Expected, u",");
      TNvxVariant result;
      EvalExpression(result);
    }
  };
  if (MayAct()) {
    // Counted so that a bound of INT64_MAX ends without stepping past it.
    for (int64_t i = 0; i <= count && !Failed(); ++i) {
      if (LoopCancelled(i)) return;
      TNvxVariant round;
      round.SetInteger(i);
      AssignVariable(variable, round, errorCode_);
      if (!Failed()) runBody();
      if (i == count) break;
    }
  } else {
    runBody();
  }
  if (Failed()) return;
  position_ = end;
  Value.SetInteger(count);
}
