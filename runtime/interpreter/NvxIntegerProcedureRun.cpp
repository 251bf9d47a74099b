// The run of an Integer procedure on cells (NvxIntegerProcedureRun.h).

#include "runtime/interpreter/NvxIntegerProcedureRun.h"

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxJobInterpreter.h"

namespace {

// Where the evaluator would not run a code of this depth in its decoded form.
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

// A call under way: where its caller goes on when it returns.
struct TCaller {
  const TNvxIntegerProcedure* Procedure = nullptr;
  const TNvxCellStep* Next = nullptr; // the caller's step after the call
  int64_t* Frame = nullptr;
  int64_t* Result = nullptr; // the caller's cell for the value
  int32_t Nesting = 0;
};

} // namespace

TNvxIntegerProcedureRun::TNvxIntegerProcedureRun(TNvxJobMachine& Machine, TFind Find, int32_t Nesting, uint64_t Run)
    : m_(Machine), session_(Machine.Context.Session()), find_(std::move(Find)), nesting_(Nesting), run_(Run) {}

bool TNvxIntegerProcedureRun::CountPolled(int32_t Count) {
  for (int32_t k = 0; k < Count; ++k) {
    ++polls_.Instructions;
    if (session_.Cancel.load(std::memory_order_relaxed)) {
      polls_.Aborted = true;
      return false;
    }
    if (--m_.KeyPollCountdown > 0) continue;
    m_.KeyPollCountdown = kNvxKeyPollInterval;
    if (session_.UserAborted()) {
      polls_.Aborted = polls_.AbortedByPoll = true;
      return false;
    }
  }
  return true;
}

const TNvxIntegerProcedure* TNvxIntegerProcedureRun::Callee(const TNvxCellCall& Site) {
  // Found once per call site and run: the forms cannot change while cells run.
  Site.Callee = find_(Site.Procedure);
  Site.CalleeRun = run_;
  return Site.Callee;
}

