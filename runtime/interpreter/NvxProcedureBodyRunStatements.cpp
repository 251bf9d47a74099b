// Statements of a translated procedure body (NvxProcedureBodyRun.h): compiled
// statements, statements given as text, record statements, definitions, the
// primary table, a report's data statements and its data loops, run through
// the evaluator, the session's coder and the job statements the job
// interpreter runs (NvxJobStatements.h); a data loop runs through the
// interpreter's own loop.

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/interpreter/NvxJobStatements.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

void TNvxProcedureBodyRun::ExecuteCode(std::string_view Code, TNvxVariant& Value) {
  operand_.assign(Code);
  uint16_t level = 0;
  int32_t position = 1;
  const int16_t error = solver_.ExecuteInContext(0, operand_, level, Value, context_, TNvxCoreSolver::kModeRun, position);
  if (error > 0) Fail(error);
}

void TNvxProcedureBodyRun::EvaluateText(std::string_view Code) {
  TNvxVariant value;
  ExecuteCode(Code, value);
  if (error_ != 0) return;
  if (value.Kind() != kEasyTypeString)
    return Fail(NvxErr::TypeMismatch, NvxWideToAnsi(EasyTypeName(value.Kind()) + u"->" + EasyTypeName(kEasyTypeString)));
  s_ = NvxWideToAnsi(value.Text());
}

void TNvxProcedureBodyRun::RunText() {
  std::string argument;
  if (const int16_t e = NvxRunJobText(m_, &solver_, context_, s_, operand_, argument)) Fail(e, argument);
}

void TNvxProcedureBodyRun::CompileText() {
  std::string code, argument;
  if (const int16_t e = NvxCompileJobText(session_, m_.Context.PrimarySlot(), s_, code, argument)) Fail(e, argument);
  else s_ = std::move(code);
}

void TNvxProcedureBodyRun::FieldAssignments(bool Append) {
  operand_ = s_;
  int16_t error = 0;
  if (Append) {
    TNvxRltnSet slots{};
    solver_.RunFieldAssignments(operand_, false, error, slots, context_);
  } else {
    // Mode 0 writes the record; the run pass (kModeRun) would only check the list.
    solver_.ModifyRecordIn(operand_, 0, error, context_);
  }
  if (error > 0) Fail(error);
}

void TNvxProcedureBodyRun::DefineVariable(int16_t Number) {
  std::string argument;
  if (const int16_t e = NvxDefineJobVariable(session_, Number, v_, argument)) Fail(e, argument);
}

void TNvxProcedureBodyRun::DefineFromText() {
  std::string argument;
  if (const int16_t e = NvxDefineJobFormula(session_, s_, argument)) Fail(e, argument);
}

void TNvxProcedureBodyRun::SetPrimaryTable(uint8_t Slot) {
  if (Slot == 0 || m_.Context.AccessorBySlot(Slot) == nullptr) return Fail(NvxErr::TableNotFound, std::to_string(Slot));
  m_.Context.SetPrimarySlot(Slot);
}

void TNvxProcedureBodyRun::DataStatement(uint8_t Op) {
  std::string argument;
  int16_t error = 0;
  switch (Op) {
    case NvxJobOp::SetAccessPath: error = NvxSetJobAccessPath(m_.Context, s_, argument); break;
    case NvxJobOp::SetFilter: error = NvxSetJobFilter(m_.Context, s_, argument); break;
    case NvxJobOp::SetRelations: error = NvxSetJobRelations(session_, s_, argument); break;
    case NvxJobOp::SetIndex: error = NvxSetJobSortIndex(m_.Context, s_, argument); break;
    case NvxJobOp::SetSelection: error = NvxSetJobSelection(m_.PrintOut, s_, argument); break;
    default: break;
  }
  if (error != 0) Fail(error, argument);
}

void TNvxProcedureBodyRun::Aggregates(std::span<const std::string_view> Items) {
  std::string argument;
  if (const int16_t e = NvxSetJobAggregates(session_, Items, argument)) Fail(e, argument);
}

void TNvxProcedureBodyRun::DataLoop(int32_t Position) {
  std::string argument;
  TNvxVariant unused; // a loop returns no value
  std::string s;      // nor touches S
  TNvxJobRun run(interpreter_, code_, unused, s, operand_);
  if (const int16_t e = run.RunDataLoopAt(Position, c_, argument)) Fail(e, argument);
}
