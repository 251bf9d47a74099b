// TNvxSimpleFactor: a function, a bracketed expression, a literal, a column,
// an SQL variable or an outer reference.

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlLiterals.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/expression/NvxSqlTypes.h"
#include "sql/expression/NvxSqlVariables.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxSqlEngine.h"

namespace {

using K = TNvxFactorKind;

// The column name split at its first "." into qualifier and column.
std::pair<std::u16string_view, std::u16string_view> SplitName(std::u16string_view Name) {
  // The split is at the first dot, so "T.Col" gives "T" and "Col", and "A.B.C" gives "A" and
  // "B.C". A name without a dot comes back whole, with an empty qualifier, which callers test to
  // tell a bare name from a qualified one. Both views point into Name and hold only as long as its
  // text is unchanged.
  const size_t dot = Name.find(u'.');
  if (dot == std::u16string_view::npos) return {{}, Name};
  return {Name.substr(0, dot), Name.substr(dot + 1)};
}

// Literal types whose SQL text is quoted.
bool IsQuotedInSql(int16_t Type) {
  // Wider than IsTextInNative: dates, times, time stamps and enumerations are quoted in SQL but
  // are not text literals in the native language. A type missing here is printed bare by
  // LiteralSqlText.
  switch (Type) {
    case ctChar:
    case ctString:
    case ctDate:
    case ctMemo:
    case ctEnum:
    case ctBlob:
    case ctTime:
    case ctTimeStamp:
    case ctWideString:
    case ctWideMemo:
    case ctGuid: return true;
    default: return false;
  }
}

// Literal types whose native text is a text literal.
bool IsTextInNative(int16_t Type) {
  switch (Type) {
    case ctChar:
    case ctString:
    case ctMemo:
    case ctBlob:
    case ctWideString:
    case ctWideMemo:
    case ctGuid: return true;
    default: return false;
  }
}

} // namespace

TNvxSimpleFactor::TNvxSimpleFactor() = default;
TNvxSimpleFactor::~TNvxSimpleFactor() = default;

// The nested expression and function are cloned, so the copy has a tree of its own. The accessor,
// session, variable and variable list are shared with the source. The binding is copied too, so a
// copy of a bound factor evaluates without another Bind.
TNvxSimpleFactor::TNvxSimpleFactor(const TNvxSimpleFactor& Source)
    : TNvxFactor(Source),
      kind_(Source.kind_),
      name_(Source.name_),
      variableName_(Source.variableName_),
      expression_(Source.expression_ ? Source.expression_->Clone() : nullptr),
      function_(Source.function_ ? Source.function_->Clone() : nullptr),
      variables_(Source.variables_),
      variable_(Source.variable_),
      literalType_(Source.literalType_),
      literal_(Source.literal_),
      literalFollowsColumn_(Source.literalFollowsColumn_),
      accessor_(Source.accessor_),
      slot_(Source.slot_),
      column_(Source.column_),
      session_(Source.session_),
      primarySlot_(Source.primarySlot_) {}

std::unique_ptr<TNvxSimpleFactor> TNvxSimpleFactor::CreateColumn(std::u16string_view Name) {
  auto factor = std::make_unique<TNvxSimpleFactor>();
  factor->SetColumn(Name);
  return factor;
}

std::unique_ptr<TNvxSimpleFactor> TNvxSimpleFactor::CreateLiteral(std::u16string_view Text, int16_t ColumnType) {
  auto factor = std::make_unique<TNvxSimpleFactor>();
  factor->SetLiteral(Text, ColumnType);
  return factor;
}

std::unique_ptr<TNvxFactor> TNvxSimpleFactor::Clone() const {
  return std::unique_ptr<TNvxFactor>(new TNvxSimpleFactor(*this));
}

// ---------------------------------------------------------------------------
// Setting up

void TNvxSimpleFactor::Clear() {
  expression_.reset();
  function_.reset();
  variable_ = nullptr;
  accessor_ = nullptr;
  slot_ = 0;
  column_ = 0;
  literal_.Clear();
  literalFollowsColumn_ = false;
  // A leaf has depth 1; SetExpression and SetFunction overwrite this after clearing.
  SetDepth(1);
  SetColumnType(kNvxSqlUntyped);
}

