/*
 * Turns a query into a result set that sits in a session slot and can be read like a table.
 * Preparing opens an alias for each table of the FROM list, gathers the aliases in a context,
 * expands the stars and then fixes the result's columns and order; binding builds the plan, and
 * executing fills the rows. Grouped queries pass through intermediate rows and set operations
 * through their sub-commands before the result is refreshed. leafSlots_ holds the aliases from
 * left to right, which the star expansion depends on. CloseResult takes it all down again, readers
 * before what they read.
 */
#include "sql/command/NvxQuery.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxString.h"
#include "sql/command/NvxQueryPlanner.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"

namespace {

// Names compare as the engine compares them: by the collation, without case.
bool EngineNamesMatch(std::string_view A, std::string_view B) { return NvxCompareShort(A, B) == 0; }

constexpr std::string_view kContextAccessor = "Statement_Context";
constexpr uint16_t kReadOpenFlags = 0xF8FF;
constexpr uint16_t kResultOpenFlags = 0xFBFF;
// The length of a calculated text column of a result when its expression
// tells none, and the most it takes.
constexpr int32_t kCalculatedTextLength = 255;
constexpr int32_t kLongestCalculatedText = 8000;
// Result column names are at most this long.
constexpr size_t kMaxResultColumnName = 40;

// The column a calculated value is kept in: texts as wide strings (no
// character is lost) as long as the expression's texts can be, whole numbers
// as 64-bit integers. A table of its own (Stored) keeps a long text whole in
// its memo file.
std::unique_ptr<TNvxColumnDef> CalculatedColumn(const TNvxExpression& Expression, std::string_view Name, bool Stored) {
  const int16_t type = Expression.ColumnType();
  // Just a stored column may stay a memo. A calculated one falls through to the text case and
  // becomes a wide string of limited length.
  if (Stored && (type == ctMemo || type == ctWideMemo)) return TNvxColumnDef::CreateOfType(type, Name, kNvxColNullable);
  switch (type) {
    case ctChar:
    case ctString:
    case ctWideString:
    case ctMemo:
    case ctWideMemo:
    case ctEnum: {
      // A length of 30 stays 30, 12000 is capped at 8000, and 0 (unknown) becomes 255.
      const int32_t length = Expression.TextLength();
      return std::make_unique<TNvxStringColumnDef>(
          Name, length > 0 ? std::min(length, kLongestCalculatedText) : kCalculatedTextLength,
          kNvxColNullable | kNvxColNullFlag, ctWideString);
    }
    case ctSmallInt:
    case ctByte:
    case ctLongInt:
    case ctRecordId:
    case ctHugeInt: return TNvxColumnDef::CreateOfType(ctHugeInt, Name, kNvxColNullable);
    case ctFloat:
    case ctBoolean:
    case ctDate:
    case ctTime:
    case ctTimeStamp: return TNvxColumnDef::CreateOfType(type, Name, kNvxColNullable);
    // Types not named above are kept as a nullable small integer.
    default: return TNvxColumnDef::CreateOfType(ctSmallInt, Name, kNvxColNullable);
  }
}

// The single column an expression is, bound; none for another expression
// (also none for -a).
const TNvxSimpleFactor* SingleColumn(const TNvxExpression& Expression) {
  // The cast is right because IsSingleColumn was asked first. The factor still belongs to
  // Expression.
  return Expression.IsSingleColumn() ? static_cast<const TNvxSimpleFactor*>(Expression.SingleFactor()) : nullptr;
}

} // namespace

TNvxQuery::TNvxQuery(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlQuery> Query)
    : TNvxCommand(Session, std::move(Query)) {
  // Lets the statement model ask for fresh rows without knowing this class. The callback captures
  // this, which works because the query model belongs to this command.
  SqlQuery().OnRequery = [this] { Recalculate(); };
}

// Closes what is still open if Unprepare was not called. The base still holds the statement here,
// which CloseResult needs.
TNvxQuery::~TNvxQuery() { CloseResult(); }

