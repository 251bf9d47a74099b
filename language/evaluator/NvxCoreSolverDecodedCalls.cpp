// Procedure calls in the decoded form (NvxDecodedCode.h, TOp::Call).
//
// A call is made as EvalProcedureCall makes it: the callee's frame of locals
// in the store, the arguments (by value decoded, VAR sharing the variable),
// the body run through the host, the frame removed. Until the body runs,
// the call hands back as every decoded node does, with nothing changed. Once
// a body ran, its effects cannot be undone, so a statement that hands back
// later is not run again as it was: the walker replays it from its first
// byte, and each call it reaches takes the outcome (value or error) the
// decoded run already had from that call, in the same order, instead of
// running the body again. Every error, its text, position and level are
// then the walker's own; trap-errors and try handlers act inside the body,
// which the host's interpreter runs either way.

#include <algorithm>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"

bool TNvxCoreSolver::CallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value,
                                 int32_t ObjectHandle) {
  TNvxEasyProc* procedure = store_->GetProcedure(Node.Variable);
  if (procedure == nullptr || RunningTableText() || !MayAct() || Node.Stores) return false;
  const int32_t count = std::min<int32_t>(procedure->ParamCount, static_cast<int32_t>(procedure->LocalDefs.size()));
  if (count != static_cast<int32_t>(Node.Choices.size())) return false;

  const int16_t callerUnit = store_->CurrentUnitNumber();
  const uint16_t callerPending = store_->BeginLocals(procedure->UnitNo);
  const bool made = store_->InstantiateLocals(procedure->LocalDefs, true) >= 0;
  const bool strict = SetStrictTyping(procedure->IsStrict());
  const bool ready = made && DecodedArguments(Code, Node, *procedure);
  const uint16_t callerFrame = store_->EndLocals();
  bool called = false;
  if (ready) {
    Value.Clear();
    // The walker calls from within the factors around the call. The body's
    // reads are its own (its statements log for themselves).
    const TNvxScopedValue<int32_t> nesting(nesting_, nesting_ + Node.Nesting);
    const TNvxScopedValue<bool> unlogged(logReads_, false);
    INvxSolverContext* context = CurrentEvalContext();
    const int16_t result = host_->OnCallProcedure(
        ObjectHandle, context != nullptr ? context->EngineContext() : nullptr, Value, Node.Variable);
    callOutcomes_.push_back({Value, static_cast<int16_t>(result < 0 ? -result : result), {}, 0});
    called = result == 0;
  }
  store_->RestoreScope(callerUnit, callerPending, callerFrame);
  TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  SetStrictTyping(strict);
  frame_.Invalidate(); // the body may have changed any variable
  const uint16_t kind = Value.Kind();
  return called && ((kind >= kEasyTypeInteger && kind <= kEasyTypeDateTime) || kind == kEasyTypeNothing);
}

// As EvalProcedureArguments, for arguments the decoded form can take: false
// (the walker's) for an array parameter, a VAR argument that is no variable
// operand, or an argument that hands back, is empty or cannot be assigned.
bool TNvxCoreSolver::DecodedArguments(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                      TNvxEasyProc& Procedure) {
  for (size_t i = 0; i < Node.Choices.size(); ++i) {
    const TNvxLocalVarDef& parameter = Procedure.LocalDefs[i];
    if (parameter.Instances.empty() || parameter.Kind == kArrayKind) return false;
    const auto local = static_cast<uint16_t>(parameter.Instances.back());
    const TNvxDecodedNode& argument = Code.Node(Node.Choices[i]);
    if ((parameter.Flags & kVarByReference) != 0) {
      if (argument.Op != TNvxDecodedNode::TOp::Variable || !argument.Written) return false;
      // Differing kinds under strict typing are shared all the same, as the walker does.
      if (CopyVariable(local, argument.Variable) == NvxErr::VariableExpected) return false;
      continue;
    }
    TNvxVariant value;
    if (!EvalDecoded(Code, Node.Choices[i], value) || value.IsEmpty()) return false;
    int16_t error = 0;
    AssignVariable(local, value, error);
    if (error > 0) return false;
  }
  return true;
}

bool TNvxCoreSolver::WalkAfterCalls(size_t FirstCall, size_t FirstRead, size_t FirstWrite, TNvxVariant& Value,
                                    const TNvxVariant* Given) {
  const bool called = callOutcomes_.size() != FirstCall || decodedWrites_ != FirstWrite;
  if (called) {
    const TNvxScopedValue<size_t> next(replayNext_, FirstCall);
    const TNvxScopedValue<size_t> end(replayEnd_, callOutcomes_.size());
    const TNvxScopedValue<size_t> nextRead(readNext_, FirstRead);
    const TNvxScopedValue<size_t> endRead(readEnd_, readLog_.size());
    const TNvxScopedValue<bool> unlogged(logReads_, false);
    WalkStatement(Value, Given);
    frame_.Invalidate();
  }
  callOutcomes_.resize(FirstCall);
  readLog_.resize(FirstRead);
  decodedWrites_ = FirstWrite;
  return called;
}

bool TNvxCoreSolver::ReplayedCall(TNvxVariant& Value, int16_t& Error) {
  if (replayNext_ >= replayEnd_) return false;
  const TCallOutcome& outcome = callOutcomes_[replayNext_++];
  Value = outcome.Result;
  Error = outcome.Error;
  // Calls past the replayed ones run as ever, with no replay of their own.
  if (replayNext_ == replayEnd_) replayNext_ = replayEnd_ = 0;
  return true;
}

void TNvxCoreSolver::EndReplay() noexcept {
  replayNext_ = replayEnd_ = 0;
  readNext_ = readEnd_ = 0;
}
