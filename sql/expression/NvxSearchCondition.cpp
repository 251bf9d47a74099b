// Boolean factors: the operator tables, binding and three-valued evaluation.

#include "sql/expression/NvxSearchCondition.h"

#include <algorithm>
#include <array>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"

namespace {

using Op = TNvxSqlOperator;

// One operator in both languages. Negated and Mirrored are themselves row numbers, with 0 for
// "there is none". For "<" in row 6, Negated is 9 (">="), as NOT A < B is A >= B, and Mirrored is
// 8 (">"), as A < B is B > A. Rows must not be moved without changing these numbers.
struct TOperatorRow {
  std::u16string_view Sql;
  std::u16string_view Native;
  uint8_t Negated;
  uint8_t Mirrored;
};

// Indexed by operator code 0 to 16.
constexpr std::array<TOperatorRow, 17> kOperators{{
    {u"", u"", 0, 0},
    {u"IS NULL", u"", 2, 0},
    {u"IS NOT NULL", u"", 1, 0},
    {u"=", u"=", 5, 3},
    {u"", u"", 0, 4},
    {u"<>", u"<>", 3, 5},
    {u"<", u"<", 9, 8},
    {u"<=", u"<=", 8, 9},
    {u">", u">", 7, 6},
    {u">=", u">=", 6, 7},
    {u"", u" in [", 0, 0},
    {u"BETWEEN", u" VON ", 0, 0},
    {u"LIKE", u" LIKE ", 0, 0},
    {u"HAS", u"HAS", 0, 0},
    {u"CONTAINS", u"CONTAINS", 0, 0},
    {u"FULLTEXTRANK", u"FULLTEXTRANK", 0, 0},
    {u"", u"Exists(1)", 0, 0},
}};

const TOperatorRow* RowOf(uint8_t Code) {
  // The top bit is not part of the row number: 0x83 finds row 3, "=". Codes above the table give
  // null.
  const uint8_t code = Code & 0x7F;
  return code < kOperators.size() ? &kOperators[code] : nullptr;
}

TNvxTruth Truth(bool Value) { return Value ? TNvxTruth::True : TNvxTruth::False; }

// Three-valued AND of two outcomes.
TNvxTruth And(TNvxTruth A, TNvxTruth B) {
  // False wins over an undecided side: False AND Undecided is False, True AND Undecided is
  // Undecided.
  if (A == TNvxTruth::False || B == TNvxTruth::False) return TNvxTruth::False;
  return A == TNvxTruth::True && B == TNvxTruth::True ? TNvxTruth::True : TNvxTruth::Undecided;
}

// A value as the text LIKE and HAS look at: its own text, or its form in Scratch.
const std::u16string& TextOf(const TNvxVariant& Value, std::u16string& Scratch) {
  // The result refers either to Value or to Scratch, so both must outlive its use. Two texts
  // needed at the same time need two scratch strings, as in EvaluateLike and EvaluateHas.
  if (Value.Kind() == kEasyTypeString) return Value.Text();
  Scratch = NvxAnsiToWide(Value.ToString());
  return Scratch;
}

// A LIKE pattern for the wildcard matcher: a run of AnyString characters
// (not escaped) becomes one, since the matcher lets only one stand at the
// end of a text and SQL lets any number match nothing.
std::u16string MatcherPattern(std::u16string_view Pattern, char16_t Escape, char16_t AnyString) {
  std::u16string out;
  out.reserve(Pattern.size());
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char16_t ch = Pattern[i];
    // An escape is copied together with the character after it, so that character is not taken for
    // a wildcard. An escape at the very end is copied alone.
    if (Escape != 0 && ch == Escape) {
      out.push_back(ch);
      if (i + 1 < Pattern.size()) out.push_back(Pattern[++i]);
      continue;
    }
    if (ch == AnyString && !out.empty() && out.back() == AnyString &&
        (out.size() < 2 || Escape == 0 || out[out.size() - 2] != Escape))
      continue;
    out.push_back(ch);
  }
  return out;
}

// The flags of the string comparison: case regarded unless the bind flags
// ignore it; a prefix comparison with the partial-comparison flag.
uint8_t CompareFlagsOf(uint8_t BindFlags) {
  uint8_t flags = 0;
  if ((BindFlags & NvxSqlBind::IgnoreCase) == 0) flags |= kNvxCollateCaseSensitive;
  if ((BindFlags & NvxSqlBind::PartialCompare) != 0) flags |= kNvxCollatePrefix;
  return flags;
}

} // namespace

