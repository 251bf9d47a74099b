// The shared parts of the value trees: depth, the evaluator, the factor base,
// terms, expressions and the function base.

#include "sql/expression/NvxExpression.h"

#include <algorithm>
#include <typeinfo>

#include "access/session/NvxLocSess.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"

namespace {

// The children of a chain node are rendered with an operator text between them.
template <class TEntries, class TText, class TOperatorText>
std::u16string JoinChain(const TEntries& Entries, TText Text, TOperatorText OperatorText) {
  std::u16string text;
  for (size_t i = 0; i < Entries.size(); ++i) {
    // The first entry's operator is left out, so the entries Plus a, Minus b, Plus c give a - b +
    // c.
    if (i > 0) text += OperatorText(Entries[i].Operator);
    text += Text(Entries[i]);
  }
  return text;
}

// DIV and MOD need the blanks, or they would run into the operands' names; the default branch
// covers Mod.
std::u16string_view SqlOperatorText(TNvxMultiplyOperator Operator) {
  switch (Operator) {
    case TNvxMultiplyOperator::Times: return u"*";
    case TNvxMultiplyOperator::Divide: return u"/";
    case TNvxMultiplyOperator::Div: return u" DIV ";
    default: return u" MOD ";
  }
}

std::u16string_view NativeOperatorText(TNvxMultiplyOperator Operator) {
  switch (Operator) {
    case TNvxMultiplyOperator::Times: return u" * ";
    case TNvxMultiplyOperator::Divide: return u" / ";
    case TNvxMultiplyOperator::Div: return u" div ";
    default: return u" mod ";
  }
}

std::u16string_view AddOperatorText(TNvxAddOperator Operator) {
  return Operator == TNvxAddOperator::Plus ? u" + " : u" - ";
}

} // namespace

// ---------------------------------------------------------------------------
// Shared

void NvxSqlCheckDepth(int32_t Depth) {
  // A depth equal to the limit still passes; one more raises.
  if (Depth > kNvxSqlMaxDepth) NvxRaiseSqlError(NvxErr::ExpressionTooLongOrDeep);
}

TNvxSolverBase& NvxSqlEvaluator(TNvxLocalSession& Session) {
  // The language core's evaluators all derive from the solver base.
  TNvxSolverBase* solver = TNvxSolverBase::Of(Session.Solver());
  if (solver == nullptr) NvxRaiseSqlError(NvxErr::FeatureNotSupported, u"evaluator");
  return *solver;
}

// ---------------------------------------------------------------------------
// Factor base

TNvxFactor::~TNvxFactor() = default;

TNvxFactor::TNvxFactor(const TNvxFactor& Source)
    : Sign(Source.Sign), columnType_(Source.columnType_), depth_(Source.depth_) {}

void TNvxFactor::Accept(TNvxSyntaxNodeVisitor& Visitor) { Visitor.Visit(*this); }

std::u16string TNvxFactor::SignText() const {
  switch (Sign) {
    case TNvxSign::Minus: return u"-";
    case TNvxSign::Plus: return u"+";
    default: return {};
  }
}

// Only a minus changes the value; NULL stays NULL. A value that cannot be negated raises an error
// that names the factor's column type.
void TNvxFactor::ApplySign(TNvxVariant& Value) const {
  if (Sign != TNvxSign::Minus || Value.IsNull()) return;
  if (!Value.Negate()) NvxRaiseSqlError(NvxErr::OperatorDoesNotFitOperand, u"- & " + NvxSqlTypeName(columnType_));
}

void TNvxFactor::SetDepth(int32_t Depth) {
  NvxSqlCheckDepth(Depth);
  depth_ = Depth;
}

// ---------------------------------------------------------------------------
// Terms

TNvxTerm::TNvxTerm(std::unique_ptr<TNvxFactor> First) { AddFactor(TNvxMultiplyOperator::Times, std::move(First)); }

