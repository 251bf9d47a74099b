#pragma once
// SQL search conditions: TNvxSearchCondition (terms joined by OR),
// TNvxBooleanTerm (factors joined by AND) and TNvxBooleanFactor (one
// predicate, or a bracketed condition), for WHERE, HAVING, ON, CHECK, CASE
// WHEN and the cursor's SQL filters.
//
// Evaluation is three-valued under the rules of standard SQL: AND is false as
// soon as one factor is false, OR true as soon as one term is true, and
// anything else that is not decided is undecided; NOT exchanges true and
// false. "x IN (...)" is true when an item equals x, else undecided when x or
// an item is NULL, else false. BETWEEN is "x >= low AND x <= high".
//
// Evaluation also reports the slots it read (TNvxSqlReads): an execution
// plan may skip the records of every other slot after a row failed.
//
// Native text follows the seam's quoting contract (storage/NvxSqlEngine.h):
// what has no faithful native form is refused with engine error 187. The
// native language knows no "undecided": a comparison with NULL is false
// there, and NOT of it true. A condition is therefore written with every NOT
// moved down to its predicates (each predicate negated by its opposite), and
// a comparison over functions guards the columns inside them against NULL, so
// that the native text holds exactly where the condition is true.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxString.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSqlValueSet.h"
#include "storage/NvxSqlEngine.h"

enum class TNvxTruth : uint8_t { False = 0, True = 1, Undecided = 2 };
constexpr TNvxTruth NvxNot(TNvxTruth Value) noexcept {
  return Value == TNvxTruth::True ? TNvxTruth::False : Value == TNvxTruth::False ? TNvxTruth::True : Value;
}

// Predicates of a boolean factor.
enum class TNvxSqlOperator : uint8_t {
  IsNull = 1,
  IsNotNull = 2,
  Equal = 3,
  NullSafeEqual = 4, // made by Simplify only
  NotEqual = 5,
  Less = 6,
  LessEqual = 7,
  Greater = 8,
  GreaterEqual = 9,
  In = 10,
  Between = 11,
  Like = 12,
  Has = 13,
  Contains = 14,     // full-text, sub-query predicates
  FulltextRank = 15,
  Exists = 16,
};

// The operator texts in SQL and in the native language (low seven bits of
// Code; empty where there is none), the negated operator (x op y false
// exactly when x negated-op y is true, NULLs aside) and the mirrored one (x op
// y when y mirrored-op x); 0 for none.
std::u16string NvxSqlOperatorText(uint8_t Code);
std::u16string NvxNativeOperatorText(uint8_t Code);
uint8_t NvxNegatedOperator(uint8_t Code) noexcept;
uint8_t NvxMirroredOperator(uint8_t Code) noexcept;

class TNvxBooleanFactor {
public:
  TNvxBooleanFactor() = default;
  TNvxBooleanFactor(const TNvxBooleanFactor& Source);
  TNvxBooleanFactor& operator=(const TNvxBooleanFactor&) = delete;
  virtual ~TNvxBooleanFactor();
  virtual std::unique_ptr<TNvxBooleanFactor> Clone() const;

  // ---- what the parser sets
  void SetLeft(std::unique_ptr<TNvxExpression> Expression);
  // The right operand; for BETWEEN the upper bound.
  void SetRight(std::unique_ptr<TNvxExpression> Expression);
  void SetLowerBound(std::unique_ptr<TNvxExpression> Expression);
  void SetValueSet(std::unique_ptr<TNvxSqlValueSet> Values);
  void SetSubCondition(std::unique_ptr<TNvxSearchCondition> Condition);
  void SetOperator(TNvxSqlOperator Operator) noexcept { operator_ = Operator; }
  void SetNot(bool Not) noexcept { not_ = Not; }
  // The ESCAPE character of LIKE; 0 for none.
  void SetEscape(char16_t Escape) noexcept { escape_ = Escape; }

