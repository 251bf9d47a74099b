// The run of a translated procedure body (NvxProcedureBodyRun.h).

#include "runtime/interpreter/NvxProcedureBodyRun.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "runtime/interpreter/NvxIntegerProcedureRun.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "storage/NvxServices.h"

// Carries out a body's steps one at a time: each round asks whether the run must stop, performs
// one step, then lets an error raised there end the run, be passed over or move to a handler.
// Statements and output note a failure in error_, and Run's loop is where its effect is decided.
// Steps hand values to each other through v_, c_ and s_, and Finish turns what is left in error_
// into the return value. s_ and operand_ are references into Registers, which must outlive this
// object.
TNvxProcedureBodyRun::TNvxProcedureBodyRun(TNvxJobMachine& Machine, TNvxJobInterpreter& Interpreter,
                                           std::span<const uint8_t> Code, TNvxBodyRegisters& Registers,
                                           TNvxPollRecord* Replay)
    : m_(Machine), interpreter_(Interpreter), code_(Code), session_(Machine.Context.Session()),
      solver_(*Interpreter.Solver()), context_(Interpreter.SolverContext()), operand_(Registers.Operand),
      s_(Registers.S), replay_(Replay) {
  // The string is reused between calls, so text left by an earlier run would otherwise reach a
  // step that reads S before setting it.
  s_.clear();
}

int16_t TNvxProcedureBodyRun::Run(const TNvxProcedureBody& Body, TNvxVariant& Result) {
  // The run position of the caller comes back at the end, on every path.
  const int16_t module = m_.Module, line = m_.Line;
  // The restore happens after the return value is computed, so Finish still reads the failing
  // position when it fills RunError.
  const TNvxScopeExit restore([&] {
    m_.Module = module;
    m_.Line = line;
  });
  int32_t index = 0;
  TEnd end = TEnd::Running;
  while (end == TEnd::Running) {
    // A stop is no error: error_ is 0 whenever a round begins, so Finish returns 0 here.
    if (MustStop()) return Finish();
    // Taken before Step moves index on, so that AfterError gets the step that failed and not the
    // one behind it.
    const TNvxBodyStep& step = Body.Step(index);
    end = Step(Body, index, Result);
    // The verdict on the error replaces the end Step returned: a settings step that both fails and
    // asks to stop goes on when a handler takes its error.
    if (error_ != 0) end = AfterError(step, index);
  }
  return Finish();
}

bool TNvxProcedureBodyRun::MustStop() {
  if (m_.StopsBeforeInstruction(session_)) return true;
  if (!m_.Flags.CheckUserAbort) return false;
  if (replay_ != nullptr && replay_->Instructions > 0) return ReplayedPoll();
  // The cancel flag is read at every instruction, the user's abort only when the countdown runs
  // out. The countdown lives in the machine, so several short bodies together still reach a poll.
  bool aborted = session_.Cancel.load(std::memory_order_relaxed);
  if (!aborted && --m_.KeyPollCountdown <= 0) {
    m_.KeyPollCountdown = kNvxKeyPollInterval;
    aborted = session_.UserAborted();
  }
  if (aborted) session_.Aborted = 1;
  return aborted;
}

// Takes one recorded instruction per call. With Instructions at 3 and Aborted set, the first two
// calls return false and the third reaches 0 and returns true. Without Aborted the third returns
// false too, and the next check polls live.
bool TNvxProcedureBodyRun::ReplayedPoll() {
  // The cancel flag was clear at every instruction but the run's last.
  if (--replay_->Instructions == 0 && replay_->Aborted) {
    // Only an abort found by a poll resets the countdown; one found through the cancel flag leaves
    // it alone, as the short circuit in MustStop does.
    if (replay_->AbortedByPoll) m_.KeyPollCountdown = kNvxKeyPollInterval;
    session_.Aborted = 1;
    return true;
  }
  if (--m_.KeyPollCountdown <= 0) m_.KeyPollCountdown = kNvxKeyPollInterval; // a poll that found nothing
  return false;
}

