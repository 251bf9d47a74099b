// Conditions: or-lists and and-lists of comparisons in a three-valued logic,
// with short-circuit markers the evaluator inserts into the code the first
// time it measures an operand.
//
// Truth values: 0 true, 1 false, 2 undecided (an operand was deferred, or an
// error stopped the comparison). Each truth value comes with a level pair:
// low byte F, the context level a false outcome depends on; high byte T, the
// level a true outcome depends on.

#include <algorithm>
#include <array>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxConditionBrackets.h"
#include "language/evaluator/NvxConditionTruth.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"
#include "language/evaluator/NvxSoundex.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

using NvxConditionTruth::kFalse;
using NvxConditionTruth::kTrue;
using NvxConditionTruth::kUndecided;
using NvxConditionTruth::HighByte;
using NvxConditionTruth::LowByte;
using NvxConditionTruth::MakePair;

// One past the comparison operators. EvalComparison uses it as the upper end of the operator range
// and as the mark for a lone operand; a byte 139 met in the code is consumed and no right operand
// is read.
constexpr uint8_t kNoOperator = 139;

// Truth tables by table mode (1: the check of truth mode 0), left, right.
constexpr std::array<std::array<uint8_t, 3>, 2> kNot = {{{1, 0, 2}, {1, 1, 2}}};
// With table mode 1, true and false are interchangeable and what counts is undecided: an and stays
// undecided when both sides are, so 2 with 1 gives 1, while 2 with 2 gives 2.
constexpr std::array<std::array<std::array<uint8_t, 3>, 3>, 2> kAnd = {{
    {{{0, 1, 2}, {1, 1, 1}, {2, 1, 2}}},
    {{{1, 1, 1}, {1, 1, 1}, {1, 1, 2}}},
}};
// With table mode 1, one undecided side is enough: 0 with 2 gives 2. With table 0, a true side
// settles the or whatever the other is.
constexpr std::array<std::array<std::array<uint8_t, 3>, 3>, 2> kOr = {{
    {{{0, 0, 0}, {0, 1, 2}, {0, 2, 2}}},
    {{{1, 1, 2}, {1, 1, 2}, {2, 2, 2}}},
}};

bool IsStringKind(const TNvxVariant& V) { return V.Kind() == kEasyTypeString; }

// The code of an embedded list: one byte per UTF-16 unit.
std::string UnitsAsBytes(const std::u16string& Text) {
  // Keeps the low eight bits of each unit, so the code bytes come back one for one and positions
  // in the text and in the result agree.
  std::string bytes(Text.size(), '\0');
  std::transform(Text.begin(), Text.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c & 0xFF); });
  return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

bool TNvxCoreSolver::EvaluateCondition(int32_t ObjectHandle, std::string& Code, uint16_t& Levels, int16_t& Error,
                                       uint8_t TruthMode) {
  // An empty condition holds in each truth mode, with no error. Otherwise the outcome is worked
  // out by the decoded form or, if that declines, by walking the bytes from position 1. Code is
  // changed by the walk, which may insert skip markers, so the caller's string must be writable
  // and may grow.
  Error = 0;
  const uint16_t l0 = ContextIndexOfSlot(0);
  Levels = MakePair(l0, 0);
  if (Code.empty()) {
    Levels = l0;
    return true;
  }
  if (bool holds = false; RunDecodedCondition(ObjectHandle, Code, TruthMode, Levels, holds)) return holds;
  // Saved and put back on return, so that a condition evaluated while an operand runs does not
  // disturb the position and error of the outer one.
  const TNvxScopedValue<TConditionRun> condition(condition_, {&Code, 1, TruthMode == 0, TruthMode, ObjectHandle, 0});
  // An or-list switches range derivation off for the rest of the condition only.
  const TNvxScopeExit rangeFlag([this, on = RangeFlag()] { SetRangeFlag(on); });

  uint16_t levels = MakePair(l0, 0);
  uint8_t result = kUndecided;
  try {
    result = EvalList(true, 0, levels);
  } catch (...) {
    FailCondition(ExceptionError());
  }
  bool flag = false;
  // An undecided result (2) gives true in modes 0 and 2 and false in mode 3. The flag alone
  // therefore does not tell a failure from a match; Error has to be read first.
  switch (TruthMode) {
    case 0: flag = result == kUndecided; break;
    case 2: flag = result != kFalse; break;
    case 3: flag = result == kTrue; break;
    default: break;
  }
  // The lists stop at the first byte that is neither separator. If that is not the end of the
  // code, something follows the condition that cannot belong to it. The size is read here, after
  // the walk, because inserted markers lengthen the code.
  if (condition_.Error <= 0 && condition_.Position <= static_cast<int32_t>(Code.size())) {
    condition_.Error = NvxErr::Expected;
    ErrorText = u"or";
  }
  Levels = levels;
  if (condition_.Error > 0) {
    Levels = 0;
    ReportCodeError(condition_.Error, Code, 1, condition_.Position);
  }
  Error = condition_.Error > 0 ? condition_.Error : int16_t{0};
  return flag;
}

