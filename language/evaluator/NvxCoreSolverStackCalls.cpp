// Calls through the argument stack: members of language objects (read,
// written or called), members of global classes and routines in outside
// libraries. The arguments become cells of a TUserStack; after the call the
// cells of VAR parameters are written back into their variables and the
// result cell becomes the value.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/external/NvxExtCalls.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// The kinds of stack call.
constexpr uint8_t kCallExternal = 231;
constexpr uint8_t kCallGlobal = 232;
constexpr uint8_t kCallRead = 233;
constexpr uint8_t kCallWrite = 234;
constexpr uint8_t kCallMethod = 235;

// "T-Eingabe" among the system variables.
constexpr int32_t kTInputSystemIndex = 9;

// Dates before the year 1 that a routine cannot take.
constexpr int64_t kFirstDayNumber = 367;
constexpr int32_t kFirstPackedDate = kNvxDateOfYearOne;

std::u16string NumberText(int32_t Number) { return NvxAnsiToWide(std::to_string(Number)); }

} // namespace

uint8_t TNvxCoreSolver::StackCallKind(uint8_t Operand, bool Assigning) noexcept {
  switch (Operand) {
    case NvxCode::External: return kCallExternal;
    case NvxCode::GlobalMember: return kCallGlobal;
    case NvxCode::Method: return kCallMethod;
    default: return Assigning ? kCallWrite : kCallRead;
  }
}

bool TNvxCoreSolver::StackCallOnObject(uint8_t Kind) noexcept { return Kind >= kCallRead; }

bool TNvxCoreSolver::StackResultIsValue(uint16_t ResultType) noexcept {
  return NvxIsObjectType(ResultType) || (ResultType >= kEasyTypeInteger && ResultType <= kEasyTypeDateTime);
}

void TNvxCoreSolver::EvalStackCall(uint8_t Operand, TNvxVariant& Value) {
  uint16_t number = 0;
  if (!Read(ReadCodeWord, number)) return;
  if (RefusedInTableText(Operand == NvxCode::External       ? u"DllProc"
                         : Operand == NvxCode::GlobalMember ? u"Host"
                                                            : u"Member"))
    return;
  const uint8_t kind = StackCallKind(Operand, Operand == NvxCode::Property && Accept(NvxCode::Assign));
  TMemberAttributes attributes;
  if (!StackCallAttributes(kind, number, Value, attributes)) return;
  const int32_t handle = StackCallOnObject(kind) ? Value.Handle() : 0;
  const std::vector<TEasyMemberSignature>& signature = attributes.Signature;
  const uint16_t resultType = signature.empty() ? uint16_t{0} : signature[0].ValueType;

  TUserStackBuilder builder;
  builder.Begin();
  if (!PushStackCell(builder, resultType) || !Pushed(builder.PushInt64(handle))) return;

  // The arguments, each with what its cell gives back after the call.
  std::vector<TStackArgument> arguments;
  arguments.reserve(signature.size());
  bool anyPresent = false;
  for (size_t i = 1; i < signature.size() && !Failed(); ++i) {
    const uint8_t separator = i == 1 ? NvxCode::Open : NvxCode::And;
    bool present = false;
    if (kind == kCallWrite) {
      present = true; // the assigned value, after ":=" already read
    } else if (static_cast<int32_t>(i) > attributes.RequiredArgCount) {
      present = Accept(separator);
    } else if (!(present = Accept(separator))) {
      return Fail(NvxErr::TooFewArguments);
    }
    anyPresent = anyPresent || present;
    TStackArgument argument;
    if (!PushStackArgument(builder, signature[i], present, argument)) return;
    arguments.push_back(argument);
  }
  if (Failed()) return;
  if (anyPresent && kind != kCallWrite && !Accept(NvxCode::Close)) return Fail(NvxErr::Expected, u")");

  const bool calling = MayAct();
  if (calling && replayNext_ < replayEnd_) {
    // A statement replayed after its decoded run: the call was made there.
    const TNvxVariant before = Value;
    TakeOutcome(replayNext_++, Value);
    if (Failed() || !StackResultIsValue(resultType)) Value = before;
    return;
  }
  if (calling) {
    EndReplay(); // it calls for real: what follows was not logged
    TUserStack stack = builder.Stack();
    Guarded([&] { CallStackTarget(kind, number, handle, stack); });
    PopStackArguments(builder, arguments);
  }
  if (!Failed()) {
    while (builder.Count() > 1) builder.Pop(); // the arguments left and the object cell
    PopStackResult(builder, resultType, Value);
  }
  builder.Clear();
  if (!calling) Defer();
}

