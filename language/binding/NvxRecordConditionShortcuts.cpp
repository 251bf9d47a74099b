// TNvxRecordCondition: comparisons decided on the record's bytes. Each one
// gives what the evaluator's comparison gives for the same field and
// constants (see TNvxCoreSolver::CompareVariants and DecideComparison): the
// kinds it takes here never fail there, so every record is decided.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "language/binding/NvxRecordCondition.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/evaluator/NvxValueOrder.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxServices.h"

namespace {

constexpr int32_t kDecidedTrue = 0;
constexpr int32_t kDecidedFalse = 1;

// Orders as the comparison gives them.
using NvxValueOrder::kEqual;
using NvxValueOrder::kGreater;
using NvxValueOrder::kLess;
using NvxValueOrder::Order;
using NvxValueOrder::OrderReals;

// The operators a shortcut orders by.
bool IsOrdering(uint8_t Operator) {
  // Relies on the codes from Less to Greater being the comparison operators Verdict knows; another
  // code in that range would pass here and get false there.
  return Operator == NvxCode::From || (Operator >= NvxCode::Less && Operator <= NvxCode::Greater);
}

// The truth of an ordering operator for the left value's order against the
// right one (and against the upper one for "from ... upto").
int32_t Verdict(uint8_t Operator, int16_t Low, int16_t High) {
  // "from ... upto" includes both ends. With bounds 10 and 20, the value 20 orders greater than 10
  // and equal to 20 and holds, while 21 orders greater than 20 and fails.
  bool holds = false;
  switch (Operator) {
    case NvxCode::From: holds = Low != kLess && High != kGreater; break;
    case NvxCode::Less: holds = Low == kLess; break;
    case NvxCode::LessEqual: holds = Low != kGreater; break;
    case NvxCode::Equal: holds = Low == kEqual; break;
    case NvxCode::NotEqual: holds = Low != kEqual; break;
    case NvxCode::GreaterEqual: holds = Low != kLess; break;
    case NvxCode::Greater: holds = Low == kGreater; break;
    default: break;
  }
  return holds ? kDecidedTrue : kDecidedFalse;
}

// The orders (as bits) an ordering operator other than "from ... upto" holds for.
uint8_t HoldingOrders(uint8_t Operator) {
  // Keeps Verdict's answer for each order as a bit, so a record needs just a shift and a mask.
  // LessEqual, for one, sets the bits of kLess and kEqual. The orders serve as shift counts and so
  // must be small and not negative.
  uint8_t orders = 0;
  for (const int16_t order : {kLess, kEqual, kGreater})
    if (Verdict(Operator, order, kEqual) == kDecidedTrue) orders |= static_cast<uint8_t>(1u << order);
  return orders;
}

// The kind the values of a number column take, or 0 for a column without shortcut.
uint16_t NumberKindOf(int16_t ColumnType) {
  switch (ColumnType) {
    case ctSmallInt:
    case ctByte:
    case ctEnum:
    case ctRecordId:
    case ctLongInt:
    case ctHugeInt: return kEasyTypeInteger;
    case ctFloat: return kEasyTypeReal;
    case ctDate: return kEasyTypeDate;
    default: return 0;
  }
}

bool IsAnsiText(int16_t ColumnType) { return ColumnType == ctString || ColumnType == ctChar; }

} // namespace