// Evaluates with testOnly_ set and drops the truth value and the levels: the answer is 0, or the
// error with its sign reversed.
int16_t TNvxCoreSolver::TestCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode) {
  const TNvxScopedValue<bool> testOnly(testOnly_, true);
  uint16_t levels = 0;
  int16_t error = 0;
  EvaluateCondition(ObjectHandle, Code, levels, error, TruthMode);
  return static_cast<int16_t>(-error);
}

// The given context replaces the current one for this evaluation and the former one returns
// afterwards, also when an exception leaves the call.
bool TNvxCoreSolver::TestConditionInContext(int32_t ObjectHandle, std::string& Code, uint16_t& Levels, int16_t& Error,
                                            INvxSolverContext* Context, uint8_t TruthMode) {
  const TNvxScopedValue<INvxSolverContext*> context(context_, Context);
  return EvaluateCondition(ObjectHandle, Code, Levels, Error, TruthMode);
}

// ---------------------------------------------------------------------------
// Lists and units

int32_t TNvxCoreSolver::PeekCondition() const noexcept {
  // Positions count from 1. The byte is widened unsigned, so marker 252 compares as 252 and not as
  // -4, and -1 is free to mean the end of the code.
  const auto length = static_cast<int32_t>(condition_.Code->size());
  if (condition_.Position < 1 || condition_.Position > length) return -1;
  return static_cast<uint8_t>((*condition_.Code)[condition_.Position - 1]);
}

// The first positive error wins; a later one, often a consequence of it, does not replace it.
void TNvxCoreSolver::FailCondition(int16_t Error) {
  if (condition_.Error <= 0) condition_.Error = Error;
}

