// The evaluator's entry points and its expression levels: expression, term,
// factor and the operands that need no table.

#include "language/evaluator/NvxCoreSolver.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxDynArray.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxBuiltinCall.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/evaluator/NvxKeptCode.h"
#include "language/compiler/NvxParse.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// Stack and heap an evaluation must have left before it goes one level deeper.
constexpr int32_t kStackGuard = 2000;
constexpr int32_t kHeapGuard = 10000;
// Used as a bit mask on nesting_, so it must stay a power of two minus one.
constexpr int32_t kStackCheckInterval = 7; // every 8 levels

std::u16string CharText(uint8_t Byte) { return std::u16string(1, static_cast<char16_t>(Byte)); }

// Bytes as UTF-16 units, one each: the embedded code of a list survives the trip.
std::u16string BytesAsUnits(std::string_view Bytes) {
  std::u16string text(Bytes.size(), u'\0');
  // The step through uint8_t matters where char is signed: byte 0xE4 must become 0x00E4, not
  // 0xFFE4.
  std::transform(Bytes.begin(), Bytes.end(), text.begin(), [](char c) { return char16_t(uint8_t(c)); });
  return text;
}

} // namespace

// host_ points to the solver's own neutral host from the start, so callbacks can be made without a
// null test.
TNvxCoreSolver::TNvxCoreSolver(int16_t SessionHandle)
    : TNvxSolverBase(SessionHandle), neutralHost_(std::make_unique<TNvxHostCallbacks>()) {
  host_ = neutralHost_.get();
}

TNvxCoreSolver::~TNvxCoreSolver() = default;

TNvxCoreSolver* TNvxCoreSolver::Of(TNvxSolver* Solver) noexcept { return dynamic_cast<TNvxCoreSolver*>(Solver); }

std::unique_ptr<TNvxSolver> NvxCreateCoreSolver(int16_t SessionHandle) {
  return std::make_unique<TNvxCoreSolver>(SessionHandle);
}

// The count goes up even when entry is refused. Beyond kMaxNesting the answer is no; otherwise
// stack and heap are measured at levels 8, 16, 24 and so on, and the levels between pass
// unmeasured.
bool TNvxCoreSolver::EnterNesting() noexcept {
  ++nesting_;
  if (nesting_ > kMaxNesting) return false;
  // The stack is measured every few levels: the reserve StackSpaceLeft keeps
  // holds the frames of the levels between two measurements.
  return (nesting_ & kStackCheckInterval) != 0 ||
         (StackSpaceLeft() >= kStackGuard && HeapSpaceLeft() >= kHeapGuard);
}

// Null means back to the neutral host. The solver does not own a host set here, which must outlive
// its use.
void TNvxCoreSolver::SetHost(TNvxHostCallbacks* Host) noexcept {
  host_ = Host != nullptr ? Host : neutralHost_.get();
}

TNvxServices* TNvxCoreSolver::Services() noexcept { return session_ != nullptr ? &session_->Services() : nullptr; }

// store_ follows the session: both are replaced together, so no variables of a former session stay
// reachable after a null is attached.
void TNvxCoreSolver::AttachSession(INvxSolverSession* Session) noexcept {
  session_ = Session;
  store_ = Session != nullptr ? TNvxCoreVariables::Of(Session->Services()) : nullptr;
}

// ---------------------------------------------------------------------------
// Entry points

TNvxCoreSolver::TRunState TNvxCoreSolver::SaveRun() const noexcept {
  // The order must match the fields of TRunState. ErrorText is not among them, so the message of a
  // nested run survives the restore and is still there when the caller passes the error on.
  return {code_, position_, mode_, errorCode_, dependencyLevel_, currentObject_, codeEnd_};
}

void TNvxCoreSolver::RestoreRun(const TRunState& State) noexcept {
  code_ = State.Code;
  position_ = State.Position;
  mode_ = State.Mode;
  errorCode_ = State.ErrorCode;
  dependencyLevel_ = State.DependencyLevel;
  currentObject_ = State.CurrentObject;
  codeEnd_ = State.CodeEnd;
}

// Central entry point, which may be entered again while an outer run is under way: it saves the
// run state, sets up a fresh one and puts the old one back on leaving. Position is 1-based and is
// returned as the place where reading stopped. The result may be -1, which Defer sets in passes
// other than the run pass.
int16_t TNvxCoreSolver::Execute(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value,
                                uint8_t Mode, int32_t& Position) {
  const TRunState saved = SaveRun();
  const TNvxScopeExit restore([&] { RestoreRun(saved); });
  code_ = &Code;
  codeEnd_ = kWholeCode;
  position_ = Position;
  mode_ = Mode;
  errorCode_ = 0;
  dependencyLevel_ = 0;
  currentObject_ = ObjectHandle;
  const int32_t start = Position;

  Guarded([&] {
    // The decoded form is tried first; the walker evaluates the code when RunDecoded returns
    // false.
    if (!RunDecoded(Value)) EvalExpression(Value);
  });
  // Only positive codes are errors. This must happen before the scope ends, while position_ still
  // belongs to this run; the returned error is likewise copied before the restore.
  if (errorCode_ > 0) ReportCodeError(errorCode_, Code, start, position_);
  Position = position_;
  Level = dependencyLevel_;
  return errorCode_;
}

// Execute stops at the end of one expression, so this also demands that the code ends there. After
// complete code of 5 bytes the position is 6; a smaller position means something was left over.
int16_t TNvxCoreSolver::ExecuteWhole(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value,
                                     uint8_t Mode) {
  int32_t position = 1;
  const int16_t error = Execute(ObjectHandle, Code, Level, Value, Mode, position);
  if (error > 0 || position > static_cast<int32_t>(Code.size())) return error;
  // "2 + 3 4" is no expression: its value must not quietly be that of "2 + 3".
  ErrorText.clear();
  if (TNvxServices* services = Services()) {
    if (auto* coder = dynamic_cast<TNvxCoreCoder*>(services->Coder())) {
      std::string rest;
      int32_t unused = -1;
      // Turns the unread rest back into source text, so that the message can quote what does not
      // belong there. It has to precede ReportCodeError, which takes its argument from ErrorText.
      coder->Decode(0, Code, rest, unused, 0, position);
      ErrorText = NvxAnsiToWide(rest);
    }
  }
  ReportCodeError(NvxErr::SyntaxError, Code, 1, position);
  return NvxErr::SyntaxError;
}

// Returns errors as positive codes, unlike CheckCode, ExecuteGuarded and the entry points for a
// record, which negate them.
int16_t TNvxCoreSolver::Evaluate(int32_t ObjectHandle, std::string& Code, TNvxVariant& Value) {
  uint16_t level = 0;
  return ExecuteWhole(ObjectHandle, Code, level, Value, kModeRun);
}