  TNvxExpression* Left() const noexcept { return left_.get(); }
  TNvxExpression* Right() const noexcept { return right_.get(); }
  TNvxExpression* LowerBound() const noexcept { return lower_.get(); }
  TNvxSqlValueSet* ValueSet() const noexcept { return values_.get(); }
  TNvxSearchCondition* SubCondition() const noexcept { return sub_.get(); }
  std::unique_ptr<TNvxSearchCondition> TakeSubCondition();
  // Gives up the left operand (a sub-query predicate moves it into its query).
  std::unique_ptr<TNvxExpression> TakeLeft() noexcept { return std::move(left_); }
  TNvxSqlOperator Operator() const noexcept { return operator_; }
  bool Not() const noexcept { return not_; }
  char16_t Escape() const noexcept { return escape_; }
  uint8_t Flags() const noexcept { return flags_; }
  int32_t Depth() const noexcept { return depth_; }

  virtual void Bind(const TNvxSqlBinding& Binding);
  virtual TNvxTruth Evaluate(TNvxSqlReads& Reads);
  virtual std::u16string ToSqlText() const;
  std::u16string ToNativeText() const { return NativeText(false); }
  // The native text of the factor, or of its negation.
  virtual std::u16string NativeText(bool Negated) const;
  virtual void ReplaceQualifier(std::string_view Old, std::string_view New);
  // Simplifies its sub-condition.
  virtual void Simplify();
  virtual void Accept(TNvxSyntaxNodeVisitor& Visitor);
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;

protected:
  // The comparison of the two operand values for a comparison operator.
  TNvxTruth Compare(TNvxSqlOperator Operator, const TNvxVariant& Left, const TNvxVariant& Right);
  TNvxSolverBase& Solver() const;

private:
  TNvxTruth EvaluatePredicate(TNvxSqlReads& Reads);
  // The value of the right operand (of the lower bound) for this row: the
  // one taken at Bind for a literal, else evaluated now.
  const TNvxVariant& RightValue(TNvxSqlReads& Reads);
  const TNvxVariant& LowerValue(TNvxSqlReads& Reads);
  static bool FixLiteral(TNvxExpression* Operand, TNvxVariant& Value);
  TNvxTruth EvaluateIn(TNvxSqlReads& Reads);
  TNvxTruth EvaluateLike(TNvxSqlReads& Reads);
  TNvxTruth EvaluateHas(TNvxSqlReads& Reads);
  std::u16string ComparisonNativeText(TNvxSqlOperator Operator, const TNvxExpression& Right) const;
  std::u16string LikeNativeText(bool Negated) const;
  std::u16string PredicateNativeText(bool Negated) const;
  // "NOT IsUndef(c) AND " for each column read inside a function of the operands.
  std::u16string NullGuards(std::initializer_list<const TNvxExpression*> Operands) const;
  void RaiseDepth(int32_t ChildDepth);

  TNvxSolverBase* solver_ = nullptr;
  std::unique_ptr<TNvxExpression> left_;
  std::unique_ptr<TNvxExpression> right_;
  std::unique_ptr<TNvxExpression> lower_;
  std::unique_ptr<TNvxSqlValueSet> values_;
  std::unique_ptr<TNvxSearchCondition> sub_;
  TNvxVariant leftValue_;
  TNvxVariant rightValue_;
  TNvxVariant fixedRight_; // a literal operand's value, taken at Bind
  TNvxVariant fixedLower_;
  bool rightFixed_ = false;
  bool lowerFixed_ = false;
  bool likeReady_ = false;        // likePattern_ holds the pattern matcherPattern_ was made from
  std::u16string likePattern_;    // the last LIKE pattern, and its form for the matcher
  std::u16string matcherPattern_;
  std::u16string patternText_;    // texts of LIKE operands that are no texts
  std::u16string operandText_;
  uint8_t flags_ = 0;
  TNvxCollateFlags compareFlags_ = TNvxCollateFlags::CaseSensitive;
  bool not_ = false;
  TNvxSqlOperator operator_ = TNvxSqlOperator::Equal;
  char16_t escape_ = 0;
  int32_t depth_ = 1;
};