// One routine serves both levels: as an or-list it calls itself for and-lists, which read the
// units, so and binds tighter than or. Operands are folded from the left into result, with Levels
// following along.
uint8_t TNvxCoreSolver::EvalList(bool IsOr, int32_t Depth, uint16_t& Levels) {
  const uint8_t separator = IsOr ? NvxCode::Or : NvxCode::And;
  const uint8_t decided = IsOr ? kTrue : kFalse;
  const size_t table = condition_.TableMode ? 1 : 0;
  uint8_t result = IsOr ? EvalList(false, Depth, Levels) : EvalUnit(Depth, Levels);
  while (condition_.Error <= 0 && PeekCondition() == separator) {
    ++condition_.Position;
    const bool marked = PeekCondition() == NvxCode::SkipMarker;
    uint16_t skip = 0;
    if (marked) {
      if (const int16_t error = ReadSkipMarker(*condition_.Code, condition_.Position, skip)) {
        FailCondition(error);
        break;
      }
      // The skipped operand leaves result and Levels as they were. Table mode does not skip: an
      // undecided right side can still turn a true or into undecided.
      if (!condition_.TableMode && result == decided) {
        condition_.Position += skip;
        continue;
      }
    }
    // Taken after any marker and before the operand runs. Markers inserted inside the operand lie
    // behind this position, so it stays valid for measuring.
    const int32_t start = condition_.Position;
    if (IsOr && condition_.TableMode && RangeFlag() && Depth == 0) {
      // A key range cannot stand for an or: the whole table is a candidate.
      if (INvxSolverContext* context = CurrentEvalContext()) {
        const TNvxRltnIdx primary = context->PrimarySlot();
        if (session_ != nullptr && session_->RelationBySlot(primary) != nullptr) {
          if (INvxSolverAccessor* accessor = SlotAccessor(primary)) accessor->ClearRange();
          // Must happen before the right side runs, since its comparisons have the same depth and
          // would narrow again. With "a = 1 or b = 2", the range set for a would lose the records
          // where only b matches.
          SetRangeFlag(false);
        }
      }
    }
    uint16_t rightLevels = MakePair(0, ContextIndexOfSlot(0));
    const uint8_t right = IsOr ? EvalList(false, Depth, rightLevels) : EvalUnit(Depth, rightLevels);
    result = IsOr ? kOr[table][result][right] : kAnd[table][result][right];
    // An or is false when both sides are, so its F takes the larger of the two; one true side is
    // enough, so its T takes the smaller.
    const uint8_t f1 = LowByte(Levels), f2 = LowByte(rightLevels);
    if (IsOr)
      Levels = MakePair(std::max(f1, f2), std::min(HighByte(Levels), HighByte(rightLevels)));
    else
      Levels = MakePair(std::min(f1, f2), std::max(f1, f2));
    // An unmarked operand has been evaluated even if the left side settled the result, because its
    // length was unknown. After an error the position may stand inside the operand, so no length
    // is stored.
    if (!marked && condition_.Error <= 0) InsertSkipMarker(start);
  }
  return result;
}

// 252 and the length of the right operand just evaluated, inserted before it.
void TNvxCoreSolver::InsertSkipMarker(int32_t At) {
  // Inner lists have placed their markers by now and moved Position with them, so the length
  // includes them. An operand from 10 up to 17 gets 252, 7, 0 before it and Position becomes 20; a
  // length of 300 is stored as 44, 1. An operand longer than 65535 bytes stays unmarked and is
  // evaluated on each run.
  const int32_t length = condition_.Position - At;
  if (length < 0 || length > UINT16_MAX) return;
  const char marker[3] = {static_cast<char>(NvxCode::SkipMarker), static_cast<char>(length & 0xFF),
                          static_cast<char>(length >> 8)};
  condition_.Code->insert(static_cast<size_t>(At - 1), marker, 3);
  condition_.Position += 3;
}

uint8_t TNvxCoreSolver::EvalUnit(int32_t Depth, uint16_t& Levels) {
  TNestingGuard nesting(*this);
  if (!nesting.Allowed()) {
    FailCondition(NvxErr::ExpressionTooLongOrDeep);
    // Past the end, the enclosing lists find no further separator and unwind.
    condition_.Position = static_cast<int32_t>(condition_.Code->size()) + 1;
    return kUndecided;
  }
  const int32_t byte = PeekCondition();
  if (byte == NvxCode::Not) {
    ++condition_.Position;
    // The greater depth keeps comparisons under a not from narrowing the key range: "not a = 5"
    // wants the records that a range on 5 would leave out.
    const uint8_t result = kNot[condition_.TableMode ? 1 : 0][EvalUnit(Depth + 1, Levels)];
    // What made the operand false now makes the result true, so the two levels change places: F 2
    // and T 0 become F 0 and T 2.
    Levels = MakePair(HighByte(Levels), LowByte(Levels));
    return result;
  }
  // A bracket may group conditions or open an arithmetic operand, as in "(a + b) > 3". The latter
  // is left for EvalComparison, which reads it as part of the expression.
  if (byte == NvxCode::Open && !NvxBracketIsComparisonOperand(*condition_.Code, condition_.Position)) {
    ++condition_.Position;
    const uint8_t result = EvalList(true, Depth + 1, Levels);
    if (condition_.Error <= 0) {
      if (PeekCondition() == NvxCode::Close) {
        ++condition_.Position;
      } else {
        ErrorText = u")";
        FailCondition(NvxErr::Expected);
      }
    }
    return result;
  }
  return EvalComparison(Depth, Levels);
}

