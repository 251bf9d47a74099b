// The evaluator's value rules: comparison, assignability, assignment to
// variables, and the language's error state.

#include <cmath>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxMessages.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxValueOrder.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxServices.h"

namespace {

// An object is either the general object kind or a class id, which starts at kFirstClassId; a kind
// at or above that number counts as an object here.
bool IsObjectKind(uint16_t Kind) { return Kind == kEasyTypeObject || Kind >= kFirstClassId; }

// Results of CompareVariants.
using NvxValueOrder::kEqual;
using NvxValueOrder::kGreater;
using NvxValueOrder::kLess;
using NvxValueOrder::Order;
using NvxValueOrder::OrderReals;
// Zero is free for this because failures come back as negated error numbers and the string
// comparison yields 1, 2 or 3. Callers must therefore test for zero and for negative results
// before reading an order from the number.
constexpr int16_t kUndetermined = 0;

// The number a Date, Time or Integer compares by.
int64_t StoredNumber(const TNvxVariant& V) { return V.Kind() == kEasyTypeReal ? 0 : V.Integer(); }

} // namespace

// ---------------------------------------------------------------------------
// Comparison

int16_t TNvxCoreSolver::CompareVariants(const TNvxVariant& Left, const TNvxVariant& Right, TNvxCollateFlags Flags) {
  // The order of the tests matters. Kinds without a usable value are sorted out first, then
  // objects and OLE objects, then left kinds with no order, so the code after them deals with six
  // left kinds. Pairs that need a conversion call this method again with one side replaced by a
  // temporary.
  const uint16_t l = Left.Kind();
  const uint16_t r = Right.Kind();
  const auto mismatch = [&] {
    // The text names both kinds in the order of the operands, and the number is negated so that it
    // cannot be taken for an order.
    ErrorText = EasyTypeName(l) + u"<->" + EasyTypeName(r);
    return static_cast<int16_t>(-NvxErr::TypeMismatch);
  };
  // This comes before the test for Any, so Empty against Any reports a missing value and not a
  // type mismatch.
  if (l == kEasyTypeEmpty || r == kEasyTypeEmpty) return static_cast<int16_t>(-NvxErr::ExpressionHasNoValue);
  if (l == kEasyTypeAny || r == kEasyTypeAny) return mismatch();
  // Nothing on the left gives no order whatever remains on the right, even an OLE object. The
  // reverse case, an OLE object against Nothing, is decided below.
  if (l == kEasyTypeNothing) return kUndetermined;
  if (IsObjectKind(l)) return mismatch();
  if (l == kEasyTypeOleObject) {
    // An OLE object holding a null pointer equals Nothing; one holding a pointer counts as
    // greater.
    if (r == kEasyTypeNothing) return Left.OleObject() == nullptr ? kEqual : kGreater;
    if (r != kEasyTypeOleObject) return mismatch();
    // Two OLE objects are equal when they are the same pointer. Less and greater follow the
    // addresses and say nothing about the contents.
    return Order(reinterpret_cast<intptr_t>(Left.OleObject()), reinterpret_cast<intptr_t>(Right.OleObject()));
  }
  const bool known = l == kEasyTypeInteger || l == kEasyTypeReal || l == kEasyTypeString || l == kEasyTypeTime ||
                     l == kEasyTypeDate || l == kEasyTypeDateTime;
  if (!known) return kUndetermined;
  if (r == kEasyTypeNothing) return kUndetermined;

  // A conversion of one side into a temporary, then the comparison again.
  const auto convertRight = [&](uint16_t Kind) -> int16_t {
    TNvxVariant converted;
    // The converted value must really have the wanted kind, as the repeated call relies on it to
    // reach a direct comparison. For example, Integer against Time becomes Integer against
    // Integer, and DateTime against Date becomes DateTime against DateTime, so the recursion ends
    // after one step.
    if (ConvertValue(converted, Right, false, Kind) < 0 || converted.Kind() != Kind) return mismatch();
    return CompareVariants(Left, converted, Flags);
  };
  const auto convertLeft = [&](uint16_t Kind) -> int16_t {
    TNvxVariant converted;
    if (ConvertValue(converted, Left, false, Kind) < 0 || converted.Kind() != Kind) return mismatch();
    return CompareVariants(converted, Right, Flags);
  };

  if (l == kEasyTypeString || r == kEasyTypeString) {
    // Text is compared with text alone: the string "5" against the Integer 5 is a mismatch, not a
    // conversion.
    if (l != r) return mismatch();
    const TNvxServices* services = Services();
    const std::u16string& a = Left.Text();
    const std::u16string& b = Right.Text();
    // The collation of the services is used when there are any; otherwise the free function
    // compares by the same flags.
    const int order = services != nullptr ? services->CompareWideStrings(a, b, Flags)
                                          : NvxCollateCompareW(a.data(), b.data(), static_cast<int32_t>(a.size()),
                                                               static_cast<int32_t>(b.size()), Flags);
    // The collation result is reduced to its sign and moved up by two, so -7 gives 1, 0 gives 2
    // and 5 gives 3. Without the shift, equal strings would return the number of kUndetermined.
    return static_cast<int16_t>((order < 0 ? -1 : order > 0 ? 1 : 0) + 2);
  }
  if (l == kEasyTypeDateTime) {
    if (r == kEasyTypeDateTime) return Order(CompareTimeStamps(Left.TimeStamp(), Right.TimeStamp()), 0);
    if (r == kEasyTypeInteger || r == kEasyTypeReal || r == kEasyTypeTime || r == kEasyTypeDate)
      return convertRight(kEasyTypeDateTime);
    return mismatch();
  }
  // A DateTime on the left has returned by now and strings are gone, so the left side is an
  // Integer, Real, Date or Time that can be raised to DateTime.
  if (r == kEasyTypeDateTime) return convertLeft(kEasyTypeDateTime);
  switch (l) {
    case kEasyTypeInteger:
    case kEasyTypeDate:
      if (r == kEasyTypeReal) return OrderReals(static_cast<double>(StoredNumber(Left)), Right.Real());
      if (r == kEasyTypeInteger || r == kEasyTypeDate) return Order(StoredNumber(Left), StoredNumber(Right));
      // A Time can be turned into a number for an Integer, but a Date and a Time share no scale,
      // so they mismatch in either order.
      if (r == kEasyTypeTime) return l == kEasyTypeInteger ? convertRight(kEasyTypeInteger) : mismatch();
      return mismatch();
    case kEasyTypeReal:
      if (r == kEasyTypeInteger || r == kEasyTypeDate)
        return OrderReals(Left.Real(), static_cast<double>(StoredNumber(Right)));
      if (r == kEasyTypeReal) return OrderReals(Left.Real(), Right.Real());
      if (r == kEasyTypeTime) return convertRight(kEasyTypeReal);
      return mismatch();
    default: // Time
      if (r == kEasyTypeTime) return Order(Left.Ticks(), Right.Ticks());
      // These two lines mirror the Integer and Real cases above: the Time is the side converted,
      // whichever side it stands on.
      if (r == kEasyTypeInteger) return convertLeft(kEasyTypeInteger);
      if (r == kEasyTypeReal) return convertLeft(kEasyTypeReal);
      return mismatch();
  }
}

