// TNvxCompiler: running jobs and procedures of the loaded program.

#include <bit>
#include <exception>
#include <filesystem>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxDynArray.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/interpreter/NvxActionsScope.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/module/NvxCompiler.h"

#include <bit>
#include "storage/NvxServices.h"

namespace {

// Stack the reference run of a call chain as deep as a run on cells may go
// wants at most, so that the run on cells ends nowhere the reference would
// not end alike.
constexpr int32_t kCellRunStack = TNvxIntegerProcedureRun::kMaxDepth * 64 * 1024;

} // namespace

// Runs the job of one unit with a layout, flags and debugger state of its own, and puts back the
// caller's layout and flags afterwards. The result is 0 or an error code; only the last return
// goes through EndRunRecord, which notes where the run failed.
int16_t TNvxCompiler::RunJobFile(std::string_view JobName, std::optional<std::string_view> OutputFile,
                                 bool StopAtStart, uint8_t Mode) {
  BeginRunRecord(); // a run that fails before it starts names no place
  // hostRuns_ is 1 in the outermost run and higher in runs started inside it. UnitStarts is
  // emptied only at 1, since a nested run must not wipe what the outer one still uses.
  const TNvxScopedValue<int32_t> running(hostRuns_, hostRuns_ + 1);
  if (hostRuns_ == 1) Machine().UnitStarts.clear();
  const TNvxEasyUnit* unit = Store().GetUnit(UnitToRun(JobName));
  if (unit == nullptr) return static_cast<int16_t>(-Fail(NvxErr::ModuleNotFound, JobName));
  const std::filesystem::path asked(JobName);
  const std::filesystem::path compiled(unit->FileName);
  // Filled only when the job was asked for in another folder than it was compiled in: asked as
  // /new/a with a unit compiled as /old/a gives Compiled /old and Asked /new. A name without a
  // folder leaves both empty, and EndRunRecord then reports paths as compiled.
  const TNvxScopedValue<TRunFolders> folders(
      runFolders_, asked.has_parent_path() && asked.parent_path() != compiled.parent_path()
                       ? TRunFolders{compiled.parent_path().string(), asked.parent_path().string()}
                       : TRunFolders{});
  const TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  const TNvxReportBlock report = unit->ReportBlock;
  TNvxStack& stack = session_.Services().Stack();
  // The height to which the stack is cut back if an exception leaves values of the run on it.
  const size_t depth = stack.Count();
  const TNvxJobFlags outerFlags = Flags();
  // The job runs in its own layout (its page settings as compiled), and
  // leaves the one it found to what runs or compiles next.
  PrintOut().SaveLayout();
  // Tied to the scope, so the saved layout comes back on each way out from here, exceptions
  // included.
  const TNvxScopeExit restoreLayout([this] { PrintOut().RestoreLayout(); });
  PrintOut().ResetLayout();
  PrintOut().PageSettings() = unit->UnitBlock;
  debugger_.Reset();
  debugger_.SetState(NvxDebugState::Running);
  if (StopAtStart) debugger_.Give(NvxDebugCommand::Pause);
  int16_t result = 0;
  const TNvxActionsScope actions(session_.Solver());
  try {
    result = runner_.Run(OutputFile, Mode, sections, report);
  } catch (const std::exception& e) {
    while (stack.Count() > depth) stack.Drop();
    result = static_cast<int16_t>(-Fail(NvxErr::ExceptionOccurred, e.what()));
  }
  // A stop from the debugger ends the run without an error.
  if (debugger_.State() == NvxDebugState::StopRequested) {
    // With the result at 0, EndRunRecord records no error place. The debugger's state has to be
    // read before the Reset below.
    result = 0;
    session_.Services().ClearError();
  }
  // The halt and abort flags belong to the run that just ended; left set, they would for instance
  // make RunOnCells decline in the next one.
  debugger_.Reset();
  session_.HaltFlag = 0;
  session_.Aborted = 0;
  Flags() = outerFlags;
  return EndRunRecord(result);
}