// Picks the shortcut once, while the test is being built; leaving early keeps TShortcut::None and
// with it the comparison by tagged values. A shortcut needs a column on the left and constants for
// the right and upper operands, so "5 < column" is decided by tagged values.
void TNvxRecordCondition::ChooseShortcut(TTest& Test) {
  const uint8_t op = Test.Operator;
  if (op == TNvxDecodedCondition::kNoOperator || Test.Operands[1] < 0) return;
  const TOperand& left = operands_[static_cast<size_t>(Test.Operands[0])];
  const TOperand& right = operands_[static_cast<size_t>(Test.Operands[1])];
  const TOperand* upper = Test.Operands[2] >= 0 ? &operands_[static_cast<size_t>(Test.Operands[2])] : nullptr;
  if (left.Constant != nullptr || right.Constant == nullptr || (upper != nullptr && upper->Constant == nullptr)) return;

  // A null reads as its kind's zero value without strict typing: the kind must be the column's own.
  const uint16_t numberKind = NumberKindOf(left.ColumnType);
  if (numberKind != 0) {
    if (!IsOrdering(op) || left.NullKind != numberKind) return;
    if (!TakeNumberBound(right, Test.Bounds[0]) || (upper != nullptr && !TakeNumberBound(*upper, Test.Bounds[1])))
      return;
    Test.Shortcut = TShortcut::Number;
    Test.HoldingOrders = HoldingOrders(op);
    return;
  }
  const bool ansi = IsAnsiText(left.ColumnType);
  TOperand& field = operands_[static_cast<size_t>(Test.Operands[0])];
  // A string field with one length byte is read where it lies (other levels than the OEM one only).
  if (left.ColumnType == ctString && level_ != kNvxOemLevel && NvxStringFieldLengthBytes(left.Size, left.HasNullFlag) == 1)
    field.InPlaceCapacity = NvxStringFieldCapacity(left.Size, left.HasNullFlag);
  if ((!ansi && left.ColumnType != ctWideString) || left.NullKind != kEasyTypeString) return;
  if (right.Constant->Kind() != kEasyTypeString || (upper != nullptr && upper->Constant->Kind() != kEasyTypeString))
    return;
  // Wide columns can be ordered here but not matched by pattern, since patterns run on single
  // bytes. Operators outside both branches, such as "similar", get no shortcut.
  if (IsOrdering(op)) {
    Test.Shortcut = TShortcut::Text;
    Test.HoldingOrders = HoldingOrders(op);
  } else if ((op == NvxCode::Like || op == NvxCode::Contains) && ansi && TakePattern(*right.Constant, Test.Pattern)) {
    Test.Shortcut = TShortcut::Pattern;
  }
}

// Integers and dates share the integer form: 5 becomes {false, 5, 0}, while 2.5 becomes {true, 0,
// 2.5}. IsReal tells the comparison which of the two members counts.
bool TNvxRecordCondition::TakeNumberBound(const TOperand& Operand, TNumber& Bound) const {
  const TNvxVariant& value = *Operand.Constant;
  switch (value.Kind()) {
    case kEasyTypeInteger:
    case kEasyTypeDate: Bound = {false, value.Integer(), 0}; return true;
    case kEasyTypeReal: Bound = {true, 0, value.Real()}; return true;
    default: return false;
  }
}

bool TNvxRecordCondition::TakePattern(const TNvxVariant& Constant, std::string& Pattern) const {
  // Each unit must come from exactly one byte: then bytes match where the units do.
  Pattern.clear();
  for (const char16_t unit : Constant.Text()) {
    int32_t found = -1;
    for (size_t b = 0; b < ansi_.size(); ++b) {
      if (ansi_[b] != unit) continue;
      // Two bytes for one unit would let a stored text spell it either way, and matching bytes
      // would find just one spelling.
      if (found >= 0) return false;
      found = static_cast<int32_t>(b);
    }
    if (found < 0) return false;
    Pattern.push_back(static_cast<char>(found));
  }
  return true;
}

bool TNvxRecordCondition::ReadWholeNumber(const uint8_t* Record, const TOperand& Operand, TNumber& Number) const {
  const TNvxFieldPlace place{Operand.Offset, Operand.Size, level_, Operand.HasNullFlag};
  if (Operand.ColumnType == ctDate) {
    int32_t packed = 0;
    // A packed date of 0 counts as a null even when the field itself reads as present.
    const bool present = NvxReadIntegerField(Record, place, packed) && packed != 0;
    Number.Integer = NvxDateToDayNumber(packed);
    return present;
  }
  const TNvxFieldRead<int64_t> read = NvxReadIntegerValue(Record, Operand.ColumnType, place);
  Number.Integer = read.Value;
  return read.Present;
}