// The member attributes of a stack call into Attributes (for a property
// assignment rewritten to take the value as its one argument): false after
// recording the error.
bool TNvxCoreSolver::StackCallAttributes(uint8_t Kind, uint16_t Number, const TNvxVariant& Value,
                                         TMemberAttributes& Attributes) {
  const TMemberAttributes* found = nullptr;
  try {
    if (Kind == kCallExternal) {
      TNvxServices* services = Services();
      TNvxCoreExternalCalls* calls = services != nullptr ? TNvxCoreExternalCalls::Of(*services) : nullptr;
      if (calls != nullptr && calls->GetRoutineAttributes(kCallExternal, Number, Attributes)) found = &Attributes;
    } else if (Kind == kCallGlobal) {
      found = MemberOfCode(Number);
    } else {
      found = GetMemberAttributes(EasyTypeToClassId(Value.Kind()), Number);
    }
    if (found != nullptr && found != &Attributes) Attributes = *found;
  } catch (...) {
    found = nullptr;
  }
  if (found == nullptr) {
    Fail(NvxErr::MethodOrPropertyNotFound, u"#" + NumberText(Number));
    return false;
  }
  if (Attributes.Signature.empty()) Attributes.Signature.emplace_back();
  if (Kind == kCallWrite) {
    Attributes.Signature.resize(2);
    Attributes.Signature[1] = Attributes.Signature[0];
    Attributes.Signature[0] = TEasyMemberSignature{};
    Attributes.RequiredArgCount = 1;
  }
  if (static_cast<int32_t>(Attributes.Signature.size()) - 1 > kUserStackMaxArguments) {
    Fail(NvxErr::ExpressionTooLongOrDeep);
    return false;
  }
  return true;
}

// A push's result: false after recording its error (60 for a full stack, 99).
bool TNvxCoreSolver::Pushed(int16_t Result) {
  if (Result < 0) Fail(static_cast<int16_t>(-Result));
  return Result >= 0;
}

// The result cell for a result type: numbers as 64-bit integers or reals, a
// text cell, or an empty cell for none.
bool TNvxCoreSolver::PushStackCell(TUserStackBuilder& Builder, uint16_t ResultType) {
  switch (ResultType) {
    case kEasyTypeReal:
    case kEasyTypeDateTime: return Pushed(Builder.PushReal(0));
    case kEasyTypeString: return Pushed(Builder.PushText(u""));
    case kEasyTypeEmpty:
      if (!Pushed(Builder.PushInt64(0))) return false;
      Builder.Top() = TUserStackCell{};
      return true;
    default: return Pushed(Builder.PushInt64(0));
  }
}

// One argument's cell by its parameter (Present: the argument stands in the
// code). False after recording an error, with nothing pushed for it.
bool TNvxCoreSolver::PushStackArgument(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter,
                                       bool Present, TStackArgument& Argument) {
  const uint16_t type = Parameter.ValueType;
  const bool byReference = Parameter.Mode == kEasyParamByReference;
  if (Parameter.Dimensions != 0) return PushArrayArgument(Builder, Parameter, Present, Argument);
  if (NvxIsObjectType(type) || type == kClassIdAny) {
    if (!Present) return Pushed(Builder.PushInt64(0));
    TNvxVariant object;
    {
      const TNvxScopedValue<bool> single(singleFactor_, false);
      EvalExpression(object);
    }
    if (Failed()) return false;
    if (!NvxIsObjectType(object.Kind())) {
      FailTypes(object.Kind(), u"->", type);
      return false;
    }
    return Pushed(Builder.PushInt64(object.Handle()));
  }
  if (type < kEasyTypeInteger || type > kEasyTypeDateTime) {
    Fail(NvxErr::TypeMismatch, EasyTypeName(type));
    return false;
  }
  if (!Present) return PushAbsentArgument(Builder, type, byReference, Argument);

  TNvxVariant value;
  uint16_t variable = 0;
  if (byReference) {
    if (!Accept(NvxCode::Variable)) {
      Fail(NvxErr::VariableExpected);
      return false;
    }
    if (!Read(ReadCodeWord, variable)) return false;
    ReadVariable(variable, value);
    if (Failed()) return false;
    ReplayRead(value);
    if (!IsAssignable(type, value.Kind(), StrictTyping()) || ConvertValue(value, value, false, type) < 0) {
      FailTypes(value.Kind(), u"->", type);
      return false;
    }
    Argument = {TStackArgument::TBack::Scalar, variable, type};
  } else if (!(type == kEasyTypeString && ReadMemoArgument(value)) && !EvalArgumentAs(type, value)) {
    return false;
  }
  if (Failed()) return false;
  return PushArgumentValue(Builder, Parameter, value, variable);
}