// A deep copy: each factor is cloned, while the solver pointer is shared. The type is copied too,
// but use with another session needs a new Bind.
TNvxTerm::TNvxTerm(const TNvxTerm& Source)
    : solver_(Source.solver_), columnType_(Source.columnType_), depth_(Source.depth_) {
  factors_.reserve(Source.factors_.size());
  for (const TEntry& entry : Source.factors_) factors_.push_back({entry.Operator, entry.Factor->Clone()});
}

TNvxTerm::~TNvxTerm() = default;

// The term lies one level above its deepest factor: factors of depth 1 and 3 give 4. The check
// comes before the list changes, so an error leaves the term as it was.
void TNvxTerm::AddFactor(TNvxMultiplyOperator Operator, std::unique_ptr<TNvxFactor> Factor) {
  NvxSqlCheckDepth(Factor->Depth() + 1);
  depth_ = std::max(depth_, Factor->Depth() + 1);
  factors_.push_back({Operator, std::move(Factor)});
}

void TNvxTerm::SetFactor(int32_t Index, std::unique_ptr<TNvxFactor> Factor) {
  NvxSqlCheckDepth(Factor->Depth() + 1);
  factors_[static_cast<size_t>(Index)].Factor = std::move(Factor);
  // Worked out again from all factors, because the replaced one may have been the deepest. With
  // depths 1 and 5 the term has 6; putting a factor of depth 1 in place of the second brings it
  // down to 2.
  depth_ = 1;
  for (const TEntry& entry : factors_) depth_ = std::max(depth_, entry.Factor->Depth() + 1);
}

// Factors are bound first, because the term's type is built from theirs. The types are combined
// from left to right, in the same order as Evaluate works. front() relies on the constructor
// having added a first factor.
void TNvxTerm::Bind(const TNvxSqlBinding& Binding) {
  solver_ = &NvxSqlEvaluator(Binding.Context.Session());
  for (TEntry& entry : factors_) entry.Factor->Bind(Binding);
  columnType_ = factors_.front().Factor->ColumnType();
  for (size_t i = 1; i < factors_.size(); ++i)
    columnType_ = NvxSqlMultiplyType(columnType_, factors_[i].Operator, factors_[i].Factor->ColumnType());
}

// Works from left to right with Result as the running value: 7 DIV 2 * 3 becomes 3 * 3 = 9. The
// right operand goes into the member scratch_, so the same term must not be evaluated again while
// it is still at work. With two or more factors Bind must have set solver_ beforehand.
void TNvxTerm::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  factors_.front().Factor->Evaluate(Result, Reads);
  for (size_t i = 1; i < factors_.size(); ++i) {
    factors_[i].Factor->Evaluate(scratch_, Reads);
    int16_t done = 0;
    switch (factors_[i].Operator) {
      case TNvxMultiplyOperator::Times: done = solver_->MultiplyValues(Result, scratch_, Result); break;
      case TNvxMultiplyOperator::Divide: done = solver_->DivideValues(Result, scratch_, Result); break;
      case TNvxMultiplyOperator::Div: done = solver_->IntDivideValues(Result, scratch_, Result); break;
      case TNvxMultiplyOperator::Mod: done = solver_->ModuloValues(Result, scratch_, Result); break;
    }
    if (done < 0) NvxRaiseResultError(done, solver_->ErrorText);
  }
}

std::u16string TNvxTerm::ToSqlText() const {
  return JoinChain(factors_, [](const TEntry& Entry) { return Entry.Factor->ToSqlText(); }, SqlOperatorText);
}

std::u16string TNvxTerm::ToNativeText() const {
  return JoinChain(factors_, [](const TEntry& Entry) { return Entry.Factor->ToNativeText(); }, NativeOperatorText);
}

void TNvxTerm::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const TEntry& entry : factors_) entry.Factor->CollectQualifiers(Qualifiers);
}

void TNvxTerm::CollectSlots(TNvxRltnSet& Slots) const {
  for (const TEntry& entry : factors_) entry.Factor->CollectSlots(Slots);
}

