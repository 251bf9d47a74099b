// Built-ins of the decoded form (NvxDecodedCode.h, TOp::Builtin): the call
// is bound to its group once; a run hands the group the argument nodes,
// which its readers evaluate in the walker's order (TNvxBuiltinCallState),
// so the group's own code computes the value, raises the errors and acts.
//
// Until the member reaches its effect point (it asks whether it may act, or
// whether the run pass runs) the call hands back as every node does, with
// nothing changed. From there on it may have acted (a file deleted, a random
// number drawn, a text evaluated), so its outcome is kept with the outcomes
// of procedure calls: a statement handed back later is replayed by the
// walker, whose call of the same member takes that outcome at the same
// point instead of acting again (TakeBuiltinOutcome).

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"

bool TNvxCoreSolver::CallDecodedBuiltin(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value) {
  TNvxBuiltinCallState state;
  state.Code = &Code;
  state.Arguments = Node.Choices.data();
  state.ArgumentCount = Node.Choices.size();
  state.Number = Node.Number;
  state.Group = Node.GroupCode;
  state.Bracketed = Node.Written;
  state.Text = Node.Variable;
  // The group's failures are the walker's to report: the text is put back
  // when the call hands back. A member done keeps the text it left (some
  // give a result code and its text without failing), as in the walker.
  std::u16string errorText = ErrorText;
  Value.Clear();
  {
    // The walker calls from within the factors around the call (a text
    // evaluated by Val nests below them).
    const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
    Node.Group(TNvxBuiltinCall(*this, &state), Value);
  }
  if (state.Reached) {
    frame_.Invalidate(); // an action may have changed any variable
    if (state.Outcome != SIZE_MAX) KeepOutcome(state.Outcome, Value);
  }
  const bool done = !Failed() && !state.HandedBack;
  if (!done) {
    errorCode_ = 0;
    ErrorText = std::move(errorText);
    return false;
  }
  const uint16_t kind = Value.Kind();
  return (kind >= kEasyTypeInteger && kind <= kEasyTypeDateTime) || kind == kEasyTypeNothing;
}

bool TNvxCoreSolver::BuiltinEffectPoint(TNvxBuiltinCallState& State) {
  if (State.Reached) return !State.Replayed;
  State.Reached = true;
  if (State.Code != nullptr) { // a decoded call: its outcome is kept from here
    State.Outcome = callOutcomes_.size();
    callOutcomes_.emplace_back();
    return true;
  }
  if (replayNext_ < replayEnd_) { // the walker replays: the member does not act again
    State.Replayed = true;
    State.Outcome = replayNext_++;
    return false;
  }
  EndReplay(); // it acts for real: what follows was not logged
  return true;
}

void TNvxCoreSolver::TakeOutcome(size_t Outcome, TNvxVariant& Value) {
  const TCallOutcome& outcome = callOutcomes_[Outcome];
  Value = outcome.Result;
  RaiseLevel(outcome.Level);
  errorCode_ = outcome.Error;
  if (outcome.Error > 0) ErrorText = outcome.ErrorText;
  // Calls past the replayed ones run as ever, with no replay of their own.
  if (replayNext_ == replayEnd_) replayNext_ = replayEnd_ = 0;
}

void TNvxCoreSolver::KeepOutcome(size_t Outcome, const TNvxVariant& Value) {
  TCallOutcome& outcome = callOutcomes_[Outcome];
  outcome.Result = Value;
  outcome.Error = errorCode_ > 0 ? errorCode_ : int16_t{0};
  if (outcome.Error > 0) outcome.ErrorText = ErrorText;
  outcome.Level = dependencyLevel_;
}
