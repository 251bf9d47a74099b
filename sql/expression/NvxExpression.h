#pragma once
// SQL value expressions: TNvxExpression (terms joined by "+" and "-"),
// TNvxTerm (factors joined by "*", "/", DIV and MOD) and TNvxFactor (a
// function, a bracketed expression, a literal, a column, an SQL variable, an
// outer reference; CASE is a factor of sql/functions). TNvxFunction is the
// base of every function node.
//
// Life of a tree: built unbound (column type 157), bound against the tables
// of an evaluation context (Bind), then evaluated any number of times against
// the context's current records, and rendered as SQL text or native text. A
// bound tree keeps scratch values and is evaluated by one thread at a time.
//
// Chains are flat: a term list or factor list of any length is evaluated from
// left to right without recursion. Only brackets, function arguments and
// sub-conditions nest; each node knows its depth, and attaching a child that
// would nest deeper than kNvxSqlMaxDepth raises engine error 60, so no tree
// can exhaust the stack.
//
// Errors: ENvxEngine with an engine error number (sql/expression/NvxSqlErrors.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxBooleanFactor;
class TNvxBooleanTerm;
class TNvxDbContext;
class TNvxExpression;
class TNvxFactor;
class TNvxFunction;
class TNvxLocalSession;
class TNvxSearchCondition;
class TNvxSimpleFactor;
class TNvxSolverBase;
class TNvxSqlCommand;
class TNvxSqlTablePrimitive;
class TNvxSqlValueSet;
class TNvxSqlVariable;
class TNvxSqlVariableList;
class TNvxTerm;

// ---------------------------------------------------------------------------
// Shared vocabulary of the trees

// Column types beside the engine's (0 to 21): a node not yet typed, and the
// type of the literal NULL.
inline constexpr int16_t kNvxSqlUntyped = 157;
inline constexpr int16_t kNvxSqlNullType = 255;

// How deep a tree may nest (every node counts one).
inline constexpr int32_t kNvxSqlMaxDepth = 1000;
// Engine error 60 when Depth exceeds kNvxSqlMaxDepth.
void NvxSqlCheckDepth(int32_t Depth);

// Bind flags.
namespace NvxSqlBind {
inline constexpr uint8_t LocaleLiterals = 1;  // a literal the engine's parsers refuse is tried in the locale's form
inline constexpr uint8_t IgnoreCase = 2;      // text comparisons and LIKE ignore case
inline constexpr uint8_t PartialCompare = 4;  // a right text ending in "*" compares as a prefix
inline constexpr uint8_t NativeWildcards = 8; // LIKE patterns use "*" and "?"
} // namespace NvxSqlBind

// Resolves a name that is no column of the context (an outer reference of a
// correlated sub-query) to a variable; false when it cannot.
using TNvxSqlResolver =
    std::function<bool(TNvxSqlCommand* Command, TNvxSimpleFactor& Factor, std::string_view Name, TNvxSqlVariable*& Variable)>;

// What Bind takes: the context whose tables names are resolved against (its
// session gives the evaluator, the services and the decimal separator), the
// flags, an optional resolver and the command that owns the tree.
struct TNvxSqlBinding {
  TNvxDbContext& Context;
  uint8_t Flags = 0;
  const TNvxSqlResolver* Resolver = nullptr;
  TNvxSqlCommand* Command = nullptr;
};

// What an evaluation read: the slots whose current records its outcome was
// computed from, and whether a function ran whose value may differ between
// two evaluations of the same records (Random, Now, ...).
struct TNvxSqlReads {
  TNvxRltnSet Slots{};
  bool Volatile = false;
  // Given by the caller: a slot whose accessor holds a record image put in
  // for the evaluation (a table computing a record it has not stored yet);
  // its columns are read although the accessor stands on no record.
  TNvxRltnIdx RecordImageSlot = 0;
  void Clear() noexcept {
    Slots = {};
    Volatile = false;
  }
  void Read(TNvxRltnIdx Slot) noexcept { RltnSetInclude(Slots, Slot); }
};