class TNvxBooleanTerm {
public:
  explicit TNvxBooleanTerm(std::unique_ptr<TNvxBooleanFactor> First);
  TNvxBooleanTerm(const TNvxBooleanTerm& Source);
  TNvxBooleanTerm& operator=(const TNvxBooleanTerm&) = delete;
  ~TNvxBooleanTerm();

  void AddFactor(std::unique_ptr<TNvxBooleanFactor> Factor);
  int32_t FactorCount() const noexcept { return static_cast<int32_t>(factors_.size()); }
  TNvxBooleanFactor& Factor(int32_t Index) const { return *factors_[static_cast<size_t>(Index)]; }
  std::unique_ptr<TNvxBooleanFactor> TakeFactor(int32_t Index);
  void SetFactor(int32_t Index, std::unique_ptr<TNvxBooleanFactor> Factor);
  int32_t Depth() const noexcept { return depth_; }

  void Bind(const TNvxSqlBinding& Binding);
  TNvxTruth Evaluate(TNvxSqlReads& Reads);
  std::u16string ToSqlText() const;
  std::u16string ToNativeText() const { return NativeText(false); }
  // Negated: the factors' negations joined by OR.
  std::u16string NativeText(bool Negated) const;
  void ReplaceQualifier(std::string_view Old, std::string_view New);
  // Simplifies each factor, then puts in place of a factor without NOT that
  // holds a bracketed condition of one predicate that predicate.
  void Simplify();
  void Accept(TNvxSyntaxNodeVisitor& Visitor);
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;

private:
  void UpdateDepth();

  std::vector<std::unique_ptr<TNvxBooleanFactor>> factors_;
  int32_t depth_ = 1;
};

class TNvxSearchCondition final : public INvxSearchCondition {
public:
  explicit TNvxSearchCondition(std::unique_ptr<TNvxBooleanTerm> First);
  // A condition of one predicate.
  explicit TNvxSearchCondition(std::unique_ptr<TNvxBooleanFactor> Factor);
  TNvxSearchCondition(const TNvxSearchCondition& Source);
  TNvxSearchCondition& operator=(const TNvxSearchCondition&) = delete;
  ~TNvxSearchCondition() override;
  std::unique_ptr<TNvxSearchCondition> Clone() const { return std::make_unique<TNvxSearchCondition>(*this); }

  void AddTerm(std::unique_ptr<TNvxBooleanTerm> Term);
  int32_t TermCount() const noexcept { return static_cast<int32_t>(terms_.size()); }
  TNvxBooleanTerm& Term(int32_t Index) const { return *terms_[static_cast<size_t>(Index)]; }
  int32_t Depth() const noexcept { return depth_; }

  // Binds every predicate.
  void WalkNodes(const TNvxSqlBinding& Binding);
  // The outcome for the current records; Reads collects the slots read.
  TNvxTruth Evaluate(TNvxSqlReads& Reads);
  bool IsTrue();
  std::u16string ToSqlText() const;
  void ReplaceQualifier(std::string_view Old, std::string_view New);
  void Accept(TNvxSyntaxNodeVisitor& Visitor);
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;

  // ---- INvxSearchCondition (the cursor's SQL filters)
  // Unwraps brackets around single predicates and folds
  // "a = b OR (a IS NULL AND b IS NULL)" into one null-safe equality.
  void Simplify() override;
  void WalkNodes(TNvxDbContext& Context, uint8_t Flags) override;
  std::u16string ToNativeText() const override { return NativeText(false); }
  // Negated: the terms' negations joined by AND.
  std::u16string NativeText(bool Negated) const;

private:
  void UpdateDepth();
  bool FoldNullSafeEquality();

  std::vector<std::unique_ptr<TNvxBooleanTerm>> terms_;
  int32_t depth_ = 1;
};