// ---------------------------------------------------------------------------
// Assignability

bool TNvxCoreSolver::IsAssignable(uint16_t TargetKind, uint16_t ValueKind, bool Strict) {
  // Empty is refused before the wildcards below, so it cannot be assigned even to an Any target.
  if (TargetKind == kEasyTypeEmpty || ValueKind == kEasyTypeEmpty) return false;
  // Nothing fits every target left here, and an Any target takes every value kind left.
  if (ValueKind == kEasyTypeNothing || TargetKind == kEasyTypeAny) return true;
  const auto is = [ValueKind](std::initializer_list<uint16_t> Kinds) {
    for (uint16_t kind : Kinds)
      if (kind == ValueKind) return true;
    return false;
  };
  switch (TargetKind) {
    case kEasyTypeInteger:
      // Strict admits the kinds listed first; without it the lossy or reinterpreting ones are
      // added. A Real fits an Integer target only when Strict is false.
      return is({kEasyTypeInteger, kEasyTypeBit}) || (!Strict && is({kEasyTypeReal, kEasyTypeTime, kEasyTypeDate}));
    case kEasyTypeReal:
      return is({kEasyTypeInteger, kEasyTypeReal}) ||
             (!Strict && is({kEasyTypeTime, kEasyTypeDate, kEasyTypeDateTime}));
    case kEasyTypeString: return ValueKind == kEasyTypeString;
    case kEasyTypeTime: return ValueKind == kEasyTypeTime || (!Strict && is({kEasyTypeInteger, kEasyTypeReal}));
    case kEasyTypeDate: return ValueKind == kEasyTypeDate || (!Strict && is({kEasyTypeInteger, kEasyTypeReal}));
    case kEasyTypeDateTime:
      return is({kEasyTypeTime, kEasyTypeDate, kEasyTypeDateTime}) || (!Strict && is({kEasyTypeInteger, kEasyTypeReal}));
    case kEasyTypeOleObject:
    case kNvxVarIntList:
    case kEasyTypeBytes: return ValueKind == TargetKind;
    case kEasyTypeBit: return is({kEasyTypeInteger, kEasyTypeBit});
    default: break;
  }
  if (!IsObjectKind(TargetKind) || !IsObjectKind(ValueKind)) return false;
  const uint16_t target = EasyTypeToClassId(TargetKind);
  const uint16_t value = EasyTypeToClassId(ValueKind);
  // The classes may be related in either direction, so a variable of a base class takes a
  // descendant and the other way round. Two classes that merely share an ancestor do not match.
  // Only the kinds are examined, not the object held.
  return IsClassOrDescendant(value, target) || IsClassOrDescendant(target, value);
}

