// TNvxCompiler: running jobs and procedures of the loaded program.

#include <exception>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/interpreter/NvxActionsScope.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/module/NvxCompiler.h"
#include "storage/NvxServices.h"

int16_t TNvxCompiler::RunJobFile(std::string_view JobName, std::optional<std::string_view> OutputFile,
                                 bool StopAtStart, uint8_t Mode) {
  const TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(JobName));
  if (unit == nullptr) return static_cast<int16_t>(-Fail(NvxErr::ModuleNotFound, JobName));
  const TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  const TNvxReportBlock report = unit->ReportBlock;
  TNvxStack& stack = session_.Services().Stack();
  const size_t depth = stack.Count();
  const TNvxJobFlags outerFlags = Flags();
  debugger_.Reset();
  debugger_.SetState(NvxDebugState::Running);
  if (StopAtStart) debugger_.Give(NvxDebugCommand::Pause);
  int16_t result = 0;
  const TNvxActionsScope actions(session_.Solver());
  BeginRunRecord();
  try {
    result = runner_.Run(OutputFile, Mode, sections, report);
  } catch (const std::exception& e) {
    while (stack.Count() > depth) stack.Drop();
    result = static_cast<int16_t>(-Fail(NvxErr::ExceptionOccurred, e.what()));
  }
  // A stop from the debugger ends the run without an error.
  if (debugger_.State() == NvxDebugState::StopRequested) {
    result = 0;
    session_.Services().ClearError();
  }
  debugger_.Reset();
  session_.HaltFlag = 0;
  session_.Aborted = 0;
  Flags() = outerFlags;
  return EndRunRecord(result);
}

int16_t TNvxCompiler::RunProcedure(std::string_view Name, TNvxVariant& Result) {
  TNvxCoreVariables& store = Store();
  const int32_t number = store.FindProcedure(Name);
  TNvxEasyProc* procedure = number > 0 ? store.GetProcedure(number) : nullptr;
  if (procedure == nullptr) return static_cast<int16_t>(-Fail(NvxErr::UnknownIdentifier, Name));
  // The frame of the body's locals, as a call from language code makes it.
  const int16_t unit = store.CurrentUnitNumber();
  const uint16_t pending = store.BeginLocals(procedure->UnitNo);
  int16_t result = 0;
  if (const int32_t made = store.InstantiateLocals(procedure->LocalDefs, true); made < 0)
    result = static_cast<int16_t>(made);
  const uint16_t frame = store.EndLocals();
  BeginRunRecord();
  if (result == 0) result = EndRunRecord(RunProcedure(0, Result, static_cast<uint16_t>(number)));
  store.RestoreScope(unit, pending, frame);
  TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  session_.HaltFlag = 0;
  session_.Aborted = 0;
  return result;
}

int16_t TNvxCompiler::RunProcedure(int32_t /*Object*/, TNvxVariant& Result, uint16_t Number) {
  const TNvxEasyProc* procedure = Store().GetProcedure(Number);
  if (procedure == nullptr) return static_cast<int16_t>(-Fail(NvxErr::CommandNotAllowedHere, "procedure"));
  const TNvxActionsScope actions(session_.Solver());
  TNvxJobInterpreter& interpreter = ProcedureInterpreter();
  ++callDepth_;
  const TNvxScopeExit leave([this] { --callDepth_; });
  // A body of plain statements runs translated, as the interpreter would run
  // it (with the evaluator's decoded form; a pending record count is the
  // interpreter's to take at the run's end).
  TNvxCoreSolver* solver = interpreter.Solver();
  if (solver != nullptr && solver->PreDecoded() && !PrintOut().AggregatePending()) {
    const TNvxProcedureBody& body = ProcedureBody(Number, procedure->CodePosition);
    if (body.Covered())
      return TNvxProcedureBodyRun(Machine(), *solver, interpreter.SolverContext(), BodyOperand()).Run(body, Result);
  }
  return interpreter.Execute(Code().Bytes(), procedure->CodePosition, Result);
}

const TNvxProcedureBody& TNvxCompiler::ProcedureBody(uint16_t Number, int32_t Start) {
  if (procedureBodies_.size() <= Number) procedureBodies_.resize(Number + size_t{1});
  std::unique_ptr<TNvxProcedureBody>& body = procedureBodies_[Number];
  if (!body || !body->Matches(Code().Bytes(), Start)) body = TNvxProcedureBody::Translate(Code().Bytes(), Start);
  return *body;
}

std::string& TNvxCompiler::BodyOperand() {
  const auto depth = static_cast<size_t>(callDepth_);
  while (bodyOperands_.size() <= depth) bodyOperands_.push_back(std::make_unique<std::string>());
  return *bodyOperands_[depth];
}

TNvxJobInterpreter& TNvxCompiler::ProcedureInterpreter() {
  const auto depth = static_cast<size_t>(callDepth_);
  if (procedureRuns_.size() <= depth) procedureRuns_.resize(depth + 1);
  std::unique_ptr<TNvxJobInterpreter>& interpreter = procedureRuns_[depth];
  // Only the interpreters of deeper calls may be running now, never this one.
  if (!interpreter || !interpreter->Idle() || interpreter->Solver() != session_.Solver())
    interpreter = std::make_unique<TNvxJobInterpreter>(runner_.Machine());
  return *interpreter;
}

int16_t TNvxCompiler::OnCallProcedure(int32_t ObjectHandle, TNvxDbContext* /*Context*/, TNvxVariant& Result,
                                      uint16_t ProcedureNumber) {
  return RunProcedure(ObjectHandle, Result, ProcedureNumber);
}

void TNvxCompiler::Abort() {
  Fail(NvxErr::OperationAborted, "");
  session_.Aborted = 1;
}

void TNvxCompiler::BeginRunRecord() {
  runner_.Machine().RunError = {};
  runError_ = TNvxJobCompileError{};
}

int16_t TNvxCompiler::EndRunRecord(int16_t Result) {
  if (Result == 0) return 0;
  const TNvxJobMachine::TRunError& at = runner_.Machine().RunError;
  const TNvxEasyUnit* unit = Store().GetUnit(at.Module);
  runError_ = TNvxJobCompileError{static_cast<int16_t>(-Result), session_.Services().ErrorArg(),
                                  unit != nullptr ? unit->FileName : std::string(), at.Line, 0, 0};
  return Result;
}

void TNvxCompiler::AtPosition() {
  TNvxJobMachine& machine = runner_.Machine();
  if (!debugger_.AtMarker(machine.Module, machine.Line, callDepth_)) session_.HaltFlag = 1;
}