void TNvxSimpleFactor::SetColumn(std::u16string_view Name) {
  Clear();
  kind_ = K::Column;
  name_ = Name;
}

void TNvxSimpleFactor::SetExpression(std::unique_ptr<TNvxExpression> Expression) {
  // One level more than what the brackets hold: an expression of depth 3 makes a factor of depth
  // 4. The limit is checked before Clear, so that a refused expression leaves this factor as it
  // was.
  const int32_t depth = Expression->Depth() + 1;
  NvxSqlCheckDepth(depth);
  Clear();
  // Has to follow Clear, which sets the depth back to 1.
  SetDepth(depth);
  kind_ = K::Expression;
  expression_ = std::move(Expression);
}

// Keeps the text as written in name_. The typed value in literal_ comes into being at Bind, when
// the column it is compared with may have changed the target type.
void TNvxSimpleFactor::SetLiteral(std::u16string_view Text, int16_t ColumnType) {
  Clear();
  kind_ = K::Literal;
  name_ = Text;
  literalType_ = ColumnType;
}

void TNvxSimpleFactor::SetLiteralType(int16_t ColumnType) { literalType_ = ColumnType; }

void TNvxSimpleFactor::SetVariable(std::string_view Name) {
  Clear();
  kind_ = K::Variable;
  variableName_ = Name;
}

void TNvxSimpleFactor::SetFunction(std::unique_ptr<TNvxFunction> Function) {
  // Works as in SetExpression: the depth is taken and checked while the old content is still in
  // place, then stored again after Clear has reset it.
  const int32_t depth = Function->Depth() + 1;
  NvxSqlCheckDepth(depth);
  Clear();
  SetDepth(depth);
  kind_ = K::Function;
  function_ = std::move(Function);
}

// ---------------------------------------------------------------------------
// Kinds

bool TNvxSimpleFactor::IsAggregate() const {
  // At most one of function_ and expression_ is set, since SetFunction and SetExpression both
  // clear the factor before storing theirs. A null pointer thus means the other kind or a leaf.
  if (function_) return function_->ContainsAggregate();
  return expression_ && expression_->IsAggregate();
}

bool TNvxSimpleFactor::IsConstant() const {
  // Constant means that the value does not depend on the current row of this query. An outer
  // reference qualifies because it reads a variable instead of a column. The nested pointers are
  // used unchecked, as their setters store pointer and kind together.
  switch (kind_) {
    case K::Literal:
    case K::Variable:
    case K::OuterReference: return true;
    case K::Function: return function_->IsConstant();
    case K::Expression: return expression_->IsConstant();
    default: return false;
  }
}

// The text as written, without sign. An empty result is ambiguous: it stands both for the literal
// '' and for a factor that is no literal.
std::u16string TNvxSimpleFactor::LiteralText() const { return kind_ == K::Literal ? name_ : std::u16string(); }

void TNvxSimpleFactor::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  if (kind_ == K::Column) {
    // Works on the written name, so it gives the same answer before and after Bind. A bare column
    // adds nothing.
    if (const auto [qualifier, column] = SplitName(name_); !qualifier.empty())
      Qualifiers.insert(NvxWideToAnsi(qualifier));
  }
  if (expression_) expression_->CollectQualifiers(Qualifiers);
  if (function_) function_->CollectQualifiers(Qualifiers);
}

void TNvxSimpleFactor::CollectSlots(TNvxRltnSet& Slots) const {
  // The slot is 0 until BindColumn has found the column, so an unbound column adds nothing. The
  // test of the kind matters as well: a literal that adopted a column carries that column's slot
  // but reads no record.
  if (kind_ == K::Column && slot_ > 0) RltnSetInclude(Slots, slot_);
  if (expression_) expression_->CollectSlots(Slots);
  if (function_) function_->CollectSlots(Slots);
}