std::u16string NvxSqlOperatorText(uint8_t Code) {
  // Empty for an unknown code and also for a known operator without an SQL text in the table.
  const TOperatorRow* row = RowOf(Code);
  return row != nullptr ? std::u16string(row->Sql) : std::u16string();
}

std::u16string NvxNativeOperatorText(uint8_t Code) {
  const TOperatorRow* row = RowOf(Code);
  return row != nullptr ? std::u16string(row->Native) : std::u16string();
}

// Unlike the text lookups, this and the mirrored lookup do not mask the top bit: a code such as
// 0x83 is past the table and gives 0, "none".
uint8_t NvxNegatedOperator(uint8_t Code) noexcept { return Code < kOperators.size() ? kOperators[Code].Negated : 0; }
uint8_t NvxMirroredOperator(uint8_t Code) noexcept { return Code < kOperators.size() ? kOperators[Code].Mirrored : 0; }

// ---------------------------------------------------------------------------
// Building

TNvxBooleanFactor::TNvxBooleanFactor(const TNvxBooleanFactor& Source)
    : solver_(Source.solver_),
      left_(Source.left_ ? Source.left_->Clone() : nullptr),
      right_(Source.right_ ? Source.right_->Clone() : nullptr),
      lower_(Source.lower_ ? Source.lower_->Clone() : nullptr),
      values_(Source.values_ ? std::make_unique<TNvxSqlValueSet>(*Source.values_) : nullptr),
      sub_(Source.sub_ ? Source.sub_->Clone() : nullptr),
      flags_(Source.flags_),
      compareFlags_(Source.compareFlags_),
      not_(Source.not_),
      operator_(Source.operator_),
      escape_(Source.escape_),
      depth_(Source.depth_) {
  // A bound copy keeps the literal values its operands were bound to.
  fixedRight_ = Source.fixedRight_;
  fixedLower_ = Source.fixedLower_;
  rightFixed_ = Source.rightFixed_;
  lowerFixed_ = Source.lowerFixed_;
}

TNvxBooleanFactor::~TNvxBooleanFactor() = default;

// The operands, value set and sub-condition are copied deeply, while the solver is shared. The
// prepared LIKE pattern is not carried over.
std::unique_ptr<TNvxBooleanFactor> TNvxBooleanFactor::Clone() const {
  return std::make_unique<TNvxBooleanFactor>(*this);
}

void TNvxBooleanFactor::RaiseDepth(int32_t ChildDepth) {
  // The check comes before the caller stores its operand, so a refused one leaves the factor
  // unchanged. The depth only grows: replacing an operand by a shallower one, or taking the
  // sub-condition out, does not lower it.
  NvxSqlCheckDepth(ChildDepth + 1);
  depth_ = std::max(depth_, ChildDepth + 1);
}

void TNvxBooleanFactor::SetLeft(std::unique_ptr<TNvxExpression> Expression) {
  RaiseDepth(Expression->Depth());
  left_ = std::move(Expression);
}

void TNvxBooleanFactor::SetRight(std::unique_ptr<TNvxExpression> Expression) {
  RaiseDepth(Expression->Depth());
  right_ = std::move(Expression);
  // The value taken at Bind belonged to the old operand. Until the next Bind the new one is
  // evaluated per row.
  rightFixed_ = false;
}

void TNvxBooleanFactor::SetLowerBound(std::unique_ptr<TNvxExpression> Expression) {
  RaiseDepth(Expression->Depth());
  lower_ = std::move(Expression);
  lowerFixed_ = false;
}

void TNvxBooleanFactor::SetValueSet(std::unique_ptr<TNvxSqlValueSet> Values) {
  RaiseDepth(Values->Depth());
  values_ = std::move(Values);
}

void TNvxBooleanFactor::SetSubCondition(std::unique_ptr<TNvxSearchCondition> Condition) {
  RaiseDepth(Condition->Depth());
  sub_ = std::move(Condition);
}

// Hands over ownership and leaves sub_ null, after which Evaluate treats this factor as a
// predicate on its operands.
std::unique_ptr<TNvxSearchCondition> TNvxBooleanFactor::TakeSubCondition() { return std::move(sub_); }