// Walks a tree (sub-queries look for their outer references through it).
class TNvxSyntaxNodeVisitor {
public:
  virtual ~TNvxSyntaxNodeVisitor() = default;
  virtual void Visit(TNvxExpression&) {}
  virtual void Visit(TNvxTerm&) {}
  virtual void Visit(TNvxFactor&) {}
  virtual void Visit(TNvxFunction&) {}
  virtual void Visit(TNvxBooleanFactor&) {}
  virtual void Visit(TNvxBooleanTerm&) {}
  virtual void Visit(TNvxSearchCondition&) {}
  virtual void Visit(TNvxSqlValueSet&) {}
  // Statements and the operands of their table expressions.
  virtual void Visit(TNvxSqlCommand&) {}
  virtual void Visit(TNvxSqlTablePrimitive&) {}
  // Whether a sub-query predicate hands the visitor on into its query.
  virtual bool EntersSubQueries() const { return true; }
};

// The evaluator of a session (the language's), which the trees use for
// comparisons, arithmetic and conversions.
TNvxSolverBase& NvxSqlEvaluator(TNvxLocalSession& Session);

// ---------------------------------------------------------------------------
// Factors

enum class TNvxSign : uint8_t { None = 0, Minus = 1, Plus = 2 };

class TNvxFactor {
public:
  TNvxFactor() = default;
  virtual ~TNvxFactor();

  TNvxSign Sign = TNvxSign::None;
  int16_t ColumnType() const noexcept { return columnType_; }
  int32_t Depth() const noexcept { return depth_; }

  virtual bool IsAggregate() const { return false; }
  virtual bool IsColumn() const { return false; }
  virtual bool IsConstant() const = 0;
  virtual bool IsFunction() const { return false; }
  virtual bool IsVariable() const { return false; }
  virtual bool IsCase() const { return false; }
  virtual bool IsLiteral() const { return false; }
  virtual bool IsOuterReference() const { return false; }
  // The literal's text; empty for other factors.
  virtual std::u16string LiteralText() const { return {}; }
  // The table qualifiers of its column names (the part before the first ".").
  virtual void CollectQualifiers(std::set<std::string>& Qualifiers) const = 0;
  // Every slot a column of the tree reads, as bound.
  virtual void CollectSlots(TNvxRltnSet& Slots) const = 0;
  // The native names of the columns read inside function arguments (whose
  // NULL the native language does not pass on); CASE ends the search.
  virtual void CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const = 0;

  virtual void Bind(const TNvxSqlBinding& Binding) = 0;
  virtual void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) = 0;
  virtual std::u16string ToSqlText() const = 0;
  virtual std::u16string ToNativeText() const = 0;
  virtual std::unique_ptr<TNvxFactor> Clone() const = 0;
  virtual void Accept(TNvxSyntaxNodeVisitor& Visitor);
  virtual bool SameAs(const TNvxFactor& Other) const = 0;
  virtual void ReplaceQualifier(std::string_view Old, std::string_view New) = 0;
  // A literal or variable compared with a single column takes that column's type.
  virtual void AdoptColumn(const TNvxExpression&) {}
  virtual void MakeOuterReferences() = 0;
  virtual void ResetAggregates() {}
  virtual void AccumulateAggregates(TNvxSqlReads&) {}
  // The most characters a text value of the bound factor has; 0 when it is
  // not known (a result column then takes a length of its own).
  virtual int32_t TextLength() const { return 0; }

protected:
  TNvxFactor(const TNvxFactor& Source);
  TNvxFactor& operator=(const TNvxFactor&) = delete;
  // The sign's text in front of a factor's text.
  std::u16string SignText() const;
  // Applies a unary minus to a value (NULL stays NULL).
  void ApplySign(TNvxVariant& Value) const;
  void SetColumnType(int16_t Type) noexcept { columnType_ = Type; }
  void SetDepth(int32_t Depth);

private:
  int16_t columnType_ = kNvxSqlUntyped;
  int32_t depth_ = 1;
};

enum class TNvxFactorKind : uint8_t {
  None = 0,
  Function = 1,
  Expression = 2,
  Literal = 3,
  Column = 4,
  Variable = 5,
  OuterReference = 6,
};

class TNvxSimpleFactor final : public TNvxFactor {
public:
  TNvxSimpleFactor();
  ~TNvxSimpleFactor() override;
  static std::unique_ptr<TNvxSimpleFactor> CreateColumn(std::u16string_view Name);
  static std::unique_ptr<TNvxSimpleFactor> CreateLiteral(std::u16string_view Text, int16_t ColumnType);