// InsideFunction is handed down unchanged; TNvxFunction is what turns it to true for its
// arguments.
void TNvxTerm::CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const {
  for (const TEntry& entry : factors_) entry.Factor->CollectFunctionColumns(Names, InsideFunction);
}

// Compares structure and not meaning: a * b and b * a are different. The first operator is
// ignored, since it is never applied.
bool TNvxTerm::SameAs(const TNvxTerm& Other) const {
  if (factors_.size() != Other.factors_.size()) return false;
  for (size_t i = 0; i < factors_.size(); ++i) {
    if (i > 0 && factors_[i].Operator != Other.factors_[i].Operator) return false;
    if (!factors_[i].Factor->SameAs(*Other.factors_[i].Factor)) return false;
  }
  return true;
}

void TNvxTerm::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (TEntry& entry : factors_) entry.Factor->ReplaceQualifier(Old, New);
}

void TNvxTerm::MakeOuterReferences() {
  for (TEntry& entry : factors_) entry.Factor->MakeOuterReferences();
}

void TNvxTerm::ResetAggregates() {
  for (TEntry& entry : factors_) entry.Factor->ResetAggregates();
}

void TNvxTerm::AccumulateAggregates(TNvxSqlReads& Reads) {
  for (TEntry& entry : factors_) entry.Factor->AccumulateAggregates(Reads);
}

// The node itself is visited before its factors, so factors a visitor exchanges during Visit are
// the ones walked afterwards.
void TNvxTerm::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (TEntry& entry : factors_) entry.Factor->Accept(Visitor);
}

// Only a lone factor passes on its length; a product reports 0, which TNvxExpression::TextLength
// takes as unknown.
int32_t TNvxTerm::TextLength() const { return factors_.size() == 1 ? factors_.front().Factor->TextLength() : 0; }

bool TNvxTerm::IsConstant() const {
  return std::all_of(factors_.begin(), factors_.end(), [](const TEntry& Entry) { return Entry.Factor->IsConstant(); });
}

bool TNvxTerm::IsAggregate() const {
  return std::any_of(factors_.begin(), factors_.end(), [](const TEntry& Entry) { return Entry.Factor->IsAggregate(); });
}

// ---------------------------------------------------------------------------
// Expressions

TNvxExpression::TNvxExpression(std::unique_ptr<TNvxTerm> First) {
  AddTerm(TNvxAddOperator::Plus, std::move(First));
}

// Wraps the factor in a term of its own, which adds two levels: a factor of depth 1 gives an
// expression of depth 3.
TNvxExpression::TNvxExpression(std::unique_ptr<TNvxFactor> Factor)
    : TNvxExpression(std::make_unique<TNvxTerm>(std::move(Factor))) {}

TNvxExpression::TNvxExpression(const TNvxExpression& Source)
    : session_(Source.session_), solver_(Source.solver_), columnType_(Source.columnType_), depth_(Source.depth_) {
  terms_.reserve(Source.terms_.size());
  for (const TEntry& entry : Source.terms_)
    terms_.push_back({entry.Operator, std::make_unique<TNvxTerm>(*entry.Term)});
}

TNvxExpression::~TNvxExpression() = default;

void TNvxExpression::AddTerm(TNvxAddOperator Operator, std::unique_ptr<TNvxTerm> Term) {
  NvxSqlCheckDepth(Term->Depth() + 1);
  depth_ = std::max(depth_, Term->Depth() + 1);
  terms_.push_back({Operator, std::move(Term)});
}

// Binds down the tree and then builds the type upwards, joining the terms' types from left to
// right.
void TNvxExpression::Bind(const TNvxSqlBinding& Binding) {
  session_ = &Binding.Context.Session();
  solver_ = &NvxSqlEvaluator(*session_);
  for (TEntry& entry : terms_) entry.Term->Bind(Binding);
  columnType_ = terms_.front().Term->ColumnType();
  for (size_t i = 1; i < terms_.size(); ++i)
    columnType_ = NvxSqlAddType(columnType_, terms_[i].Operator, terms_[i].Term->ColumnType());
}