void TNvxSimpleFactor::CollectFunctionColumns(std::vector<std::u16string>& Names, bool InsideFunction) const {
  // A column counts only when the caller says it stands inside a function. Brackets hand that
  // state on unchanged, while a nested function is called without it. The names are in native
  // form, so a column of another table is listed with its table, or refused if it has no such
  // form.
  if (kind_ == K::Column && InsideFunction) Names.push_back(ColumnNativeText());
  if (expression_) expression_->CollectFunctionColumns(Names, InsideFunction);
  if (function_) function_->CollectFunctionColumns(Names);
}

// ---------------------------------------------------------------------------
// Binding

void TNvxSimpleFactor::Bind(const TNvxSqlBinding& Binding) {
  // Stored first, since BindLiteral takes the decimal separator from it.
  session_ = &Binding.Context.Session();
  switch (kind_) {
    case K::Function:
      function_->Bind(Binding);
      // Read after the function is bound, because the result type can depend on the types its
      // arguments get there. The same order holds for a bracketed expression.
      SetColumnType(function_->ResultType());
      break;
    case K::Expression:
      expression_->Bind(Binding);
      SetColumnType(expression_->ColumnType());
      break;
    case K::Literal: BindLiteral(Binding); break;
    case K::Column: BindColumn(Binding); break;
    case K::Variable: BindVariable(Binding); break;
    case K::OuterReference: BindOuterReference(Binding); break;
    case K::None: NvxRaiseSqlError(NvxErr::IncompleteExpression);
  }
}

void TNvxSimpleFactor::BindLiteral(const TNvxSqlBinding& Binding) {
  // The literal's own type holds unless AdoptColumn tied it to a column. In that case the text is
  // read as the column's type: '12' compared with an integer column becomes the number 12.
  // literalType_ itself stays as written, which LiteralSqlText relies on.
  int16_t type = literalType_;
  const TNvxColumnDef* def = nullptr;
  if (literalFollowsColumn_ && accessor_ != nullptr) {
    TNvxRelation& relation = accessor_->Relation();
    type = relation.GetColumnType(column_);
    def = relation.GetColumnDef(column_);
  }
  // The cast through unsigned char keeps a separator above 0x7F from being sign-extended: the byte
  // 0xB7 becomes 0x00B7 and not 0xFFB7.
  const TNvxSqlLocale locale{(Binding.Flags & NvxSqlBind::LocaleLiterals) != 0,
                             static_cast<char16_t>(static_cast<unsigned char>(session_->DecimalSeparator()))};
  // Fills literal_ from name_ and leaves name_ alone, so binding again starts from the written
  // text.
  NvxTextToVariant(name_, type, def, locale, literal_);
  SetColumnType(type);
}

// A bare name is a column of the context's primary table first (also of a
// table still being made, which the session does not list as open yet).
bool PrimaryColumn(const TNvxDbContext& Context, std::u16string_view Name, int16_t& Column, TNvxRltnIdx& Slot) {
  // A qualified name is turned down here and left to FindColumn. Column and Slot can be written
  // even when the name is not found, so the caller must go by the result; a column number above 0
  // means found.
  const TNvxAccessor* accessor = Context.PrimaryAccessor();
  if (Name.find(u'.') != std::u16string_view::npos || accessor == nullptr) return false;
  Column = accessor->Relation().ColumnIndexOfName(NvxWideToAnsi(Name));
  Slot = Context.PrimarySlot();
  return Column > 0;
}