TNvxSqlQuery& TNvxQuery::SqlQuery() const { return static_cast<TNvxSqlQuery&>(SqlCommand()); }

TNvxSqlSelectExpression* TNvxQuery::Select() const { return SqlQuery().SingleSelect(); }

// The context changes hands during Prepare: the command has it first, then DefineResult moves it
// into the result set, or a grouped query reads it from its intermediate rows. Callers get the
// current one wherever it lives.
TNvxDbContext* TNvxQuery::GetContext() const {
  if (TNvxDbContext* own = TNvxCommand::GetContext()) return own;
  if (groupRows_ != nullptr) return &groupRows_->Context();
  return result_ != nullptr ? &result_->Context() : nullptr;
}

bool TNvxQuery::IsCorrelatedQuery() const {
  // A true answer makes the command list pass over this query. That holds for a correlated query
  // with a parent and for one that is to run just on request; a query without a parent is not
  // skipped for being correlated.
  return onDemand_ || (SqlQuery().ParentCommand() != nullptr && SqlQuery().IsCorrelated());
}

// ---------------------------------------------------------------------------
// Prepare: aliases, context, stars

int32_t TNvxQuery::OpenAliasFor(const std::string& Name, std::string& AliasName) {
  // Three cases: the table is not open, and is opened and noted for release; it was released by
  // another statement, and is taken over and noted; or it is in use elsewhere, and is read but not
  // noted, so CloseResult leaves it open.
  TNvxRltnIdx base = Session().SlotByName(Name);
  // A table another statement released in the transaction is this one's now.
  if (base > 0 && Session().TakeOverReleased(base)) openedTables_.push_back(base);
  if (base == 0) {
    uint16_t flags = kReadOpenFlags;
    if (Session().SecureFlush) flags |= kNvxOpenWriteThrough;
    if (Session().Exclusive) flags |= kNvxOpenExclusive;
    const TNvxResult opened = Session().OpenTableWithRetry(Name, u"", false, true, flags);
    if (opened.Failed()) return NvxCommandCode(opened);
    base = static_cast<TNvxRltnIdx>(opened.Value());
    openedTables_.push_back(base);
  }
  // Each mention of a table gets an alias relation with a name of its own, so FROM T A, T B reads
  // one base table through two independent slots.
  AliasName = Session().NvxUniqueRelationName("AliasFor" + Name);
  const TNvxResult alias = Session().OpenAlias(AliasName, *Session().RelationBySlot(base));
  if (alias.Failed()) return NvxCommandCode(alias);
  const auto slot = static_cast<TNvxRltnIdx>(alias.Value());
  Session().RelationBySlot(slot)->IsTemporary = true;
  // Noted in the slot set, from which DoPrepare builds the context and CloseResult closes the
  // aliases.
  AddSlot(slot);
  return slot;
}

int32_t TNvxQuery::OpenAliases(TNvxSqlTableReference& Reference) {
  if (Reference.IsJoin()) {
    // The left side goes first so that leafSlots_ follows the order of the text; ExpandStars
    // counts on it.
    const int32_t left = OpenAliases(*Reference.Left());
    return left < 0 ? left : OpenAliases(*Reference.Right());
  }
  std::string aliasName;
  const int32_t slot = OpenAliasFor(Reference.TableName(), aliasName);
  if (slot < 0) return slot;
  // The written name has to be saved as the alias before the table name is overwritten. After FROM
  // Orders, the reference has alias Orders and the generated relation name as its table, so a
  // column written Orders.Id can still be matched.
  if (Reference.Alias().empty()) Reference.SetAlias(Reference.TableName());
  Reference.SetTableName(aliasName);
  leafSlots_.push_back(static_cast<TNvxRltnIdx>(slot));
  return 0;
}