void TNvxExpression::Evaluate(TNvxVariant& Result) {
  TNvxSqlReads reads;
  Evaluate(Result, reads);
}

void TNvxExpression::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  // Terms are added or subtracted from left to right, so 10 - 4 + 1 gives 7. As in a term,
  // scratch_ holds the right operand, and a single term needs no solver_ for this part.
  terms_.front().Term->Evaluate(Result, Reads);
  for (size_t i = 1; i < terms_.size(); ++i) {
    terms_[i].Term->Evaluate(scratch_, Reads);
    const int16_t done = terms_[i].Operator == TNvxAddOperator::Plus ? solver_->AddValues(Result, scratch_)
                                                                     : solver_->SubtractValues(Result, scratch_);
    if (done < 0) NvxRaiseResultError(done, solver_->ErrorText);
  }
  // An empty value means that nothing was delivered and is an error; NULL is a proper value and
  // leaves unconverted through the next check.
  if (Result.IsEmpty()) NvxRaiseSqlError(NvxErr::ExpressionHasNoValue, ToSqlText());
  const uint16_t kind = NvxSqlValueType(columnType_);
  // A column type without a definite value kind gives no target to convert to, and a value already
  // of the right kind is left as it is.
  if (Result.IsNull() || kind == kEasyTypeEmpty || kind == kEasyTypeNothing || Result.Kind() == kind) return;
  // A parameter's number keeps its value: against an integer column 1.5 is
  // not rounded to 2 (and so equals no whole number).
  if (Result.Kind() == kEasyTypeReal && kind == kEasyTypeInteger && NvxIsLiteralOrVariable(*this)) return;
  // Callers thus get one kind of value from row to row: in an expression typed as real, an integer
  // result leaves as a real.
  if (const int16_t converted = solver_->ConvertValue(Result, Result, true, kind); converted < 0)
    NvxRaiseResultError(converted, solver_->ErrorText);
}

std::u16string TNvxExpression::ToSqlText() const {
  return JoinChain(terms_, [](const TEntry& Entry) { return Entry.Term->ToSqlText(); }, AddOperatorText);
}

std::u16string TNvxExpression::ToNativeText() const {
  return JoinChain(terms_, [](const TEntry& Entry) { return Entry.Term->ToNativeText(); }, AddOperatorText);
}

void TNvxExpression::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const TEntry& entry : terms_) entry.Term->CollectQualifiers(Qualifiers);
}

void TNvxExpression::CollectSlots(TNvxRltnSet& Slots) const {
  for (const TEntry& entry : terms_) entry.Term->CollectSlots(Slots);
}

void TNvxExpression::CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const {
  for (const TEntry& entry : terms_) entry.Term->CollectFunctionColumns(Names, InsideFunction);
}

bool TNvxExpression::SameAs(const TNvxExpression& Other) const {
  if (terms_.size() != Other.terms_.size()) return false;
  for (size_t i = 0; i < terms_.size(); ++i) {
    if (i > 0 && terms_[i].Operator != Other.terms_[i].Operator) return false;
    if (!terms_[i].Term->SameAs(*Other.terms_[i].Term)) return false;
  }
  return true;
}

void TNvxExpression::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (TEntry& entry : terms_) entry.Term->ReplaceQualifier(Old, New);
}

void TNvxExpression::MakeOuterReferences() {
  for (TEntry& entry : terms_) entry.Term->MakeOuterReferences();
}

void TNvxExpression::ResetAggregates() {
  for (TEntry& entry : terms_) entry.Term->ResetAggregates();
}

void TNvxExpression::AccumulateAggregates(TNvxSqlReads& Reads) {
  for (TEntry& entry : terms_) entry.Term->AccumulateAggregates(Reads);
}

void TNvxExpression::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (TEntry& entry : terms_) entry.Term->Accept(Visitor);
}