// ---------------------------------------------------------------------------
// Comparisons

// One expression of the comparison at the condition's position: false after
// recording an error; Level receives its dependency level.
bool TNvxCoreSolver::ConditionOperand(TNvxVariant& Value, uint16_t& Level, int16_t& Pending) {
  const int16_t error = Execute(condition_.Object, *condition_.Code, Level, Value, condition_.TruthMode, condition_.Position);
  // Pending carries over from operand to operand: -1 from the left survives a good right operand
  // and leaves the comparison undecided, but gives way to a real error on the right.
  if (Pending == 0 || (Pending == -1 && error > 0)) Pending = error;
  if (error > 0) return false;
  if (Value.IsEmpty() || Value.Kind() == kEasyTypeAny) {
    Pending = NvxErr::ExpressionHasNoValue;
    return false;
  }
  return true;
}

uint8_t TNvxCoreSolver::EvalComparison(int32_t Depth, uint16_t& Levels) {
  const uint16_t l0 = ContextIndexOfSlot(0);
  // A range candidate: a field of the primary slot right before a comparison operator.
  int16_t candidate = 0;
  if (condition_.TableMode && RangeFlag() && Depth == 0) {
    // A copy, so that looking ahead does not move the walk. A field followed by anything but a
    // comparison operator, such as a plus, is no candidate, and 0 stands for none.
    int32_t position = condition_.Position;
    TNvxFieldRef field;
    INvxSolverContext* context = CurrentEvalContext();
    if (context != nullptr && ReadCodeField(*condition_.Code, position, field) == 0 &&
        field.Slot == context->PrimarySlot() && position <= static_cast<int32_t>(condition_.Code->size())) {
      const auto op = static_cast<uint8_t>((*condition_.Code)[position - 1]);
      if (op >= NvxCode::From && op <= NvxCode::Similar) candidate = static_cast<int16_t>(field.Column);
    }
  }

  int16_t pending = 0;
  TNvxVariant left;
  uint16_t level = 0;
  if (!ConditionOperand(left, level, pending)) {
    FailCondition(pending);
    return kUndecided;
  }
  uint16_t dependency = level;
  uint16_t rightDependency = 0;

  uint8_t op = kNoOperator;
  const int32_t next = PeekCondition();
  if (next >= NvxCode::From && next <= kNoOperator) {
    op = static_cast<uint8_t>(next);
    ++condition_.Position;
  }
  TNvxVariant right;
  TNvxVariant upper;
  int32_t rightStart = 0;
  bool ok = true;
  if (op != kNoOperator) {
    rightStart = condition_.Position;
    ok = ConditionOperand(right, level, pending);
    rightDependency = level;
    // A range test has two bounds, with LessEqual between them in the code. The dependency of the
    // right side is the higher level of both.
    if (ok && op == NvxCode::From) {
      if (PeekCondition() != NvxCode::LessEqual) {
        pending = NvxErr::LogicalOperandMissing;
        ok = false;
      } else {
        ++condition_.Position;
        ok = ConditionOperand(upper, level, pending);
        rightDependency = std::max(rightDependency, level);
      }
    }
    dependency = std::max(dependency, rightDependency);
  }
  if (!ok) {
    FailCondition(pending);
    Levels = MakePair(dependency, l0);
    return kUndecided;
  }
  if (const TNvxServices* services = Services(); services != nullptr && services->SwapCaretText != 0) {
    if (IsStringKind(left)) {
      std::u16string text = left.Text();
      NvxSwapCaretPartsW(text);
      left.SetString(std::move(text));
    }
    // For "in", the right text holds the code of an embedded list, not words; swapping parts of it
    // would damage that code.
    if (IsStringKind(right) && op != NvxCode::In) {
      std::u16string text = right.Text();
      NvxSwapCaretPartsW(text);
      right.SetString(std::move(text));
    }
  }

  int32_t decision = kUndecided;
  if (pending == 0) decision = DecideComparison(op, left, right, op == NvxCode::From ? &upper : nullptr, rightStart);
  if (decision < 0) {
    pending = static_cast<int16_t>(-decision);
    decision = kUndecided;
  }
  if (pending > 0) FailCondition(pending);
  // A negative pending reaches this point without an error recorded: the comparison is undecided
  // and the condition goes on.
  if (pending != 0) {
    Levels = MakePair(dependency, l0);
    return kUndecided;
  }
  const bool holds = decision == kTrue;
  Levels = holds ? MakePair(l0, dependency) : MakePair(dependency, l0);

  // Reached by decided comparisons, whether they held or not. Bounds must have dependency level 0;
  // the value of one that depends on a context level may change with it and cannot fix a range.
  if (candidate != 0 && condition_.TableMode && RangeFlag() && Depth == 0 && rightDependency == 0 && condition_.Error <= 0)
    NarrowRange(candidate, op, right, op == NvxCode::From ? &upper : nullptr);
  return holds ? kTrue : kFalse;
}