void TNvxSimpleFactor::BindColumn(const TNvxSqlBinding& Binding) {
  int16_t column = 0;
  TNvxRltnIdx slot = 0;
  // The order decides which table a bare name means: the primary table wins, and FindColumn is
  // asked only when that fails.
  if (PrimaryColumn(Binding.Context, name_, column, slot) ||
      Binding.Context.FindColumn(NvxWideToAnsi(name_), true, column, slot)) {
    accessor_ = Binding.Context.AccessorBySlot(slot);
    if (accessor_ == nullptr) NvxRaiseSqlError(NvxErr::UnknownIdentifier, name_);
    slot_ = slot;
    column_ = column;
    // Kept for ColumnNativeText, which writes the table name only for columns outside the primary
    // slot.
    primarySlot_ = slot == Binding.Context.PrimarySlot();
    SetColumnType(accessor_->Relation().GetColumnType(column));
    return;
  }
  // Asked only after the query's own tables have failed, so an inner column hides an outer one of
  // the same name. The second test is for a resolver that is present but holds no function.
  if (Binding.Resolver != nullptr && *Binding.Resolver) {
    TNvxSqlVariable* variable = nullptr;
    if ((*Binding.Resolver)(Binding.Command, *this, NvxWideToAnsi(name_), variable) && variable != nullptr) {
      // The change of kind lasts: a later Bind goes to BindOuterReference and does not look for a
      // column again.
      kind_ = K::OuterReference;
      variable_ = variable;
      // A variable without a column definition leaves the factor untyped.
      SetColumnType(variable->ColumnDef() != nullptr ? variable->ColumnDef()->ColumnType : kNvxSqlUntyped);
      return;
    }
  }
  NvxRaiseSqlError(NvxErr::UnknownIdentifier, name_);
}

void TNvxSimpleFactor::BindVariable(const TNvxSqlBinding&) {
  // A variable factor needs the variable list to be attached before Bind; without one the name
  // counts as unknown.
  if (variables_ == nullptr) NvxRaiseSqlError(NvxErr::UnknownIdentifier, NvxAnsiToWide(variableName_));
  variable_ = variables_->Find(variableName_);
  // An unknown name is added without a definition instead of being refused, so its value can be
  // set later. Factors with the same name and list find the same variable.
  if (variable_ == nullptr) variable_ = &variables_->Add(std::make_unique<TNvxSqlVariable>(variableName_, nullptr));
  // accessor_ is set here only if AdoptColumn tied the variable to a column. The variable gets its
  // own clone of the definition, independent of the relation's.
  if (accessor_ != nullptr) variable_->SetColumnDef(accessor_->Relation().GetColumnDef(column_)->Clone());
  // A type the factor already has is kept; the variable's type only fills a gap.
  if (ColumnType() == kNvxSqlUntyped && variable_->ColumnDef() != nullptr)
    SetColumnType(variable_->ColumnDef()->ColumnType);
}

void TNvxSimpleFactor::BindOuterReference(const TNvxSqlBinding& Binding) {
  const bool resolves = Binding.Resolver != nullptr && *Binding.Resolver;
  if (!resolves && variable_ != nullptr) return; // a copy of a bound tree keeps its variable
  if (!resolves) NvxRaiseSqlError(NvxErr::UnknownIdentifier, name_);
  TNvxSqlVariable* variable = nullptr;
  // Both answers are needed: the resolver must report success and hand over a variable.
  if (!(*Binding.Resolver)(Binding.Command, *this, NvxWideToAnsi(name_), variable) || variable == nullptr)
    NvxRaiseSqlError(NvxErr::UnknownIdentifier, name_);
  variable_ = variable;
  SetColumnType(variable->ColumnDef() != nullptr ? variable->ColumnDef()->ColumnType : kNvxSqlUntyped);
}

// Called by the comparison between binding its columns and binding its literals and variables. It
// only notes the column; BindLiteral and BindVariable then use it, so calling it after their Bind
// would have no effect on the value.
void TNvxSimpleFactor::AdoptColumn(const TNvxExpression& Other) {
  if (kind_ != K::Literal && kind_ != K::Variable) return;
  // A NULL literal has no text to read as the column's type, so it keeps its own.
  if (!Other.IsSingleColumn() || (kind_ == K::Literal && literalType_ == kNvxSqlNullType)) return;
  // Only simple factors are columns.
  const auto& column = static_cast<const TNvxSimpleFactor&>(*Other.SingleFactor());
  // The column must be bound already, otherwise there is nothing to take over.
  if (column.accessor_ == nullptr) return;
  // A number compared with a number column keeps its own value.
  if (kind_ == K::Literal && NvxSqlIsNumberType(literalType_) && NvxSqlIsNumberType(column.ColumnType())) return;
  accessor_ = column.accessor_;
  slot_ = column.slot_;
  column_ = column.column_;
  // Marks literals only. For a variable the accessor set above is the mark that BindVariable
  // tests.
  literalFollowsColumn_ = kind_ == K::Literal;
}