TNvxProcedureBodyRun::TEnd TNvxProcedureBodyRun::Step(const TNvxProcedureBody& Body, int32_t& Index,
                                                      TNvxVariant& Result) {
  namespace Op = NvxJobOp;
  const TNvxBodyStep& step = Body.Step(Index);
  // Set before the switch, so that jumps and loops simply overwrite it, and a trapped error goes
  // on at the following step.
  Index = step.Next;
  switch (step.Op) {
    case Op::Jump: Index = step.Target; return TEnd::Running;
    case Op::JumpIfFalse:
      if (!c_) Index = step.Target;
      return TEnd::Running;
    case Op::Stop:
    case Op::Exit: return TEnd::Normal;
    case Op::Return: Result = v_; return TEnd::Normal;
    case Op::PushHandler: PushHandler(step.Target); return TEnd::Running;
    case Op::PopHandler:
      // Below zero, the next PushHandler would write in front of the array.
      if (handlerCount_ > 0) --handlerCount_;
      return TEnd::Running;
    case Op::SetText: s_.assign(step.Text); return TEnd::Running;
    case Op::PrintLine: return PrintLine();
    case Op::EndOfLine: EndOfLine(); return TEnd::Running;
    case Op::ApplySettings: return ApplySettings();
    case Op::DefineFont:
    case Op::SelectFont: Font(step); return TEnd::Running;
    case Op::AssignVariable: {
      int16_t error = 0;
      solver_.AssignVariable(static_cast<uint16_t>(step.Number), v_, error);
      // Only a positive number counts as a failure of the evaluator.
      if (error > 0) Fail(error);
      return TEnd::Running;
    }
    case Op::TestCondition: {
      operand_.assign(step.Text);
      uint16_t levels = 0;
      int16_t error = 0;
      c_ = solver_.TestConditionInContext(0, operand_, levels, error, context_, TNvxCoreSolver::kModeRun);
      if (error > 0) Fail(error);
      return TEnd::Running;
    }
    case Op::ExecuteCode: ExecuteCode(step.Text, v_); return TEnd::Running;
    case Op::EvaluateText: EvaluateText(step.Text); return TEnd::Running;
    case Op::RunText: RunText(); return TEnd::Running;
    case Op::CompileText: CompileText(); return TEnd::Running;
    case Op::OutputSourceLine: return PrintSourceLine(step.Target);
    case Op::AppendRecord:
    case Op::ModifyRecord: FieldAssignments(step.Op == Op::AppendRecord); return TEnd::Running;
    case Op::DefineVariable: DefineVariable(step.Number); return TEnd::Running;
    case Op::DefineFromText: DefineFromText(); return TEnd::Running;
    case Op::SetPrimaryTable: SetPrimaryTable(static_cast<uint8_t>(step.Number)); return TEnd::Running;
    case Op::SetAccessPath:
    case Op::SetFilter:
    case Op::SetRelations:
    case Op::SetIndex:
    case Op::SetSelection: DataStatement(step.Op); return TEnd::Running;
    case Op::Aggregates: Aggregates(Body.Items(step)); return TEnd::Running;
    case Op::DataLoop:
      DataLoop(Body.LoopAt(step));
      // The interpreter has already run the loop's body, so the steps go on behind it.
      Index = step.Target;
      return TEnd::Running;
    case Op::SetValueText: v_.SetString(NvxAnsiToWide(step.Text)); return TEnd::Running;
    case Op::Position:
      // Both fields are set before the callback, which therefore sees the new position.
      m_.Module = step.Number;
      m_.Line = step.Line;
      if (m_.AtPosition) m_.AtPosition();
      return TEnd::Running;
    default: return TEnd::AtOnce; // not translated (TNvxProcedureBody takes no other)
  }
}

void TNvxProcedureBodyRun::PushHandler(int32_t Handler) {
  // The overflow is an ordinary error of this step, so the innermost handler already open can
  // catch it.
  if (handlerCount_ >= kNvxMaxJobHandlers) return Fail(NvxErr::OutOfMemory, "");
  handlers_[static_cast<size_t>(handlerCount_++)] = Handler;
}

TNvxProcedureBodyRun::TEnd TNvxProcedureBodyRun::AfterError(const TNvxBodyStep& Failed, int32_t& Index) {
  // Tested before trapping and handlers, since neither may resume damaged code.
  if (badCode_) return TEnd::WithError;
  if (m_.Flags.TrapErrors && session_.Aborted == 0) {
    if (Failed.NextOp != NvxJobOp::AssignVariable) return TEnd::WithError;
    // The assignment stores its own result in place of the failed value.
    error_ = 0;
    errorArgument_.clear();
    return TEnd::Running;
  }
  if (handlerCount_ == 0 || session_.Aborted != 0) return TEnd::WithError;
  // The innermost handler takes the error into the language's error object.
  solver_.SetErrorNumber(error_, errorArgument_);
  // The error object has taken the number and argument by now; only then may both be cleared.
  session_.Services().ClearError();
  error_ = 0;
  errorArgument_.clear();
  // Taking the handler also closes it, so a failure in its except part goes to the next one out.
  // With handlers at steps 10 and 40, the first error resumes at 40 and a second one raised there
  // at 10.
  Index = handlers_[static_cast<size_t>(--handlerCount_)];
  return TEnd::Running;
}

int16_t TNvxProcedureBodyRun::Finish() {
  if (error_ == 0) return 0;
  // A number already recorded is kept, so the first position noted survives while the error passes
  // outward.
  if (m_.RunError.Number == 0) m_.RunError = {error_, m_.Module, m_.Line};
  session_.Services().SetError(error_, errorArgument_);
  session_.Aborted = 1;
  return static_cast<int16_t>(-error_);
}

void TNvxProcedureBodyRun::Fail(int16_t Error) {
  // Tested here as well, so that the error text is not converted for nothing.
  if (error_ == 0) Fail(Error, NvxWideToAnsi(solver_.ErrorText));
}

void TNvxProcedureBodyRun::Fail(int16_t Error, std::string_view Argument) {
  // The first error wins; a later one in the same step must not replace its number or argument.
  if (error_ != 0) return;
  error_ = Error;
  errorArgument_.assign(Argument);
}
