// The evaluator's argument readers and error state as the built-in functions
// see them, and the table of built-in function groups.

#include "language/evaluator/NvxBuiltinCall.h"

#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

// A decoded call already carries its number in the state; the walker reads it as the byte after
// the group byte. Either way the number must be known before any argument is read, because
// ActsAfterClose is looked up from it here and both EffectPoint and Close go by that flag.
bool TNvxBuiltinCall::FunctionNumber(uint8_t& Number) {
  if (state_ != nullptr && state_->Code != nullptr) {
    Number = state_->Number;
  } else if (!solver_.Read(ReadCodeByte, Number)) {
    return false;
  }
  if (state_ != nullptr) {
    const TNvxBuiltinGroups& groups = NvxBuiltinGroups();
    // Without a registered predicate the flag is false, so the member's first question is its
    // effect point.
    state_->ActsAfterClose = groups.ActsAfterClose != nullptr && groups.ActsAfterClose(state_->Group, Number);
  }
  return true;
}

// Derived from how many arguments are consumed: for "f(a, b)" Next is 0 before a, giving "(", and
// 1 before b, giving ",".
uint8_t TNvxBuiltinCall::NextByte() const noexcept { return state_->Next == 0 ? NvxCode::Open : NvxCode::And; }

// Missing is settled first, so a false result with Missing unset means the call was handed back,
// the evaluation failed or the node gave no value. Next moves on before the node is evaluated, so
// a failed node counts as consumed.
bool TNvxBuiltinCall::DecodedArgument(TNvxVariant& Value, bool& Missing) {
  Missing = state_->Next >= state_->ArgumentCount;
  if (Missing || state_->HandedBack) return false;
  const int32_t node = state_->Arguments[state_->Next++];
  Value.Clear();
  return solver_.EvalDecoded(*state_->Code, node, Value) && !Value.IsEmpty();
}

void TNvxBuiltinCall::HandBack() {
  state_->HandedBack = true;
  solver_.Fail(NvxErr::SyntaxError); // stops the group; the decoded run takes it back
}

// Typed reader behind Into. The decoded branch accepts a value only if it already has the wanted
// kind; the walker's branch converts it. A false result without a pending error means that an
// optional argument was left out.
bool TNvxBuiltinCall::Argument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value) {
  if (state_ != nullptr && state_->Code != nullptr) {
    // The argument node of the walker's byte, of the very kind asked for:
    // another kind (which the walker converts or refuses) hands back; one
    // left out where the list closes is left out as the walker leaves it.
    // Without brackets the walker reads what follows the call: its own.
    const bool expected = state_->Bracketed && Byte == NextByte();
    bool missing = false;
    if (expected && DecodedArgument(Value, missing)) {
      if (Kind == kEasyTypeDateTime && Value.IsNull()) {
        Value.SetTimeStamp({});
        return true;
      }
      if (Value.Kind() == Kind) return true;
    } else if (expected && missing && !Required) {
      return false;
    }
    HandBack();
    return false;
  }
  if (solver_.Peek() != Byte) {
    // An optional argument other than an Integer is left out only where the list closes.
    if (Required || (Kind != kEasyTypeInteger && solver_.Peek() != NvxCode::Close))
      solver_.Fail(NvxErr::TooFewArguments);
    return false;
  }
  // Read as kind Any first, so that Null can still be recognized for a DateTime and the error text
  // can name the kind the expression really had.
  if (!solver_.ReadArgument(Byte, kEasyTypeAny, true, Value)) return false;
  if (Kind == kEasyTypeDateTime && Value.IsNull()) {
    Value.SetTimeStamp({});
    return true;
  }
  if (!solver_.IsAssignable(Kind, Value.Kind(), solver_.StrictTyping())) {
    solver_.FailTypes(Value.Kind(), u"->", Kind);
    return false;
  }
  // Value is both source and target. Conversion errors come back negative, while Fail takes the
  // positive code.
  if (const int16_t result = solver_.ConvertValue(Value, Value, false, Kind); result < 0) {
    solver_.Fail(static_cast<int16_t>(-result));
    return false;
  }
  // A conversion can succeed and still leave another kind; the getters passed to Into rely on
  // exactly Kind, so that is a type error here.
  return Value.Kind() == Kind || (solver_.FailTypes(Value.Kind(), u"->", Kind), false);
}