int16_t TNvxCoreSolver::CheckCode(int32_t ObjectHandle, std::string& Code) {
  TNvxVariant scratch;
  uint16_t level = 0;
  const int16_t error = ExecuteWhole(ObjectHandle, Code, level, scratch, kModeCheck);
  // A deferred check ends with -1, which is no error and becomes 0 here; real errors are returned
  // negated.
  return error > 0 ? static_cast<int16_t>(-error) : int16_t{0};
}

// Refuses before any work when the stack is short. The code is copied because the run takes a
// mutable string, and singleFactor_ is switched off so that an outer single-factor evaluation does
// not cut this one short.
int16_t TNvxCoreSolver::ExecuteGuarded(std::string_view Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) {
  if (StackSpaceLeft() < kStackGuard) return static_cast<int16_t>(-NvxErr::OutOfMemory);
  std::string code(Code);
  const TNvxScopedValue<bool> single(singleFactor_, false);
  uint16_t level = 0;
  const int16_t error = ExecuteWhole(0, code, level, Value, Mode);
  Level = static_cast<int16_t>(level);
  return error > 0 ? static_cast<int16_t>(-error) : int16_t{0};
}

// As ExecuteGuarded, but without a copy: the run works on the kept object's own code, with kept_
// pointing to it meanwhile.
int16_t TNvxCoreSolver::ExecuteKept(TNvxKeptCode& Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) {
  if (StackSpaceLeft() < kStackGuard) return static_cast<int16_t>(-NvxErr::OutOfMemory);
  const TNvxScopedValue<bool> single(singleFactor_, false);
  const TNvxScopedValue<TNvxKeptCode*> kept(kept_, &Code);
  Code.Enter();
  // Bound to the scope so that Enter and Leave stay paired on every way out, exceptions included.
  const TNvxScopeExit leave([&] { Code.Leave(); });
  uint16_t level = 0;
  const int16_t error = ExecuteWhole(0, Code.Code(), level, Value, Mode);
  Level = static_cast<int16_t>(level);
  return error > 0 ? static_cast<int16_t>(-error) : int16_t{0};
}

// Allows evaluation from a given position and returns the positive error code. It tests neither
// the stack nor what is left after the expression, and leaves singleFactor_ as it is.
int16_t TNvxCoreSolver::ExecuteKept(TNvxKeptCode& Code, int32_t ObjectHandle, uint16_t& Level, TNvxVariant& Value,
                                    uint8_t Mode, int32_t& Position) {
  const TNvxScopedValue<TNvxKeptCode*> kept(kept_, &Code);
  Code.Enter();
  const TNvxScopeExit leave([&] { Code.Leave(); });
  return Execute(ObjectHandle, Code.Code(), Level, Value, Mode, Position);
}

namespace {

// A record image in an accessor's current record for one scope; the
// accessor's own image is put back when the scope ends.
class TRecordImageScope {
public:
  // Record must hold at least GetRecordSize bytes, and the accessor's buffer must stay in place
  // until the scope ends, because the destructor writes through the stored pointer.
  TRecordImageScope(INvxSolverAccessor& Accessor, const uint8_t* Record)
      : buffer_(Accessor.RecordBuffer()), size_(static_cast<size_t>(Accessor.Relation().GetRecordSize())) {
    // The old image has to be saved before the copy below overwrites it.
    saved_.assign(buffer_, buffer_ + size_);
    std::copy_n(Record, size_, buffer_);
  }
  ~TRecordImageScope() { std::copy(saved_.begin(), saved_.end(), buffer_); }
  // A copy would write the saved image back a second time, possibly over a newer record.
  TRecordImageScope(const TRecordImageScope&) = delete;
  TRecordImageScope& operator=(const TRecordImageScope&) = delete;

private:
  uint8_t* buffer_;
  size_t size_;
  std::vector<uint8_t> saved_;
};

} // namespace

// Evaluates as if Record were the slot's current record. The null tests come first because the
// image scope uses both pointers at once.
int16_t TNvxCoreSolver::EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value,
                                          std::string_view Code, int32_t ObjectHandle) {
  INvxSolverAccessor* accessor = SlotAccessor(Slot);
  if (accessor == nullptr || Record == nullptr) return static_cast<int16_t>(-NvxErr::InvalidTableNameOrNumber);
  const TRecordImageScope image(*accessor, Record);
  std::string code(Code);
  const int16_t error = Evaluate(ObjectHandle, code, Value);
  return error > 0 ? static_cast<int16_t>(-error) : int16_t{0};
}

int16_t TNvxCoreSolver::TestConditionForRecord(TNvxRltnIdx Slot, const uint8_t* Record, uint8_t TruthMode,
                                               std::string& Code, int32_t ObjectHandle) {
  INvxSolverAccessor* accessor = SlotAccessor(Slot);
  if (accessor == nullptr || Record == nullptr) return static_cast<int16_t>(-NvxErr::InvalidTableNameOrNumber);
  const TRecordImageScope image(*accessor, Record);
  return TestCondition(ObjectHandle, Code, TruthMode);
}

// Here a bad slot or record is reported as a positive code in Error with a false result, whereas
// the two methods above return it negated.
bool TNvxCoreSolver::EvaluateConditionForRecord(TNvxRltnIdx Slot, const uint8_t* Record, std::string& Code,
                                                uint16_t& Levels, int16_t& Error, uint8_t TruthMode) {
  INvxSolverAccessor* accessor = SlotAccessor(Slot);
  if (accessor == nullptr || Record == nullptr) {
    Error = NvxErr::InvalidTableNameOrNumber;
    return false;
  }
  const TRecordImageScope image(*accessor, Record);
  return EvaluateCondition(0, Code, Levels, Error, TruthMode);
}

// Context applies to this run only; the former one returns when the scope ends. Value is
// initialized first, so nothing the caller left in it is read.
int16_t TNvxCoreSolver::ExecuteInContext(int32_t ObjectHandle, std::string& Code, uint16_t& Level,
                                         TNvxVariant& Value, INvxSolverContext* Context, uint8_t Mode,
                                         int32_t& Position) {
  Value.Init();
  const TNvxScopedValue<INvxSolverContext*> context(context_, Context);
  return Execute(ObjectHandle, Code, Level, Value, Mode, Position);
}

// ---------------------------------------------------------------------------
// Reading the code and recording errors