  // ---- what the parser sets (each replaces what the factor held)
  void SetColumn(std::u16string_view Name);
  void SetExpression(std::unique_ptr<TNvxExpression> Expression);
  void SetLiteral(std::u16string_view Text, int16_t ColumnType);
  void SetVariable(std::string_view Name);
  void SetFunction(std::unique_ptr<TNvxFunction> Function);
  void SetVariableList(TNvxSqlVariableList* List) noexcept { variables_ = List; }
  // A literal's type before binding (the text is converted anew at Bind).
  void SetLiteralType(int16_t ColumnType);

  TNvxFactorKind Kind() const noexcept { return kind_; }
  const std::u16string& Name() const noexcept { return name_; }
  const std::string& VariableName() const noexcept { return variableName_; }
  TNvxExpression* Expression() const noexcept { return expression_.get(); }
  TNvxFunction* Function() const noexcept { return function_.get(); }
  TNvxSqlVariable* Variable() const noexcept { return variable_; }
  // The bound column: its accessor, slot and column number (none unbound).
  TNvxAccessor* Accessor() const noexcept { return accessor_; }
  TNvxRltnIdx SlotNumber() const noexcept { return slot_; }
  int16_t ColumnNumber() const noexcept { return column_; }
  const TNvxVariant& LiteralValue() const noexcept { return literal_; }
  // The bound variable of an outer reference (the resolver calls it).
  void SetOuterVariable(TNvxSqlVariable* Variable) noexcept { variable_ = Variable; }
  // Stores Value into the bound column of the current record (the insert
  // and update commands assign through it).
  void StoreColumnValue(const TNvxVariant& Value);

  bool IsAggregate() const override;
  bool IsColumn() const override { return kind_ == TNvxFactorKind::Column; }
  bool IsConstant() const override;
  bool IsFunction() const override { return function_ != nullptr; }
  bool IsVariable() const override { return kind_ == TNvxFactorKind::Variable; }
  bool IsLiteral() const override { return kind_ == TNvxFactorKind::Literal; }
  bool IsOuterReference() const override { return kind_ == TNvxFactorKind::OuterReference; }
  std::u16string LiteralText() const override;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const override;
  void CollectSlots(TNvxRltnSet& Slots) const override;
  void CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const override;
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFactor> Clone() const override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  bool SameAs(const TNvxFactor& Other) const override;
  void ReplaceQualifier(std::string_view Old, std::string_view New) override;
  void AdoptColumn(const TNvxExpression& Other) override;
  void MakeOuterReferences() override;
  void ResetAggregates() override;
  void AccumulateAggregates(TNvxSqlReads& Reads) override;
  int32_t TextLength() const override;

private:
  TNvxSimpleFactor(const TNvxSimpleFactor& Source);
  void Clear();
  void BindColumn(const TNvxSqlBinding& Binding);
  void BindVariable(const TNvxSqlBinding& Binding);
  void BindOuterReference(const TNvxSqlBinding& Binding);
  void BindLiteral(const TNvxSqlBinding& Binding);
  std::u16string LiteralSqlText() const;
  std::u16string LiteralNativeText() const;
  std::u16string ColumnNativeText() const;

  TNvxFactorKind kind_ = TNvxFactorKind::None;
  std::u16string name_;        // literal text, column name as written, outer name until bound
  std::string variableName_;   // an SQL variable's name
  std::unique_ptr<TNvxExpression> expression_;
  std::unique_ptr<TNvxFunction> function_;
  TNvxSqlVariableList* variables_ = nullptr;
  TNvxSqlVariable* variable_ = nullptr;
  int16_t literalType_ = kNvxSqlUntyped; // the type the literal was written with
  TNvxVariant literal_;                  // the converted literal
  bool literalFollowsColumn_ = false;    // converted with an adopted column's type
  // The bound column, or the column a literal or variable adopted.
  TNvxAccessor* accessor_ = nullptr;
  TNvxRltnIdx slot_ = 0;
  int16_t column_ = 0;
  TNvxLocalSession* session_ = nullptr;
  bool primarySlot_ = false;             // the column is in the context's primary slot
};

// ---------------------------------------------------------------------------
// Terms and expressions

enum class TNvxMultiplyOperator : uint8_t { Times = 0, Divide = 1, Div = 2, Mod = 3 };
enum class TNvxAddOperator : uint8_t { Plus = 0, Minus = 1 };