// Calls a procedure by name from outside the language: it builds the frame of locals itself and
// then uses the overload by number. No arguments are assigned, so parameters keep the values
// InstantiateLocals gave them.
int16_t TNvxCompiler::RunProcedure(std::string_view Name, TNvxVariant& Result) {
  BeginRunRecord();
  const TNvxScopedValue<int32_t> running(hostRuns_, hostRuns_ + 1);
  if (hostRuns_ == 1) Machine().UnitStarts.clear();
  TNvxCoreVariables& store = Store();
  const int32_t number = store.FindProcedure(Name);
  TNvxEasyProc* procedure = number > 0 ? store.GetProcedure(number) : nullptr;
  if (procedure == nullptr) return static_cast<int16_t>(-Fail(NvxErr::UnknownIdentifier, Name));
  // The frame of the body's locals, as a call from language code makes it.
  const int16_t unit = store.CurrentUnitNumber();
  // BeginLocals and EndLocals each return a part of the caller's scope. RestoreScope needs both,
  // together with the unit number read before them.
  const uint16_t pending = store.BeginLocals(procedure->UnitNo);
  int16_t result = 0;
  if (const int32_t made = store.InstantiateLocals(procedure->LocalDefs, true); made < 0)
    result = static_cast<int16_t>(made);
  const uint16_t frame = store.EndLocals();
  // The body runs only if its locals could be made; otherwise their error code is returned and no
  // error place is recorded.
  if (result == 0) result = EndRunRecord(RunProcedure(0, Result, static_cast<uint16_t>(number)));
  // Also reached when making the locals or running the body failed, so scope and instances are
  // given back in both cases.
  store.RestoreScope(unit, pending, frame);
  TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  session_.HaltFlag = 0;
  session_.Aborted = 0;
  return result;
}

// Runs a procedure whose frame of locals the caller has already made. It tries the run on cells
// first, then the translated body, and leaves the rest to the interpreter.
int16_t TNvxCompiler::RunProcedure(int32_t /*Object*/, TNvxVariant& Result, uint16_t Number) {
  const TNvxEasyProc* procedure = Store().GetProcedure(Number);
  if (procedure == nullptr) return static_cast<int16_t>(-Fail(NvxErr::CommandNotAllowedHere, "procedure"));
  const TNvxActionsScope actions(session_.Solver());
  TNvxJobInterpreter& interpreter = ProcedureInterpreter();
  // Raised only after the interpreter was picked, but before BodyRegisters is called. An outermost
  // call thus uses interpreter 0 and register set 1; both stay distinct for each depth.
  ++callDepth_;
  const TNvxScopeExit leave([this] { --callDepth_; });
  // A translated body runs as the interpreter would run it (with the
  // evaluator's decoded form; a pending record count is the interpreter's to
  // take at the run's end), an Integer procedure on cells.
  TNvxCoreSolver* solver = interpreter.Solver();
  if (solver != nullptr && solver->PreDecoded() && !PrintOut().AggregatePending()) {
    const TNvxProcedureBody& body = ProcedureBody(Number, procedure->CodePosition);
    if (body.Covered()) {
      // Inside a repeated call, nested calls land here too. They skip the run on cells and draw on
      // the same pollReplay_, so the record is used up in order across the whole call tree.
      if (replaying_)
        return TNvxProcedureBodyRun(Machine(), interpreter, Code().Bytes(), BodyRegisters(), &pollReplay_)
            .Run(body, Result);
      const TCellRun cells = RunOnCells(Number, *solver, Result);
      if (cells == TCellRun::Done) return 0;
      // Given up: the whole call again, its polls replayed.
      const TNvxScopedValue<bool> replaying(replaying_, cells == TCellRun::GivenUp);
      // Declared after replaying, so it ends first: the record is emptied before replaying_ falls
      // back. After NotTaken the body runs without a replay.
      const TNvxScopeExit replayed([this] { pollReplay_ = {}; });
      return TNvxProcedureBodyRun(Machine(), interpreter, Code().Bytes(), BodyRegisters(),
                                  replaying_ ? &pollReplay_ : nullptr)
          .Run(body, Result);
    }
  }
  // Reached when the solver has no decoded form, a record count is pending or the translation does
  // not cover the body.
  return interpreter.Execute(Code().Bytes(), procedure->CodePosition, Result);
}