int32_t TNvxCoreSolver::Peek() const noexcept {
  // Positions are 1-based, hence the index minus one. The -1 at the end equals no byte value, so
  // comparisons with an operator byte fail there without a separate end test.
  return AtEnd() || position_ < 1 ? -1 : static_cast<int32_t>(static_cast<uint8_t>((*code_)[position_ - 1]));
}

// Moves on only on a match, so callers can try one byte after another at the same place.
bool TNvxCoreSolver::Accept(uint8_t Byte) noexcept {
  if (Peek() != Byte) return false;
  ++position_;
  return true;
}

void TNvxCoreSolver::Fail(int16_t Error) {
  // The first error wins, as later ones are mostly consequences of it. The deferral mark -1 is not
  // positive and gives way to a real error.
  if (errorCode_ > 0) return;
  errorCode_ = Error;
}

// Text and code are set together, so a later failure cannot attach its text to an earlier error.
void TNvxCoreSolver::Fail(int16_t Error, std::u16string Text) {
  if (errorCode_ > 0) return;
  errorCode_ = Error;
  ErrorText = std::move(Text);
}

void TNvxCoreSolver::FailTypes(uint16_t From, std::u16string_view Joint, uint16_t To) {
  Fail(NvxErr::TypeMismatch, EasyTypeName(From) + std::u16string(Joint) + EasyTypeName(To));
}

void TNvxCoreSolver::Defer() noexcept {
  // Marks the value as unknown in this pass without overwriting an error; in the run pass it does
  // nothing, since the data is read there.
  if (mode_ != kModeRun && errorCode_ == 0) errorCode_ = -1;
}

// The level only grows within a run: an expression depends on the highest level of any of its
// operands.
void TNvxCoreSolver::RaiseLevel(uint16_t Level) noexcept { dependencyLevel_ = std::max(dependencyLevel_, Level); }

bool TNvxCoreSolver::RefusedInTableText(std::u16string_view Construct) {
  if (!RunningTableText()) return false;
  Fail(NvxErr::CommandNotAllowedHere, std::u16string(Construct));
  return true;
}

// Must be called inside a catch handler: it rethrows the current exception to sort it by type, and
// with none active the throw would terminate the program.
int16_t TNvxCoreSolver::ExceptionError() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    ErrorText.clear();
    return NvxErr::OutOfMemory;
  } catch (const ENvxEngine& e) {
    ErrorText = e.Description();
    // The result has to be a positive code to count as an error, so an engine exception without
    // one is reported as ExceptionOccurred.
    return e.Code() > 0 ? e.Code() : NvxErr::ExceptionOccurred;
  } catch (const std::exception& e) {
    ErrorText = NvxUtf8ToUtf16(e.what());
    return NvxErr::ExceptionOccurred;
  }
}

// Passes the error to the compiler's reporting when there is a core coder, as that can work from
// the code and its positions; otherwise only the code, the argument and the stop position go to
// the services.
void TNvxCoreSolver::ReportCodeError(int16_t Error, std::string_view Code, int32_t Start, int32_t Stop) {
  TNvxServices* services = Services();
  if (services == nullptr || Error <= 0) return;
  const std::string argument = NvxWideToAnsi(ErrorText);
  if (TNvxCoreCoder* coder = TNvxCoreCoder::Of(services->Coder())) {
    coder->ReportCodeError(Error, argument, true, Code, Start, Stop);
    return;
  }
  // The position is stored in 16 bits, so a stop at 70000 is recorded as 65535 instead of wrapping
  // round.
  services->SetCompileError(Error, argument, true, {}, static_cast<uint16_t>(std::clamp<int32_t>(Stop, 0, UINT16_MAX)));
}

// ---------------------------------------------------------------------------
// Expression and term

void TNvxCoreSolver::EvalExpression(TNvxVariant& Value) {
  // Lowest precedence level: terms are combined from left to right, so "10 - 3 - 2" becomes 7 and
  // then 5. In single-factor mode it returns after the first operand, and a conversion or rounding
  // behind it stays unread for the caller.
  EvalTerm(Value);
  if (singleFactor_) return;
  while (!Failed()) {
    const int32_t op = Peek();
    if (op != NvxCode::Plus && op != NvxCode::Minus) break;
    ++position_;
    TNvxVariant right;
    if (!RightOperand(Value, right, &TNvxCoreSolver::EvalTerm)) return;
    // Two Integers are added directly. On overflow Value has not been touched yet, so AddValues
    // below still sees the original operands.
    if (Value.Kind() == kEasyTypeInteger && right.Kind() == kEasyTypeInteger) {
      int64_t sum = 0;
      const bool overflow = op == NvxCode::Plus ? __builtin_add_overflow(Value.Integer(), right.Integer(), &sum)
                                                : __builtin_sub_overflow(Value.Integer(), right.Integer(), &sum);
      if (!overflow) {
        Value.SetInteger(sum);
        continue;
      }
    }
    const int16_t result = op == NvxCode::Plus ? AddValues(Value, right) : SubtractValues(Value, right);
    if (result < 0) Fail(static_cast<int16_t>(-result));
  }
  if (Failed()) return;
  // Conversion comes before rounding, as the bytes are read in that order and the converted kind
  // decides whether ";" is a rounding at all.
  ApplyConversion(Value);
  ApplyRounding(Value);
}

// Level chooses what binds tighter on the right: EvalTerm for sums, EvalFactor for products. A
// side without a value is an error, as the arithmetic needs two operands.
bool TNvxCoreSolver::RightOperand(const TNvxVariant& Left, TNvxVariant& Right,
                                  void (TNvxCoreSolver::*Level)(TNvxVariant&)) {
  if (Left.IsEmpty()) {
    Fail(NvxErr::ExpressionHasNoValue);
    return false;
  }
  (this->*Level)(Right);
  if (!Failed() && Right.IsEmpty()) Fail(NvxErr::ExpressionHasNoValue);
  return !Failed();
}

// 186 and a value type after the expression; a 0 byte there is passed over.
void TNvxCoreSolver::ApplyConversion(TNvxVariant& Value) {
  if (Accept(0)) return;
  if (!Accept(NvxCode::Convert)) return;
  uint16_t kind = 0;
  if (!Read(ReadCodeWord, kind)) return;
  // The earlier passes need only the resulting type, so the value itself is not converted.
  if (mode_ < kModeEvaluate) {
    Value.SetType(kind);
    return;
  }
  const int16_t result = ConvertValue(Value, Value, true, kind);
  if (result < 0) Fail(static_cast<int16_t>(-result));
}