// Unlike Argument, this does not insist on the resulting kind. The decoded branch passes the
// evaluated node through ArgumentAs, the same step that ReadArgument ends with in the walker.
bool TNvxBuiltinCall::Converted(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value) {
  if (!Decoded()) return solver_.ReadArgument(Byte, Kind, Required, Value);
  if (Failed()) return false; // the call hands back: the walker reads on
  const bool expected = state_->Bracketed && Byte == NextByte();
  bool missing = false;
  if (expected && DecodedArgument(Value, missing)) return solver_.ArgumentAs(Kind, Value);
  if (expected && missing && !Required) return false;
  HandBack();
  return false;
}

bool TNvxBuiltinCall::ShortText(std::string& Text) {
  if (!Decoded()) return solver_.Read(ReadCodeShortString, Text);
  Text = state_->Code->FieldList(state_->Text);
  return true;
}

// The typed readers return true for an optional argument left out, and Value then keeps what the
// caller put there. Preset the default before the call.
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

// Only looks ahead and consumes nothing. A call without brackets simply has no first argument, so
// asking for "(" there is a plain no; any other mismatch hands back.
bool TNvxBuiltinCall::DecodedFollows(uint8_t Byte) {
  if (Byte == NvxCode::Open && !state_->Bracketed) return false;
  if (state_->Bracketed && Byte == NextByte()) return state_->Next < state_->ArgumentCount;
  HandBack();
  return false;
}

bool TNvxBuiltinCall::DecodedAny(uint8_t Byte, TNvxVariant& Value) {
  bool missing = false;
  if (state_->Bracketed && Byte == NextByte() && DecodedArgument(Value, missing)) return true;
  HandBack();
  return false;
}

// A pure question: it neither moves Next nor hands back, so the caller can still read the argument
// in another way afterwards.
bool TNvxBuiltinCall::DecodedColumnFollows(uint8_t Byte, uint8_t& Slot, int16_t& Column) {
  if (!state_->Bracketed || Byte != NextByte() || state_->Next >= state_->ArgumentCount) return false;
  // The walker peeks at the argument's first operand, whatever follows it.
  const int32_t operand = state_->Code->Node(state_->Arguments[state_->Next]).Operand;
  if (operand < 0 || state_->Code->Node(operand).Op != TNvxDecodedNode::TOp::Field) return false;
  const TNvxDecodedNode& node = state_->Code->Node(operand);
  Slot = node.Slot;
  Column = node.Column;
  return true;
}

// Takes the number from the node without evaluating it. A plain variable counts only if the caller
// allows it and the node is marked Written.
bool TNvxBuiltinCall::DecodedWhole(uint8_t Byte, bool Variable, uint16_t& Number) {
  if (state_->Bracketed && Byte == NextByte() && state_->Next < state_->ArgumentCount && !state_->HandedBack) {
    const TNvxDecodedNode& node = state_->Code->Node(state_->Arguments[state_->Next]);
    const bool variable = Variable && node.Op == TNvxDecodedNode::TOp::Variable && node.Written;
    if (node.Op == TNvxDecodedNode::TOp::WholeArray || variable) {
      ++state_->Next;
      Number = node.Variable;
      return true;
    }
  }
  HandBack(); // anything else is the walker's error to report
  return false;
}

bool TNvxBuiltinCall::DecodedArrayFollows(uint8_t Byte) const noexcept {
  return state_->Bracketed && Byte == NextByte() && state_->Next < state_->ArgumentCount &&
         state_->Code->Node(state_->Arguments[state_->Next]).Op == TNvxDecodedNode::TOp::WholeArray;
}