// The truth of one comparison: kTrue or kFalse, or minus an error.
int32_t TNvxCoreSolver::DecideComparison(uint8_t Operator, const TNvxVariant& Left, const TNvxVariant& Right,
                                         const TNvxVariant* Upper, int32_t RightStart) {
  // The result is a truth value, 0 or 1, or a negative error, which EvalComparison turns into a
  // recorded one. Operators with their own rule return from the switch; the rest are decided by
  // the order of the two values.
  const TNvxServices* services = Services();
  const TNvxCollateFlags flags = services != nullptr ? services->CompareFlags : TNvxCollateFlags::CaseSensitive;
  const auto truth = [](bool Holds) { return Holds ? int32_t{kTrue} : int32_t{kFalse}; };
  switch (Operator) {
    case kNoOperator: {
      if (Left.IsNull()) return kFalse;
      if (Left.Kind() == kEasyTypeObject || Left.Kind() >= kFirstClassId) return truth(Left.Handle() != 0);
      // A lone value is true when it differs from the zero of its own kind: 7 is true, 0 is false.
      TNvxVariant zero;
      zero.SetType(Left.Kind());
      return truth(CompareVariants(Left, zero, TNvxCollateFlags::None) != 2);
    }
    case NvxCode::From: {
      const int16_t low = CompareVariants(Left, Right, flags);
      if (low < 0) return low;
      const int16_t high = CompareVariants(Left, *Upper, flags);
      if (high < 0) return high;
      // Both bounds belong to the range. For 5 from 5 to 8, low is 2 and high is 1, which holds;
      // for 9, high is 3, which does not. An order of 0 against either bound makes it false.
      return truth(low != 0 && high != 0 && low != 1 && high != 3);
    }
    case NvxCode::In: return DecideIn(Left, Right, RightStart);
    case NvxCode::Contains:
    case NvxCode::Like:
    case NvxCode::Similar:
      // Contains compares the units exactly, without the collation flags, and an empty right text
      // is found in any left text. If either side is not a string, the comparison drops to the
      // order test below and, given an order, ends in the error of its default branch.
      if (IsStringKind(Left) && IsStringKind(Right)) {
        if (Operator == NvxCode::Contains) return truth(Left.Text().find(Right.Text()) != std::u16string::npos);
        if (Operator == NvxCode::Like) return truth(NvxMatchWildcardW(Left.Text(), Right.Text(), false, 0, u'*', u'?'));
        return truth(NvxSoundsSimilar(Left.Text(), Right.Text()));
      }
      break;
    default: break;
  }
  // The order is 1 for less, 2 for equal and 3 for greater. An order of 0 makes the comparison
  // false for NotEqual too, so a not-equal test is not simply the reverse of an equal one.
  const int16_t order = CompareVariants(Left, Right, flags);
  if (order < 0) return order;
  if (order == 0) return kFalse;
  switch (Operator) {
    case NvxCode::Less: return truth(order < 2);
    case NvxCode::LessEqual: return truth(order < 3);
    case NvxCode::Equal: return truth(order == 2);
    case NvxCode::NotEqual: return truth(order != 2);
    case NvxCode::GreaterEqual: return truth(order > 1);
    case NvxCode::Greater: return truth(order > 2);
    default:
      ErrorText = std::u16string(1, static_cast<char16_t>(Operator));
      return -NvxErr::TextNotAllowedHere;
  }
}

