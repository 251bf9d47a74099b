// The run of an Integer procedure on cells (NvxIntegerProcedureRun.h).

#include "runtime/interpreter/NvxIntegerProcedureRun.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxString.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedIntegerProgram.h"
#include "language/evaluator/NvxValueOrder.h"
#include "language/values/Nvx02Values.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxJobInterpreter.h"

namespace {

// Where the evaluator would not run a code of this depth in its decoded form.
bool NestingTooDeep(int32_t Nesting, int32_t Depth) noexcept {
  return Nesting + Depth + TNvxCoreSolver::kDecodedNestingReserve > TNvxCoreSolver::kMaxNesting;
}

// A call under way: where its caller goes on when it returns. Without
// initializers: a run's array of them is written call by call, not cleared.
struct TCaller {
  const TNvxIntegerProcedure* Procedure;
  const TNvxCellStep* Next; // the caller's step after the call
  int64_t* Frame;
  int64_t* Result; // the caller's cell for the value
  int32_t Nesting;
};

enum class TRealStep { Next, Jump, GiveUp };

// A step of Reals as the walker combines them: an Integer widened as it
// widens one, a value that is no finite number its error (the run gives up),
// comparisons in the order of OrderReals, Div and Mod's roundings.
[[gnu::noinline]] TRealStep RealStep(const TNvxCellStep& Step, int64_t* Frame) noexcept {
  using TOp = TNvxCellStep::TOp;
  const double left = std::bit_cast<double>(Frame[Step.Left]);
  const double right = std::bit_cast<double>(Frame[Step.Right]);
  int64_t& target = Frame[Step.Target];
  const auto finite = [&](double Value) {
    target = std::bit_cast<int64_t>(Value);
    return std::isfinite(Value) ? TRealStep::Next : TRealStep::GiveUp;
  };
  const auto unless = [](bool Holds) { return Holds ? TRealStep::Next : TRealStep::Jump; };
  const int16_t order = NvxValueOrder::OrderReals(left, right);
  switch (Step.Op) {
    case TOp::Widen: target = std::bit_cast<int64_t>(static_cast<double>(Frame[Step.Left])); return TRealStep::Next;
    case TOp::NegateReal: target = std::bit_cast<int64_t>(-left); return TRealStep::Next;
    case TOp::AddReal: return finite(left + right);
    case TOp::SubtractReal: return finite(left - right);
    case TOp::MultiplyReal: return finite(left * right);
    case TOp::DivideReal: return right == 0.0 ? TRealStep::GiveUp : finite(left / right);
    case TOp::LessReal: return unless(order == NvxValueOrder::kLess);
    case TOp::LessEqualReal: return unless(order != NvxValueOrder::kGreater);
    case TOp::EqualReal: return unless(order == NvxValueOrder::kEqual);
    case TOp::NotEqualReal: return unless(order != NvxValueOrder::kEqual);
    case TOp::GreaterEqualReal: return unless(order != NvxValueOrder::kLess);
    case TOp::GreaterReal: return unless(order == NvxValueOrder::kGreater);
    // The rounding of IntegerDivision: the Integer Div or Mod follows.
    case TOp::RoundClamped: target = NvxRoundClamped(left); return TRealStep::Next;
    case TOp::RoundChecked: return RoundToInt64(left, target) ? TRealStep::Next : TRealStep::GiveUp;
    default: return TRealStep::GiveUp;
  }
}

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
  const TNvxCellStep* s = nullptr;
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
  // The instructions counted before a step, polled as the interpreter polls
  // them; one look at the cancel flag serves them all, as nothing between
  // them is seen from outside. False on the user's abort.
  const auto count = [&](int32_t Instructions) {
    if (!polled || (countdown > Instructions && !session_.Cancel.load(std::memory_order_relaxed))) {
      counted += Instructions;
      if (polled) countdown -= Instructions;
      return true;
    }
    polls_.Instructions = counted;
    m_.KeyPollCountdown = countdown;
    const bool goesOn = CountPolled(Instructions);
    counted = polls_.Instructions;
    countdown = m_.KeyPollCountdown;
    return goesOn;
  };
  const auto left = [&] { return frame[s->Left]; };
  const auto right = [&] { return frame[s->Right]; };
  const auto target = [&]() -> int64_t& { return frame[s->Target]; };
  const auto jump = [&] { step = procedure->Steps() + s->Target; };

  // One label per step kind, in the order of TNvxCellStep::TOp; each step
  // ends by dispatching the next itself.
  static constexpr const void* kStep[] = {
      &&Move, &&Load, &&Negate, &&Add, &&Subtract, &&Multiply, &&Div, &&Mod, &&AddValue, &&SubtractValue,
      &&MultiplyValue, &&DivValue, &&ModValue, &&Less, &&LessEqual, &&Equal, &&NotEqual, &&GreaterEqual,
      &&Greater, &&LessValue, &&LessEqualValue, &&EqualValue, &&NotEqualValue, &&GreaterEqualValue,
      &&GreaterValue, &&Jump, &&Call, &&Return, &&ReturnValue, &&Real, &&Real, &&Real, &&Real, &&Real, &&Real,
      &&Real, &&Real, &&Real, &&Real, &&Real, &&Real, &&Real, &&Real, &&GiveUp};
  static_assert(std::size(kStep) == static_cast<size_t>(TOp::GiveUp) + 1);
#define NVX_NEXT_CELL_STEP()                                                  \
  s = step++;                                                                 \
  if (s->Instructions != 0 && !count(s->Instructions)) return end(false);     \
  goto* kStep[static_cast<uint8_t>(s->Op)]