// ";" and an integer after a number: a Real is rounded to that many decimals
// (at most 10). Without an integer the ";" stays for the caller.
void TNvxCoreSolver::ApplyRounding(TNvxVariant& Value) {
  if (Failed() || (Value.Kind() != kEasyTypeInteger && Value.Kind() != kEasyTypeReal)) return;
  if (Peek() != NvxCode::Semicolon) return;
  // Works on a local position, so that a ";" not followed by an integer stays unread.
  int32_t position = position_ + 1;
  int16_t error = 0;
  const int64_t decimals = ReadIntegerOperand(CodeView(), position, error);
  if (error != 0) return;
  position_ = position;
  if (Value.Kind() == kEasyTypeReal) {
    double real = Value.Real();
    // The number of decimals is clamped: 12 counts as 10 and -3 as 0. For an Integer the operand
    // is read past, but the value stays as it is.
    NvxRoundToDecimals(real, static_cast<int32_t>(std::clamp<int64_t>(decimals, 0, 10)));
    Value.SetReal(real);
  }
}

void TNvxCoreSolver::EvalTerm(TNvxVariant& Value) {
  EvalFactor(Value);
  if (singleFactor_) return;
  while (!Failed()) {
    const int32_t op = Peek();
    if (op != NvxCode::Multiply && op != NvxCode::Divide && op != NvxCode::Mod && op != NvxCode::Div) break;
    ++position_;
    TNvxVariant right;
    if (!RightOperand(Value, right, &TNvxCoreSolver::EvalFactor)) return;
    // Kept before the arithmetic, which writes its result into Value; the error text below needs
    // the original kind.
    const uint16_t leftKind = Value.Kind();
    if (leftKind == kEasyTypeInteger && right.Kind() == kEasyTypeInteger && IntegerTerm(op, Value, right)) continue;
    int16_t result = 0;
    switch (op) {
      case NvxCode::Multiply: result = MultiplyValues(Value, right, Value); break;
      case NvxCode::Divide: result = DivideValues(Value, right, Value); break;
      case NvxCode::Mod: result = ModuloValues(Value, right, Value); break;
      default: result = IntDivideValues(Value, right, Value); break;
    }
    // On success the loop goes on with the product or quotient as the new left operand, so "12 / 3
    // * 2" is 8.
    if (result >= 0) continue;
    const int16_t error = static_cast<int16_t>(-result);
    if (error == NvxErr::TypeMismatch) return FailTypes(right.Kind(), u" -> ", leftKind);
    // Overflow and division by zero depend on the data: errors of the run pass only.
    if ((error == NvxErr::ValueOutsideAllowedRange || error == NvxErr::DivisionByZero) && !InRunPass()) continue;
    Fail(error);
  }
}

// Integer operands of "*", DIV and MOD, where the result is an Integer with
// no overflow and no division by zero; false leaves the rest to the value
// arithmetic.
bool TNvxCoreSolver::IntegerTerm(int32_t Operator, TNvxVariant& Left, const TNvxVariant& Right) noexcept {
  // Both operands must be Integers, which the caller has checked. Left is written only on success,
  // so after a false result the general arithmetic still finds it unchanged.
  const int64_t a = Left.Integer();
  const int64_t b = Right.Integer();
  int64_t result = 0;
  switch (Operator) {
    case NvxCode::Multiply:
      if (__builtin_mul_overflow(a, b, &result)) return false;
      break;
    case NvxCode::Mod:
    case NvxCode::Div:
      // Excludes the two divisions that C++ leaves undefined: by zero, and INT64_MIN by -1, whose
      // quotient 2^63 does not fit. Otherwise the quotient is cut toward zero: -7 DIV 2 is -3 and
      // -7 MOD 2 is -1.
      if (b == 0 || (Operator == NvxCode::Div && a == INT64_MIN && b == -1)) return false;
      // Every number divides by -1 without a remainder; only the quotient can overflow.
      result = Operator == NvxCode::Div ? a / b : b == -1 ? 0 : a % b;
      break;
    default: return false;
  }
  Left.SetInteger(result);
  return true;
}

// ---------------------------------------------------------------------------
// Factor

void TNvxCoreSolver::EvalFactor(TNvxVariant& Value) {
  // Reads one operand byte and lets EvalOperand take what belongs to it, then follows member steps
  // and at last a substring. Brackets, signs and arguments come back here, which is why nesting is
  // counted at this level.
  if (AtEnd()) return Fail(NvxErr::IncompleteExpression);
  TNestingGuard nesting(*this);
  if (!nesting.Allowed()) {
    Fail(NvxErr::ExpressionTooLongOrDeep);
    position_ = static_cast<int32_t>(code_->size()) + 1; // past everything, a loop's body bound or not
    return;
  }
  uint8_t byte = static_cast<uint8_t>(Peek());
  ++position_;
  // The operands that act on an object start from the one the code runs for
  // (an Object without handle for none); the others make their own value.
  if (byte == NvxCode::Property || byte == NvxCode::Method || byte == NvxCode::OleMember ||
      byte == NvxCode::Procedure) {
    const uint16_t objectKind = ObjectClassId(currentObject_);
    // Property, method and procedure calls read their target from Value, so it has to be filled
    // before EvalOperand runs.
    Value.SetObject(objectKind != 0 ? objectKind : kEasyTypeObject, objectKind != 0 ? currentObject_ : 0);
  }
  EvalOperand(byte, Value);
  // A member, field or automation member of the object just produced.
  while (!Failed() && (Value.Kind() == kEasyTypeOleObject || NvxIsObjectType(Value.Kind())) &&
         Accept(NvxCode::MemberStep)) {
    // The previous result stays in Value as the target of the next step, so in a chain of members
    // each one acts on the object that the one before produced.
    if (AtEnd()) return Fail(NvxErr::IncompleteExpression);
    byte = static_cast<uint8_t>(Peek());
    ++position_;
    EvalOperand(byte, Value);
  }
  // The bracket is taken only after a String; after any other kind it stays unread for the caller.
  if (!Failed() && Value.Kind() == kEasyTypeString && Peek() == NvxCode::OpenBracket) ApplySubstring(Value);
}