// ---------------------------------------------------------------------------
// Evaluation

void TNvxSimpleFactor::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  // Needs a previous Bind: it fills the literal value and sets the accessor or variable that the
  // cases read.
  switch (kind_) {
    case K::Function: function_->Evaluate(Result, Reads); break;
    case K::Expression: expression_->Evaluate(Result, Reads); break;
    case K::Literal: Result = literal_; break;
    case K::Column: {
      hvPrecondition(accessor_ != nullptr, "a column factor is evaluated before it is bound");
      // Comes before the record number and the column value are looked at. The slot named by
      // RecordImageSlot is exempt from the test of the record number below, so its columns are
      // read even when the accessor stands on no record.
      Reads.Read(slot_);
      // A slot on no record (the missing side of an outer join) reads NULL.
      if (accessor_->RecordNo() < 0 && slot_ != Reads.RecordImageSlot) {
        Result.SetNull();
        break;
      }
      if (const TNvxResult read = accessor_->GetColumnValue(column_, Result); read.Failed())
        NvxRaiseSqlError(read.ErrorNumber(), NvxAnsiToWide(accessor_->Services().ErrorArg()));
      // The memo file keeps no empty long text apart from none: it is NULL.
      if ((ColumnType() == ctMemo || ColumnType() == ctWideMemo) && Result.Kind() == kNvxVarString &&
          Result.Text().empty())
        Result.SetNull();
      break;
    }
    case K::Variable:
    case K::OuterReference:
      hvPrecondition(variable_ != nullptr, "a variable is evaluated before it is bound");
      variable_->GetValue(Result);
      // Empty is not NULL: a variable set to NULL passes as a value, while one without any value
      // raises an error that names it, such as ":Name".
      if (Result.IsEmpty()) NvxRaiseSqlError(NvxErr::ExpressionHasNoValue, u":" + NvxAnsiToWide(variable_->Name()));
      break;
    case K::None: NvxRaiseSqlError(NvxErr::IncompleteExpression);
  }
  // The sign is applied to the result and not stored in literal_, so evaluating the same literal
  // for many rows does not flip it again and again.
  ApplySign(Result);
}

void TNvxSimpleFactor::StoreColumnValue(const TNvxVariant& Value) {
  // Only a bound column can be a target; literals, functions and the rest are refused.
  if (kind_ != K::Column || accessor_ == nullptr) NvxRaiseSqlError(NvxErr::UnknownIdentifier, name_);
  // A text longer than its column is refused, never cut.
  const auto* text = dynamic_cast<const TNvxStringColumnDef*>(accessor_->Relation().GetColumnDef(column_));
  // The length is counted in UTF-16 units: with a maximum of 10, a text of 10 is stored and one of
  // 11 raises an error. A maximum of 0 means no limit, and values that are not text skip the test.
  if (text != nullptr && Value.Kind() == kNvxVarString && text->MaxLength() > 0 &&
      Value.Text().size() > static_cast<size_t>(text->MaxLength()))
    NvxRaiseSqlError(NvxErr::ValueOutsideAdmittedRange, name_);
  if (const TNvxResult stored = accessor_->SetFieldValue(column_, Value); stored.Failed())
    NvxRaiseSqlError(stored.ErrorNumber(), name_);
}

void TNvxSimpleFactor::ResetAggregates() {
  // The factor keeps no aggregate state itself; it passes the call down to the function or
  // expression, where the state lives.
  if (function_) function_->ResetAggregate();
  if (expression_) expression_->ResetAggregates();
}

void TNvxSimpleFactor::AccumulateAggregates(TNvxSqlReads& Reads) {
  if (function_) function_->AccumulateAggregate(Reads);
  if (expression_) expression_->AccumulateAggregates(Reads);
}

