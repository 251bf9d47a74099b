// Calls of the program's procedures, and the built-in function groups this
// evaluator does not offer yet.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"

// Calls of procedures run the body through the language runtime, which
// installs OnCallProcedure; the frame of the callee's locals is built and
// removed here.
void TNvxCoreSolver::EvalProcedureCall(TNvxVariant& Value) {
  uint16_t number = 0;
  if (!Read(ReadCodeWord, number) || number == 0) return;
  TNvxCoreVariables* store = Variables();
  TNvxEasyProc* procedure = store != nullptr ? store->GetProcedure(number) : nullptr;
  if (procedure == nullptr) return Fail(NvxErr::UnknownIdentifier, u"#" + NvxAnsiToWide(std::to_string(number)));
  // The name is converted only for the refusal's message, not per call.
  if (RunningTableText() && RefusedInTableText(NvxAnsiToWide(procedure->Name))) return;
  const int32_t objectHandle = NvxIsObjectType(Value.Kind()) ? Value.Handle() : 0;

  const int16_t callerUnit = store->CurrentUnitNumber();
  const uint16_t callerPending = store->BeginLocals(procedure->UnitNo);
  if (const int32_t made = store->InstantiateLocals(procedure->LocalDefs, true); made < 0)
    Fail(static_cast<int16_t>(-made));
  const bool strict = SetStrictTyping(procedure->IsStrict());
  if (!Failed()) EvalProcedureArguments(*procedure);
  const uint16_t callerFrame = store->EndLocals();
  Value.Clear();
  if (!Failed() && MayAct()) {
    const TNvxScopedValue<bool> single(singleFactor_, false);
    INvxSolverContext* context = CurrentEvalContext();
    // A statement replayed after its decoded run takes the outcome of the
    // call that run made, so that no body runs twice.
    int16_t result = 0;
    if (!ReplayedCall(Value, result)) {
      EndReplay();
      result = host_->OnCallProcedure(objectHandle, context != nullptr ? context->EngineContext() : nullptr, Value,
                                      number);
    }
    if (result != 0) Fail(static_cast<int16_t>(result < 0 ? -result : result));
  } else if (!Failed()) {
    Value.SetType(static_cast<uint16_t>(procedure->ResultType));
    Defer();
  }
  store->RestoreScope(callerUnit, callerPending, callerFrame);
  TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  SetStrictTyping(strict);
}

// The arguments of a call into the new locals: arrays and VAR parameters
// share the argument variable, the others take the value of an expression.
void TNvxCoreSolver::EvalProcedureArguments(TNvxEasyProc& Procedure) {
  const int32_t count = std::min<int32_t>(Procedure.ParamCount, static_cast<int32_t>(Procedure.LocalDefs.size()));
  // "P()" of a procedure without parameters compiles to empty brackets:
  // they belong to the call, or the rest of the expression would be lost.
  if (count == 0 && Peek() == NvxCode::Open && position_ + 1 <= CodeLength() &&
      static_cast<uint8_t>((*code_)[position_]) == NvxCode::Close) {
    position_ += 2;
    return;
  }
  for (int32_t i = 0; i < count && !Failed(); ++i) {
    const uint8_t separator = i == 0 ? NvxCode::Open : NvxCode::And;
    if (!Accept(separator)) return Fail(NvxErr::Expected, std::u16string(1, char16_t(separator)));
    const TNvxLocalVarDef& parameter = Procedure.LocalDefs[size_t(i)];
    if (parameter.Instances.empty()) return Fail(NvxErr::VariableExpected);
    const auto local = static_cast<uint16_t>(parameter.Instances.back());
    const bool isArray = parameter.Kind == kArrayKind;
    if (isArray) {
      // An array parameter always takes the argument's storage.
      uint16_t argument = 0;
      if (!ReadWholeArray(argument)) return;
      TNvxVariable* shared = store_->GetVariable(argument);
      TNvxVariable* target = store_->GetVariable(local);
      if (shared == nullptr || target == nullptr || !target->ShareValue(*shared)) return Fail(NvxErr::ArrayExpected);
      continue;
    }
    if ((parameter.Flags & kVarByReference) != 0) {
      if (!Accept(NvxCode::Variable)) return Fail(NvxErr::VariableExpected);
      uint16_t argument = 0;
      if (!Read(ReadCodeWord, argument)) return;
      // Differing kinds under strict typing are reported by CopyVariable and shared all the same.
      if (CopyVariable(local, argument) == NvxErr::VariableExpected) Fail(NvxErr::VariableExpected);
      continue;
    }
    TNvxVariant value;
    {
      const TNvxScopedValue<bool> single(singleFactor_, false);
      EvalExpression(value);
    }
    if (Failed()) return;
    if (value.IsEmpty()) return Fail(NvxErr::ExpressionHasNoValue);
    AssignVariable(local, value, errorCode_);
  }
  if (count > 0 && !Failed() && !Accept(NvxCode::Close)) Fail(NvxErr::Expected, u")");
}

// An array named whole (251, its number and its dimension count, no "["):
// false after recording 51.
bool TNvxCoreSolver::ReadWholeArray(uint16_t& Number) {
  uint8_t dimensions = 0;
  if (!Accept(NvxCode::ArrayElement) || !Read(ReadCodeWord, Number) || !Read(ReadCodeByte, dimensions) ||
      Peek() == NvxCode::OpenBracket) {
    Fail(NvxErr::ArrayExpected);
    return false;
  }
  return true;
}