bool TNvxCoreSolver::AreCompatible(uint16_t KindA, uint16_t KindB) {
  // Either direction is enough: Integer and Real are compatible because a Real target strictly
  // takes an Integer, although the reverse fails.
  return IsAssignable(KindA, KindB, true) || IsAssignable(KindB, KindA, true);
}

// ---------------------------------------------------------------------------
// Variables

void TNvxCoreSolver::AssignVariable(uint16_t Number, const TNvxVariant& Value, int16_t& Error) {
  // Error goes in and out. An incoming -1 counts as no error, while a positive number is an error
  // from before the assignment and prevents it unless it is trapped.
  if (Error == -1) Error = 0;
  if (TrapErrors() && Error > 0) {
    // A trapped error moves into the language's error state, with ErrorText as its argument, and
    // is then cleared so that the assignment goes on.
    SetErrorNumber(Error, NvxWideToAnsi(ErrorText));
    Error = 0;
  }
  // Condition tests and the check passes of an evaluation change no variable.
  const bool checking = code_ != nullptr && mode_ < kModeEvaluate;
  if (testOnly_ || checking || Error > 0) return;
  TNvxVariable* variable = Variables() != nullptr ? Variables()->GetVariable(Number) : nullptr;
  // The kind is checked before the static_cast below, which would be invalid for any other sort of
  // variable.
  if (variable == nullptr || variable->Kind() != kSingleKind) {
    Error = NvxErr::VariableExpected;
    return;
  }
  auto* single = static_cast<TNvxSingleVariable*>(variable);
  if (single->HasFlag(kVarConstant)) {
    Error = NvxErr::ConstantAssignment;
    return;
  }
  single->Refresh();
  // The kind is read after Refresh, since every choice below depends on it.
  const uint16_t kind = single->ValueType;
  const uint16_t valueKind = Value.Kind();
  // A value without a kind of its own does not alter the variable's kind: the variable gets a
  // fresh variant set to that kind.
  if (valueKind == kEasyTypeEmpty || valueKind == kEasyTypeAny) {
    TNvxVariant zero;
    zero.SetType(kind);
    return single->SetValue(zero);
  }
  // No conversion is needed for the same kind, for an Any variable or for related classes, so the
  // value is stored as it is.
  if (valueKind == kind || kind == kEasyTypeAny || (IsObjectKind(kind) && IsObjectKind(valueKind) &&
                                                    IsAssignable(kind, valueKind, true))) {
    return single->SetValue(Value);
  }
  TNvxVariant converted;
  if (IsAssignable(kind, valueKind, true)) {
    // This is reached for pairs such as an Integer value and a Real variable, where the value
    // takes the variable's kind. ConvertValue reports failure as a negated number, so the sign is
    // turned back for Error.
    if (const int16_t result = ConvertValue(converted, Value, true, kind); result < 0) {
      Error = static_cast<int16_t>(-result);
      return;
    }
    return single->SetValue(converted);
  }
  if (StrictTyping()) {
    Error = NvxErr::TypeMismatch;
    ErrorText = EasyTypeName(valueKind) + u"->" + EasyTypeName(kind);
    return;
  }
  // Without strict typing the variable takes the value's kind: String, else Real.
  const uint16_t newKind = valueKind == kEasyTypeString ? kEasyTypeString : kEasyTypeReal;
  // A Real value for an Integer variable makes the variable Real, and an Integer value for a
  // String variable makes it Real too.
  if (const int16_t result = ConvertValue(converted, Value, true, newKind); result < 0) {
    Error = static_cast<int16_t>(-result);
    return;
  }
  // The type changes only after the conversion has succeeded, so a failure leaves the variable
  // with its old kind and value. It changes before SetValue so that the two agree.
  single->SetType(newKind);
  single->SetValue(converted);
}