// Keeps one translation per procedure number and checks it against the present code on each call,
// since another program may have been loaded under the same numbers. Number 5 needs a list of 6
// entries.
const TNvxProcedureBody& TNvxCompiler::ProcedureBody(uint16_t Number, int32_t Start) {
  if (procedureForms_.size() <= Number) procedureForms_.resize(Number + size_t{1});
  TProcedureForms& forms = procedureForms_[Number];
  if (!forms.Body || !forms.Body->Matches(Code().Bytes(), Start)) {
    // Clears the Integer form along with the body, as it was translated from the old one.
    forms = TProcedureForms{};
    forms.Body = TNvxProcedureBody::Translate(Code().Bytes(), Start);
  }
  return *forms.Body;
}

// Gives the procedure's form for cells, or nullptr if it has none. CheckedRun lets the checks
// happen once per procedure and run on cells; later calls in that run get the stored answer,
// nullptr included.
const TNvxIntegerProcedure* TNvxCompiler::IntegerForm(uint16_t Number) {
  if (Number < procedureForms_.size() && procedureForms_[Number].CheckedRun == cellRun_)
    return procedureForms_[Number].Integer.get();
  const TNvxEasyProc* procedure = Store().GetProcedure(Number);
  if (procedure == nullptr) return nullptr;
  const TNvxProcedureBody& body = ProcedureBody(Number, procedure->CodePosition);
  // Taken only after ProcedureBody, which may resize the list and would leave an earlier reference
  // dangling.
  TProcedureForms& forms = procedureForms_[Number];
  // IntegerTried tells a failed translation from one not yet attempted, so a failure is not
  // repeated until the body changes. A form that no longer fits the procedure's definition is made
  // anew.
  if (!forms.IntegerTried || (forms.Integer && !forms.Integer->Fits(*procedure))) {
    forms.Integer = TNvxIntegerProcedure::Translate(
        body, *procedure, [this](uint16_t Callee) { return Store().GetProcedure(Callee); });
    forms.IntegerTried = true;
  }
  forms.CheckedRun = cellRun_;
  return forms.Integer.get();
}

// Done means Result is set, NotTaken that nothing was run, and GivenUp that the run began but the
// caller must repeat the whole call.
TNvxCompiler::TCellRun TNvxCompiler::RunOnCells(uint16_t Number, TNvxCoreSolver& Solver, TNvxVariant& Result) {
  TNvxJobMachine& machine = Machine();
  // The run on cells is declined if instructions are being counted, a halt or abort is set, the
  // debugger may pause or the stack left is below kCellRunStack.
  if (machine.InstructionsLeft >= 0 || session_.Aborted != 0 || session_.HaltFlag != 0 ||
      !debugger_.PausesNowhere() || Solver.RunningTableText() || StackBytesLeft() < kCellRunStack)
    return TCellRun::NotTaken;
  ++cellRun_; // from 1: 0 marks forms never checked
  const TNvxIntegerProcedure* procedure = IntegerForm(Number);
  if (procedure == nullptr) return TCellRun::NotTaken;
  // The parameters as the caller assigned them to the frame's locals.
  int64_t parameters[TNvxIntegerProcedure::kMaxParameters];
  // Parameters are the first locals of the frame, numbered from 1: k = 0 reads kLocalNumberBit |
  // 1.
  for (int32_t k = 0; k < procedure->ParameterCount(); ++k) {
    const TNvxVariable* local = Store().GetVariable(kLocalNumberBit | (k + 1));
    if (local == nullptr || local->Kind() != kSingleKind) return TCellRun::NotTaken;
    const auto* single = static_cast<const TNvxSingleVariable*>(local);
    if (!single->HasStorage()) return TCellRun::NotTaken;
    const TNvxVariant& value = *single->Value();
    // Kinds must match exactly. An Integer value in a Real parameter is not converted here but
    // sends the call to the translated body.
    if (procedure->RealParameter(k) ? value.Kind() != kNvxVarReal : value.Kind() != kNvxVarInteger)
      return TCellRun::NotTaken;
    // A cell is 64 bits wide, so a Real travels as its bit pattern, not rounded to a whole number;
    // a Real result is turned back the same way below.
    parameters[k] = value.Kind() == kNvxVarReal ? std::bit_cast<int64_t>(value.Real()) : value.Integer();
  }
  // Kept because a run that gives up has already counted polls down, and its repetition must start
  // from the same count.
  const int32_t countdown = machine.KeyPollCountdown;
  TNvxIntegerProcedureRun run(machine, [this](uint16_t Callee) { return IntegerForm(Callee); }, Solver.Nesting(),
                              cellRun_);
  int64_t value = 0;
  if (run.Run(*procedure, parameters, value)) {
    if (procedure->RealResult()) Result.SetReal(std::bit_cast<double>(value));
    else Result.SetInteger(value);
    return TCellRun::Done;
  }
  machine.KeyPollCountdown = countdown;
  pollReplay_ = run.Polls();
  return TCellRun::GivenUp;
}

