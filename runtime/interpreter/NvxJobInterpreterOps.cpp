// The instructions of job code.

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/compiler/NvxParse.h"
#include "language/variables/NvxVars.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/interpreter/NvxJobSettingsApply.h"
#include "runtime/interpreter/NvxJobStatements.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxServices.h"

// Job code runs here one instruction at a time: Step reads an op byte at pos_, reads the operands
// behind it, which moves pos_ on, and then acts itself or calls the method for that op.
// Instructions pass results on through shared state: a test leaves its outcome in c_ for a later
// conditional jump, a value waits in v_ to be assigned or returned, and text waits in s_ for the
// statement that uses it. Errors go to Fail or FailBadCode. Code of other units runs nested
// through owner_.Execute, with the machine m_ shared and the depth and exit flag held by owner_.
bool TNvxJobRun::ReadString(std::string_view& Text) {
  if (reader_.String(pos_, Text)) return true;
  FailBadCode();
  return false;
}

// Running does not mean success: many cases call Fail and still return Running, so the error has
// to be read from error_. Normal comes from Stop, Exit and Return; AtOnce comes from code that
// cannot be read further or from a step that asks for the end.
TNvxJobRun::TEnd TNvxJobRun::Step() {
  namespace Op = NvxJobOp;
  uint8_t op = 0;
  if (!reader_.Byte(pos_, op)) {
    FailBadCode(); // ran off the end: code without its closing op 2
    return TEnd::AtOnce;
  }
  std::string_view text;
  int32_t target = 0;
  switch (op) {
  case Op::Jump:
    if (reader_.JumpTarget(pos_, target)) pos_ = target;
    else FailBadCode();
    return TEnd::Running;
  case Op::JumpIfFalse:
    // The target is read even when c_ holds, because the read takes pos_ past the operand. Without
    // it the next step would take the target's bytes for an op.
    if (!reader_.JumpTarget(pos_, target)) FailBadCode();
    else if (!c_) pos_ = target;
    return TEnd::Running;
  case Op::Stop:
    return TEnd::Normal;
  case Op::AssignVariable:
  case Op::DefineVariable: {
    int16_t number = 0;
    // Both ops carry one 16-bit number and take their value from v_, so an earlier instruction
    // must have filled v_.
    if (!reader_.Int16(pos_, number)) FailBadCode();
    else if (op == Op::AssignVariable) AssignVariable(number);
    else DefineVariable(number);
    return TEnd::Running;
  }
  case Op::TestCondition:
    if (ReadString(text)) TestCondition(text);
    return TEnd::Running;
  case Op::ExecuteCode:
    // The last argument tells ExecuteCode that the text lies in the job code itself, which lets it
    // use forms kept from earlier runs of the same place.
    if (ReadString(text)) ExecuteCode(text, v_, true);
    return TEnd::Running;
  case Op::EvaluateText:
    if (ReadString(text)) EvaluateText(text);
    return TEnd::Running;
  case Op::DataLoop:
    DataLoop();
    return TEnd::Running;
  case Op::SetText:
    if (ReadString(text)) {
      s_.assign(text);
      // s_ holds a copy while sPlaced_ views the same bytes in the job code. Whatever gives s_
      // other text must empty sPlaced_, or PrintLine would hand over a view that no longer matches
      // it.
      sPlaced_ = text;
    }
    return TEnd::Running;
  case Op::DefineFromText:
    DefineFromText();
    return TEnd::Running;
  case Op::OutputSourceLine: {
    int32_t index = 0;
    if (!reader_.Int32(pos_, index)) {
      FailBadCode();
      return TEnd::AtOnce;
    }
    return PrintSourceLine(index);
  }
  case Op::PrintLine:
    return PrintLine();
  case Op::RunText: {
    std::string argument;
    if (const int16_t e = NvxRunJobText(m_, solver_, solverContext_, s_, operand_, argument)) Fail(e, argument);
    return TEnd::Running;
  }
  case Op::SetAccessPath:
    SetAccessPath();
    return TEnd::Running;
  case Op::SetFilter:
    SetFilter();
    return TEnd::Running;
  case Op::SetRelations:
    SetRelations();
    return TEnd::Running;
  case Op::SetIndex:
    SetSortIndex();
    return TEnd::Running;
  case Op::SetPrimaryTable: {
    uint8_t slot = 0;
    if (!reader_.Byte(pos_, slot)) FailBadCode();
    else SetPrimaryTable(slot);
    return TEnd::Running;
  }
  case Op::ApplySettings: {
    TEnd end = TEnd::Running;
    ApplySettings(end);
    return end;
  }
  case Op::SetSelection: {
    std::string argument;
    if (const int16_t e = NvxSetJobSelection(m_.PrintOut, s_, argument)) Fail(e, argument);
    return TEnd::Running;
  }
  case Op::AppendRecord:
  case Op::ModifyRecord:
    FieldAssignments(op == Op::AppendRecord);
    return TEnd::Running;
  case Op::CompileText: {
    std::string code, argument;
    // s_ is replaced only when the compile succeeds; sPlaced_ is emptied either way.
    if (const int16_t e = NvxCompileJobText(session_, m_.Context.PrimarySlot(), s_, code, argument)) Fail(e, argument);
    else s_ = std::move(code);
    sPlaced_ = {};
    return TEnd::Running;
  }
  case Op::Exit:
    // The flag sits in owner_ so that it outlives this run: VisitRecord reads it after a loop body
    // and stops the walk. DataLoop and RunUnit set it back, which bounds how far an exit reaches.
    owner_.exit_ = true;
    return TEnd::Normal;
  case Op::EndOfLine:
    EndOfLine();
    return TEnd::Running;
  case Op::SetValueText:
    if (ReadString(text)) v_.SetString(NvxAnsiToWide(text));
    return TEnd::Running;
  case Op::DefineFont:
    if (ReadString(text)) DefineFont(text);
    return TEnd::Running;
  case Op::SelectFont:
    if (ReadString(text)) SelectFont(text);
    return TEnd::Running;
  case Op::Return:
    // Unlike Exit, this leaves owner_.exit_ alone, so it hands back v_ and ends this run without
    // raising the flag that loops check.
    result_ = v_;
    return TEnd::Normal;
  case Op::RunUnit: {
    int16_t unit = 0;
    if (!reader_.Int16(pos_, unit)) FailBadCode();
    else RunUnit(unit);
    return TEnd::Running;
  }
  case Op::Position: {
    int16_t module = 0, line = 0;
    // Both numbers are read before either is stored, so a cut-off instruction leaves the last full
    // position in m_, and AtPosition sees the new pair together.
    if (!reader_.Int16(pos_, module) || !reader_.Int16(pos_, line)) {
      FailBadCode();
      return TEnd::Running;
    }
    m_.Module = module;
    m_.Line = line;
    if (m_.AtPosition) m_.AtPosition();
    return TEnd::Running;
  }
  case Op::PushHandler:
    // Handlers form a stack of jump targets. A push onto a stack that already holds
    // kNvxMaxJobHandlers entries fails with an error.
    if (!reader_.JumpTarget(pos_, target)) FailBadCode();
    else if (static_cast<int32_t>(handlers_.size()) >= kNvxMaxJobHandlers) Fail(NvxErr::OutOfMemory, "");
    else handlers_.push_back(target);
    return TEnd::Running;
  case Op::PopHandler:
    if (!handlers_.empty()) handlers_.pop_back();
    return TEnd::Running;
  case Op::Aggregates: {
    std::vector<std::string_view> items;
    // An empty string closes the list: "A", "B", "" gives two items, and a lone "" gives an empty
    // list. The items are views into the job code, not copies.
    do {
      if (!ReadString(text)) return TEnd::AtOnce;
      if (!text.empty()) items.push_back(text);
    } while (!text.empty());
    Aggregates(items);
    return TEnd::Running;
  }
  default:
    // The length of an unknown op's operands is unknown too, so there is no next instruction to go
    // on with.
    FailBadCode();
    return TEnd::AtOnce;
  }
}