// Dispatches on the operand byte, with position_ already behind it. The member cases rely on the
// target that EvalFactor or an earlier member step left in Value.
void TNvxCoreSolver::EvalOperand(uint8_t Byte, TNvxVariant& Value) {
  switch (Byte) {
    case NvxCode::Open: return EvalBracket(Value);
    case NvxCode::Plus:
    case NvxCode::Minus: return EvalSign(Byte, Value);
    case NvxCode::Null: return Value.SetNull();
    case NvxCode::ByteConst:
      if (AtEnd()) return Fail(NvxErr::IncompleteExpression);
      // With position_ at 5 this reads index 4, the byte at the 1-based position 5, and leaves
      // position_ at 6.
      Value.SetInteger(static_cast<uint8_t>((*code_)[position_++ - 1]));
      return;
    case NvxCode::RealConst:
    case NvxCode::StringConst:
    case NvxCode::Int64Const:
    case NvxCode::WordConst:
    case NvxCode::TimeConst:
    case NvxCode::DateConst:
    case NvxCode::DateTimeConst:
      // The constant reader needs the type byte that EvalFactor has already passed, so the
      // position goes back by one.
      --position_;
      Read(ReadCodeConstant, Value);
      return;
    case NvxCode::Table: {
      uint8_t slot = 0;
      if (!Read(ReadCodeByte, slot)) return;
      Value.SetInteger(slot);
      // The value is merely the slot number, but it depends on the context in which that slot
      // stands, so the level is raised all the same.
      RaiseLevel(ContextIndexOfSlot(slot));
      return;
    }
    case NvxCode::HostName: {
      std::string name;
      if (Read(ReadCodeShortString, name)) Value.SetString(u"");
      return;
    }
    case NvxCode::VariableRead:
    case NvxCode::Variable: return EvalVariable(Value);
    case NvxCode::Field: return EvalField(Value);
    case NvxCode::LinkPath: return EvalLinkPath(Value);
    case NvxCode::ArrayElement: return EvalArrayElement(Value);
    case NvxCode::Print: return EvalPrint(Value);
    case NvxCode::All:
      Value.SetString(CharText(NvxCode::All));
      dependencyLevel_ = std::max<uint16_t>(dependencyLevel_, 1);
      Defer();
      return;
    case NvxCode::Fields: {
      std::string text;
      if (Read(ReadCodeShortString, text)) Value.SetString(NvxAnsiToWide(text));
      return;
    }
    case NvxCode::Embedded: {
      std::string bytes;
      if (!Read(ReadCodeAnsiString, bytes)) return;
      // One unit per byte, without a code page conversion that could alter the embedded code.
      Value.SetString(BytesAsUnits(bytes));
      Defer();
      return;
    }
    case NvxCode::Choice: return EvalChoice(Value);
    case NvxCode::ChoiceTable: return EvalPositionList(Value);
    case NvxCode::NLoop: return EvalNLoop(Value);
    case NvxCode::Select:
    case NvxCode::LinkLoop:
    case NvxCode::Exists:
    case NvxCode::CountLoop:
    case NvxCode::SumLoop: return EvalRecordLoop(Byte, Value);
    case NvxCode::Procedure: return EvalProcedureCall(Value);
    case NvxCode::Property:
    case NvxCode::Method:
      if (Value.IsNull()) return Fail(NvxErr::ObjectRequired);
      return EvalStackCall(Byte, Value);
    case NvxCode::OleMember:
      if (Value.Kind() != kEasyTypeOleObject && Value.Kind() != kEasyTypeAny) return Fail(NvxErr::ObjectRequired);
      return EvalAutomationCall(Value);
    case NvxCode::External:
    case NvxCode::GlobalMember: return EvalStackCall(Byte, Value);
    case NvxCode::ExecMacro: return EvalExecMacro(Value);
    case NvxCode::GroupTextFile: return EvalTextFile(Value);
    case NvxCode::GroupAttribute: return EvalTextAttribute(Value);
    case NvxCode::GroupDateTime: return EvalBuiltin(Byte, NvxBuiltinGroups().DateTime, Value);
    case NvxCode::GroupText: return EvalBuiltin(Byte, NvxBuiltinGroups().Text, Value);
    case NvxCode::GroupNumeric: return EvalBuiltin(Byte, NvxBuiltinGroups().Numeric, Value);
    case NvxCode::GroupSearch: return EvalBuiltin(Byte, NvxBuiltinGroups().TwoText, Value);
    case NvxCode::GroupTable: return EvalBuiltin(Byte, NvxBuiltinGroups().Table, Value);
    case NvxCode::GroupMisc: return EvalBuiltin(Byte, NvxBuiltinGroups().Misc, Value);
    // An unknown byte is an error that shows the byte as a character, so damaged code stops here
    // instead of being skipped.
    default: return Fail(NvxErr::TextNotAllowedHere, CharText(Byte));
  }
}

// The state lives in this frame and is shared by pointer among the copies of the call object, so a
// group must not keep its call object beyond its return.
void TNvxCoreSolver::EvalBuiltin(uint8_t GroupByte, TNvxBuiltinGroup Group, TNvxVariant& Value) {
  if (Group == nullptr) return Fail(NvxErr::FeatureNotSupported);
  TNvxBuiltinCallState state;
  state.Group = GroupByte;
  Group(TNvxBuiltinCall(*this, &state), Value);
  // In a replay the group stops at its effect point without acting, and the outcome recorded
  // earlier takes the place of whatever it left in Value.
  if (state.Replayed) TakeOutcome(state.Outcome, Value);
}

void TNvxCoreSolver::EvalBracket(TNvxVariant& Value) {
  {
    // Inside brackets a whole expression is allowed even in single-factor mode; the mode comes
    // back before ")" is tested.
    const TNvxScopedValue<bool> single(singleFactor_, false);
    EvalExpression(Value);
  }
  if (!Failed() && !Accept(NvxCode::Close)) Fail(NvxErr::Expected, u")");
}

// The sign binds to the next factor only, so "-2 * 3" negates 2 and then multiplies. Several signs
// in a row recurse through EvalFactor and count as nesting.
void TNvxCoreSolver::EvalSign(uint8_t Sign, TNvxVariant& Value) {
  EvalFactor(Value);
  if (Failed() || Sign == NvxCode::Plus) return;
  if (Value.Kind() == kEasyTypeReal) return Value.SetReal(-Value.Real());
  if (Value.Kind() != kEasyTypeInteger)
    return Fail(NvxErr::OperatorDoesNotFitOperand, u"- & " + EasyTypeName(Value.Kind()));
  // The negative of INT64_MIN does not fit in 64 bits. That depends on the data, so it is an error
  // in the run pass only; other passes keep the value.
  if (Value.Integer() == INT64_MIN) {
    if (InRunPass()) Fail(NvxErr::ValueOutsideAllowedRange);
    return;
  }
  Value.SetInteger(-Value.Integer());
}