// One register set per call depth, so a nested call cannot overwrite its caller's. The sets are
// held by pointer and stay in place when the list grows.
TNvxBodyRegisters& TNvxCompiler::BodyRegisters() {
  const auto depth = static_cast<size_t>(callDepth_);
  while (bodyRegisters_.size() <= depth) bodyRegisters_.push_back(std::make_unique<TNvxBodyRegisters>());
  return *bodyRegisters_[depth];
}

// Reuses the interpreter of this depth, unless it is not idle or belongs to another solver than
// the session's present one.
TNvxJobInterpreter& TNvxCompiler::ProcedureInterpreter() {
  const auto depth = static_cast<size_t>(callDepth_);
  if (procedureRuns_.size() <= depth) procedureRuns_.resize(depth + 1);
  std::unique_ptr<TNvxJobInterpreter>& interpreter = procedureRuns_[depth];
  // Only the interpreters of deeper calls may be running now, never this one.
  if (!interpreter || !interpreter->Idle() || interpreter->Solver() != session_.Solver())
    interpreter = std::make_unique<TNvxJobInterpreter>(runner_.Machine());
  return *interpreter;
}

// Calls coming back from language code go through the run by number, so nested procedures get the
// same choice between cells, translated body and interpreter.
int16_t TNvxCompiler::OnCallProcedure(int32_t ObjectHandle, TNvxDbContext* /*Context*/, TNvxVariant& Result,
                                      uint16_t ProcedureNumber) {
  return RunProcedure(ObjectHandle, Result, ProcedureNumber);
}

// Only records the error and raises the flag; the run itself has to notice it. RunJobFile and
// RunProcedure by name clear the flag when they end.
void TNvxCompiler::Abort() {
  Fail(NvxErr::OperationAborted, "");
  session_.Aborted = 1;
}

// Clears both the place noted by the machine and the error built from it, so that an old failure
// is not reported for the new run.
void TNvxCompiler::BeginRunRecord() {
  runner_.Machine().RunError = {};
  runError_ = TNvxJobCompileError{};
}

// Passes Result through unchanged and, if it is not 0, builds runError_ from the place the machine
// noted. An unknown unit gives an empty file name.
int16_t TNvxCompiler::EndRunRecord(int16_t Result) {
  if (Result == 0) return 0;
  const TNvxJobMachine::TRunError& at = runner_.Machine().RunError;
  const TNvxEasyUnit* unit = Store().GetUnit(at.Module);
  std::string file = unit != nullptr ? unit->FileName : std::string();
  // A unit of the folder compiled in, named in the folder the run asked in.
  const std::string& from = runFolders_.Compiled;
  // With Compiled /old and Asked /new, /old/sub/a becomes /new/sub/a. The test for the slash keeps
  // /older/a from matching.
  if (!from.empty() && file.size() > from.size() && file.compare(0, from.size(), from) == 0 && file[from.size()] == '/')
    file = runFolders_.Asked + file.substr(from.size());
  // Results are negative codes, while the record holds the positive number.
  runError_ = TNvxJobCompileError{static_cast<int16_t>(-Result), session_.Services().ErrorArg(), std::move(file),
                                  at.Line, 0, 0};
  return Result;
}

// The debugger decides from unit, line and call depth whether to go on; a refusal becomes a halt
// request.
void TNvxCompiler::AtPosition() {
  TNvxJobMachine& machine = runner_.Machine();
  if (!debugger_.AtMarker(machine.Module, machine.Line, callDepth_)) session_.HaltFlag = 1;
}