TNvxSolverBase& TNvxBooleanFactor::Solver() const {
  hvPrecondition(solver_ != nullptr, "a condition is evaluated before it is bound");
  return *solver_;
}

// ---------------------------------------------------------------------------
// Binding

void TNvxBooleanFactor::Bind(const TNvxSqlBinding& Binding) {
  // Set before the branch below, so it is there for both a nested condition and a predicate. The
  // factor does not own it.
  solver_ = &NvxSqlEvaluator(Binding.Context.Session());
  // A factor that holds a condition has no operands of its own to bind.
  if (sub_) return sub_->WalkNodes(Binding);
  flags_ = Binding.Flags;
  compareFlags_ = CompareFlagsOf(flags_);
  // True for an operand that is just a literal or a variable, the kinds that can take their type
  // from the other side.
  const auto plain = [](const std::unique_ptr<TNvxExpression>& Operand) {
    return Operand != nullptr && NvxIsLiteralOrVariable(*Operand);
  };
  // LIKE and HAS compare texts: their operands keep their own types.
  const bool textTest = operator_ == Op::Like || operator_ == Op::Has;
  const auto adopt = [textTest](const std::unique_ptr<TNvxExpression>& Operand, const TNvxExpression& Column) {
    if (!textTest && Operand != nullptr && NvxIsLiteralOrVariable(*Operand)) Operand->SingleFactor()->AdoptColumn(Column);
  };
  // Columns and computed operands first, so that a literal or variable can
  // take the type of the column it is compared with.
  for (const auto* operand : {&left_, &right_, &lower_})
    if (*operand != nullptr && !plain(*operand)) (*operand)->Bind(Binding);
  // For Qty = '5' the left side is bound by now, so the literal can adopt its column before its
  // own Bind. If the left side is a computed expression, AdoptColumn finds no single column and
  // changes nothing.
  if (left_ && !plain(left_)) {
    adopt(right_, *left_);
    adopt(lower_, *left_);
    if (values_)
      for (int32_t i = 0; i < values_->Count(); ++i)
        if (NvxIsLiteralOrVariable(values_->Item(i))) values_->Item(i).SingleFactor()->AdoptColumn(*left_);
  }
  // The same for a literal on the left, as in '5' = Qty.
  if (right_ && !plain(right_)) {
    adopt(left_, *right_);
    adopt(lower_, *right_);
  }
  // The second pass, once adoption is done: here the texts are converted to the types just taken
  // over.
  for (const auto* operand : {&left_, &right_, &lower_})
    if (plain(*operand)) (*operand)->Bind(Binding);
  // Comes after the items have adopted the left column, for the same reason.
  if (values_) values_->Bind(Binding);

  const auto checkCompatible = [this](const std::unique_ptr<TNvxExpression>& Other) {
    if (!left_ || !Other) return;
    const uint16_t left = NvxSqlValueType(left_->ColumnType());
    const uint16_t other = NvxSqlValueType(Other->ColumnType());
    if (left == kEasyTypeEmpty || other == kEasyTypeEmpty) return; // typed at evaluation
    // One direction is enough: the types fit if either can be assigned to the other.
    if (solver_->IsAssignable(left, other, true) || solver_->IsAssignable(other, left, true)) return;
    NvxRaiseSqlError(NvxErr::TypeMismatch,
                     NvxSqlTypeName(Other->ColumnType()) + u"->" + NvxSqlTypeName(left_->ColumnType()));
  };
  // LIKE and HAS turn both sides into text, so a number against a text pattern is no mismatch
  // there.
  if (!textTest) checkCompatible(right_);
  checkCompatible(lower_);

  // Has to follow the binding above, which puts the typed value into the literal. Variables are
  // not fixed, as their value can change between evaluations.
  rightFixed_ = FixLiteral(right_.get(), fixedRight_);
  lowerFixed_ = FixLiteral(lower_.get(), fixedLower_);
  // The prepared pattern depends on the wildcard characters, which follow from the flags just
  // stored.
  likeReady_ = false;
}

