// The run of an Integer procedure on cells (NvxIntegerProcedureRun.h).

#include "runtime/interpreter/NvxIntegerProcedureRun.h"

#include "access/session/NvxLocSess.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxJobInterpreter.h"

namespace {

// Where the evaluator would not run the code in its decoded form.
bool NestingTooDeep(int32_t Nesting, int32_t Depth) noexcept {
  return Nesting + Depth + TNvxCoreSolver::kDecodedNestingReserve > TNvxCoreSolver::kMaxNesting;
}

bool Compare(uint8_t Operator, int64_t Left, int64_t Right) noexcept {
  switch (Operator) {
    case NvxCode::Less: return Left < Right;
    case NvxCode::LessEqual: return Left <= Right;
    case NvxCode::Equal: return Left == Right;
    case NvxCode::NotEqual: return Left != Right;
    case NvxCode::GreaterEqual: return Left >= Right;
    default: return Left > Right; // NvxCode::Greater, the only one left
  }
}

} // namespace

TNvxIntegerProcedureRun::TNvxIntegerProcedureRun(TNvxJobMachine& Machine, TFind Find, int32_t Nesting, uint64_t Run)
    : m_(Machine), session_(Machine.Context.Session()), find_(std::move(Find)), nesting_(Nesting), run_(Run) {}

bool TNvxIntegerProcedureRun::Run(const TNvxIntegerProcedure& Procedure, const int64_t* Parameters,
                                  int64_t& Result) {
  return Call(Procedure, Parameters, nesting_, 0, Result);
}

bool TNvxIntegerProcedureRun::Instruction() {
  ++polls_.Instructions;
  if (!m_.Flags.CheckUserAbort) return true;
  if (session_.Cancel.load(std::memory_order_relaxed)) {
    polls_.Aborted = true;
    return false;
  }
  if (--m_.KeyPollCountdown > 0) return true;
  m_.KeyPollCountdown = kNvxKeyPollInterval;
  if (!session_.UserAborted()) return true;
  polls_.Aborted = polls_.AbortedByPoll = true;
  return false;
}

bool TNvxIntegerProcedureRun::Call(const TNvxIntegerProcedure& Procedure, const int64_t* Frame, int32_t Nesting,
                                   int32_t Depth, int64_t& Result) {
  using TKind = TNvxIntegerBodyStep::TKind;
  int64_t value = 0;
  bool hasValue = false;
  bool holds = false;
  for (int32_t index = 0;;) {
    if (!Instruction()) return false;
    const TNvxIntegerBodyStep& step = Procedure.Step(index);
    index = step.Next;
    switch (step.Kind) {
      case TKind::Position: break;
      case TKind::Jump: index = step.Target; break;
      case TKind::JumpIfFalse:
        if (!holds) index = step.Target;
        break;
      case TKind::Test: {
        int64_t left = 0, right = 0;
        if (NestingTooDeep(Nesting, step.Depth) || !Evaluate(Procedure, step.Left, Frame, Nesting, Depth, left) ||
            !Evaluate(Procedure, step.Right, Frame, Nesting, Depth, right))
          return false;
        holds = Compare(step.Operator, left, right);
        break;
      }
      case TKind::Value:
        if (NestingTooDeep(Nesting, step.Depth) || !Evaluate(Procedure, step.Left, Frame, Nesting, Depth, value))
          return false;
        hasValue = true;
        break;
      case TKind::Return:
        Result = value;
        return hasValue; // a return before any value gives none: the reference reports it
      case TKind::Stop: return false; // the body ended without a value
    }
  }
}

const TNvxIntegerProcedure* TNvxIntegerProcedureRun::Callee(const TNvxIntegerNode& Call) {
  // Found once per call site and run: the forms cannot change while cells run.
  if (Call.CalleeRun != run_) {
    Call.Callee = find_(Call.Procedure);
    Call.CalleeRun = run_;
  }
  return Call.Callee;
}

bool TNvxIntegerProcedureRun::Evaluate(const TNvxIntegerProcedure& Procedure, int32_t Node, const int64_t* Frame,
                                       int32_t Nesting, int32_t Depth, int64_t& Out) {
  using TOp = TNvxIntegerNode::TOp;
  const TNvxIntegerNode& node = Procedure.Node(Node);
  // Constants and parameters are read where they stand, without a call.
  const auto operand = [&](int32_t Index, int64_t& Value) {
    const TNvxIntegerNode& at = Procedure.Node(Index);
    if (at.Op == TOp::Constant) Value = at.Value;
    else if (at.Op == TOp::Parameter) Value = Frame[at.Value];
    else return Evaluate(Procedure, Index, Frame, Nesting, Depth, Value);
    return true;
  };
  int64_t left = 0, right = 0;
  switch (node.Op) {
    case TOp::Constant: Out = node.Value; return true;
    case TOp::Parameter: Out = Frame[node.Value]; return true;
    case TOp::Negate:
      if (!operand(node.Left, left) || left == INT64_MIN) return false;
      Out = -left;
      return true;
    case TOp::Call: {
      const TNvxIntegerProcedure* callee = Callee(node);
      if (callee == nullptr || callee->ParameterCount() != node.ArgumentCount || Depth + 1 > kMaxDepth) return false;
      int64_t frame[TNvxIntegerProcedure::kMaxParameters];
      for (int32_t k = 0; k < node.ArgumentCount; ++k)
        if (!operand(Procedure.Argument(node.FirstArgument + k), frame[k]))
          return false;
      return Call(*callee, frame, Nesting + node.Nesting, Depth + 1, Out);
    }
    default: break;
  }
  if (!operand(node.Left, left) || !operand(node.Right, right)) return false;
  // The overflow and division rules of the evaluator's integer path.
  switch (node.Op) {
    case TOp::Add: return !__builtin_add_overflow(left, right, &Out);
    case TOp::Subtract: return !__builtin_sub_overflow(left, right, &Out);
    case TOp::Multiply: return !__builtin_mul_overflow(left, right, &Out);
    case TOp::Mod:
      if (right == 0) return false;
      Out = right == -1 ? 0 : left % right;
      return true;
    case TOp::Div:
      if (right == 0 || (left == INT64_MIN && right == -1)) return false;
      Out = left / right;
      return true;
    default: return false;
  }
}
