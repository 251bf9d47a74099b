// Record loops over linked tables: the combinations of records of the loop's
// slots that hang from the primary record, which the session walks for the
// evaluator (INvxSolverSession::LinkedRows; the local session on the SQL
// engine's execution plan).

#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"

void TNvxCoreSolver::LoopLinkedRows(uint8_t Construct, const TNvxRltnSet& Slots, std::string& Argument,
                                    TNvxVariant& Value) {
  INvxSolverContext* context = CurrentEvalContext();
  if (context == nullptr || session_ == nullptr) return Fail(NvxErr::FeatureNotSupported, u"");
  INvxSolverAccessor* primary = SlotAccessor(context->PrimarySlot());
  if (primary == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber);
  const bool isSum = Construct == NvxCode::SumLoop;

  // The capture list reads both flags before the two calls below change them, so each later
  // return, including those through Fail, puts the old values back.
  const TNvxScopeExit restored([this, suppress = SuppressStatistics(), range = RangeFlag()] {
    SetSuppressStatistics(suppress);
    SetRangeFlag(range);
  });
  SetSuppressStatistics(true);
  SetRangeFlag(false);
  const TNvxScopedValue<bool> single(singleFactor_, false);
  if (Construct == NvxCode::LinkLoop) ResetStatistics(0, Slots, false);

  int16_t refused = 0;
  const std::unique_ptr<INvxSolverLinkedRows> rows = session_->LinkedRows(*context, Slots, primary->RecordNo(), refused);
  if (rows == nullptr) return Fail(refused > 0 ? refused : NvxErr::FeatureNotSupported, u"");
  // The condition is tested once before the walk, so one that fails the test is reported even when
  // the walk has no row. A sum has a term in place of a condition, and the kind of that term is
  // checked row by row.
  if (!isSum) {
    if (const int16_t checked = TestCondition(currentObject_, Argument, kModeEvaluate); checked < 0)
      return Fail(static_cast<int16_t>(-checked));
  }

  // A walk without rows leaves these start values, so a sum gives 0.0 and not null, and a count
  // gives 0.
  double sum = 0.0;
  bool sumIsNull = false;
  int64_t trues = 0;
  int64_t visited = 0;
  for (bool row = rows->First(); row && !Failed(); row = rows->Next(), ++visited) {
    // A cancelled loop leaves at once, without assigning Value a partial sum or count.
    if (LoopCancelled(visited)) return;
    if (isSum) {
      TNvxVariant term;
      uint16_t level = 0;
      int32_t position = 1;
      if (const int16_t error = Execute(currentObject_, Argument, level, term, kModeRun, position); error > 0)
        return Fail(error);
      // Integer and real terms add up as reals: 2 and 2.5 give 4.5. One null term makes the whole
      // result null, yet the walk goes on, so an error in a later row is still reported.
      switch (term.Kind()) {
        case kEasyTypeInteger: sum += static_cast<double>(term.Integer()); break;
        case kEasyTypeReal: sum += term.Real(); break;
        case kEasyTypeNothing: sumIsNull = true; break; // as the sum over the primary table
        default: return FailTypes(term.Kind(), u"->", kEasyTypeReal);
      }
      continue;
    }
    uint16_t levels = 0;
    int16_t error = 0;
    const bool holds = EvaluateCondition(currentObject_, Argument, levels, error, kModeRun);
    if (error > 0) return Fail(error);
    if (!holds) continue;
    ++trues;
    if (Construct == NvxCode::LinkLoop) AccumulateStatistics(Slots);
    // One true row settles the answer: trues is 1 here and the switch below turns it into 1.
    if (Construct == NvxCode::Exists) break;
  }
  // A walk that stopped on an error has not seen every row.
  if (const int16_t ended = rows->Error(); ended > 0 && !Failed()) return Fail(ended);
  if (Failed()) return;

  switch (Construct) {
    case NvxCode::SumLoop:
      if (sumIsNull)
        Value.SetNull();
      else
        Value.SetReal(sum);
      break;
    case NvxCode::LinkLoop: {
      // Slots is const, so slot 0 is added to a copy. This step runs once after the walk, even
      // when no row held.
      TNvxRltnSet withTotals = Slots;
      RltnSetInclude(withTotals, 0);
      AccumulateStatistics(withTotals);
      Value.SetReal(trues > 0 ? 1.0 : 0.0);
      break;
    }
    case NvxCode::CountLoop: Value.SetInteger(trues); break;
    default: Value.SetInteger(trues > 0 ? 1 : 0); break;
  }
}