int32_t TNvxSimpleFactor::TextLength() const {
  const auto lengthOf = [](const TNvxColumnDef* Def) {
    // A definition that is missing or not of a text column gives 0, the same as "not known".
    const auto* text = Def != nullptr ? Def->As<TNvxStringColumnDef>() : nullptr;
    return text != nullptr ? text->MaxLength() : 0;
  };
  switch (kind_) {
    case K::Function: return function_->TextLength();
    case K::Expression: return expression_->TextLength();
    // '' counts one character, since 0 means "not known".
    case K::Literal:
      // 'abc' gives 3, '' gives 1 and a number gives 0. The value is the one Bind stored, so the
      // length is that of the text after conversion.
      return literal_.Kind() == kNvxVarString ? std::max(static_cast<int32_t>(literal_.Text().size()), 1) : 0;
    case K::Column: return accessor_ != nullptr ? lengthOf(accessor_->Relation().GetColumnDef(column_)) : 0;
    case K::Variable:
    case K::OuterReference: return variable_ != nullptr ? lengthOf(variable_->ColumnDef()) : 0;
    case K::None: break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Texts

std::u16string TNvxSimpleFactor::LiteralSqlText() const {
  // Tested before the sign and the quoting, so NULL is printed as the bare word.
  if (literalType_ == kNvxSqlNullType) return u"NULL";
  // Dates, times and time stamps carry their keyword, so that the text reads
  // back as a literal of the same type.
  const std::u16string keyword = literalType_ == ctDate       ? u"DATE "
                                 : literalType_ == ctTime      ? u"TIME "
                                 : literalType_ == ctTimeStamp ? u"TIMESTAMP "
                                                               : u"";
  // Goes by the written type and text, not by an adopted column: a text literal compared with a
  // date column still prints as quoted text without a keyword.
  return SignText() + keyword + (IsQuotedInSql(literalType_) ? NvxSqlTextLiteral(name_) : name_);
}

std::u16string TNvxSimpleFactor::ToSqlText() const {
  switch (kind_) {
    case K::Function: return SignText() + function_->ToSqlText();
    // The brackets are not in the inner text and have to be put back: -(A + B) without them would
    // read as -A + B.
    case K::Expression: return SignText() + u"(" + expression_->ToSqlText() + u")";
    case K::Literal: return LiteralSqlText();
    case K::Column: return SignText() + NvxSqlColumnNameText(name_);
    case K::Variable: return SignText() + u":" + NvxAnsiToWide(variableName_);
    case K::OuterReference:
      // Once resolved, the reference prints as the name of its variable; before that, as the
      // column name it was written with.
      return SignText() + (variable_ != nullptr ? NvxAnsiToWide(variable_->Name()) : name_);
    case K::None: break;
  }
  return {};
}

std::u16string TNvxSimpleFactor::LiteralNativeText() const {
  // Covers both a written NULL and a literal whose conversion gave NULL.
  if (literalType_ == kNvxSqlNullType || literal_.IsNull()) return u"null";
  // Unlike the SQL text, this follows the type given at Bind. The text '12' compared with an
  // integer column therefore prints as the number 12, without quotes.
  const int16_t type = ColumnType() == kNvxSqlUntyped ? literalType_ : ColumnType();
  // An empty text stays a text only for the two string types; for others, memos included, it
  // prints as null.
  if (name_.empty() && type != ctString && type != ctWideString) return u"null";
  if (IsTextInNative(type)) return SignText() + NvxNativeTextLiteral(name_);
  // An unbound number (a check written for a table not yet made) prints as
  // written: digits, a point and an exponent read the same in both languages.
  if (literal_.IsEmpty() && NvxSqlIsNumberType(type) &&
      name_.find_first_not_of(u"0123456789.eE") == std::u16string::npos && !name_.empty())
    return SignText() + name_;
  // What is left without a bound value, such as a date, cannot be put into native form and is
  // refused.
  if (literal_.IsEmpty()) NvxRefuseNativeText(u"literal " + name_);
  return SignText() + NvxAnsiToWide(literal_.ToString());
}

// A column of the primary table by its name in braces; a column of another
// table as "Table.Column", the one form the native language reads, which
// holds only names that are plain identifiers.
std::u16string TNvxSimpleFactor::ColumnNativeText() const {
  std::u16string table;
  std::u16string column;
  if (accessor_ != nullptr) {
    std::string name;
    // A bound column takes its name from the relation; the written name is used only before Bind.
    accessor_->Relation().GetColumnName(column_, name);
    column = NvxAnsiToWide(name);
    if (!primarySlot_) table = NvxAnsiToWide(accessor_->Relation().Name());
  } else {
    const auto [qualifier, unqualified] = SplitName(name_);
    table = qualifier;
    column = unqualified;
  }
  // Reached with an empty table by a column of the primary table and by an unbound bare name. Both
  // take the form in braces, which is not held to plain identifiers.
  if (table.empty()) return NvxNativeName(column);
  if (!IsPlainIdentifier(NvxWideToAnsi(table)) || !IsPlainIdentifier(NvxWideToAnsi(column)))
    NvxRefuseNativeText(u"column " + table + u"." + column);
  return table + u"." + column;
}

std::u16string TNvxSimpleFactor::ToNativeText() const {
  switch (kind_) {
    case K::Function: return SignText() + function_->ToNativeText();
    case K::Expression: return SignText() + u"(" + expression_->ToNativeText() + u")";
    case K::Literal: return LiteralNativeText();
    case K::Column: return SignText() + ColumnNativeText();
    // The native language gets no form for variables and outer references. The refusal raises an
    // error, so control does not run on into the next case.
    case K::Variable: NvxRefuseNativeText(u"variable :" + NvxAnsiToWide(variableName_));
    case K::OuterReference: NvxRefuseNativeText(u"outer reference " + ToSqlText());
    case K::None: break;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Walks

void TNvxSimpleFactor::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  // The cast picks the visitor's overload for the base class. The factor is visited before its
  // content.
  Visitor.Visit(static_cast<TNvxFactor&>(*this));
  if (expression_) expression_->Accept(Visitor);
  if (function_) function_->Accept(Visitor);
}

bool TNvxSimpleFactor::SameAs(const TNvxFactor& Other) const {
  // Must stay ahead of the cast below, which is valid only for a simple factor.
  if (Other.IsCase()) return false;
  const auto& other = static_cast<const TNvxSimpleFactor&>(Other);
  if (Sign != other.Sign || kind_ != other.kind_) return false;
  // Tells the text '1' from the number 1, whose written text is the same.
  if (kind_ == K::Literal && literalType_ != other.literalType_) return false;
  // Compares the names as written, not the bound slot and column, so "T.A" and "A" differ even if
  // both mean the same column.
  if (NvxCompareStrW(name_, other.name_) != 0 || NvxCompareStr(variableName_, other.variableName_) != 0) return false;
  if (expression_ && (!other.expression_ || !expression_->SameAs(*other.expression_))) return false;
  if (function_ && (!other.function_ || !function_->SameAs(*other.function_))) return false;
  return true;
}

void TNvxSimpleFactor::ReplaceQualifier(std::string_view Old, std::string_view New) {
  if (kind_ == K::Column) {
    const auto [qualifier, column] = SplitName(name_);
    // With Old "A" and New "B", "A.Qty" becomes "B.Qty", while a bare "Qty" stays. Both views
    // point into name_, so the new text is built in full before it is assigned.
    if (!qualifier.empty() && NvxCompareStr(NvxWideToAnsi(qualifier), Old) == 0)
      name_ = NvxAnsiToWide(New) + u"." + std::u16string(column);
  }
  if (expression_) expression_->ReplaceQualifier(Old, New);
  if (function_) function_->ReplaceQualifier(Old, New);
}

void TNvxSimpleFactor::MakeOuterReferences() {
  // Changes the kind alone. The name stays, since BindOuterReference resolves the reference by it
  // later.
  if (kind_ == K::Column) kind_ = K::OuterReference;
  if (expression_) expression_->MakeOuterReferences();
  if (function_) function_->MakeOuterReferences();
}
