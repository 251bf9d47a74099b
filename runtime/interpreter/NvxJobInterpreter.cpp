// The job-code interpreter: the run loop, its registers and its error rules.
// The instructions themselves are in NvxJobInterpreterOps.cpp.

#include "runtime/interpreter/NvxJobInterpreter.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "platform/Invariant.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/interpreter/NvxSessionStackFrame.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOut.h"
#include "storage/NvxServices.h"

namespace {

// Drives runs of job code. Execute wraps each run in a frame that saves the position held here,
// and TNvxJobRun does the work: Run steps until an end is reached, AfterError decides whether a
// failed step ends the run, and Finish turns the end into the return value. Nested runs share the
// machine, with its instruction budget, poll countdown and first error, and the session's aborted
// flag; the pending error and the handlers belong to one run.
struct TRunPosition {
  int16_t Module = 0;
  int16_t Line = 0;
};

} // namespace

// solverContext_ is computed from solver_, so solver_ must stay declared before it in the class.
TNvxJobInterpreter::TNvxJobInterpreter(TNvxJobMachine& Machine)
    : m_(Machine), solver_(dynamic_cast<TNvxCoreSolver*>(Machine.Context.Session().Solver())),
      solverContext_(solver_ != nullptr && solver_->Session() != nullptr ? solver_->Session()->ContextOf(&Machine.Context)
                                                                         : nullptr) {}

int16_t TNvxJobInterpreter::Execute(std::span<const uint8_t> Code, int32_t Start, TNvxVariant& Result,
                                    int32_t End) {
  TNvxStack& stack = m_.Context.Session().Services().Stack();
  const size_t depth = stack.Count();
  const int16_t result = ExecuteFramed(Code, Start, Result, End);
  NVX_INVARIANT(stack.Count() == depth); // every path of a run balances the session stack
  return result;
}

int16_t TNvxJobInterpreter::ExecuteFramed(std::span<const uint8_t> Code, int32_t Start, TNvxVariant& Result,
                                          int32_t End) {
  // Restores module and line only when this function returns, so Finish still sees the position of
  // the failure.
  const TNvxSessionStackFrame<TRunPosition> saved(m_.Context.Session().Services().Stack(),
                                                  TRunPosition{m_.Module, m_.Line}, [this](const TRunPosition& P) {
                                                    m_.Module = P.Module;
                                                    m_.Line = P.Line;
                                                  });
  exit_ = false;
  // Depth grows one level at a time, so at most one entry is missing. The entries are held by
  // pointer because a nested run may grow the vector while outer runs still use their strings.
  if (static_cast<size_t>(runDepth_) == scratch_.size()) scratch_.push_back(std::make_unique<TScratch>());
  TScratch& scratch = *scratch_[static_cast<size_t>(runDepth_)];
  ++runDepth_;
  const TNvxScopeExit leave([this] { --runDepth_; });
  return TNvxJobRun(*this, Code, Result, scratch.S, scratch.Operand).Run(Start, End);
}

// ---------------------------------------------------------------------------

TNvxJobRun::TNvxJobRun(TNvxJobInterpreter& Owner, std::span<const uint8_t> Code, TNvxVariant& Result,
                       std::string& S, std::string& Operand)
    : owner_(Owner), m_(Owner.m_), session_(Owner.m_.Context.Session()), code_(Code), reader_(Code),
      result_(Result), solver_(Owner.solver_), solverContext_(Owner.solverContext_), s_(S), operand_(Operand) {
  // The string is lent by the nesting level and may still hold the text of an earlier run.
  s_.clear();
}

TNvxServices& TNvxJobRun::Services() const { return session_.Services(); }

bool TNvxJobMachine::StopsBeforeInstruction(TNvxLocalSession& Session) {
  if (Session.Aborted != 0 || Session.HaltFlag != 0) return true;
  // With a budget of 2, two instructions pass and the third finds 0 and aborts. A negative budget
  // is never counted down.
  if (InstructionsLeft == 0) {
    Session.Aborted = 1;
    return true;
  }
  if (InstructionsLeft > 0) --InstructionsLeft;
  return false;
}