// "[" start ["," count] "]" after a String: count characters from the 1-based start.
void TNvxCoreSolver::ApplySubstring(TNvxVariant& Value) {
  ++position_;
  int64_t start = 1;
  // Without a count one character is taken: "abc"[2] gives "b".
  int64_t count = 1;
  if (!EvalInteger(start) || (Accept(NvxCode::And) && !EvalInteger(count))) return;
  if (!Accept(NvxCode::CloseBracket)) return Fail(NvxErr::Expected, u"]");
  const std::u16string& text = Value.Text();
  // A start below 1 becomes 1 without shortening the count: "hello"[-1, 3] gives "hel".
  const int64_t from = std::max<int64_t>(start, 1);
  if (count <= 0 || from > static_cast<int64_t>(text.size())) return Value.SetString(u"");
  // A count reaching past the end is cut by substr, which would throw only for a start beyond the
  // text; the test above has ruled that out.
  Value.SetString(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::min<int64_t>(count, INT32_MAX))));
}

// ---------------------------------------------------------------------------
// Variables and array elements

void TNvxCoreSolver::EvalVariable(TNvxVariant& Value) {
  // Both bytes of the number must lie within the current code bound, as they are read through a
  // raw pointer without further tests.
  if (position_ + 1 > CodeLength()) return Fail(NvxErr::IncompleteExpression);
  const auto* at = reinterpret_cast<const uint8_t*>(code_->data()) + position_ - 1;
  // Low byte first: 0x34 0x12 is variable 0x1234, or 4660.
  const auto number = static_cast<uint16_t>(at[0] | (at[1] << 8));
  position_ += 2;
  if (!Accept(NvxCode::Assign)) {
    ReadVariable(number, Value);
    if (!Failed()) ReplayRead(Value);
    return;
  }

  // Tested before the right side is evaluated, so a refused assignment causes no effects there.
  if (store_ != nullptr && store_->IsConstant(number)) return Fail(NvxErr::ConstantAssignment);
  EvalExpression(Value);
  if (!Failed() && Value.IsEmpty()) Fail(NvxErr::ExpressionHasNoValue);
  if (Failed()) {
    // The variable keeps its value; a trapped error is recorded and evaluation goes on.
    const bool canceled = session_ != nullptr && session_->CancelFlag();
    // Cancellation is not trapped: its error stays pending, so that it ends the evaluation.
    if (TrapErrors() && !canceled) {
      SetErrorNumber(errorCode_, NvxWideToAnsi(ErrorText));
      errorCode_ = 0;
    }
    return;
  }
  // A statement replayed after its decoded run stored here takes that store's outcome.
  if (replayNext_ < replayEnd_) return TakeOutcome(replayNext_++, Value);
  AssignVariable(number, Value, errorCode_);
}

// Three ways to a value: a plain variable is read directly, a formula through its decoded form
// when this solver owns the store and has preDecoded_ set, and everything else through the store.
// Level and error are then handled alike for all three.
void TNvxCoreSolver::ReadVariable(uint16_t Number, TNvxVariant& Value) {
  TNvxVariable* variable = store_ != nullptr ? store_->GetVariable(Number) : nullptr;
  // A plain variable reports no level of its own: its value counts as data
  // of the run, so it is deferred in the other passes.
  int16_t level = 1;
  int16_t error = 0;
  if (variable != nullptr && variable->Kind() != kDefinedKind && variable->Kind() != kArrayKind) {
    auto* single = static_cast<TNvxSingleVariable*>(variable);
    // Refresh has to come first, so that GetValue gives the refreshed value.
    single->Refresh();
    single->GetValue(Value);
  } else if (TNvxDefVariable* formula = variable != nullptr && preDecoded_ && store_->Owner() == this
                                            ? variable->AsFormula()
                                            : nullptr) {
    error = ReadFormula(*formula, level, Value);
  } else {
    error = store_ != nullptr ? store_->GetValue(Number, mode_, level, Value) : NvxErr::SyntaxError;
  }
  if (error > 0) {
    if (TrapErrors() && !(session_ != nullptr && session_->CancelFlag())) {
      SetErrorNumber(error, NvxWideToAnsi(ErrorText));
      // A trapped error is recorded and the variable reads as Null, so the expression around it
      // can go on.
      Value.SetNull();
      return;
    }
    return Fail(error);
  }
  if (error < 0) Defer();
  // A negative level raises nothing, yet any level other than 0 defers the value in the passes
  // before the run.
  RaiseLevel(static_cast<uint16_t>(std::max<int16_t>(level, 0)));
  if (level != 0) Defer();
}

// The code holds the array number, the number of dimensions and then the bracketed indexes. The
// same operand reads an element or, when the assign byte follows, stores one.
void TNvxCoreSolver::EvalArrayElement(TNvxVariant& Value) {
  uint16_t number = 0;
  uint8_t dimensions = 0;
  if (!Read(ReadCodeWord, number) || !Read(ReadCodeByte, dimensions)) return;
  if (!Accept(NvxCode::OpenBracket)) return Fail(NvxErr::Expected, u"[");
  std::array<int64_t, TNvxArrayBounds::kMaxDimensions> indexes{};
  // Must precede the loop, which writes into an array of fixed size.
  if (dimensions == 0 || dimensions > TNvxArrayBounds::kMaxDimensions) return Fail(NvxErr::IncompleteExpression);
  for (uint8_t i = 0; i < dimensions; ++i) {
    if (i > 0 && !Accept(NvxCode::And)) return Fail(NvxErr::Expected, u",");
    if (!EvalInteger(indexes[i])) return;
  }
  if (!Accept(NvxCode::CloseBracket)) return Fail(NvxErr::Expected, u"]");

  TNvxCoreVariables* store = Variables();
  // Looked up only after the indexes are evaluated, so the pointer is not held across expressions
  // that run in between.
  TNvxArrayVariable* array = store != nullptr ? store->ArrayOf(number) : nullptr;
  if (array == nullptr) return Fail(NvxErr::ArrayExpected);
  const std::span<const int64_t> at(indexes.data(), dimensions);
  const uint16_t elementKind = array->ValueType;

  if (Accept(NvxCode::Assign)) {
    EvalExpression(Value);
    if (!Failed() && Value.IsEmpty()) Fail(NvxErr::ExpressionHasNoValue);
    // The right side is evaluated in every pass, so its errors show up in a check too, but the
    // element is stored only where acting is allowed and testOnly_ is off.
    if (!Failed() && MayAct() && !testOnly_) {
      // A statement replayed after its decoded run stored here takes that store's outcome.
      if (replayNext_ < replayEnd_) return TakeOutcome(replayNext_++, Value);
      if (!IsAssignable(elementKind, Value.Kind(), StrictTyping())) {
        FailTypes(Value.Kind(), u" -> ", elementKind);
      } else if (const int16_t result = array->SetElement(at, Value); result < 0) {
        Fail(static_cast<int16_t>(-result));
      }
    }
    // Errors of the right side and of the store itself are trapped alike: recorded, then cleared
    // unless the run was canceled.
    if (Failed() && TrapErrors() && !(session_ != nullptr && session_->CancelFlag())) {
      SetErrorNumber(errorCode_, NvxWideToAnsi(ErrorText));
      errorCode_ = 0;
    }
    return;
  }
  if (InRunPass()) {
    if (const int16_t result = array->GetElement(at, Value); result < 0) Fail(static_cast<int16_t>(-result));
    else ReplayRead(Value);
    return;
  }
  // The check passes read no element: a placeholder of the element's kind.
  switch (elementKind) {
    // Only the kind matters here: it lets the expression around the element be type-checked
    // without data.
    case kEasyTypeInteger:
    case kEasyTypeBit: Value.SetInteger(9999); break;
    case kEasyTypeReal: Value.SetReal(99999999.99999999); break;
    case kEasyTypeString: Value.SetString(u"<DEFAULT>"); break;
    case kEasyTypeTime: Value.SetTime(999999999); break;
    case kEasyTypeDate: Value.SetDate(999999); break;
    case kEasyTypeDateTime: Value.SetTimeStamp(NvxMakeTimeStamp(999999, 999999)); break;
    default:
      if (elementKind == kEasyTypeObject || elementKind >= kFirstClassId) Value.SetObject(elementKind, 0);
      break;
  }
}

