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

double RealOf(int64_t Cell) noexcept { return std::bit_cast<double>(Cell); }

// Cell := Value by its bits: false unless Value is a finite number (the walker's overflow error).
bool StoreFinite(double Value, int64_t& Cell) noexcept {
  Cell = std::bit_cast<int64_t>(Value);
  return std::isfinite(Value);
}

// Left compares to Right as the walker compares Reals (OrderReals).
bool RealLess(double Left, double Right) noexcept {
  return NvxValueOrder::OrderReals(Left, Right) == NvxValueOrder::kLess;
}
bool RealEqual(double Left, double Right) noexcept {
  return NvxValueOrder::OrderReals(Left, Right) == NvxValueOrder::kEqual;
}
bool RealGreater(double Left, double Right) noexcept {
  return NvxValueOrder::OrderReals(Left, Right) == NvxValueOrder::kGreater;
}

// The rarer steps of Reals as the walker takes them: an Integer widened as
// it widens one, a sign, a division (a zero divisor or a value that is no
// finite number its error: the run gives up), Div and Mod's roundings.
[[gnu::noinline]] TRealStep RealStep(const TNvxCellStep& Step, int64_t* Frame) noexcept {
  using TOp = TNvxCellStep::TOp;
  const double left = RealOf(Frame[Step.Left]);
  int64_t& target = Frame[Step.Target];
  const auto divided = [&](double Divisor) {
    if (Divisor == 0.0) return TRealStep::GiveUp;
    return StoreFinite(left / Divisor, target) ? TRealStep::Next : TRealStep::GiveUp;
  };
  switch (Step.Op) {
    case TOp::Widen: target = std::bit_cast<int64_t>(static_cast<double>(Frame[Step.Left])); return TRealStep::Next;
    case TOp::NegateReal: target = std::bit_cast<int64_t>(-left); return TRealStep::Next;
    case TOp::DivideReal: return divided(RealOf(Frame[Step.Right]));
    case TOp::DivideRealValue: return divided(RealOf(Step.Value));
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
  // The helpers below are inlined by force: with the Real steps inline the
  // compiler would call them otherwise, and the loop's locals would leave
  // their registers for the stack.
#define NVX_INLINE_STEP __attribute__((always_inline))
  const auto end = [&](bool Finished) NVX_INLINE_STEP {
    polls_.Instructions = counted;
    m_.KeyPollCountdown = countdown;
    return Finished;
  };
  // The instructions counted before a step, polled as the interpreter polls
  // them; one look at the cancel flag serves them all, as nothing between
  // them is seen from outside. False on the user's abort.
  const auto count = [&](int32_t Instructions) NVX_INLINE_STEP {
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
  const auto left = [&]() NVX_INLINE_STEP { return frame[s->Left]; };
  const auto right = [&]() NVX_INLINE_STEP { return frame[s->Right]; };
  const auto target = [&]() NVX_INLINE_STEP -> int64_t& { return frame[s->Target]; };
  const auto jump = [&]() NVX_INLINE_STEP { step = procedure->Steps() + s->Target; };
  const auto realLeft = [&]() NVX_INLINE_STEP { return RealOf(frame[s->Left]); };
  const auto realRight = [&]() NVX_INLINE_STEP { return RealOf(frame[s->Right]); };
  const auto realValue = [&]() NVX_INLINE_STEP { return RealOf(s->Value); };

  // One label per step kind, in the order of TNvxCellStep::TOp; each step
  // ends by dispatching the next itself.
  static constexpr const void* kStep[] = {
      &&Move, &&Load, &&Negate, &&Add, &&Subtract, &&Multiply, &&Div, &&Mod, &&AddValue, &&SubtractValue,
      &&MultiplyValue, &&DivValue, &&ModValue, &&Less, &&LessEqual, &&Equal, &&NotEqual, &&GreaterEqual,
      &&Greater, &&LessValue, &&LessEqualValue, &&EqualValue, &&NotEqualValue, &&GreaterEqualValue,
      &&GreaterValue, &&Jump, &&Call, &&Return, &&ReturnValue, &&Real, &&Real, &&AddReal, &&SubtractReal,
      &&MultiplyReal, &&Real, &&LessReal, &&LessEqualReal, &&EqualReal, &&NotEqualReal, &&GreaterEqualReal,
      &&GreaterReal, &&AddRealValue, &&SubtractRealValue, &&MultiplyRealValue, &&Real, &&LessRealValue,
      &&LessEqualRealValue, &&EqualRealValue, &&NotEqualRealValue, &&GreaterEqualRealValue, &&GreaterRealValue,
      &&Real, &&Real, &&GiveUp};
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
// Reals as the walker combines them: a value that is no finite number is its
// error (the run gives up); comparisons in the order of OrderReals.
AddReal:
  if (!StoreFinite(realLeft() + realRight(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
SubtractReal:
  if (!StoreFinite(realLeft() - realRight(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
MultiplyReal:
  if (!StoreFinite(realLeft() * realRight(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
AddRealValue:
  if (!StoreFinite(realLeft() + realValue(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
SubtractRealValue:
  if (!StoreFinite(realLeft() - realValue(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
MultiplyRealValue:
  if (!StoreFinite(realLeft() * realValue(), target())) return end(false);
  NVX_NEXT_CELL_STEP();
LessReal:
  if (!RealLess(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
LessEqualReal:
  if (RealGreater(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
EqualReal:
  if (!RealEqual(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
NotEqualReal:
  if (RealEqual(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
GreaterEqualReal:
  if (RealLess(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
GreaterReal:
  if (!RealGreater(realLeft(), realRight())) jump();
  NVX_NEXT_CELL_STEP();
LessRealValue:
  if (!RealLess(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
LessEqualRealValue:
  if (RealGreater(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
EqualRealValue:
  if (!RealEqual(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
NotEqualRealValue:
  if (RealEqual(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
GreaterEqualRealValue:
  if (RealLess(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
GreaterRealValue:
  if (!RealGreater(realLeft(), realValue())) jump();
  NVX_NEXT_CELL_STEP();
// The rarer Real steps, out of line.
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
#undef NVX_INLINE_STEP
}