// A literal has one value for every row: it is taken once, at Bind. One that
// cannot be evaluated (a sign on a text) is left to raise its error when a row
// evaluates it, as any other operand.
bool TNvxBooleanFactor::FixLiteral(TNvxExpression* Operand, TNvxVariant& Value) {
  // False sends RightValue and LowerValue back to evaluating the operand for each row.
  if (Operand == nullptr || !Operand->IsSingleLiteral()) return false;
  try {
    Operand->Evaluate(Value);
  } catch (const ENvxEngine&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Evaluation

TNvxTruth TNvxBooleanFactor::Compare(TNvxSqlOperator Operator, const TNvxVariant& Left, const TNvxVariant& Right) {
  // The solver's answer is negative for an error, 0 when there is no order because of NULL, and 1,
  // 2 or 3 for less, equal or greater.
  const int16_t order = Solver().CompareVariants(Left, Right, compareFlags_);
  if (order < 0) NvxRaiseResultError(order, Solver().ErrorText);
  if (order == 0) {
    // The null-safe test gives a definite answer where "=" is undecided: two NULLs are equal, one
    // NULL and a value are not.
    if (Operator == Op::NullSafeEqual) return Truth(Left.IsNull() && Right.IsNull());
    return TNvxTruth::Undecided;
  }
  switch (Operator) {
    case Op::Equal:
    case Op::NullSafeEqual: return Truth(order == 2);
    case Op::NotEqual: return Truth(order != 2);
    case Op::Less: return Truth(order == 1);
    // The lower end needs no test, as 0 and negative answers have been dealt with above: 1 and 2
    // remain as true, 3 as false.
    case Op::LessEqual: return Truth(order <= 2);
    case Op::Greater: return Truth(order == 3);
    case Op::GreaterEqual: return Truth(order >= 2);
    default: return TNvxTruth::False;
  }
}

TNvxTruth TNvxBooleanFactor::Evaluate(TNvxSqlReads& Reads) {
  const TNvxTruth result = sub_ ? sub_->Evaluate(Reads) : EvaluatePredicate(Reads);
  // NOT is applied here for both forms, so EvaluatePredicate and its helpers return the outcome
  // without it.
  return not_ ? NvxNot(result) : result;
}

TNvxTruth TNvxBooleanFactor::EvaluatePredicate(TNvxSqlReads& Reads) {
  if (!left_) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  // Evaluated before the operator is looked at; EvaluateIn, EvaluateLike and EvaluateHas rely on
  // finding it in leftValue_.
  left_->Evaluate(leftValue_, Reads);
  switch (operator_) {
    case Op::IsNull: return Truth(leftValue_.IsNull());
    case Op::IsNotNull: return Truth(!leftValue_.IsNull());
    case Op::In:
      if (values_) return EvaluateIn(Reads);
      break;
    case Op::Like: return EvaluateLike(Reads);
    case Op::Has: return EvaluateHas(Reads);
    case Op::Between: {
      if (!right_ || !lower_) break;
      // The right operand is the upper bound. For 7 BETWEEN 1 AND 5 the test 7 <= 5 is false and
      // the lower bound is not evaluated at all. With a NULL upper bound the lower one still
      // counts: 0 BETWEEN 1 AND NULL is False, 3 BETWEEN 1 AND NULL is Undecided.
      const TNvxTruth upper = Compare(Op::LessEqual, leftValue_, RightValue(Reads));
      if (upper == TNvxTruth::False) return upper;
      return And(upper, Compare(Op::GreaterEqual, leftValue_, LowerValue(Reads)));
    }
    case Op::Equal:
    case Op::NullSafeEqual:
    case Op::NotEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual:
      if (!right_) break;
      return Compare(operator_, leftValue_, RightValue(Reads));
    default:
      // Full-text and sub-query predicates evaluate in their own classes.
      NvxRaiseSqlError(NvxErr::FeatureNotSupported, NvxSqlOperatorText(static_cast<uint8_t>(operator_)));
  }
  // Reached by the cases above that break because an operand or the value set is missing.
  NvxRaiseSqlError(NvxErr::IncompleteExpression);
}

const TNvxVariant& TNvxBooleanFactor::RightValue(TNvxSqlReads& Reads) {
  // The result refers to a member: the fixed value, or rightValue_, which the next operand
  // evaluated overwrites.
  if (rightFixed_) return fixedRight_;
  right_->Evaluate(rightValue_, Reads);
  return rightValue_;
}

// Evaluated into the right operand's place, which BETWEEN has used by then.
const TNvxVariant& TNvxBooleanFactor::LowerValue(TNvxSqlReads& Reads) {
  if (lowerFixed_) return fixedLower_;
  lower_->Evaluate(rightValue_, Reads);
  return rightValue_;
}

TNvxTruth TNvxBooleanFactor::EvaluateIn(TNvxSqlReads& Reads) {
  // Remembers a comparison with NULL, since a later item can still match. 5 IN (NULL, 5) is True,
  // 5 IN (3, NULL) is Undecided and 5 IN (3, 4) is False. An empty set is False, even for a NULL
  // on the left.
  bool undecided = false;
  for (int32_t i = 0; i < values_->Count(); ++i) {
    values_->Item(i).Evaluate(rightValue_, Reads);
    const TNvxTruth equal = Compare(Op::Equal, leftValue_, rightValue_);
    if (equal == TNvxTruth::True) return equal;
    undecided = undecided || equal == TNvxTruth::Undecided;
  }
  return undecided ? TNvxTruth::Undecided : TNvxTruth::False;
}

TNvxTruth TNvxBooleanFactor::EvaluateLike(TNvxSqlReads& Reads) {
  if (!right_) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  const TNvxVariant& patternValue = RightValue(Reads);
  // Tested before TextOf, so that NULL is not turned into a text and matched.
  if (leftValue_.IsNull() || patternValue.IsNull()) return TNvxTruth::Undecided;
  const bool caseSensitive = (flags_ & NvxSqlBind::IgnoreCase) == 0;
  const bool native = (flags_ & NvxSqlBind::NativeWildcards) != 0;
  // The bind flags choose the pair of wildcards: * and ? for native patterns, % and _ for SQL
  // ones.
  const char16_t anyString = native ? u'*' : u'%';
  const char16_t anyChar = native ? u'?' : u'_';
  const std::u16string& pattern = TextOf(patternValue, patternText_);
  // The test is on the pattern as given, so one that changes from row to row, such as a column, is
  // prepared again when it differs.
  if (!likeReady_ || pattern != likePattern_) { // a constant pattern is prepared once
    likePattern_ = pattern;
    matcherPattern_ = MatcherPattern(pattern, escape_, anyString);
    likeReady_ = true;
  }
  return Truth(NvxMatchWildcardW(TextOf(leftValue_, operandText_), matcherPattern_, caseSensitive, escape_, anyString,
                                 anyChar));
}

TNvxTruth TNvxBooleanFactor::EvaluateHas(TNvxSqlReads& Reads) {
  if (!right_) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  const TNvxVariant& partValue = RightValue(Reads);
  if (leftValue_.IsNull() || partValue.IsNull()) return TNvxTruth::Undecided;
  const std::u16string& part = TextOf(partValue, patternText_);
  // An empty part is found nowhere. Without the first test, find would report it at position 0 of
  // any text.
  return Truth(!part.empty() && TextOf(leftValue_, operandText_).find(part) != std::u16string::npos);
}

// ---------------------------------------------------------------------------
// Walks

void TNvxBooleanFactor::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (const auto* operand : {&left_, &right_, &lower_})
    if (*operand) (*operand)->ReplaceQualifier(Old, New);
  if (sub_) sub_->ReplaceQualifier(Old, New);
}

void TNvxBooleanFactor::Simplify() {
  // Operands are left as they are; only a nested condition has something to simplify.
  if (sub_) sub_->Simplify();
}

void TNvxBooleanFactor::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  // The factor is visited before its children, which follow in the order left, right, lower bound,
  // value set and sub-condition.
  Visitor.Visit(*this);
  for (const auto* operand : {&left_, &right_, &lower_})
    if (*operand) (*operand)->Accept(Visitor);
  if (values_) values_->Accept(Visitor);
  if (sub_) sub_->Accept(Visitor);
}

void TNvxBooleanFactor::CollectSlots(TNvxRltnSet& Slots) const {
  // Adds to the caller's set without clearing it. Columns have a slot only after Bind, so the
  // result is complete only for a bound factor.
  for (const auto* operand : {&left_, &right_, &lower_})
    if (*operand) (*operand)->CollectSlots(Slots);
  if (values_) values_->CollectSlots(Slots);
  if (sub_) sub_->CollectSlots(Slots);
}

void TNvxBooleanFactor::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  // Reads the written names instead of the slots, so unlike CollectSlots it also works before
  // Bind.
  for (const auto* operand : {&left_, &right_, &lower_})
    if (*operand) (*operand)->CollectQualifiers(Qualifiers);
  if (values_) values_->CollectQualifiers(Qualifiers);
  if (sub_) sub_->CollectQualifiers(Qualifiers);
}