// The cell of a scalar argument left out: zero, an empty text, or for a VAR
// text the input variable's text (the callee's text lands there).
bool TNvxCoreSolver::PushAbsentArgument(TUserStackBuilder& Builder, uint16_t Type, bool ByReference,
                                        TStackArgument& Argument) {
  if (Type == kEasyTypeString && ByReference) {
    // The callee's text lands in "T-Eingabe".
    const auto input = static_cast<uint16_t>(TNvxCoreVariables::SystemVariableNumber(kTInputSystemIndex));
    TNvxVariant text;
    if (store_ != nullptr) {
      if (TNvxVariable* variable = store_->GetVariable(input)) variable->GetValue(text);
    }
    Argument = {TStackArgument::TBack::Scalar, input, Type};
    return Pushed(Builder.PushTaggedText(input, text.Kind() == kEasyTypeString ? text.Text() : u""));
  }
  if (Type == kEasyTypeReal || Type == kEasyTypeDateTime) return Pushed(Builder.PushReal(0));
  if (Type == kEasyTypeString) return Pushed(Builder.PushText(u""));
  return Pushed(Builder.PushInt64(0));
}

// A scalar argument's value (of the parameter's type) as its cell; Variable
// (non-zero for a VAR parameter) tags the cell to be written back. A date
// before the year 1 is refused in the run pass.
bool TNvxCoreSolver::PushArgumentValue(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter,
                                       const TNvxVariant& Value, uint16_t Variable) {
  const uint16_t type = Parameter.ValueType;
  const bool byReference = Parameter.Mode == kEasyParamByReference;
  if (MayAct() && ((type == kEasyTypeDate && Value.DayNumber() < kFirstDayNumber) ||
                   (type == kEasyTypeDateTime && Value.TimeStamp().Date < kFirstPackedDate))) {
    Fail(NvxErr::InvalidParameterValue, NvxAnsiToWide(Parameter.Name));
    return false;
  }
  switch (type) {
    case kEasyTypeReal:
      return Pushed(byReference ? Builder.PushTaggedReal(Variable, Value.Real()) : Builder.PushReal(Value.Real()));
    case kEasyTypeDateTime: {
      const double stamp = NvxTimeStampToDouble(Value.TimeStamp());
      return Pushed(byReference ? Builder.PushTaggedReal(Variable, stamp) : Builder.PushReal(stamp));
    }
    case kEasyTypeString:
      return Pushed(byReference ? Builder.PushTaggedText(Variable, Value.Text()) : Builder.PushText(Value.Text()));
    default: // Integer, Time (ticks), Date (day number)
      return Pushed(byReference ? Builder.PushTaggedInt64(Variable, Value.Integer())
                                : Builder.PushInt64(Value.Integer()));
  }
}

// A text argument that is a memo column alone: the memo's whole text (the
// column's own value is only its mark). False when the argument is anything
// else, with nothing read.
bool TNvxCoreSolver::ReadMemoArgument(TNvxVariant& Value) {
  int32_t at = position_;
  TNvxFieldRef field;
  if (Peek() != NvxCode::Field || ReadCodeField(CodeView(), at, field) != 0) return false;
  const int32_t next = at <= CodeLength() ? static_cast<uint8_t>((*code_)[size_t(at - 1)]) : -1;
  if (next != NvxCode::And && next != NvxCode::Close) return false;
  const auto column = static_cast<int16_t>(field.Column);
  INvxSolverAccessor* accessor = SlotAccessor(field.Slot);
  if (accessor == nullptr || accessor->Relation().GetColumnType(column) != ctMemo) return false;
  position_ = at;
  RaiseLevel(ContextIndexOfSlot(field.Slot));
  Value.SetString(u"");
  if (!InRunPass()) return true;
  TNvxRelation& relation = accessor->Relation();
  std::string text;
  const int32_t block = relation.GetBlockRef(accessor->RecordBuffer(), column);
  if (block != 0) {
    if (const TNvxResult read = relation.ReadMemo(column, block, text, false, -1); read.Failed())
      Fail(static_cast<int16_t>(-read.Raw()));
  }
  Value.SetString(NvxAnsiToWide(text));
  return true;
}

