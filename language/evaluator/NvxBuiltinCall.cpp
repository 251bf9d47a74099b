// The evaluator's argument readers and error state as the built-in functions
// see them, and the table of built-in function groups.

#include "language/evaluator/NvxBuiltinCall.h"

#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

bool TNvxBuiltinCall::FunctionNumber(uint8_t& Number) { return solver_.Read(ReadCodeByte, Number); }

bool TNvxBuiltinCall::Argument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value) {
  if (solver_.Peek() != Byte) {
    // An optional argument other than an Integer is left out only where the list closes.
    if (Required || (Kind != kEasyTypeInteger && solver_.Peek() != NvxCode::Close))
      solver_.Fail(NvxErr::TooFewArguments);
    return false;
  }
  if (!solver_.ReadArgument(Byte, kEasyTypeAny, true, Value)) return false;
  if (Kind == kEasyTypeDateTime && Value.IsNull()) {
    Value.SetTimeStamp({});
    return true;
  }
  if (!solver_.IsAssignable(Kind, Value.Kind(), solver_.StrictTyping())) {
    solver_.FailTypes(Value.Kind(), u"->", Kind);
    return false;
  }
  if (const int16_t result = solver_.ConvertValue(Value, Value, false, Kind); result < 0) {
    solver_.Fail(static_cast<int16_t>(-result));
    return false;
  }
  return Value.Kind() == Kind || (solver_.FailTypes(Value.Kind(), u"->", Kind), false);
}

bool TNvxBuiltinCall::Integer(uint8_t Byte, int64_t& Value, bool Required) {
  return Into(Byte, kEasyTypeInteger, Required, Value, [](const TNvxVariant& V) { return V.Integer(); });
}

bool TNvxBuiltinCall::Real(uint8_t Byte, double& Value, bool Required) {
  return Into(Byte, kEasyTypeReal, Required, Value, [](const TNvxVariant& V) { return V.Real(); });
}

bool TNvxBuiltinCall::Text(uint8_t Byte, std::u16string& Value, bool Required) {
  return Into(Byte, kEasyTypeString, Required, Value, [](const TNvxVariant& V) { return V.Text(); });
}

bool TNvxBuiltinCall::DateTime(uint8_t Byte, TNvxTimeStampRec& Value) {
  return Into(Byte, kEasyTypeDateTime, true, Value, [](const TNvxVariant& V) { return V.TimeStamp(); });
}

bool TNvxBuiltinCall::Date(uint8_t Byte, int64_t& DayNumber) {
  return Into(Byte, kEasyTypeDate, true, DayNumber, [](const TNvxVariant& V) { return V.DayNumber(); });
}

bool TNvxBuiltinCall::Time(uint8_t Byte, int64_t& Ticks) {
  return Into(Byte, kEasyTypeTime, true, Ticks, [](const TNvxVariant& V) { return V.Ticks(); });
}

bool TNvxBuiltinCall::WholeVariable(uint8_t Byte, uint16_t& Number) {
  if (!solver_.Accept(Byte)) {
    solver_.Fail(NvxErr::TooFewArguments);
    return false;
  }
  if (solver_.Accept(NvxCode::Variable)) return solver_.Read(ReadCodeWord, Number);
  return solver_.ReadWholeArray(Number);
}

bool TNvxBuiltinCall::Close() { return solver_.ReadClose(); }

bool TNvxBuiltinCall::RefusedInTableText(std::u16string_view Name) { return solver_.RefusedInTableText(Name); }

bool TNvxBuiltinCall::EvaluateText(std::u16string_view Text, TNvxVariant& Value) {
  TNvxServices* services = solver_.Services();
  TNvxCoder* coder = services != nullptr ? services->Coder() : nullptr;
  if (coder == nullptr) { // no session, no compiler
    solver_.Fail(NvxErr::FeatureNotSupported, u"");
    return false;
  }
  INvxSolverContext* context = solver_.CurrentEvalContext();
  TNvxRltnSet used;
  std::string code;
  if (const int16_t result =
          coder->CompileInSession(0, context != nullptr ? context->PrimarySlot() : 0, Text, used, code);
      result < 0) {
    // The language's own compiler holds the error's text; another has none to give.
    const auto* own = dynamic_cast<TNvxCoderBase*>(coder);
    solver_.Fail(static_cast<int16_t>(-result), own != nullptr ? own->Scanner.ErrorText : std::u16string());
    return false;
  }
  const TNvxScopedValue<bool> single(solver_.singleFactor_, false);
  uint16_t level = 0;
  TNvxVariant result;
  const int16_t error = solver_.ExecuteWhole(solver_.currentObject_, code, level, result, solver_.mode_);
  solver_.RaiseLevel(level);
  if (error > 0) {
    solver_.Fail(error);
    return false;
  }
  Value = std::move(result);
  return true;
}

bool TNvxBuiltinCall::Failed() const noexcept { return solver_.Failed(); }
bool TNvxBuiltinCall::InRunPass() const noexcept { return solver_.InRunPass(); }
bool TNvxBuiltinCall::MayAct() const noexcept { return solver_.MayAct(); }
void TNvxBuiltinCall::Fail(int16_t Error) { solver_.Fail(Error); }
void TNvxBuiltinCall::Fail(int16_t Error, std::u16string Text) { solver_.Fail(Error, std::move(Text)); }
void TNvxBuiltinCall::Defer() noexcept { solver_.Defer(); }
void TNvxBuiltinCall::RaiseLevel(uint16_t Level) noexcept { solver_.RaiseLevel(Level); }

namespace {

TNvxBuiltinGroups builtinGroups;

} // namespace

void NvxSetBuiltinGroups(const TNvxBuiltinGroups& Groups) noexcept { builtinGroups = Groups; }

const TNvxBuiltinGroups& NvxBuiltinGroups() noexcept { return builtinGroups; }