void TNvxJobRun::TestCondition(std::string_view Code) {
  if (solver_ == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  operand_.assign(Code);
  uint16_t levels = 0;
  int16_t error = 0;
  // c_ is overwritten even when the solver reports an error, so a caller must look at error_ as
  // well, as PassesCondition does.
  c_ = solver_->TestConditionInContext(0, operand_, levels, error, solverContext_, TNvxCoreSolver::kModeRun);
  if (error > 0) Fail(error, NvxWideToAnsi(solver_->ErrorText));
}

void TNvxJobRun::ExecuteCode(std::string_view Code, TNvxVariant& Value, bool Placed) {
  if (solver_ == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  // The quickest way comes first. A false result means only that nothing was computed here, and
  // the solver then does the work.
  if (Placed && ComputeArithmetic(Code, Value)) return;
  uint16_t level = 0;
  int32_t position = 1;
  int16_t error = 0;
  // Kept code is looked up for placed text only. Other text, or a lookup that gives null, is
  // copied into operand_ and executed from there.
  if (TNvxKeptCode* kept = Placed ? owner_.keptCodes_.Of(Code) : nullptr) {
    error = NvxExecuteKeptInContext(*solver_, *kept, solverContext_, 0, level, Value, position);
  } else {
    operand_.assign(Code);
    error = solver_->ExecuteInContext(0, operand_, level, Value, solverContext_, TNvxCoreSolver::kModeRun, position);
  }
  if (error > 0) Fail(error, NvxWideToAnsi(solver_->ErrorText));
}

bool TNvxJobRun::ComputeArithmetic(std::string_view Code, TNvxVariant& Value) {
  // The text's address is part of the lookup key, so a view without one cannot be looked up.
  if (Code.data() == nullptr) return false;
  TNvxCoreVariables* store = solver_->Variables();
  const std::optional<TNvxVariableArithmetic>* arithmetic =
      store != nullptr ? owner_.keptArithmetic_.Of(Code.data(), Code, [Code] {
        // end is counted from 1 and points just past what was read. For a text of 7 bytes only 8
        // means all of it was read; 6 would leave bytes over, and the result is dropped. The empty
        // result is kept too, so such text is not read again each time.
        int32_t end = 0;
        auto read = TNvxVariableArithmetic::Read(Code, 1, end);
        // Only the whole operand: what follows an operation binds to it.
        if (end != static_cast<int32_t>(Code.size()) + 1) read.reset();
        return std::make_unique<std::optional<TNvxVariableArithmetic>>(std::move(read));
      })
                      : nullptr;
  return arithmetic != nullptr && arithmetic->has_value() && (*arithmetic)->Compute(*solver_, *store, Value);
}

void TNvxJobRun::EvaluateText(std::string_view Code) {
  // The local value keeps v_ as it was, and s_ changes only once the result has proved to be a
  // string.
  TNvxVariant value;
  ExecuteCode(Code, value);
  if (error_ != 0) return;
  if (value.Kind() != kEasyTypeString)
    return Fail(NvxErr::TypeMismatch, NvxWideToAnsi(EasyTypeName(value.Kind()) + u"->" + EasyTypeName(kEasyTypeString)));
  s_ = NvxWideToAnsi(value.Text());
  sPlaced_ = {};
}

void TNvxJobRun::AssignVariable(int16_t Number) {
  if (solver_ == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  int16_t error = 0;
  // The cast maps negative numbers to the upper half of the unsigned range: -1 becomes 65535.
  solver_->AssignVariable(static_cast<uint16_t>(Number), v_, error);
  if (error > 0) Fail(error, NvxWideToAnsi(solver_->ErrorText));
}

void TNvxJobRun::DefineVariable(int16_t Number) {
  std::string argument;
  if (const int16_t e = NvxDefineJobVariable(session_, Number, v_, argument)) Fail(e, argument);
}

void TNvxJobRun::DefineFromText() {
  std::string argument;
  const int16_t e = NvxDefineJobFormula(session_, s_, argument);
  sPlaced_ = {};
  if (e != 0) Fail(e, argument);
}

TNvxJobRun::TEnd TNvxJobRun::PrintSourceLine(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(m_.SourceLines.size())) {
    FailBadCode();
    return TEnd::AtOnce;
  }
  bool ends = false;
  // A false result has two meanings, told apart by ends: the line is skipped and the run goes on,
  // or the run ends at once.
  if (NvxReadyToPrintJobLine(m_, owner_.exit_, ends))
    m_.PrintOut.OutputText(m_.SourceLines[static_cast<size_t>(Index)]);
  return ends ? TEnd::AtOnce : TEnd::Running;
}

TNvxJobRun::TEnd TNvxJobRun::PrintLine() {
  bool ends = false;
  if (!NvxReadyToPrintJobLine(m_, owner_.exit_, ends)) return ends ? TEnd::AtOnce : TEnd::Running;
  std::string argument;
  if (const int16_t e = NvxPrintJobLine(m_, solver_, s_, sPlaced_, argument)) Fail(e, argument);
  return TEnd::Running;
}

void TNvxJobRun::ApplySettings(TEnd& End) {
  TNvxJobSettingsTarget target{m_.PrintOut, m_.Flags, solver_, &session_, m_.NewPage};
  const TNvxSettingsOutcome outcome = NvxApplyJobSettings(s_, false, target);
  if (outcome.Error != 0) Fail(outcome.Error, outcome.ErrorArgument);
  // Stop is honoured whether or not an error was reported; otherwise End keeps the caller's
  // Running.
  if (outcome.Stop) End = TEnd::AtOnce;
}

void TNvxJobRun::SetPrimaryTable(uint8_t Slot) {
  // The check comes before the change, so a refused slot leaves the primary table as it was.
  if (Slot == 0 || m_.Context.AccessorBySlot(Slot) == nullptr) return Fail(NvxErr::TableNotFound, std::to_string(Slot));
  m_.Context.SetPrimarySlot(Slot);
}

void TNvxJobRun::FieldAssignments(bool Append) {
  if (solver_ == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  // The solver is given a copy, so s_ keeps its text.
  operand_ = s_;
  int16_t error = 0;
  if (Append) {
    TNvxRltnSet slots{};
    solver_->RunFieldAssignments(operand_, false, error, slots, solverContext_);
  } else {
    // Mode 0 writes the record; the run pass (kModeRun) would only check the list.
    solver_->ModifyRecordIn(operand_, 0, error, solverContext_);
  }
  if (error > 0) Fail(error, NvxWideToAnsi(solver_->ErrorText));
}

void TNvxJobRun::DefineFont(std::string_view Definition) {
  std::string argument;
  if (const int16_t e = NvxDefineJobFont(m_.PrintOut, Definition, argument)) Fail(e, argument);
}

void TNvxJobRun::SelectFont(std::string_view Alias) {
  std::string argument;
  if (const int16_t e = NvxSelectJobFont(m_.PrintOut, Alias, true, argument)) Fail(e, argument);
}

void TNvxJobRun::Aggregates(const std::vector<std::string_view>& Items) {
  std::string argument;
  if (const int16_t e = NvxSetJobAggregates(session_, Items, argument)) Fail(e, argument);
}

void TNvxJobRun::EndOfLine() {
  if (!m_.Flags.SuppressNextLineEnd && m_.PrintOut.ReportFlag(NvxReportByte::PageBegun)) m_.PrintOut.NewLine();
  // The suppression covers one line end only, and is used up even where no page has begun.
  m_.Flags.SuppressNextLineEnd = false;
}

TNvxJobMachine::TUnitStart& TNvxJobMachine::UnitStart(int16_t Unit) {
  const auto at = static_cast<size_t>(Unit);
  // The table grows on demand: unit 5 in an empty table makes six entries, the others None. Growth
  // invalidates references returned before, so do not hold one across a nested run. Unit must not
  // be negative, since the cast would make it a huge index.
  if (at >= UnitStarts.size()) UnitStarts.resize(at + 1, TUnitStart::None);
  return UnitStarts[at];
}

void TNvxJobRun::RunUnit(int16_t Unit) {
  auto* store = dynamic_cast<TNvxCoreVariables*>(&Services().Variables());
  // Minus a unit: that unit's start code, where it was compiled, begins
  // here. It starts the unit; a unit started before in this run (by a run
  // this one is nested in) goes on at the end of its code.
  if (Unit < 0) {
    // -32768 has no positive counterpart in 16 bits, so it cannot name a unit.
    if (Unit == INT16_MIN) return FailBadCode();
    const auto number = static_cast<int16_t>(-Unit);
    TNvxJobMachine::TUnitStart& state = m_.UnitStart(number);
    // Only the first arrival falls through into the start code; Running and Started both take the
    // jump below.
    if (state == TNvxJobMachine::TUnitStart::None) {
      state = TNvxJobMachine::TUnitStart::Started;
      return;
    }
    const TNvxEasyUnit* unit = store != nullptr ? store->GetUnit(number) : nullptr;
    const int32_t end = unit != nullptr ? NvxDecodeJobSections(unit->Settings)[NvxJobSection::CodeEnd] : 0;
    // A missing unit gives end 0 and fails here. The jump goes forward only; end equal to pos_ is
    // allowed and skips nothing.
    if (end < pos_ || end > static_cast<int32_t>(code_.size())) return FailBadCode();
    pos_ = end;
    return;
  }
  const TNvxEasyUnit* unit = store != nullptr ? store->GetUnit(Unit) : nullptr;
  if (unit == nullptr) return FailBadCode();
  const TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  const int32_t start = NvxUnitCodeStart(sections);
  const int32_t end = sections[NvxJobSection::CodeEnd];
  // This is checked before depth or state changes, so a refusal leaves nothing to undo. Empty
  // code, with end equal to start, is refused too.
  if (start <= 0 || end <= start) return FailBadCode();
  // Modules never use themselves (the compile refuses it); code that makes
  // one run itself ends here, not in a stack overflow.
  if (owner_.unitDepth_ >= kNvxMaxUnitRunDepth) return Fail(NvxErr::ModuleUsesItself, "");
  // A unit starts once per run: what its users set in it since stays. Its
  // start code reached again while it runs runs itself.
  const TNvxJobMachine::TUnitStart state = m_.UnitStart(Unit);
  if (state == TNvxJobMachine::TUnitStart::Started) return;
  if (state == TNvxJobMachine::TUnitStart::Running) return Fail(NvxErr::ModuleUsesItself, "");
  m_.UnitStart(Unit) = TNvxJobMachine::TUnitStart::Running;
  ++owner_.unitDepth_;
  // This runs on every way out, so a unit whose code failed also counts as Started. The state is
  // looked up anew because nested runs may have grown the table.
  const TNvxScopeExit leave([this, Unit] {
    --owner_.unitDepth_;
    m_.UnitStart(Unit) = TNvxJobMachine::TUnitStart::Started;
  });
  TNvxVariant ignored;
  const int16_t ran = owner_.Execute(code_, start, ignored, end);
  owner_.exit_ = false; // an exit of the module's code ends that code only
  // An error already held by this run is kept. Otherwise the negative result is turned round: -12
  // gives error 12.
  if (ran < 0 && error_ == 0) {
    // The nested run reported its error and set the aborted flag.
    error_ = static_cast<int16_t>(-ran);
    errorArgument_ = Services().ErrorArg();
  }
}