  NVX_NEXT_CELL_STEP();
Move:
  target() = left();
  NVX_NEXT_CELL_STEP();
Load:
  target() = s->Value;
  NVX_NEXT_CELL_STEP();
// The checked operations of the evaluator's integer path, shared with its
// programs (a run that fails gives up, so a cell written then is never read).
Negate:
  if (NvxIntegerOps::NegateFails(left())) return end(false);
  target() = -left();
  NVX_NEXT_CELL_STEP();
Add:
  if (NvxIntegerOps::AddFails(left(), right(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
Subtract:
  if (NvxIntegerOps::SubtractFails(left(), right(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
Multiply:
  if (NvxIntegerOps::MultiplyFails(left(), right(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
Div:
  if (NvxIntegerOps::ZeroDivisor(right()) || NvxIntegerOps::QuotientOverflows(left(), right())) return end(false);
  target() = left() / right();
  NVX_NEXT_CELL_STEP();
Mod:
  if (NvxIntegerOps::ZeroDivisor(right())) return end(false);
  target() = NvxIntegerOps::Mod(left(), right());
  NVX_NEXT_CELL_STEP();
AddValue:
  if (NvxIntegerOps::AddFails(left(), s->Value, target())) return end(false);
  NVX_NEXT_CELL_STEP();
SubtractValue:
  if (NvxIntegerOps::SubtractFails(left(), s->Value, target())) return end(false);
  NVX_NEXT_CELL_STEP();
MultiplyValue:
  if (NvxIntegerOps::MultiplyFails(left(), s->Value, target())) return end(false);
  NVX_NEXT_CELL_STEP();
DivValue:
  if (NvxIntegerOps::ZeroDivisor(s->Value) || NvxIntegerOps::QuotientOverflows(left(), s->Value)) return end(false);
  target() = left() / s->Value;
  NVX_NEXT_CELL_STEP();
ModValue:
  if (NvxIntegerOps::ZeroDivisor(s->Value)) return end(false);
  target() = NvxIntegerOps::Mod(left(), s->Value);
  NVX_NEXT_CELL_STEP();
Less:
  if (!(left() < right())) jump();
  NVX_NEXT_CELL_STEP();
LessEqual:
  if (!(left() <= right())) jump();
  NVX_NEXT_CELL_STEP();
Equal:
  if (left() != right()) jump();
  NVX_NEXT_CELL_STEP();
NotEqual:
  if (left() == right()) jump();
  NVX_NEXT_CELL_STEP();
GreaterEqual:
  if (!(left() >= right())) jump();
  NVX_NEXT_CELL_STEP();
Greater:
  if (!(left() > right())) jump();
  NVX_NEXT_CELL_STEP();
LessValue:
  if (!(left() < s->Value)) jump();
  NVX_NEXT_CELL_STEP();
LessEqualValue:
  if (!(left() <= s->Value)) jump();
  NVX_NEXT_CELL_STEP();
EqualValue:
  if (left() != s->Value) jump();
  NVX_NEXT_CELL_STEP();
NotEqualValue:
  if (left() == s->Value) jump();
  NVX_NEXT_CELL_STEP();
GreaterEqualValue:
  if (!(left() >= s->Value)) jump();
  NVX_NEXT_CELL_STEP();
GreaterValue:
  if (!(left() > s->Value)) jump();
  NVX_NEXT_CELL_STEP();
Jump:
  jump();
  NVX_NEXT_CELL_STEP();
Call: {
  const TNvxCellCall& site = procedure->CallSite(s->Value);
  const TNvxIntegerProcedure* callee = site.CalleeRun == run_ ? site.Callee : Callee(site);
  // The callee's parameters and value of the kinds the call laid out.
  if (callee == nullptr || callee->Kinds() != site.Kinds || depth == kMaxDepth) return end(false);
  const int32_t inner = nesting + site.Nesting;
  if (NestingTooDeep(inner, callee->MaxCodeDepth())) return end(false);
  // The arguments lie at the callee's frame's start: its parameters.
  callers[depth++] = {procedure, step, frame, &target(), nesting};
  procedure = callee;
  step = callee->Steps();
  frame += s->Left;
  nesting = inner;
  NVX_NEXT_CELL_STEP();
}
Return:
ReturnValue: {
  const int64_t value = s->Op == TOp::Return ? left() : s->Value;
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
  NVX_NEXT_CELL_STEP();
}
// Reals, out of line: the Integer steps keep their code.
Real:
  switch (RealStep(*s, frame)) {
    case TRealStep::Next: break;
    case TRealStep::Jump: jump(); break;
    case TRealStep::GiveUp: return end(false);
  }
  NVX_NEXT_CELL_STEP();
GiveUp:
  return end(false);
#undef NVX_NEXT_CELL_STEP
}