inline bool TNvxRecordCondition::ReadNumber(const uint8_t* Record, const TOperand& Operand, TNumber& Number) const {
  // A Float column (the usual one) is read here, the other kinds where they are chosen.
  if (Operand.ColumnType != ctFloat) return ReadWholeNumber(Record, Operand, Number);
  // Set before the read, so that even for a null DecideNumber knows the column is a Float one and
  // orders its zero as a double.
  Number.IsReal = true;
  return NvxReadFloatField(Record, {Operand.Offset, Operand.Size, level_, Operand.HasNullFlag}, Number.Real);
}

int32_t TNvxRecordCondition::DecideNumber(const uint8_t* Record, const TTest& Test) {
  TNumber value;
  const bool present = ReadNumber(Record, operands_[static_cast<size_t>(Test.Operands[0])], value);
  if (!present) {
    // Nothing compares undetermined, which no operator holds for.
    if (strict_) return kDecidedFalse;
    value = {value.IsReal, 0, 0};
  }
  const auto orderAgainst = [&value](const TNumber& Bound) {
    // Two integers are compared as integers, because doubles would merge large neighbours:
    // 9007199254740993 and 9007199254740992 both become 9007199254740992. As soon as one side is
    // real, both are compared as doubles, so 3 against 2.5 is greater.
    if (!value.IsReal && !Bound.IsReal) return Order(value.Integer, Bound.Integer);
    return OrderReals(value.IsReal ? value.Real : static_cast<double>(value.Integer),
                      Bound.IsReal ? Bound.Real : static_cast<double>(Bound.Integer));
  };
  const int16_t low = orderAgainst(Test.Bounds[0]);
  if (Test.Operator != NvxCode::From) return Test.HoldsFor(low) ? kDecidedTrue : kDecidedFalse;
  return Verdict(Test.Operator, low, orderAgainst(Test.Bounds[1]));
}

// Reads the finished tables at root_, so Make calls it after TakeTest has succeeded. Nothing comes
// back for a list, a negation or another column type, and DecideRun then goes through Decide for
// each record.
std::optional<TNvxRecordCondition::TRealComparison> TNvxRecordCondition::RealComparisonOfRoot() const {
  const TTest& test = tests_[static_cast<size_t>(root_)];
  if (test.Kind != TTest::TKind::Compare || test.Shortcut != TShortcut::Number) return std::nullopt;
  const TOperand& field = operands_[static_cast<size_t>(test.Operands[0])];
  // The field is later copied as a plain double, so a level that stores Float in another size
  // cannot go this way.
  if (field.ColumnType != ctFloat || NvxFloatFieldBytes(level_) != sizeof(double)) return std::nullopt;
  const auto real = [](const TNumber& Bound) { return Bound.IsReal ? Bound.Real : static_cast<double>(Bound.Integer); };
  // An Offset of 20 and a Size of 9 put the double at bytes 20 to 27 and the flag at 28. Without
  // an upper bound High is 0, which has no effect because Verdict looks at it for "from ... upto"
  // alone.
  return TRealComparison{field.Offset, field.HasNullFlag ? field.Offset + field.Size - 1 : -1, test.Operator,
                         test.HoldingOrders, real(test.Bounds[0]), real(test.Bounds[1])};
}

inline int32_t TNvxRecordCondition::DecideReal(const uint8_t* Record, const TRealComparison& Test, bool Strict) {
  // As DecideNumber decides a Float field: a null is 0 without strict typing.
  double value = 0;
  // Any flag byte but 0 means a value is present. The bytes are copied with memcpy because the
  // field may lie at an address not aligned for a double.
  if (Test.FlagAt < 0 || Record[Test.FlagAt] != 0) std::memcpy(&value, Record + Test.Offset, sizeof value);
  else if (Strict) return kDecidedFalse;
  const int16_t low = OrderReals(value, Test.Low);
  if (Test.Operator != NvxCode::From) return ((Test.HoldingOrders >> low) & 1u) != 0 ? kDecidedTrue : kDecidedFalse;
  return Verdict(Test.Operator, low, OrderReals(value, Test.High));
}