class TNvxTerm {
public:
  explicit TNvxTerm(std::unique_ptr<TNvxFactor> First);
  TNvxTerm(const TNvxTerm& Source);
  TNvxTerm& operator=(const TNvxTerm&) = delete;
  ~TNvxTerm();

  // Appends "Operator Factor".
  void AddFactor(TNvxMultiplyOperator Operator, std::unique_ptr<TNvxFactor> Factor);
  int32_t FactorCount() const noexcept { return static_cast<int32_t>(factors_.size()); }
  TNvxFactor& Factor(int32_t Index) const { return *factors_[static_cast<size_t>(Index)].Factor; }
  // The operator in front of factor Index (1 and above).
  TNvxMultiplyOperator OperatorBefore(int32_t Index) const { return factors_[static_cast<size_t>(Index)].Operator; }
  // Replaces factor Index (the parser's and Simplify's unwrapping).
  void SetFactor(int32_t Index, std::unique_ptr<TNvxFactor> Factor);
  int16_t ColumnType() const noexcept { return columnType_; }
  int32_t Depth() const noexcept { return depth_; }

  void Bind(const TNvxSqlBinding& Binding);
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads);
  std::u16string ToSqlText() const;
  std::u16string ToNativeText() const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const;
  bool SameAs(const TNvxTerm& Other) const;
  void ReplaceQualifier(std::string_view Old, std::string_view New);
  void MakeOuterReferences();
  void ResetAggregates();
  void AccumulateAggregates(TNvxSqlReads& Reads);
  void Accept(TNvxSyntaxNodeVisitor& Visitor);
  bool IsConstant() const;
  bool IsAggregate() const;
  // A single factor's (products are no texts); 0 when not known.
  int32_t TextLength() const;

private:
  struct TEntry {
    TNvxMultiplyOperator Operator;
    std::unique_ptr<TNvxFactor> Factor;
  };
  std::vector<TEntry> factors_;
  TNvxSolverBase* solver_ = nullptr;
  int16_t columnType_ = kNvxSqlUntyped;
  int32_t depth_ = 1;
  TNvxVariant scratch_;
};

class TNvxExpression {
public:
  explicit TNvxExpression(std::unique_ptr<TNvxTerm> First);
  // A one-factor expression.
  explicit TNvxExpression(std::unique_ptr<TNvxFactor> Factor);
  TNvxExpression(const TNvxExpression& Source);
  TNvxExpression& operator=(const TNvxExpression&) = delete;
  ~TNvxExpression();
  std::unique_ptr<TNvxExpression> Clone() const { return std::make_unique<TNvxExpression>(*this); }

  void AddTerm(TNvxAddOperator Operator, std::unique_ptr<TNvxTerm> Term);
  int32_t TermCount() const noexcept { return static_cast<int32_t>(terms_.size()); }
  TNvxTerm& Term(int32_t Index) const { return *terms_[static_cast<size_t>(Index)].Term; }
  TNvxAddOperator OperatorBefore(int32_t Index) const { return terms_[static_cast<size_t>(Index)].Operator; }
  int16_t ColumnType() const noexcept { return columnType_; }
  int32_t Depth() const noexcept { return depth_; }
  TNvxLocalSession* Session() const noexcept { return session_; }

  void Bind(const TNvxSqlBinding& Binding);
  // The value of the current records; Reads collects what it read.
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads);
  void Evaluate(TNvxVariant& Result);
  std::u16string ToSqlText() const;
  std::u16string ToNativeText() const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const;
  bool SameAs(const TNvxExpression& Other) const;
  void ReplaceQualifier(std::string_view Old, std::string_view New);
  void MakeOuterReferences();
  void ResetAggregates();
  void AccumulateAggregates(TNvxSqlReads& Reads);
  void Accept(TNvxSyntaxNodeVisitor& Visitor);
  // The expression's value is converted to this value type after evaluation.
  void SetValueType(uint16_t ValueType);
  // The most characters its text value has once bound (a concatenation the
  // sum of its parts'); 0 when not known.
  int32_t TextLength() const;

  // A factor of the tree is an aggregate.
  bool IsAggregate() const;
  bool IsConstant() const;
  // One term with one factor, and that factor when so.
  TNvxFactor* SingleFactor() const noexcept;
  // One column, read as it is: no minus sign in front (-a is a value of its own).
  bool IsSingleColumn() const;
  bool IsSingleLiteral() const;

