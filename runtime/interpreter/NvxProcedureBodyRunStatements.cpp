// Statements of a translated procedure body (NvxProcedureBodyRun.h): compiled
// statements, statements given as text, record statements, definitions and
// the primary table, run through the evaluator, the session's coder and the
// variable store as the job interpreter runs them.

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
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
  TNvxCoder* coder = session_.Coder();
  if (coder == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  std::string code;
  TNvxRltnSet used{};
  if (const int16_t e = coder->CompileInSession(0, m_.Context.PrimarySlot(), NvxAnsiToWide(s_), used, code); e < 0) {
    if (!m_.Flags.TrapErrors) Fail(static_cast<int16_t>(-e), session_.Services().ErrorArg());
    return;
  }
  TNvxVariant value;
  ExecuteCode(code, value);
  // Error trapping passes over every failure of a text's statements.
  if (m_.Flags.TrapErrors && error_ != 0) {
    error_ = 0;
    errorArgument_.clear();
  }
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
  auto* store = dynamic_cast<TNvxCoreVariables*>(&session_.Services().Variables());
  if (store == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  if (const int16_t e = store->DefineVariable(Number, NvxWideToAnsi(v_.Text())); e < 0)
    Fail(static_cast<int16_t>(-e), "");
}

void TNvxProcedureBodyRun::DefineFromText() {
  auto* coder = dynamic_cast<TNvxCoreCoder*>(session_.Coder());
  if (coder == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "");
  int16_t error = 0;
  TNvxRltnSet relations{};
  (void)coder->DefineSourceVariable(0, s_, error, relations);
  if (error > 0) Fail(error, session_.Services().ErrorArg());
}

void TNvxProcedureBodyRun::SetPrimaryTable(uint8_t Slot) {
  if (Slot == 0 || m_.Context.AccessorBySlot(Slot) == nullptr) return Fail(NvxErr::TableNotFound, std::to_string(Slot));
  m_.Context.SetPrimarySlot(Slot);
}