bool TNvxIntegerProcedureRun::Run(const TNvxIntegerProcedure& Procedure, const int64_t* Parameters,
                                  int64_t& Result) {
  using TOp = TNvxCellStep::TOp;
  if (NestingTooDeep(nesting_, Procedure.MaxCodeDepth())) return false;
  // A frame starts within its caller's, so the frames of the deepest chain fit.
  int64_t cells[(kMaxDepth + 1) * TNvxIntegerProcedure::kMaxFrameCells];
  TCaller callers[kMaxDepth];
  int32_t depth = 0;
  std::copy_n(Parameters, Procedure.ParameterCount(), cells);

  const TNvxIntegerProcedure* procedure = &Procedure;
  const TNvxCellStep* step = Procedure.Steps();
  int64_t* frame = cells;
  int32_t nesting = nesting_;
  // The count and the poll countdown are kept here and stored when the run ends.
  const bool polled = m_.Flags.CheckUserAbort;
  int64_t counted = polls_.Instructions;
  int32_t countdown = m_.KeyPollCountdown;
  const auto end = [&](bool Finished) {
    polls_.Instructions = counted;
    m_.KeyPollCountdown = countdown;
    return Finished;
  };

  for (;;) {
    const TNvxCellStep& s = *step++;
    if (s.Instructions != 0) {
      // The instructions since the last step, polled as the interpreter
      // polls them; one look at the cancel flag serves them all, as nothing
      // between them is seen from outside.
      if (!polled || (countdown > s.Instructions && !session_.Cancel.load(std::memory_order_relaxed))) {
        counted += s.Instructions;
        if (polled) countdown -= s.Instructions;
      } else {
        polls_.Instructions = counted;
        m_.KeyPollCountdown = countdown;
        const bool goesOn = CountPolled(s.Instructions);
        counted = polls_.Instructions;
        countdown = m_.KeyPollCountdown;
        if (!goesOn) return end(false);
      }
    }
    int64_t& target = frame[s.Target];
    // Read per step that has a left operand: cells no step wrote are never read.
    const auto left = [&] { return frame[s.Left]; };
    switch (s.Op) {
      case TOp::Move: target = left(); break;
      case TOp::Load: target = s.Value; break;
      case TOp::Negate:
        if (left() == INT64_MIN) return end(false);
        target = -left();
        break;
      // The overflow and division rules of the evaluator's integer path.
      case TOp::Add:
        if (__builtin_add_overflow(left(), frame[s.Right], &target)) return end(false);
        break;
      case TOp::Subtract:
        if (__builtin_sub_overflow(left(), frame[s.Right], &target)) return end(false);
        break;
      case TOp::Multiply:
        if (__builtin_mul_overflow(left(), frame[s.Right], &target)) return end(false);
        break;
      case TOp::AddValue:
        if (__builtin_add_overflow(left(), s.Value, &target)) return end(false);
        break;
      case TOp::SubtractValue:
        if (__builtin_sub_overflow(left(), s.Value, &target)) return end(false);
        break;
      case TOp::MultiplyValue:
        if (__builtin_mul_overflow(left(), s.Value, &target)) return end(false);
        break;
      case TOp::Div:
      case TOp::DivValue: {
        const int64_t right = s.Op == TOp::Div ? frame[s.Right] : s.Value;
        if (right == 0 || (left() == INT64_MIN && right == -1)) return end(false);
        target = left() / right;
        break;
      }
      case TOp::Mod:
      case TOp::ModValue: {
        const int64_t right = s.Op == TOp::Mod ? frame[s.Right] : s.Value;
        if (right == 0) return end(false);
        target = right == -1 ? 0 : left() % right;
        break;
      }
      case TOp::Less:
        if (!(left() < frame[s.Right])) step = procedure->Steps() + s.Target;
        break;
      case TOp::LessEqual:
        if (!(left() <= frame[s.Right])) step = procedure->Steps() + s.Target;
        break;
      case TOp::Equal:
        if (left() != frame[s.Right]) step = procedure->Steps() + s.Target;
        break;
      case TOp::NotEqual:
        if (left() == frame[s.Right]) step = procedure->Steps() + s.Target;
        break;
      case TOp::GreaterEqual:
        if (!(left() >= frame[s.Right])) step = procedure->Steps() + s.Target;
        break;
      case TOp::Greater:
        if (!(left() > frame[s.Right])) step = procedure->Steps() + s.Target;
        break;
      case TOp::LessValue:
        if (!(left() < s.Value)) step = procedure->Steps() + s.Target;
        break;
      case TOp::LessEqualValue:
        if (!(left() <= s.Value)) step = procedure->Steps() + s.Target;
        break;
      case TOp::EqualValue:
        if (left() != s.Value) step = procedure->Steps() + s.Target;
        break;
      case TOp::NotEqualValue:
        if (left() == s.Value) step = procedure->Steps() + s.Target;
        break;
      case TOp::GreaterEqualValue:
        if (!(left() >= s.Value)) step = procedure->Steps() + s.Target;
        break;
      case TOp::GreaterValue:
        if (!(left() > s.Value)) step = procedure->Steps() + s.Target;
        break;
      case TOp::Test: target = Compare(s.Operator, left(), frame[s.Right]) ? 1 : 0; break;
      case TOp::JumpIfFalse:
        if (left() == 0) step = procedure->Steps() + s.Target;
        break;
      case TOp::Jump: step = procedure->Steps() + s.Target; break;
      case TOp::Call: {
        const TNvxCellCall& site = procedure->CallSite(s.Value);
        const TNvxIntegerProcedure* callee = site.CalleeRun == run_ ? site.Callee : Callee(site);
        if (callee == nullptr || callee->ParameterCount() != s.Right || depth == kMaxDepth) return end(false);
        const int32_t inner = nesting + site.Nesting;
        if (NestingTooDeep(inner, callee->MaxCodeDepth())) return end(false);
        // The arguments lie at the callee's frame's start: its parameters.
        callers[depth++] = {procedure, step, frame, &target, nesting};
        procedure = callee;
        step = callee->Steps();
        frame += s.Left;
        nesting = inner;
        break;
      }
      case TOp::Return:
      case TOp::ReturnValue: {
        const int64_t value = s.Op == TOp::Return ? left() : s.Value;
        if (depth == 0) {
          Result = value;
          return end(true);
        }
        const TCaller& caller = callers[--depth];
        *caller.Result = value;
        procedure = caller.Procedure;
        step = caller.Next;
        frame = caller.Frame;
        nesting = caller.Nesting;
        break;
      }
      case TOp::GiveUp: return end(false);
    }
  }
}