int32_t TNvxQuery::DoPrepare() {
  TNvxSqlTableExpression& expression = SqlQuery().Expression();
  TNvxSqlSelectExpression* select = Select();
  if (select != nullptr && select->HasRaster()) {
    Services().SetError(NvxErr::FeatureNotSupported, "RASTER");
    return -NvxErr::FeatureNotSupported;
  }
  if (select != nullptr) {
    for (int32_t i = 0; i < select->FromList().Count(); ++i)
      if (const int32_t opened = OpenAliases(select->FromList().Item(i)); opened < 0) return opened;
  } else if (expression.IsSimpleTable()) {
    auto& primitive = static_cast<TNvxSqlTableSimplePrimitive&>(expression.Term().Primitive());
    std::string aliasName;
    const int32_t slot = OpenAliasFor(primitive.TableName(), aliasName);
    if (slot < 0) return slot;
    leafSlots_.push_back(static_cast<TNvxRltnIdx>(slot));
    // TABLE t reads like SELECT * FROM t.
    auto block = std::make_unique<TNvxSqlSelectExpression>(&Session());
    // An element with neither a table name nor an expression is the star, which ExpandStars
    // resolves below.
    block->AddElement(std::make_unique<TNvxSqlSelectElement>(std::string(), nullptr));
    auto reference = std::make_unique<TNvxSqlTableReference>(aliasName);
    // The name is read from the old primitive while it still exists; SetPrimitive puts the new
    // block in its place.
    reference->SetAlias(primitive.TableName());
    block->FromList().Add(std::move(reference));
    expression.Term().SetPrimitive(std::move(block));
    select = Select();
  } else {
    return 0; // a set operation: its operands are sub-commands
  }
  // One positioned accessor for each alias slot, added in the order of slot numbers, not in the
  // order of the FROM list.
  auto context = std::make_unique<TNvxDbContext>(Session(), 0);
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (RltnSetContains(SlotSet(), slot)) context->AddAccessor(NvxCreatePositionedAccessor(Session(), slot, kContextAccessor));
  SetContext(std::move(context));
  return ExpandStars(*select);
}