// Sets the target Evaluate converts to. It has to come after Bind, which works out columnType_
// anew.
void TNvxExpression::SetValueType(uint16_t ValueType) { columnType_ = NvxSqlColumnTypeOfValue(ValueType); }

int32_t TNvxExpression::TextLength() const {
  int32_t length = 0;
  for (const TEntry& entry : terms_) {
    const int32_t part = entry.Term->TextLength();
    // One part of unknown length makes the whole unknown: lengths 10 and 5 give 15, while 10 and 0
    // give 0.
    if (part <= 0) return 0;
    length += part;
  }
  return length;
}

bool TNvxExpression::IsAggregate() const {
  return std::any_of(terms_.begin(), terms_.end(), [](const TEntry& Entry) { return Entry.Term->IsAggregate(); });
}

bool TNvxExpression::IsConstant() const {
  return std::all_of(terms_.begin(), terms_.end(), [](const TEntry& Entry) { return Entry.Term->IsConstant(); });
}

// Null as soon as there is a second term or factor, so a + 0 has none. The factor stays owned by
// the expression.
TNvxFactor* TNvxExpression::SingleFactor() const noexcept {
  if (terms_.size() != 1 || terms_.front().Term->FactorCount() != 1) return nullptr;
  return &terms_.front().Term->Factor(0);
}

bool TNvxExpression::IsSingleColumn() const {
  const TNvxFactor* factor = SingleFactor();
  // A leading minus rules the column out, since the value then differs from the stored one; a plus
  // does not.
  return factor != nullptr && factor->IsColumn() && factor->Sign != TNvxSign::Minus;
}

bool TNvxExpression::IsSingleLiteral() const {
  const TNvxFactor* factor = SingleFactor();
  return factor != nullptr && factor->IsLiteral();
}

bool NvxIsLiteralOrVariable(const TNvxExpression& Expression) {
  const TNvxFactor* factor = Expression.SingleFactor();
  return factor != nullptr && (factor->IsLiteral() || factor->IsVariable());
}

// ---------------------------------------------------------------------------
// Function base

TNvxFunction::~TNvxFunction() = default;

// Arguments are cloned, but their last values are not copied: values_ only gets its size, one
// place for each argument.
TNvxFunction::TNvxFunction(const TNvxFunction& Source)
    : solver_(Source.solver_),
      session_(Source.session_),
      decimalSeparator_(Source.decimalSeparator_),
      resultType_(Source.resultType_),
      depth_(Source.depth_) {
  arguments_.reserve(Source.arguments_.size());
  for (const auto& argument : Source.arguments_) arguments_.push_back(argument->Clone());
  values_.resize(arguments_.size());
}

bool TNvxFunction::IsConstant() const {
  // Without arguments all_of is true, so IsDeterministic alone decides.
  return IsDeterministic() &&
         std::all_of(arguments_.begin(), arguments_.end(), [](const auto& Argument) { return Argument->IsConstant(); });
}

bool TNvxFunction::SameAs(const TNvxFunction& Other) const {
  // typeid asks for the very same class, and beyond that only the arguments are compared; state
  // that a derived class adds is not looked at here.
  if (typeid(*this) != typeid(Other) || arguments_.size() != Other.arguments_.size()) return false;
  for (size_t i = 0; i < arguments_.size(); ++i)
    if (!arguments_[i]->SameAs(*Other.arguments_[i])) return false;
  return true;
}

void TNvxFunction::Bind(const TNvxSqlBinding& Binding) {
  session_ = &Binding.Context.Session();
  solver_ = &NvxSqlEvaluator(*session_);
  // The step through unsigned char keeps a character code above 127 from becoming negative when it
  // is widened.
  decimalSeparator_ = static_cast<unsigned char>(session_->DecimalSeparator());
  for (auto& argument : arguments_) argument->Bind(Binding);
}

