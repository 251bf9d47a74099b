// Narrowing the primary accessor's key range from the comparisons of a
// condition, while an accessor chooses the index for a filter.
//
// The range only limits which records a scan visits; every record in it is
// still tested against the whole condition. So a range must hold every
// record the comparison can accept: it is derived only where the index's key
// order and the comparison's order agree, and otherwise not at all:
// - the column kinds whose stored order is the order of their values
//   (integers, Float, Date, Time, DateTime, texts), and a value of the
//   column's own kind (numbers for numbers; for DateTime whatever the
//   comparison itself turns into a DateTime);
// - texts only while the comparison folds case as the keys do (a
//   case-sensitive comparison narrows only "="), keeps the sharp s as the
//   keys do, and the caret swap is off;
// - "like" only for a prefix whose every character matches its other case
//   under the key collation; "similar" never (Soundex skips characters the
//   keys keep).

#include <cmath>
#include <vector>

#include "foundation/NvxString.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxServices.h"

namespace {

constexpr size_t kHighFillLength = 255;
constexpr int32_t kComparisonHolds = 0; // DecideComparison's true
// Doubles hold every integer up to here exactly.
constexpr double kExactIntegerLimit = 9007199254740992.0;

struct TBounds {
  bool HasLower = false;
  bool HasUpper = false;
  TNvxVariant Lower;
  TNvxVariant Upper;
  uint8_t Rating = 0; // RangeState: 1 one bound, 2 from-to, 3 prefix, 4 exact
};

bool IsTextColumn(int16_t Type) { return Type == ctString || Type == ctWideString; }

// Column types whose key order is the order of the values the evaluator reads.
bool IsOrderedColumn(int16_t Type) {
  switch (Type) {
    case ctString:
    case ctWideString:
    case ctSmallInt:
    case ctFloat:
    case ctDate:
    case ctRecordId:
    case ctTime:
    case ctLongInt:
    case ctTimeStamp:
    case ctHugeInt: return true;
    default: return false;
  }
}

// Whether a comparison value of this kind compares with the column's values
// as its conversion to the column's kind does.
bool ValueFitsColumn(uint16_t ColumnKind, const TNvxVariant& Value) {
  const uint16_t kind = Value.Kind();
  const bool exactReal = kind == kEasyTypeReal && std::fabs(Value.Real()) < kExactIntegerLimit;
  switch (ColumnKind) {
    case kEasyTypeInteger:
    case kEasyTypeDate: return kind == ColumnKind || kind == kEasyTypeInteger || exactReal;
    case kEasyTypeReal:
      return exactReal || (kind == kEasyTypeInteger && std::llabs(Value.Integer()) < (int64_t{1} << 53));
    case kEasyTypeDateTime:
      return kind == kEasyTypeDateTime || kind == kEasyTypeDate || kind == kEasyTypeTime ||
             kind == kEasyTypeInteger || kind == kEasyTypeReal;
    default: return kind == ColumnKind;
  }
}

std::u16string HighFilled(std::u16string Text) {
  if (Text.size() < kHighFillLength) Text.append(kHighFillLength - Text.size(), u'\x7F');
  return Text;
}

// Every character of a like-prefix compares equal to its other case under
// the keys' collation, so the prefix holds every text the pattern matches.
bool CaseFoldsInKeys(std::u16string_view Prefix) {
  for (char16_t c : Prefix) {
    const char16_t upper = NvxUpCaseW(c);
    const char16_t lower = NvxLowCaseW(upper);
    if (NvxCollateCompareW(&upper, &lower, 1, 1, TNvxCollateFlags::None) != 0) return false;
  }
  return true;
}

TNvxVariant Text(std::u16string Value) {
  TNvxVariant text;
  text.SetString(std::move(Value));
  return text;
}

// The bounds a text comparison allows; false for none.
bool TextBounds(uint8_t Operator, const std::u16string& V, TNvxCollateFlags Flags, bool CaretSwap, TBounds& B) {
  const bool caseSensitive = NvxHasAny(Flags, TNvxCollateFlags::CaseSensitive);
  if (NvxHasAny(Flags, ~(TNvxCollateFlags::CaseSensitive | TNvxCollateFlags::Prefix)) || CaretSwap) return false;
  // Keys fold case, so a case-sensitive match lies inside the case-blind range too.
  const bool star = NvxHasAny(Flags, TNvxCollateFlags::Prefix) && !V.empty() && V.back() == u'*';
  const std::u16string bare = star ? V.substr(0, V.size() - 1) : V;
  switch (Operator) {
    case NvxCode::Equal:
      B.HasLower = B.HasUpper = true;
      B.Lower = Text(bare);
      B.Upper = Text(star ? HighFilled(bare) : bare);
      B.Rating = star ? 3 : 4;
      return true;
    case NvxCode::Less:
    case NvxCode::LessEqual:
      if (caseSensitive) return false;
      B.HasUpper = true;
      // With a star every text that begins with the rest qualifies, also for "<".
      B.Upper = Text(star ? HighFilled(bare) : bare);
      B.Rating = 1;
      return true;
    case NvxCode::GreaterEqual:
    case NvxCode::Greater:
      if (caseSensitive) return false;
      B.HasLower = true;
      B.Lower = Text(star && Operator == NvxCode::Greater ? HighFilled(bare) : bare);
      B.Rating = 1;
      return true;
    case NvxCode::Like: {
      const size_t wildcard = V.find_first_of(u"*?");
      const std::u16string prefix = V.substr(0, wildcard);
      if (!CaseFoldsInKeys(prefix)) return false;
      B.HasLower = B.HasUpper = true;
      B.Lower = Text(prefix);
      B.Upper = Text(wildcard == std::u16string::npos ? prefix : HighFilled(prefix));
      B.Rating = wildcard == std::u16string::npos ? 4 : 3;
      return true;
    }
    default: return false;
  }
}

} // namespace