// "in": against the all marker, a text column of the primary record matches
// the left text as a pattern; against an embedded list, an element equals the
// left value.
int32_t TNvxCoreSolver::DecideIn(const TNvxVariant& Left, const TNvxVariant& Right, int32_t RightStart) {
  const auto length = static_cast<int32_t>(condition_.Code->size());
  // The kind of right side is told by its first code byte, because its evaluated value does not
  // show whether it was the all marker or an embedded list.
  const int32_t start = RightStart >= 1 && RightStart <= length ? static_cast<uint8_t>((*condition_.Code)[RightStart - 1])
                                                                : -1;
  if (start == NvxCode::All) {
    if (!IsStringKind(Left)) {
      ErrorText = EasyTypeName(Left.Kind()) + u"->String";
      return -NvxErr::TypeMismatch;
    }
    INvxSolverContext* context = CurrentEvalContext();
    INvxSolverAccessor* accessor = context != nullptr ? SlotAccessor(context->PrimarySlot()) : nullptr;
    if (accessor == nullptr) return kFalse;
    TNvxRelation& relation = accessor->Relation();
    for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
      const int16_t type = relation.GetColumnType(column);
      if (type != ctString && type != ctWideString) continue;
      TNvxVariant text;
      // A field that cannot be read, or holds no text, is passed over; it does not fail the search
      // through the other columns.
      if (accessor->GetFieldValue(condition_.TruthMode, column, text) < 0 || !IsStringKind(text)) continue;
      if (NvxMatchWildcardW(text.Text(), Left.Text(), false, 0, u'*', u'?')) return kTrue;
    }
    return kFalse;
  }
  if (start != NvxCode::Embedded || !IsStringKind(Right)) {
    ErrorText = u"[";
    return -NvxErr::Expected;
  }
  std::string list = UnitsAsBytes(Right.Text());
  int32_t position = 1;
  while (position <= static_cast<int32_t>(list.size())) {
    TNvxVariant element;
    uint16_t level = 0;
    // Execute moves position past the element it read, which is how the loop gets from one element
    // to the next. An empty list runs no pass and gives false.
    if (const int16_t error = Execute(condition_.Object, list, level, element, condition_.TruthMode, position); error > 0)
      return -error;
    // Elements are compared without the collation flags of the services, unlike the operands of an
    // ordinary equal.
    const int16_t order = CompareVariants(Left, element, TNvxCollateFlags::None);
    if (order < 0) return order;
    // In table mode a match does not end the loop, so the remaining elements are still evaluated
    // and their errors reported. The false returned at the end does no harm there, as that mode
    // treats true and false alike.
    if (order == 2 && !condition_.TableMode) return kTrue;
    ++position; // the separator between elements
  }
  return kFalse;
}