// Also true for a plain function around an aggregate, as in ABS(SUM(x)).
bool TNvxFunction::ContainsAggregate() const {
  return IsAggregate() ||
         std::any_of(arguments_.begin(), arguments_.end(), [](const auto& Argument) { return Argument->IsAggregate(); });
}

// The base has no total of its own and only passes the call on, so that aggregates inside the
// arguments are reached; the same holds for AccumulateAggregate.
void TNvxFunction::ResetAggregate() {
  for (auto& argument : arguments_) argument->ResetAggregates();
}

void TNvxFunction::AccumulateAggregate(TNvxSqlReads& Reads) {
  for (auto& argument : arguments_) argument->AccumulateAggregates(Reads);
}

void TNvxFunction::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (auto& argument : arguments_) argument->Accept(Visitor);
}

void TNvxFunction::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const auto& argument : arguments_) argument->CollectQualifiers(Qualifiers);
}

void TNvxFunction::CollectSlots(TNvxRltnSet& Slots) const {
  for (const auto& argument : arguments_) argument->CollectSlots(Slots);
}

void TNvxFunction::CollectFunctionColumns(std::vector<std::u16string>& Names) const {
  // Passes true, since a column in an argument is inside a function at whatever depth it stands.
  for (const auto& argument : arguments_) argument->CollectFunctionColumns(Names, true);
}

void TNvxFunction::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (auto& argument : arguments_) argument->ReplaceQualifier(Old, New);
}

void TNvxFunction::MakeOuterReferences() {
  for (auto& argument : arguments_) argument->MakeOuterReferences();
}

void TNvxFunction::AddArgument(std::unique_ptr<TNvxExpression> Argument) {
  RaiseDepth(Argument->Depth());
  arguments_.push_back(std::move(Argument));
  // Keeps values_ parallel to arguments_, as EvaluateArguments uses one index for both.
  values_.resize(arguments_.size());
}

// depth_ can only grow here: replacing the deepest argument by a shallow one leaves it as it was,
// unlike TNvxTerm::SetFactor. Index must name an existing argument.
void TNvxFunction::ReplaceArgument(int32_t Index, std::unique_ptr<TNvxExpression> Argument) {
  RaiseDepth(Argument->Depth());
  arguments_[static_cast<size_t>(Index)] = std::move(Argument);
}

void TNvxFunction::RaiseDepth(int32_t ChildDepth) {
  NvxSqlCheckDepth(ChildDepth + 1);
  depth_ = std::max(depth_, ChildDepth + 1);
}

// False means that an argument was NULL and Result already is NULL. Arguments after it are not
// evaluated, and their places in values_ keep older contents. Without arguments it returns true.
bool TNvxFunction::EvaluateArguments(TNvxVariant& Result, TNvxSqlReads& Reads) {
  for (size_t i = 0; i < arguments_.size(); ++i) {
    arguments_[i]->Evaluate(values_[i], Reads);
    if (values_[i].IsNull()) {
      Result.SetNull();
      return false;
    }
  }
  return true;
}

std::u16string TNvxFunction::ArgumentsSqlText(std::u16string_view Separator) const {
  std::u16string text;
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) text += Separator;
    text += arguments_[i]->ToSqlText();
  }
  return text;
}

std::u16string TNvxFunction::ArgumentsNativeText(std::u16string_view Separator) const {
  std::u16string text;
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) text += Separator;
    text += arguments_[i]->ToNativeText();
  }
  return text;
}

TNvxSolverBase& TNvxFunction::Solver() const {
  // solver_ is null until Bind; a use before that becomes an SQL error with the function's text
  // instead of a null access. BoundSession does the same for session_.
  if (solver_ == nullptr) NvxRaiseSqlError(NvxErr::ExpressionHasNoValue, ToSqlText());
  return *solver_;
}

TNvxLocalSession& TNvxFunction::BoundSession() const {
  if (session_ == nullptr) NvxRaiseSqlError(NvxErr::ExpressionHasNoValue, ToSqlText());
  return *session_;
}