private:
  struct TEntry {
    TNvxAddOperator Operator;
    std::unique_ptr<TNvxTerm> Term;
  };
  std::vector<TEntry> terms_;
  TNvxLocalSession* session_ = nullptr;
  TNvxSolverBase* solver_ = nullptr;
  int16_t columnType_ = kNvxSqlUntyped;
  int32_t depth_ = 1;
  TNvxVariant scratch_;
};

// Its one literal or variable factor, and nothing else.
bool NvxIsLiteralOrVariable(const TNvxExpression& Expression);

// ---------------------------------------------------------------------------
// Functions

class TNvxFunction {
public:
  TNvxFunction() = default;
  virtual ~TNvxFunction();

  // False for functions whose value may change between two calls with the
  // same arguments.
  virtual bool IsDeterministic() const { return true; }
  virtual bool IsConstant() const;
  // The function is an aggregate itself.
  virtual bool IsAggregate() const { return false; }
  // It is an aggregate or one of its arguments holds one (UPPER(MIN(a))).
  bool ContainsAggregate() const;
  virtual void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) = 0;
  virtual std::u16string ToNativeText() const = 0;
  virtual std::u16string ToSqlText() const = 0;
  virtual std::unique_ptr<TNvxFunction> Clone() const = 0;
  virtual bool SameAs(const TNvxFunction& Other) const;
  // Takes the session's evaluator and decimal separator and binds every argument.
  virtual void Bind(const TNvxSqlBinding& Binding);
  // An aggregate resets (accumulates a row into) its own value; any other
  // function passes the call on to the aggregates of its arguments.
  virtual void ResetAggregate();
  virtual void AccumulateAggregate(TNvxSqlReads& Reads);
  virtual void Accept(TNvxSyntaxNodeVisitor& Visitor);
  virtual void CollectQualifiers(std::set<std::string>& Qualifiers) const;
  virtual void CollectSlots(TNvxRltnSet& Slots) const;
  virtual void CollectFunctionColumns(std::vector<std::u16string>& Names) const;
  virtual void ReplaceQualifier(std::string_view Old, std::string_view New);
  virtual void MakeOuterReferences();
  // The most characters its text value has once bound; 0 when not known.
  virtual int32_t TextLength() const { return 0; }

  void AddArgument(std::unique_ptr<TNvxExpression> Argument);
  int32_t ArgumentCount() const noexcept { return static_cast<int32_t>(arguments_.size()); }
  TNvxExpression& Argument(int32_t Index) const { return *arguments_[static_cast<size_t>(Index)]; }
  int16_t ResultType() const noexcept { return resultType_; }
  int32_t Depth() const noexcept { return depth_; }

protected:
  TNvxFunction(const TNvxFunction& Source);
  TNvxFunction& operator=(const TNvxFunction&) = delete;
  // Evaluates every argument in order into Values(i); at the first NULL the
  // result becomes NULL and the answer is false.
  bool EvaluateArguments(TNvxVariant& Result, TNvxSqlReads& Reads);
  const TNvxVariant& Value(int32_t Index) const { return values_[static_cast<size_t>(Index)]; }
  void SetResultType(int16_t Type) noexcept { resultType_ = Type; }
  // Replaces argument Index (a function's Bind re-types a literal).
  void ReplaceArgument(int32_t Index, std::unique_ptr<TNvxExpression> Argument);
  // Texts of the arguments joined by Separator.
  std::u16string ArgumentsSqlText(std::u16string_view Separator) const;
  std::u16string ArgumentsNativeText(std::u16string_view Separator) const;
  void RaiseDepth(int32_t ChildDepth);
  TNvxSolverBase& Solver() const;
  TNvxLocalSession& BoundSession() const;
  char16_t DecimalSeparator() const noexcept { return decimalSeparator_; }

private:
  std::vector<std::unique_ptr<TNvxExpression>> arguments_;
  std::vector<TNvxVariant> values_;
  TNvxSolverBase* solver_ = nullptr;
  TNvxLocalSession* session_ = nullptr;
  char16_t decimalSeparator_ = u',';
  int16_t resultType_ = kNvxSqlUntyped;
  int32_t depth_ = 1;
};