// The walker's branch accepts the variable operand itself and leaves array operands to
// ReadWholeArray, which starts at the operand byte because a refused Accept moves nothing.
bool TNvxBuiltinCall::WholeVariable(uint8_t Byte, uint16_t& Number) {
  if (state_ != nullptr && state_->Code != nullptr) return DecodedWhole(Byte, true, Number);
  if (!solver_.Accept(Byte)) {
    solver_.Fail(NvxErr::TooFewArguments);
    return false;
  }
  if (solver_.Accept(NvxCode::Variable)) return solver_.Read(ReadCodeWord, Number);
  return solver_.ReadWholeArray(Number);
}

bool TNvxBuiltinCall::Close() {
  if (state_ != nullptr && state_->Code != nullptr) {
    // The walker finds no ")" there.
    if ((!state_->Bracketed || state_->Next < state_->ArgumentCount) && !Failed()) HandBack();
    // Arguments left over have been handed back just above, which sets an error, so this one test
    // covers both that case and earlier failures.
    if (Failed()) return false;
  } else if (!solver_.ReadClose()) {
    return false;
  }
  // For members that act after the bracket, the effect point is reached here and its answer
  // becomes the result, so a caller must not act once Close returns false.
  return state_ == nullptr || !state_->ActsAfterClose || solver_.BuiltinEffectPoint(*state_);
}

bool TNvxBuiltinCall::RefusedInTableText(std::u16string_view Name) { return solver_.RefusedInTableText(Name); }

// Compiles and runs in two steps, each with its own error path. Value is assigned only after both
// have succeeded.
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
    solver_.Fail(static_cast<int16_t>(-result), coder->LastErrorText());
    return false;
  }
  // With singleFactor_ set, EvalExpression would stop after the first factor; the compiled text
  // has to be evaluated as a whole.
  const TNvxScopedValue<bool> single(solver_.singleFactor_, false);
  uint16_t level = 0;
  TNvxVariant result;
  // The nested run restores the outer position, error and level when it ends. Its level and error
  // therefore have to be carried over by hand, as the next lines do.
  const int16_t error = solver_.ExecuteWhole(solver_.currentObject_, code, level, result, solver_.mode_);
  solver_.RaiseLevel(level);
  if (error > 0) {
    solver_.Fail(error);
    return false;
  }
  Value = std::move(result);
  return true;
}

int16_t TNvxBuiltinCall::Print(const std::string& Text) {
  INvxSolverContext* context = solver_.CurrentEvalContext();
  return solver_.host_->OnPrint(Text, context != nullptr ? context->EngineContext() : nullptr);
}

void TNvxBuiltinCall::FailWithException() { solver_.Fail(solver_.ExceptionError()); }

bool TNvxBuiltinCall::Failed() const noexcept { return solver_.Failed(); }
// A member acting past its ")" only asks here: its effect point is the ")".
bool TNvxBuiltinCall::EffectPoint() {
  // Without a state there is nothing to replay, and a member acting after its bracket has its
  // effect point in Close; both may simply go on.
  return state_ == nullptr || state_->ActsAfterClose || solver_.BuiltinEffectPoint(*state_);
}
// EffectPoint must stand first: the effect point has to be registered even where the solver's own
// answer is no.
bool TNvxBuiltinCall::InRunPass() { return EffectPoint() && solver_.InRunPass(); }
bool TNvxBuiltinCall::MayAct() { return EffectPoint() && solver_.MayAct(); }
void TNvxBuiltinCall::Fail(int16_t Error) { solver_.Fail(Error); }
void TNvxBuiltinCall::Fail(int16_t Error, std::u16string Text) { solver_.Fail(Error, std::move(Text)); }
void TNvxBuiltinCall::Defer() noexcept { solver_.Defer(); }
void TNvxBuiltinCall::RaiseLevel(uint16_t Level) noexcept { solver_.RaiseLevel(Level); }

namespace {

// Starts with null groups, which EvalBuiltin answers with FeatureNotSupported.
TNvxBuiltinGroups builtinGroups;

} // namespace

// Replaces the whole table, so a second call drops entries that the new table leaves null.
void NvxSetBuiltinGroups(const TNvxBuiltinGroups& Groups) noexcept { builtinGroups = Groups; }

const TNvxBuiltinGroups& NvxBuiltinGroups() noexcept { return builtinGroups; }