// An array argument: an array variable of the parameter's element type and
// dimension count, passed whole as a tagged cell of Integer or Real elements.
// Arrays of other element types have no cell form and are refused with 51.
bool TNvxCoreSolver::PushArrayArgument(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter,
                                       bool Present, TStackArgument& Argument) {
  const uint16_t type = Parameter.ValueType;
  if (!Present) return Pushed(Builder.PushInt64(0));
  if (type != kEasyTypeInteger && type != kEasyTypeReal) {
    Fail(NvxErr::ArrayExpected);
    return false;
  }
  uint16_t number = 0;
  return ReadWholeArray(number) && PushWholeArray(Builder, Parameter, number, Argument);
}

// Array Number whole as the parameter's cell (its element type and
// dimension count checked): false after recording 51.
bool TNvxCoreSolver::PushWholeArray(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter,
                                    uint16_t Number, TStackArgument& Argument) {
  const uint16_t type = Parameter.ValueType;
  TNvxArrayVariable* array = store_ != nullptr ? store_->ArrayOf(Number) : nullptr;
  // The dimension count is read as a value: a VAR array comes back with one
  // dimension, and a replayed statement checks the count its decoded run saw.
  TNvxVariant dimensions;
  dimensions.SetInteger(array != nullptr ? array->Bounds().DimensionCount : 0);
  LogRead(dimensions);
  ReplayRead(dimensions);
  const bool fits = array != nullptr && array->ValueType == type &&
                    (Parameter.Dimensions < 0 || dimensions.Integer() == Parameter.Dimensions);
  if (!fits) {
    Fail(NvxErr::ArrayExpected);
    return false;
  }
  // Only a VAR array takes back what the callee left in the cell.
  if (Parameter.Mode == kEasyParamByReference) Argument = {TStackArgument::TBack::Array, Number, type};
  const int64_t count = array->ElementCount();
  std::array<int64_t, 1> at{};
  TNvxVariant element;
  if (type == kEasyTypeInteger) {
    std::vector<int64_t> values(static_cast<size_t>(count));
    for (at[0] = 0; at[0] < count; ++at[0]) values[size_t(at[0])] = ElementOf(*array, at[0], element).Integer();
    return Pushed(Builder.PushTaggedInt64Array(Number, values));
  }
  std::vector<double> values(static_cast<size_t>(count));
  for (at[0] = 0; at[0] < count; ++at[0]) values[size_t(at[0])] = ElementOf(*array, at[0], element).Real();
  return Pushed(Builder.PushTaggedRealArray(Number, values));
}

// Element N of an array in storage order (the array seen as one dimension).
const TNvxVariant& TNvxCoreSolver::ElementOf(const TNvxArrayVariable& Array, int64_t N, TNvxVariant& Element) {
  const TNvxArrayBounds& bounds = Array.Bounds();
  std::array<int64_t, TNvxArrayBounds::kMaxDimensions> indexes{};
  // The last dimension varies fastest.
  for (int d = bounds.DimensionCount - 1; d >= 0; --d) {
    const int64_t extent = int64_t{bounds.Bound[size_t(d)]} + 1;
    indexes[size_t(d)] = extent > 0 ? N % extent : 0;
    N = extent > 0 ? N / extent : 0;
  }
  Element.Clear();
  (void)Array.GetElement(std::span<const int64_t>(indexes.data(), bounds.DimensionCount), Element);
  return Element;
}

void TNvxCoreSolver::CallStackTarget(uint8_t Kind, uint16_t Number, int32_t Handle, TUserStack& Stack) {
  if (Kind == kCallGlobal) {
    if (const int16_t result = CallGlobalMember(Number, Stack, false); result < 0)
      Fail(static_cast<int16_t>(-result), ObjectText(GlobalHandleOfCode(Number)));
    return;
  }
  if (Kind == kCallExternal) {
    TNvxCoreExternalCalls* routines = TNvxCoreExternalCalls::Of(*Services());
    hvPrecondition(routines != nullptr, "outside routines are called through the language's registry");
    TNvxCoreExternalCalls& calls = *routines;
    const int16_t result = calls.CallRoutine(kCallExternal, Number, Stack);
    if (result == 0) return;
    const TFunction* routine = calls.Routine(Number);
    const std::u16string name = routine != nullptr ? NvxAnsiToWide(routine->Attributes.Name) : NumberText(Number);
    Fail(result == kRoutineNotFound ? NvxErr::ExternalRoutineNotFound : NvxErr::ExternalRoutineFailed, name);
    return;
  }
  if (Handle <= 0) return Fail(NvxErr::InvalidObjectReference);
  const int16_t result =
      Kind == kCallRead ? ReadMember(Handle, Number, false, Stack) : CallMember(Handle, Number, false, Stack);
  if (result < 0) Fail(static_cast<int16_t>(-result), ObjectText(Handle));
}