// 210: a text to print (NvxEvalPrint), reached as a group of its own.
void TNvxCoreSolver::EvalPrint(TNvxVariant& Value) { EvalBuiltin(NvxCode::Print, NvxEvalPrint, Value); }

// ---------------------------------------------------------------------------
// Argument readers

bool TNvxCoreSolver::EvalInteger(int64_t& Result) {
  // An index or count is an expression of its own, so single-factor mode must not cut it short.
  const TNvxScopedValue<bool> single(singleFactor_, false);
  TNvxVariant value;
  EvalExpression(value);
  if (Failed()) return false;
  // Saved because the conversion writes into the same variant; the message should name the kind
  // the expression gave.
  const uint16_t kind = value.Kind();
  if (ConvertValue(value, value, false, kEasyTypeInteger) < 0 || value.Kind() != kEasyTypeInteger) {
    FailTypes(kind, u"->", kEasyTypeInteger);
    return false;
  }
  Result = value.Integer();
  return true;
}

// A false result has two meanings: a pending error, or an optional argument whose byte is not
// there. Callers tell them apart with Failed.
bool TNvxCoreSolver::ReadArgument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value) {
  if (!Accept(Byte)) {
    if (Required) Fail(NvxErr::TooFewArguments);
    return false;
  }
  return EvalArgumentAs(Kind, Value);
}

bool TNvxCoreSolver::EvalArgumentAs(uint16_t Kind, TNvxVariant& Value) {
  {
    const TNvxScopedValue<bool> single(singleFactor_, false);
    EvalExpression(Value);
  }
  return !Failed() && ArgumentAs(Kind, Value);
}

// Also used for decoded arguments, so both forms convert alike. Assignability is tested before
// conversion; success does not promise that the value ends up as exactly Kind, which is why strict
// callers test it again.
bool TNvxCoreSolver::ArgumentAs(uint16_t Kind, TNvxVariant& Value) {
  if (Kind == kEasyTypeAny) return true;
  if (!IsAssignable(Kind, Value.Kind(), StrictTyping())) {
    FailTypes(Value.Kind(), u"->", Kind);
    return false;
  }
  if (const int16_t result = ConvertValue(Value, Value, false, Kind); result < 0) {
    Fail(static_cast<int16_t>(-result));
    return false;
  }
  return true;
}

// Default is also what comes back after an error, so the caller has to check Failed before relying
// on the result.
int64_t TNvxCoreSolver::ReadIntegerArgument(uint8_t Byte, bool Required, int64_t Default) {
  TNvxVariant value;
  if (!ReadArgument(Byte, kEasyTypeInteger, Required, value)) return Default;
  return value.Kind() == kEasyTypeInteger ? value.Integer() : Default;
}

// With an error pending nothing is read, so the position stays at the place of the first failure.
bool TNvxCoreSolver::ReadClose() {
  if (!Failed() && !Accept(NvxCode::Close)) Fail(NvxErr::Expected, u")");
  return !Failed();
}

// ---------------------------------------------------------------------------
// Small operand readers

int64_t TNvxCoreSolver::ReadIntegerOperand(std::string_view Code, int32_t& Position, int16_t& Error) {
  // Reads from the Code it is given, not from the solver's position, and reports through Error
  // instead of failing the run; the caller decides whether a missing integer matters. Position
  // moves only past an operand that could be read.
  Error = 0;
  if (Position < 1 || Position > static_cast<int32_t>(Code.size())) {
    Error = NvxErr::IncompleteExpression;
    return 0;
  }
  const auto byte = static_cast<uint8_t>(Code[Position - 1]);
  int32_t position = Position + 1;
  if (byte == NvxCode::Int64Const || byte == NvxCode::WordConst || byte == NvxCode::ByteConst) {
    int64_t value = 0;
    Error = ReadCodeInteger(Code, position, value);
    if (Error == 0) Position = position;
    return value;
  }
  if (byte != NvxCode::Variable) {
    Error = NvxErr::IncompleteExpression;
    return 0;
  }
  uint16_t number = 0;
  if ((Error = ReadCodeWord(Code, position, number)) != 0) return 0;
  // Moved before the value is fetched: the operand is complete in the code even if the variable
  // turns out not to be a number.
  Position = position;
  // Outside the run pass the variable is not read, and 0 stands in for its value without an error.
  if (mode_ != kModeRun) return 0;
  int64_t value = 0;
  uint16_t kind = 0;
  if ((Error = IntegerOfVariable(number, value, kind)) == NvxErr::TypeMismatch)
    ErrorText = EasyTypeName(kind) + u"->Integer";
  return Error == 0 ? value : 0;
}

int16_t TNvxCoreSolver::IntegerOfVariable(uint16_t Number, int64_t& Value, uint16_t& Kind) {
  TNvxCoreVariables* store = Variables();
  TNvxVariant value;
  int16_t level = 0;
  if (store == nullptr) return NvxErr::SyntaxError;
  // Only positive codes stop here; a negative one is no error, and the value is examined as usual.
  if (const int16_t error = store->GetValue(Number, mode_, level, value); error > 0) return error;
  // Reported before the kind is judged, so the caller can name it in the type mismatch message.
  Kind = value.Kind();
  if (Kind == kEasyTypeInteger) Value = value.Integer();
  else if (Kind == kEasyTypeReal) Value = NvxRoundClamped(value.Real());
  else return NvxErr::TypeMismatch;
  return 0;
}