bool TNvxJobRun::MustStop() {
  // Comes before the abort poll, so an instruction at which the user aborts has already been taken
  // off the budget.
  if (m_.StopsBeforeInstruction(session_)) return true;
  if (m_.Flags.CheckUserAbort && UserAbortPolled()) {
    session_.Aborted = 1;
    return true;
  }
  return false;
}

bool TNvxJobRun::UserAbortPolled() {
  if (session_.Cancel.load(std::memory_order_relaxed)) return true;
  // From the initial 0 the first call polls at once; after that 15 calls return false and the 16th
  // polls again.
  if (--m_.KeyPollCountdown > 0) return false;
  m_.KeyPollCountdown = kNvxKeyPollInterval;
  return session_.UserAborted();
}

int16_t TNvxJobRun::Run(int32_t Start, int32_t End) {
  pos_ = Start;
  TEnd end = TEnd::Running;
  while (end == TEnd::Running) {
    // Also asked before the End test, so reaching End takes one from the budget like an
    // instruction.
    if (MustStop()) return Finish(TEnd::AtOnce);
    end = pos_ == End ? TEnd::Normal : Step();
    if (error_ != 0) end = AfterError();
  }
  return Finish(end);
}

TNvxJobRun::TEnd TNvxJobRun::AfterError() {
  // Both tests are needed: an ordinary statement can fail with the same number and may be trapped
  // or caught, malformed code may not.
  if (error_ == NvxErr::CommandNotAllowedHere && badCode_) return TEnd::AtOnce;
  if (m_.Flags.TrapErrors && session_.Aborted == 0) {
    uint8_t next = 0;
    // A copy, so that peeking at the next op leaves pos_ on it and the assignment is then
    // executed.
    int32_t at = pos_;
    if (reader_.Byte(at, next) && next == NvxJobOp::AssignVariable) {
      // The assignment stores its own result in place of the failed value.
      error_ = 0;
      errorArgument_.clear();
      return TEnd::Running;
    }
    return TEnd::WithError;
  }
  if (!handlers_.empty() && session_.Aborted == 0) {
    // The error must reach the evaluator before the lines below clear it.
    if (solver_ != nullptr) solver_->SetErrorNumber(error_, errorArgument_);
    Services().ClearError();
    error_ = 0;
    errorArgument_.clear();
    pos_ = handlers_.back();
    // A handler serves once; an error inside it goes to the next outer one.
    handlers_.pop_back();
    return TEnd::Running;
  }
  return TEnd::WithError;
}

int16_t TNvxJobRun::Finish(TEnd End) {
  // A stop by abort or budget returns 0 and skips the aggregates; callers learn of it from the
  // session's aborted flag.
  if (End == TEnd::AtOnce && error_ == 0) return 0;
  if (error_ == 0) AccumulateAggregates();
  // Tested again because accumulating the aggregates can itself fail.
  if (error_ != 0) {
    if (m_.RunError.Number == 0) m_.RunError = {error_, m_.Module, m_.Line};
    Services().SetError(error_, errorArgument_);
    session_.Aborted = 1;
    return static_cast<int16_t>(-error_);
  }
  return 0;
}

void TNvxJobRun::AccumulateAggregates() {
  // A record counts once: at its first printed line, else here.
  if (!m_.PrintOut.AggregatePending()) return;
  // Cleared before the work, so the record is not tried again whatever happens below.
  m_.PrintOut.ClearAggregatePending();
  if (solver_ == nullptr || RltnSetIsEmpty(m_.PrintOut.AggregateTables())) return;
  // The aggregates read the job's current records.
  const int16_t word = m_.Lines.AccumulateStatistics(m_.Context, m_.PrintOut.AggregateTables());
  // An argument that cannot be evaluated (negative) or a sum that cannot
  // add (positive) is an error of the run, never a total that leaves the
  // record out.
  if (word != 0) Fail(static_cast<int16_t>(word < 0 ? -word : word), NvxWideToAnsi(solver_->ErrorText));
}

void TNvxJobRun::Fail(int16_t Error, std::string_view Argument) {
  // The first error wins; later ones are dropped until AfterError has reset it.
  if (error_ != 0) return;
  error_ = Error;
  errorArgument_ = std::string(Argument);
}

void TNvxJobRun::FailBadCode() {
  badCode_ = true;
  Fail(NvxErr::CommandNotAllowedHere, "");
}