// Writes Count decisions in record order: 1 or 0 from the fast loop, and also -1 where Decide
// leaves a record undecided. A Count of 0 writes nothing.
void TNvxRecordCondition::DecideRun(const uint8_t* First, int32_t Count, int32_t Stride, int8_t* Decisions) {
  // Widened before the multiplication: record 3000000 at a stride of 1000 lies 3000000000 bytes
  // in, more than an int32_t holds.
  const auto at = [&](int32_t I) { return First + static_cast<ptrdiff_t>(I) * Stride; };
  if (realRoot_) {
    // Copies: the decisions' bytes could alias the members.
    const TRealComparison test = *realRoot_;
    const bool strict = strict_;
    for (int32_t i = 0; i < Count; ++i)
      Decisions[i] = static_cast<int8_t>(DecideReal(at(i), test, strict) == kDecidedTrue ? 1 : 0);
    return;
  }
  for (int32_t i = 0; i < Count; ++i) Decisions[i] = static_cast<int8_t>(Decide(at(i)));
}

bool TNvxRecordCondition::ReadText(const uint8_t* Record, const TOperand& Operand, bool Wide) {
  const TNvxFieldPlace place{Operand.Offset, Operand.Size, level_, Operand.HasNullFlag};
  if (Operand.ColumnType == ctWideString) return NvxReadWideStringField(Record, place, text_);
  bool present;
  if (Operand.InPlaceCapacity > 0) {
    // As NvxReadStringField reads this form: the null-flag byte last, the length byte first.
    present = !Operand.HasNullFlag || Record[Operand.Offset + Operand.Size - 1] != 0;
    // The length byte is capped so the view stays inside the field: with a capacity of 30, a byte
    // of 200 gives 30 characters. A null gives an empty text, which is what it is compared as
    // without strict typing.
    const size_t length = present ? std::min<size_t>(Record[Operand.Offset], static_cast<size_t>(Operand.InPlaceCapacity)) : 0;
    // No copy is made, so stored_ is good only while the record's bytes stay in place.
    stored_ = std::string_view(reinterpret_cast<const char*>(Record) + Operand.Offset + 1, length);
  } else {
    present = NvxReadStringField(Record, place, bytes_);
    stored_ = bytes_;
  }
  if (Wide) {
    text_.resize(stored_.size());
    for (size_t i = 0; i < stored_.size(); ++i) text_[i] = ansi_[static_cast<uint8_t>(stored_[i])];
  }
  return present;
}

int32_t TNvxRecordCondition::DecideText(const uint8_t* Record, const TTest& Test) {
  if (!ReadText(Record, operands_[static_cast<size_t>(Test.Operands[0])], true) && strict_) return kDecidedFalse;
  const TNvxCollateFlags flags = services_ != nullptr ? services_->CompareFlags : TNvxCollateFlags::CaseSensitive;
  const auto orderAgainst = [&](int32_t Place) {
    const std::u16string& bound = operands_[static_cast<size_t>(Place)].Constant->Text();
    const int order = services_ != nullptr
                          ? services_->CompareWideStrings(text_, bound, flags)
                          : NvxCollateCompareW(text_.data(), bound.data(), static_cast<int32_t>(text_.size()),
                                               static_cast<int32_t>(bound.size()), flags);
    // The sign of the collation's result is brought down to the three orders, because HoldsFor
    // shifts by the order it is given.
    return static_cast<int16_t>(order < 0 ? kLess : order > 0 ? kGreater : kEqual);
  };
  const int16_t low = orderAgainst(Test.Operands[1]);
  if (Test.Operator != NvxCode::From) return Test.HoldsFor(low) ? kDecidedTrue : kDecidedFalse;
  return Verdict(Test.Operator, low, orderAgainst(Test.Operands[2]));
}

// Matches stored bytes against a pattern already turned into bytes, so no character is converted
// per record. ChooseShortcut lets just single-byte columns in, so ReadText has set stored_ by the
// time it is searched. The compare flags are not passed on here.
int32_t TNvxRecordCondition::DecidePattern(const uint8_t* Record, const TTest& Test) {
  if (!ReadText(Record, operands_[static_cast<size_t>(Test.Operands[0])], false) && strict_) return kDecidedFalse;
  const bool holds = Test.Operator == NvxCode::Like ? NvxMatchWildcard(stored_, Test.Pattern)
                                                    : stored_.find(Test.Pattern) != std::string_view::npos;
  return holds ? kDecidedTrue : kDecidedFalse;
}