// Returns the value plus one, so that 0 can mean that there is no operand: ":5" gives 6 and ":0"
// gives 1.
int32_t TNvxCoreSolver::ReadColonOperand(int32_t& Position, std::string_view Code) {
  if (Position < 1 || Position + 1 > static_cast<int32_t>(Code.size())) return 0;
  if (static_cast<uint8_t>(Code[Position - 1]) != NvxCode::Colon) return 0;
  const auto next = static_cast<uint8_t>(Code[Position]);
  if (next != NvxCode::WordConst && next != NvxCode::ByteConst && next != NvxCode::Variable) return 0;
  int32_t position = Position + 1;
  int16_t error = 0;
  const int64_t value = ReadIntegerOperand(Code, position, error);
  if (error != 0) return 0;
  // Moved only now, so a colon without a usable operand stays unread.
  Position = position;
  // The upper clamp leaves room for the added one, which would otherwise overflow; values of -1
  // and below come out as 0, like a missing operand.
  return static_cast<int32_t>(std::clamp<int64_t>(value, -1, INT32_MAX - 1)) + 1;
}

// ---------------------------------------------------------------------------
// Contexts

INvxSolverContext* TNvxCoreSolver::CurrentEvalContext() noexcept {
  // A context set explicitly goes before the session's default; without a session the result can
  // be null, which callers have to test.
  if (context_ != nullptr) return context_;
  return session_ != nullptr ? &session_->DefaultContext() : nullptr;
}

// Returns the raw member, where null stands for the default context, so passing the result back
// restores exactly the former state.
INvxSolverContext* TNvxCoreSolver::SwapEvalContext(INvxSolverContext* Context) noexcept {
  return std::exchange(context_, Context);
}

TNvxDbContext* TNvxCoreSolver::CurrentContext() {
  INvxSolverContext* context = CurrentEvalContext();
  return context != nullptr ? context->EngineContext() : nullptr;
}

TNvxDbContext* TNvxCoreSolver::SwapContext(TNvxDbContext* Context) {
  INvxSolverContext* previous = context_;
  // A null Context, or none attached to a session, selects the default context again.
  context_ = session_ != nullptr && Context != nullptr ? session_->ContextOf(Context) : nullptr;
  return previous != nullptr ? previous->EngineContext() : nullptr;
}

INvxSolverAccessor* TNvxCoreSolver::FindSlotAccessor(INvxSolverContext* Context, TNvxRltnIdx Slot) {
  if (Context != nullptr) {
    // The context's own accessor has precedence; the session's default serves slots the context
    // does not hold.
    if (INvxSolverAccessor* accessor = Context->AccessorBySlot(Slot)) return accessor;
  }
  return session_ != nullptr ? session_->DefaultAccessor(Slot) : nullptr;
}

// Outside a record walk each call looks the slot up anew. During a walk the result is kept per
// slot, which requires that accessors stay valid until the walk ends.
INvxSolverAccessor* TNvxCoreSolver::SlotAccessor(TNvxRltnIdx Slot) {
  INvxSolverContext* context = CurrentEvalContext();
  if (recordWalks_ == 0 || Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return FindSlotAccessor(context, Slot);
  // The kept entries belong to one context, so a change of context discards all of them, including
  // the relations and positions.
  if (context != walkContext_) {
    walkSlots_.fill({});
    walkContext_ = context;
  }
  TWalkSlot& found = walkSlots_[static_cast<size_t>(Slot)];
  if (found.Accessor == nullptr) {
    found.Accessor = FindSlotAccessor(context, Slot);
    // The relation kept with the slot must go along with the accessor it came from.
    found.Relation = nullptr;
  }
  return found.Accessor;
}

TNvxRelation& TNvxCoreSolver::SlotRelation(TNvxRltnIdx Slot, INvxSolverAccessor& Accessor) {
  if (recordWalks_ == 0 || Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return Accessor.Relation();
  TWalkSlot& found = walkSlots_[static_cast<size_t>(Slot)];
  // The caller may hold an accessor from elsewhere; its relation must not be mixed with the one
  // kept for this slot.
  if (found.Accessor != &Accessor) return Accessor.Relation();
  if (found.Relation == nullptr) found.Relation = &Accessor.Relation();
  return *found.Relation;
}

void TNvxCoreSolver::BeginRecordWalk() {
  // Walks can nest: only the outermost start empties the entries, and inner walks share them.
  if (recordWalks_++ > 0) return;
  walkSlots_.fill({});
  walkContext_ = nullptr;
}

void TNvxCoreSolver::EndRecordWalk() {
  // Entries need no clearing here: with the count at 0 they are not consulted, and the next
  // outermost walk empties them. The test keeps an extra call from making the count negative.
  if (recordWalks_ > 0) --recordWalks_;
}

TNvxAccessor* TNvxCoreSolver::AccessorOfSlot(TNvxRltnIdx Slot) {
  INvxSolverAccessor* accessor = SlotAccessor(Slot);
  return accessor != nullptr ? accessor->EngineAccessor() : nullptr;
}

uint16_t TNvxCoreSolver::ContextIndexOfSlot(TNvxRltnIdx Slot) {
  INvxSolverContext* context = CurrentEvalContext();
  if (context == nullptr) return 0;
  // A record walk asks once per slot and context (slot 0 included).
  if (recordWalks_ == 0 || Slot > kNvxLastSlot) return context->SlotPosition(Slot);
  // The same change of context test as in SlotAccessor, needed here too because either method may
  // be the first one asked after a switch.
  if (context != walkContext_) {
    walkSlots_.fill({});
    walkContext_ = context;
  }
  TWalkSlot& found = walkSlots_[static_cast<size_t>(Slot)];
  // A negative position means not asked yet, so a valid position 0 is kept as well.
  if (found.Position < 0) found.Position = context->SlotPosition(Slot);
  return static_cast<uint16_t>(found.Position);
}

// ---------------------------------------------------------------------------
// Statistics

int16_t TNvxCoreSolver::AccumulateStatistics(const TNvxRltnSet& Set) {
  TNvxCoreVariables* store = Variables();
  // The leading "::" selects the free function; without it the name would find this method.
  // Without a variable store there is nothing to accumulate and the result is 0.
  return store != nullptr ? ::AccumulateStatistics(*store, *this, Set) : int16_t{0};
}

void TNvxCoreSolver::ResetStatistics(int16_t Level, const TNvxRltnSet& Set, bool Totals) {
  if (TNvxCoreVariables* store = Variables()) ::ResetStatistics(*store, *this, Level, Set, Totals);
}