// Writes the cells of VAR parameters back into their variables, from the last
// argument to the first; the other argument cells are dropped.
void TNvxCoreSolver::PopStackArguments(TUserStackBuilder& Builder, std::span<const TStackArgument> Arguments) {
  for (auto it = Arguments.rbegin(); it != Arguments.rend(); ++it) {
    if (it->Back == TStackArgument::TBack::None || Failed()) {
      Builder.Pop();
      continue;
    }
    if (it->Back == TStackArgument::TBack::Array) {
      PopArrayArgument(Builder, *it);
      continue;
    }
    TNvxVariant value;
    Builder.PopTaggedValue(value);
    if (!ValueOfCell(it->Type, value)) continue;
    AssignVariable(it->Variable, value, errorCode_);
  }
}

// A returned array: the variable becomes one dimension of as many elements.
void TNvxCoreSolver::PopArrayArgument(TUserStackBuilder& Builder, const TStackArgument& Argument) {
  TNvxArrayVariable* array = store_ != nullptr ? store_->ArrayOf(Argument.Variable) : nullptr;
  std::vector<int64_t> integers;
  std::vector<double> reals;
  if (Argument.Type == kEasyTypeInteger)
    Builder.PopTaggedInt64Array(integers);
  else
    Builder.PopTaggedRealArray(reals);
  const size_t count = Argument.Type == kEasyTypeInteger ? integers.size() : reals.size();
  if (array == nullptr || array->Storage() == nullptr) return Fail(NvxErr::ArrayExpected);
  if (const int16_t result = array->Storage()->RedimOneDimension(static_cast<int64_t>(count)); result < 0)
    return Fail(static_cast<int16_t>(-result));
  std::array<int64_t, 1> at{};
  TNvxVariant element;
  for (size_t i = 0; i < count; ++i) {
    at[0] = static_cast<int64_t>(i);
    if (Argument.Type == kEasyTypeInteger)
      element.SetInteger(integers[i]);
    else
      element.SetReal(reals[i]);
    if (const int16_t result = array->SetElement(at, element); result < 0) return Fail(static_cast<int16_t>(-result));
  }
}

// A cell's number or text as a value of the parameter's type: false after
// recording a mismatch.
bool TNvxCoreSolver::ValueOfCell(uint16_t Type, TNvxVariant& Value) {
  const uint16_t cellKind = Type == kEasyTypeReal || Type == kEasyTypeDateTime ? kEasyTypeReal
                            : Type == kEasyTypeString                          ? kEasyTypeString
                                                                               : kEasyTypeInteger;
  if (Value.Kind() != cellKind) {
    FailTypes(Value.Kind(), u"->", Type);
    return false;
  }
  switch (Type) {
    case kEasyTypeTime: Value.SetTime(Value.Integer()); break;
    case kEasyTypeDate: Value.SetDate(Value.Integer()); break;
    case kEasyTypeDateTime: Value.SetTimeStamp(NvxDoubleToTimeStamp(Value.Real())); break;
    default: break;
  }
  return true;
}

// The result cell (the only one left) as the value; no result type leaves
// the value as it was.
void TNvxCoreSolver::PopStackResult(TUserStackBuilder& Builder, uint16_t ResultType, TNvxVariant& Value) {
  if (Builder.Count() == 0) return;
  if (NvxIsObjectType(ResultType)) return Value.SetObject(ResultType, static_cast<int32_t>(Builder.PopInt64()));
  switch (ResultType) {
    case kEasyTypeInteger: return Value.SetInteger(Builder.PopInt64());
    case kEasyTypeReal: return Value.SetReal(Builder.PopReal());
    case kEasyTypeString: return Value.SetString(Builder.PopText());
    case kEasyTypeTime: return Value.SetTime(Builder.PopInt64());
    case kEasyTypeDate: return Value.SetDate(Builder.PopInt64());
    case kEasyTypeDateTime: return Value.SetTimeStamp(NvxDoubleToTimeStamp(Builder.PopReal()));
    default: Builder.Pop(); return;
  }
}
