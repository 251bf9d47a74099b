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
//
// ExecMacro (TOp::Macro) enters its module, runs its expressions there as a
// loop runs its body statements (each decoded, or walked where it hands
// back) and leaves the module. Its outcome is kept from the entry on: the
// last expression's value, or the error with its position. The walker's
// EvalExecMacro replaying the statement takes it instead of entering the
// module again, so the expressions run once.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/lexicon/Nvx02CodeBytes.h"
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

bool TNvxCoreSolver::MacroDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  if (RunningTableText()) return false; // refused there: the walker reports it
  const TNvxDecodedStatement& macro = Code.Statement(Node.Variable);
  const size_t outcome = callOutcomes_.size();
  callOutcomes_.emplace_back();
  Value.Clear();
  position_ = macro.BodyStart;
  const std::u16string& module = Code.Name(macro.Variable);
  if (!host_->OnEnterModule(NvxWideToAnsi(module))) {
    Fail(NvxErr::FileNotFoundOrAccessDenied, module);
  } else {
    frame_.Invalidate(); // names are found in the module now
    const TNvxScopeExit leave([this] {
      host_->OnLeaveModule();
      frame_.Invalidate();
    });
    // The walker evaluates from within the factors around the construct.
    const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
    for (int32_t k = 0; k < macro.BodyCount && !Failed(); ++k) {
      const TNvxDecodedStatement& statement = Code.BodyStatement(macro, k);
      if (position_ != statement.Start - 1) break; // the walker went elsewhere: it goes on
      const TNvxVariant given = Value;
      RunListStatement(Code, statement, Value, &given);
    }
    // What the decoded statements did not reach, EvalExecMacro's walk does.
    while (!Failed() && Accept(NvxCode::And)) EvalExpression(Value);
    ReadClose();
  }
  KeepOutcome(outcome, Value);
  callOutcomes_[outcome].Position = position_;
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

bool TNvxCoreSolver::ReplayedConstruct(TNvxVariant& Value, bool ValueOnError) {
  if (replayNext_ >= replayEnd_) {
    EndReplay(); // it loops for real: what follows was not logged
    return false;
  }
  const TCallOutcome& outcome = callOutcomes_[replayNext_++];
  RaiseLevel(outcome.Level);
  if (outcome.Error > 0) Fail(outcome.Error, outcome.ErrorText);
  if (outcome.Error == 0 || ValueOnError) Value = outcome.Result;
  position_ = outcome.Position;
  if (replayNext_ == replayEnd_) replayNext_ = replayEnd_ = 0;
  return true;
}