int16_t TNvxCoreSolver::CopyVariable(uint16_t Target, uint16_t Source) {
  TNvxCoreVariables* store = Variables();
  TNvxVariable* target = store != nullptr ? store->GetVariable(Target) : nullptr;
  TNvxVariable* source = store != nullptr ? store->GetVariable(Source) : nullptr;
  if (target == nullptr || source == nullptr) return NvxErr::VariableExpected;
  int16_t result = 0;
  // A difference under strict typing is noted but does not stop the copy: the steps below still
  // run and the caller receives CopyKindsDiffer afterwards.
  if (StrictTyping() && (target->ValueType != source->ValueType || target->Kind() != source->Kind())) {
    ErrorText = EasyTypeName(source->ValueType) + u"->" + EasyTypeName(target->ValueType);
    result = NvxErr::CopyKindsDiffer;
  }
  if (target->HasFlag(kVarByReference)) {
    // A by-reference target shares the source's value instead of taking a copy, and its ValueType
    // has to follow the source.
    if (!target->ShareValue(*source)) return NvxErr::VariableExpected;
    target->ValueType = source->ValueType;
    return result;
  }
  TNvxVariant value;
  source->GetValue(value);
  target->SetValue(value);
  return result;
}

// ---------------------------------------------------------------------------
// The language's error state

namespace {

// The object of the system variable "Error", when it holds one of the error class.
TErrorEasyObject* ErrorObjectOf(TNvxCoreSolver& Solver, TNvxCoreVariables& Store) {
  // A null result is an ordinary outcome here: the variable may be absent, not single, hold no
  // object, or hold one of another class. The caller then does without the object.
  TNvxVariable* error = Store.GetSystemVariable(kSysError);
  TNvxSingleVariable* variable = error != nullptr ? error->AsSingle() : nullptr;
  if (variable == nullptr) return nullptr;
  TNvxVariant value;
  variable->GetValue(value);
  if (!IsObjectKind(value.Kind())) return nullptr;
  TEasyObject* object = Solver.ObjectOfHandle(value.Handle());
  return object != nullptr ? object->AsErrorObject() : nullptr;
}

// The error state from Code: with Formatted, Text is the argument of the
// message of Code, else the message itself.
void SetLanguageError(TNvxCoreSolver& Solver, int16_t Code, std::string_view Text, bool Formatted) {
  if (Code < 0) Code = 0; // a number with bit 15 set counts as none
  TNvxCoreVariables* store = Solver.Variables();
  if (store == nullptr) return;
  TErrorEasyObject* error = ErrorObjectOf(Solver, *store);
  if (Code == 0) {
    // Clearing touches only the error object; kSysFehler keeps the number stored last.
    if (error != nullptr) error->Clear();
    return;
  }
  std::string message;
  if (Code == NvxErr::RecordedErrorStands) {
    // The engine's last error stands for it.
    const TNvxServices* services = Solver.Services();
    // The engine keeps its code with the opposite sign, so -35 there becomes 35 here. Text is
    // ignored in this case, and without services the number is 0 with an empty message.
    Code = services != nullptr ? static_cast<int16_t>(-services->ErrorCode()) : int16_t{0};
    if (services != nullptr) message = Formatted ? services->GetErrorText() : services->ErrorArg();
  } else {
    message = Formatted ? NvxFormatEngineMessage(Code, Text) : std::string(Text);
  }
  // The number is stored before the object is tested, so it is available even when no error object
  // exists.
  store->SetSystemInteger(kSysFehler, Code);
  if (error == nullptr) return;
  // The limit applies to the ANSI bytes, so the message is cut before it is widened.
  if (message.size() > kShortStringMax) message.resize(kShortStringMax);
  error->SetError(Code, NvxAnsiToWide(message));
}

} // namespace

void TNvxCoreSolver::SetErrorNumber(int16_t Code, std::string_view Arg) { SetLanguageError(*this, Code, Arg, true); }

void TNvxCoreSolver::SetErrorText(int16_t Code, std::string_view Text) { SetLanguageError(*this, Code, Text, false); }
