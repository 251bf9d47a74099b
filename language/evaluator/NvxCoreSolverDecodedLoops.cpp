// Record loops of the decoded form (NvxDecodedCode.h, TOp::RecordLoop): Sel,
// LoopRecs, Exists, CountRecs and SumRecs with their slots and argument read
// once from the code. A run does what EvalRecordLoop does after reading
// them, through the same routines (BeginRecordLoop, PerformRecordLoop), so
// the walk, its locks, the conditions decided on each record, the
// statistics, the value, the error and its text are the walker's own.
//
// A loop has effects (statistics accumulated, and whatever its condition or
// summed expression does), so its outcome is kept from its start, as a
// built-in's that may act: a statement handed back after it (the loop
// failed, or something after it) is replayed by the walker, whose
// EvalRecordLoop takes the kept outcome instead of walking again.
//
// NLoop inside an expression (TOp::Loop) runs its loop as a whole NLoop
// statement runs it, from within the factors around it. It assigns its
// variable and runs its body, so its outcome too is kept from the body's
// first step: the count, or the error with the position where it stopped the
// walk. The walker's EvalNLoop replaying the statement takes it instead of
// looping again.

#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/NvxScopedValue.h"

bool TNvxCoreSolver::RecordLoopDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  const TNvxDecodedRecordLoop& loop = Code.Loop(Node.Variable);
  TNvxRltnSet slots = loop.Slots; // the primary slot, found per run, is taken out of the copy
  if (!BeginRecordLoop(slots, Value)) return false;
  const size_t outcome = callOutcomes_.size();
  callOutcomes_.emplace_back();
  {
    // The walker loops from within the factors around the construct; the
    // loop's own reads are not the statement's.
    const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
    const TNvxScopedValue<bool> unlogged(logReads_, false);
    PerformRecordLoop(Node.Number, slots, loop.Argument, Value);
  }
  frame_.Invalidate(); // the loop's conditions ran codes of their own, which may change variables
  KeepOutcome(outcome, Value);
  if (!Failed()) return IsDecodedKind(Value.Kind());
  errorCode_ = 0; // the walker's replay reports it, at its position
  return false;
}

bool TNvxCoreSolver::LoopDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  const TNvxDecodedStatement& loop = Code.Statement(Node.Variable);
  int64_t last = 0;
  if (!DecodedLoopCount(Code, loop, last)) return false;
  const size_t outcome = callOutcomes_.size();
  callOutcomes_.emplace_back();
  RunDecodedSteps(Code, loop, last, Node.Nesting, Value);
  frame_.Invalidate(); // the body's statements ran through the walker or changed variables
  KeepOutcome(outcome, Value);
  callOutcomes_[outcome].Position = position_;
  if (!Failed()) return true;
  errorCode_ = 0; // the walker's replay reports it, at its position
  return false;
}

bool TNvxCoreSolver::ReplayedLoop(int32_t End, TNvxVariant& Value) {
  if (replayNext_ >= replayEnd_) {
    EndReplay(); // it loops for real: what follows was not logged
    return false;
  }
  const TCallOutcome& outcome = callOutcomes_[replayNext_++];
  RaiseLevel(outcome.Level);
  if (outcome.Error > 0) {
    Fail(outcome.Error, outcome.ErrorText);
    position_ = outcome.Position;
  } else {
    Value = outcome.Result;
    position_ = End;
  }
  if (replayNext_ == replayEnd_) replayNext_ = replayEnd_ = 0;
  return true;
}