bool TNvxCoreSolver::NullPassesAsZero(TNvxRelation& Relation, int16_t Column, uint8_t Operator,
                                      const TNvxVariant& Value, const TNvxVariant* Upper) {
  if (StrictTyping()) return false;
  const int16_t type = Relation.GetColumnType(Column);
  // Elsewhere a null is stored as the zero value itself, and keyed as it.
  if (!Relation.ColumnHasNullFlag(Column) && type != ctDate && type != ctTimeStamp) return false;
  TNvxVariant zero;
  zero.SetType(ColumnTypeToEasyType(type));
  const std::u16string errorText = ErrorText;
  const bool passes = DecideComparison(Operator, zero, Value, Upper, 0) == kComparisonHolds;
  ErrorText = errorText;
  return passes;
}

void TNvxCoreSolver::NarrowRange(int16_t Column, uint8_t Operator, const TNvxVariant& Value,
                                 const TNvxVariant* Upper) {
  INvxSolverContext* context = CurrentEvalContext();
  INvxSolverAccessor* accessor = context != nullptr ? SlotAccessor(context->PrimarySlot()) : nullptr;
  if (accessor == nullptr || accessor->PathKind() != kNvxIndexPath) return;
  TNvxRelation& relation = accessor->Relation();
  const uint8_t index = accessor->IndexNo();
  if (!relation.EnsureIndexOpen(index)) return;
  const TNvxIndexFile& file = *relation.GetIndex(index);
  const std::span<const uint8_t> desc = file.Description();
  if (NvxIndexDescIsExpression(desc)) return;

  // The comparison fixes the first key column, or adds to an exact first one.
  const TNvxKeyPart first = TNvxKeyPart::Of(NvxIndexDescPart(desc, 1));
  const TNvxKeyPart second = TNvxKeyPart::Of(NvxIndexDescPart(desc, 2));
  const auto isColumn = [Column](const TNvxKeyPart& Part) {
    return Part.Kind == TNvxKeyPart::TKind::Column && Part.Number == Column;
  };
  int16_t fixedParts = 0;
  if (isColumn(first))
    fixedParts = 0;
  else if (rangeState_ == 4 && isColumn(second))
    fixedParts = 1;
  else
    return;
  const TNvxKeyPart& part = fixedParts == 0 ? first : second;

  const int16_t type = relation.GetColumnType(Column);
  const uint16_t kind = ColumnTypeToEasyType(type);
  if (!IsOrderedColumn(type) || !ValueFitsColumn(kind, Value) || (Upper != nullptr && !ValueFitsColumn(kind, *Upper)))
    return;
  TBounds bounds;
  const TNvxServices* services = Services();
  if (IsTextColumn(type)) {
    const TNvxCollateFlags flags = services != nullptr ? services->CompareFlags : TNvxCollateFlags::CaseSensitive;
    const bool caretSwap = services != nullptr && services->SwapCaretText != 0;
    if (Operator == NvxCode::From) {
      if (NvxHasAny(flags, ~TNvxCollateFlags::Prefix) || caretSwap) return;
      bounds = {true, true, Value, *Upper, 2};
    } else if (!TextBounds(Operator, Value.Text(), flags, caretSwap, bounds)) {
      return;
    }
  } else {
    switch (Operator) {
      case NvxCode::From: bounds = {true, true, Value, *Upper, 2}; break;
      case NvxCode::Less:
      case NvxCode::LessEqual: bounds.HasUpper = true, bounds.Upper = Value, bounds.Rating = 1; break;
      case NvxCode::Equal: bounds = {true, true, Value, Value, 4}; break;
      case NvxCode::GreaterEqual:
      case NvxCode::Greater: bounds.HasLower = true, bounds.Lower = Value, bounds.Rating = 1; break;
      default: return;
    }
  }
  // Without strict typing a null field reads as its kind's zero value: when
  // that value meets the comparison, the null keys, which order below every
  // value, stay inside the range.
  if (NullPassesAsZero(relation, Column, Operator, Value, Upper)) {
    bounds.HasLower = false;
    bounds.Lower.Clear();
    bounds.Rating = 1;
    if (!bounds.HasUpper) return;
  }
  for (TNvxVariant* bound : {&bounds.Lower, &bounds.Upper}) {
    if (!bound->IsEmpty() && (ConvertValue(*bound, *bound, false, kind) < 0 || bound->Kind() != kind)) return;
  }
  if (part.Descending) {
    std::swap(bounds.HasLower, bounds.HasUpper);
    std::swap(bounds.Lower, bounds.Upper);
  }

  // Keys of the bounds: the lowest record number and the lowest rest below,
  // the highest above; a missing bound of the second column keeps the first
  // column's value.
  const auto keyLength = static_cast<size_t>(file.KeyLength());
  std::vector<uint8_t> low(keyLength), high(keyLength);
  const auto build = [&](bool Present, const TNvxVariant& Bound, bool IsUpper, std::vector<uint8_t>& Key) {
    std::vector<TNvxVariant> values;
    if (fixedParts == 1) values.push_back(rangeFirstValue_);
    if (Present) values.push_back(Bound);
    const int32_t recordNo = IsUpper ? INT32_MAX : 1;
    return relation.BuildKeyFromValues(index, values, Key.data(), recordNo).Ok() &&
           relation.BuildRangeKey(index, Key.data(), IsUpper, static_cast<int16_t>(values.size())).Ok();
  };
  const bool lowerKey = bounds.HasLower || fixedParts == 1;
  const bool upperKey = bounds.HasUpper || fixedParts == 1;
  try {
    if ((lowerKey && !build(bounds.HasLower, bounds.Lower, false, low)) ||
        (upperKey && !build(bounds.HasUpper, bounds.Upper, true, high)))
      return;
  } catch (const std::exception&) {
    return; // a bound the key cannot hold: no range, every record is a candidate
  }
  accessor->SetKeyRange(lowerKey ? low.data() : nullptr, upperKey ? high.data() : nullptr);
  if (fixedParts == 0) {
    rangeState_ = bounds.Rating;
    if (bounds.Rating == 4) rangeFirstValue_ = bounds.Lower;
  } else {
    rangeState_ = static_cast<uint8_t>(rangeState_ + bounds.Rating);
  }
}