int32_t TNvxQuery::ExpandStars(TNvxSqlSelectExpression& Select) {
  // Leaves by the names the query writes (their aliases) and their relations.
  std::vector<std::pair<std::string, TNvxRltnIdx>> leaves;
  std::vector<TNvxSqlTableReference*> pending;
  // Pushed in reverse because the last entry is taken first. Joins push their right side before
  // their left for the same reason. For FROM A JOIN B, C the leaves come out as A, B, C, just as
  // OpenAliases met them.
  for (int32_t i = Select.FromList().Count() - 1; i >= 0; --i) pending.push_back(&Select.FromList().Item(i));
  while (!pending.empty()) {
    TNvxSqlTableReference* reference = pending.back();
    pending.pop_back();
    if (reference->IsJoin()) {
      pending.push_back(reference->Right());
      pending.push_back(reference->Left());
    } else {
      // The number of leaves found so far is the index of this leaf's slot. Should the two walks
      // ever disagree in length, at() raises instead of reading past the end.
      leaves.emplace_back(reference->Alias(), leafSlots_.at(leaves.size()));
    }
  }
  const auto addColumnsOf = [&](TNvxRltnIdx Slot) {
    TNvxRelation& relation = *Session().RelationBySlot(Slot);
    std::string relationName;
    relation.GetName(relationName);
    for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
      std::string name;
      relation.GetColumnName(column, name);
      // The column is qualified with the name of the alias relation, not the written table name,
      // so that it stays unambiguous when a table is joined to itself.
      Select.AddElement(std::make_unique<TNvxSqlSelectElement>(
          std::string(), std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateColumn(NvxAnsiToWide(relationName + "." + name)))));
    }
  };
  // The count is taken before anything is appended. Each round takes the first element off and
  // appends what replaces it, so after this many rounds the list is complete and in order. For
  // SELECT a, *, b over columns x and y it goes a,*,b to *,b,a to b,a,x,y to a,x,y,b.
  const int32_t count = Select.ElementCount();
  for (int32_t i = 0; i < count; ++i) {
    // Read before the element is taken out, and set again on the last position, where the element
    // ends up.
    const std::string alias = Select.Alias(0);
    std::unique_ptr<TNvxSqlSelectElement> element = Select.ExtractElement(0);
    if (element->HasExpression()) {
      Select.AddElement(std::move(element));
      Select.SetAlias(Select.ElementCount() - 1, alias);
    } else if (element->IsStar()) {
      for (const auto& leaf : leaves) addColumnsOf(leaf.second);
    } else {
      // T.* is matched against the names the query uses, so a table with an alias is found by that
      // alias.
      const auto leaf = std::find_if(leaves.begin(), leaves.end(), [&](const auto& Leaf) {
        return EngineNamesMatch(Leaf.first, element->TableName());
      });
      if (leaf == leaves.end()) {
        Services().SetError(NvxErr::UnknownIdentifier, element->TableName());
        return -NvxErr::UnknownIdentifier;
      }
      addColumnsOf(leaf->second);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// DefineResult: columns, order, plan

void TNvxQuery::AddResultColumn(std::unique_ptr<TNvxColumnDef> Definition,
                                std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions) {
  const std::string given = Definition->Name;
  const auto taken = [&](const std::string& Name) {
    return std::any_of(Definitions.begin(), Definitions.end(),
                       [&](const auto& D) { return EngineNamesMatch(D->Name, Name); });
  };
  // Names in the result must differ. Three columns called Name become Name, Name_1 and Name_2. The
  // suffix is put to the given name each time, not to the previous try, and a name of 40 bytes is
  // cut to 38 to make room for _1.
  for (int32_t k = 1; taken(Definition->Name); ++k) {
    const std::string suffix = "_" + std::to_string(k);
    std::string base = given;
    if (base.size() + suffix.size() > kMaxResultColumnName) base.resize(kMaxResultColumnName - suffix.size());
    Definition->Name = base + suffix;
  }
  Definitions.push_back(std::move(Definition));
}

// The items point into the select block and do not own the expressions; they are good while its
// elements stay unchanged. Stars must have been expanded before.
std::vector<TNvxQuery::TResultItem> TNvxQuery::SelectItems() const {
  std::vector<TResultItem> items;
  TNvxSqlSelectExpression& select = *Select();
  for (int32_t i = 0; i < select.ElementCount(); ++i) items.push_back({select.Element(i).Expression(), select.Alias(i)});
  return items;
}

void TNvxQuery::DefineColumns(const std::vector<TResultItem>& Items, bool Calculate,
                              std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions,
                              std::vector<std::unique_ptr<TNvxColumnOrigin>>& Origins) {
  TNvxDbContext& context = *GetContext();
  // In a join or a grouped query a row may lack a value even where the source column requires one,
  // so the copied definitions have to allow NULL.
  const bool nullable = leafSlots_.size() > 1 || IsGrouped();
  for (const TResultItem& item : Items) {
    TNvxExpression& expression = *item.Expression;
    std::unique_ptr<TNvxColumnDef> definition;
    if (const TNvxSimpleFactor* column = SingleColumn(expression)) {
      TNvxRelation& relation = *Session().RelationBySlot(column->SlotNumber());
      const TNvxColumnDef& source = *relation.GetColumnDef(column->ColumnNumber());
      // A record id of the source is an ordinary number in the result, so the column becomes a
      // long integer and does not take over the source definition.
      if (source.ColumnType == ctRecordId) {
        definition = TNvxColumnDef::CreateOfType(ctLongInt, source.Name, kNvxColNullable);
      } else {
        definition = source.Clone();
        if (nullable) (void)definition->SetNullable(true, 5);
      }
      definition->SourceSlot = static_cast<uint16_t>(column->SlotNumber());
      definition->SourceColumn = static_cast<uint16_t>(column->ColumnNumber());
      Origins.push_back(TNvxColumnOrigin::Stored());
    } else {
      // Calculate tells whether the value is worked out from the context when read, or is stored
      // in a table. The latter may keep long texts as memos.
      definition = CalculatedColumn(expression, NvxWideToAnsi(expression.ToSqlText()), !Calculate);
      if (Calculate) {
        // The result column owns a copy of the expression, bound to this context. DefineResult
        // later moves the context's owner, not the context itself, so the binding stays good.
        auto calculated = expression.Clone();
        calculated->Bind({context, NvxSqlBind::IgnoreCase});
        Origins.push_back(TNvxColumnOrigin::Calculated(std::move(calculated)));
      } else {
        Origins.push_back(TNvxColumnOrigin::Stored());
      }
    }
    // Set before AddResultColumn, so that an alias is checked for duplicates like any other name.
    if (!item.Alias.empty()) definition->Name = item.Alias;
    AddResultColumn(std::move(definition), Definitions);
  }
}

int32_t TNvxQuery::OrderColumns(const std::vector<TResultItem>& Items, const std::vector<std::string>& Names,
                                std::vector<int16_t>& Order) {
  TNvxDbContext* context = GetContext();
  for (int32_t i = 0; i < SqlQuery().SortList().Count(); ++i) {
    const TNvxSqlSortSpecification& item = SqlQuery().SortList().Item(i);
    int16_t found = 0;
    const bool isNumber =
        !item.Name.empty() && std::all_of(item.Name.begin(), item.Name.end(), [](char C) { return C >= '0' && C <= '9'; });
    // The limit of five digits keeps std::stoi within range. A position outside the result is not
    // refused here but tried as a name: with three columns, 2 gives column 2, while 7 succeeds
    // just if a column is called 7.
    if (isNumber && item.Name.size() < 6) {
      const int32_t position = std::stoi(item.Name);
      if (position >= 1 && position <= static_cast<int32_t>(Names.size())) found = static_cast<int16_t>(position);
    }
    // Result names come before table columns, so an alias wins over a column of the same name.
    for (size_t k = 0; found == 0 && k < Names.size(); ++k)
      if (EngineNamesMatch(Names[k], item.Name)) found = static_cast<int16_t>(k + 1);
    int16_t column = 0;
    TNvxRltnIdx slot = 0;
    // Last try: a table column that is in the result under another name, as in SELECT Name AS N
    // with ORDER BY Name.
    if (found == 0 && context != nullptr && context->FindColumn(item.Name, false, column, slot)) {
      for (size_t k = 0; found == 0 && k < Items.size(); ++k) {
        const TNvxSimpleFactor* single = SingleColumn(*Items[k].Expression);
        if (single != nullptr && single->SlotNumber() == slot && single->ColumnNumber() == column)
          found = static_cast<int16_t>(k + 1);
      }
    }
    if (found == 0) {
      Services().SetError(NvxErr::OrderByNotInResult, "");
      return -NvxErr::OrderByNotInResult;
    }
    // Descending order is marked by the top bit: column 3 is stored as 0x8003, which reads as
    // -32765 in 16 bits.
    Order.push_back(static_cast<int16_t>(item.Ascending ? found : (found | 0x8000)));
  }
  return 0;
}

int32_t TNvxQuery::AddResultSet(std::unique_ptr<TNvxResultSet> Result, TNvxResultSet*& Made, TNvxRltnIdx& Slot) {
  Result->SetFlags(kResultOpenFlags);
  if (const TNvxResult opened = Result->Open(false); opened.Failed()) return NvxCommandCode(opened);
  Result->IsTemporary = true;
  // The session takes ownership below, so the address is noted first. Made and Slot are set just
  // on success; the pointer then lasts until the slot is closed.
  TNvxResultSet& made = *Result;
  const TNvxResult added = Session().AddRelation(std::move(Result));
  if (added.Failed()) return NvxCommandCode(added);
  Made = &made;
  Slot = static_cast<TNvxRltnIdx>(added.Value());
  return 0;
}

int32_t TNvxQuery::DefineTableResult(std::string_view BaseName, TNvxFieldSpecList Specs,
                                     const std::vector<std::string>& Names, const std::vector<int16_t>& Order,
                                     int32_t Top) {
  // The temporary table holds finished values: its columns accept NULL, record ids become plain
  // numbers and formulas are cleared, so that nothing is computed anew there.
  for (TNvxColumnInfoRec& spec : Specs) {
    spec.Attributes |= static_cast<uint8_t>(kNvxColNullable);
    if (spec.Type == ctRecordId) spec.Type = ctLongInt;
    spec.Formula.clear();
  }
  const TNvxResult table = Session().CreateTemporaryTable(BaseName, Specs);
  if (table.Failed()) return NvxCommandCode(table);
  // Noted at once, so that CloseResult frees the table even if a later step here fails.
  groupTableSlot_ = static_cast<TNvxRltnIdx>(table.Value());

  TNvxRelation& rows = *Session().RelationBySlot(groupTableSlot_);
  std::vector<std::unique_ptr<TNvxColumnDef>> definitions;
  std::vector<std::unique_ptr<TNvxColumnOrigin>> origins;
  for (int16_t column = 1; column <= rows.ColumnCount(); ++column) {
    auto definition = rows.GetColumnDef(column)->Clone();
    // Names needs one entry for each column of the table; at() raises if there are fewer.
    definition->Name = Names.at(static_cast<size_t>(column - 1));
    definition->SourceSlot = static_cast<uint16_t>(groupTableSlot_);
    definition->SourceColumn = static_cast<uint16_t>(column);
    definitions.push_back(std::move(definition));
    origins.push_back(TNvxColumnOrigin::Stored());
  }
  auto context = std::make_unique<TNvxDbContext>(Session(), 0);
  context->AddAccessor(NvxCreatePositionedAccessor(Session(), groupTableSlot_, kContextAccessor));
  auto plan = std::make_unique<TNvxQueryExecutionPlan>(Session());
  // Built while this function still holds the context, which then goes to the result set. The plan
  // simply reads the temporary table.
  plan->BuildForSlot(*context, groupTableSlot_);
  auto result = std::make_unique<TNvxResultSet>(Session(), Session().NvxUniqueRelationName(BaseName));
  result->SetColumns(std::move(definitions), std::move(origins));
  result->SetContext(std::move(context));
  result->SetPlan(std::move(plan));
  if (!Order.empty()) result->SetOrderColumns(Order);
  ApplyTop(*result, Top);
  return AddResultSet(std::move(result), result_, resultSlot_);
}

void TNvxQuery::ApplyTop(TNvxResultSet& Result, int32_t Top) {
  // TOP 0 is a request for no rows and has a call of its own; kNoTop leaves the result without a
  // limit.
  if (Top == 0) Result.KeepNoRows();
  else if (Top != TNvxSqlSelectExpression::kNoTop) Result.SetMaxRows(Top);
}

int32_t TNvxQuery::DefineResult() {
  // Tested first because a set operation has no single select block, which the simple case at the
  // end dereferences. On success, each of the three ways makes the result known to the statement,
  // where an enclosing command can read it.
  if (IsSetOperation()) {
    const int32_t defined = DefineSetResult();
    if (defined >= 0) SqlQuery().SetRelation(result_);
    return defined;
  }
  if (IsGrouped()) {
    const int32_t defined = DefineGroupedResult();
    if (defined >= 0) SqlQuery().SetRelation(result_);
    return defined;
  }
  TNvxSqlSelectExpression& select = *Select();
  const std::vector<TResultItem> items = SelectItems();
  std::vector<std::unique_ptr<TNvxColumnDef>> definitions;
  std::vector<std::unique_ptr<TNvxColumnOrigin>> origins;
  DefineColumns(items, true, definitions, origins);
  std::vector<std::string> names;
  // Taken after duplicates were renamed, so ORDER BY sees the names the result really has.
  for (const auto& definition : definitions) names.push_back(definition->Name);
  std::vector<int16_t> order;
  if (const int32_t ordered = OrderColumns(items, names, order); ordered < 0) return ordered;

  auto result = std::make_unique<TNvxResultSet>(Session(), Session().NvxUniqueRelationName("SimpleResultSet"));
  result->SetColumns(std::move(definitions), std::move(origins));
  // Must come after DefineColumns and OrderColumns, which still ask GetContext. From here on the
  // context is reached through result_, once that is set.
  result->SetContext(TakeContext());
  if (!order.empty()) result->SetOrderColumns(order);
  ApplyTop(*result, select.Top);
  if (const int32_t added = AddResultSet(std::move(result), result_, resultSlot_); added < 0) return added;
  SqlQuery().SetRelation(result_);
  return 0;
}

// ---------------------------------------------------------------------------
// Bind, Execute, Unprepare

int32_t TNvxQuery::Bind() {
  const int32_t bound = TNvxCommand::Bind();
  TNvxSqlSelectExpression* select = Select();
  // A set operation has no block to plan: its operands were bound as sub-commands by the call
  // above.
  if (bound < 0 || result_ == nullptr || select == nullptr) return bound;
  // The plan of a select block: its rows go to the result, or to the
  // intermediate rows of a grouped block.
  TNvxResultSet& rows = groupRows_ != nullptr ? *groupRows_ : *result_;
  // What the planner raises becomes a negative result, as the phases promise.
  return NvxGuardedCommandStep(Services(), [&] {
    TNvxQueryPlanner planner(Session(), rows.Context());
    rows.SetPlan(planner.Build(*select, leafSlots_, indexRanges_));
    // Set after SetPlan, because Plan() then gives the plan just built.
    rows.Plan().SetWhere(select->Where());
    return 0;
  });
}

int32_t TNvxQuery::Execute() {
  // The sub-commands run first, since the conditions and operands below read their results. Then
  // come the grouped rows, the set operation, and last the refresh that makes the result show
  // them.
  const int32_t sources = TNvxCommand::Execute();
  if (sources < 0) return sources;
  if (result_ == nullptr) return NvxSqlCode::CommandFailed;
  if (groupRows_ != nullptr)
    if (const int32_t grouped = RunGrouped(); grouped < 0) return grouped;
  if (!setTerms_.empty())
    if (const int32_t combined = RunSetOperation(); combined < 0) return combined;
  const TNvxResult refreshed = result_->Refresh();
  if (refreshed.Failed()) return NvxCommandCode(refreshed);
  // Done after the refresh, when the result has its rows.
  Session().ResolveLinkColumns(resultSlot_);
  return 0;
}

// The caller is a callback that takes no result, so a failure is raised as an engine error. The
// error state is negated to get the number: -52 raises 52, and a state that gives nothing positive
// raises SqlQueryFailed.
void TNvxQuery::Recalculate() {
  if (Execute() >= 0) return;
  const int16_t code = static_cast<int16_t>(-Services().ErrorCode());
  NvxRaiseEngineError(code > 0 ? code : NvxErr::SqlQueryFailed, NvxAnsiToWide(Services().ErrorArg()));
}

void TNvxQuery::CloseResult() {
  // The result first, then what it reads: the group table, the plan's rows.
  for (const TNvxRltnIdx slot : {resultSlot_, groupTableSlot_, groupRowsSlot_})
    if (slot > 0) (void)Session().CloseRelation(slot, false, true);
  // The session owned these result sets and has closed them. The statement's pointer to the result
  // is cleared as well, so that nobody reads a closed relation.
  result_ = groupRows_ = nullptr;
  resultSlot_ = groupTableSlot_ = groupRowsSlot_ = 0;
  SqlQuery().SetRelation(nullptr);
  // The aliases go before the tables in openedTables_, on which they were opened.
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (RltnSetContains(SlotSet(), slot)) (void)Session().CloseRelation(slot, false, true);
  ClearSlots();
  for (const TNvxRltnIdx slot : openedTables_)
    if (Session().CheckNotInUse(slot).Ok()) (void)Session().ReleaseRelation(slot);
  openedTables_.clear();
  // With slots and lists cleared, the destructor can run this again after Unprepare and finds
  // nothing to close.
  leafSlots_.clear();
}

void TNvxQuery::Unprepare() {
  // Context and sub-commands go first, as they refer to the slots that CloseResult closes.
  TNvxCommand::Unprepare();
  CloseResult();
}
