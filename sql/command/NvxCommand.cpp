/*
 * Common base of executable statements: it owns the parsed command, its context and the
 * sub-queries lifted out of its conditions. SplitPredicates moves those sub-queries into
 * subCommands_ and records their positions in predicates_. Prepare then readies them first,
 * connects their result sets to the predicates, prepares the statement itself and binds its value
 * expressions. Bind does the conditions, and Execute runs the sub-queries. Steps report failure as
 * a negative code, with sub-commands included in each.
 */
#include "sql/command/NvxCommand.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSubQuery.h"

namespace {

// The sub-query predicates of a condition in walk order; those inside
// sub-queries belong to them.
class TPredicateCollector final : public TNvxSyntaxNodeVisitor {
public:
  explicit TPredicateCollector(std::vector<TNvxSqlSubQueryComparison*>& Found) : found_(Found) {}
  void Visit(TNvxBooleanFactor& Factor) override {
    if (auto* predicate = dynamic_cast<TNvxSqlSubQueryComparison*>(&Factor)) found_.push_back(predicate);
  }
  // A nested predicate is split by the TNvxQuery that runs its sub-query; collecting it here too
  // would take it away from there.
  bool EntersSubQueries() const override { return false; }

private:
  std::vector<TNvxSqlSubQueryComparison*>& found_;
};

// A copy of a query read back from its text (every name as written).
std::unique_ptr<TNvxSqlQuery> CopyOfQuery(TNvxLocalSession& Session, const TNvxSqlQuery& Query) {
  TNvxSqlStatementParser parser;
  parser.Text = Query.GetSqlText();
  std::vector<std::unique_ptr<TNvxSqlCommand>> commands = parser.ParseScript(&Session);
  // Anything but exactly one query yields null, and the predicate then goes without a probe.
  if (commands.size() != 1 || dynamic_cast<TNvxSqlQuery*>(commands.front().get()) == nullptr) return nullptr;
  // The type was checked above, so ownership can pass from the command pointer to the query
  // pointer by a static cast.
  return std::unique_ptr<TNvxSqlQuery>(static_cast<TNvxSqlQuery*>(commands.front().release()));
}

// Hands the statement's variables to every simple factor and query.
class TInitNodesVisitor final : public TNvxSyntaxNodeVisitor {
public:
  explicit TInitNodesVisitor(TNvxSqlVariableList& Variables) : variables_(Variables) {}
  void Visit(TNvxFactor& Factor) override {
    if (auto* simple = dynamic_cast<TNvxSimpleFactor*>(&Factor)) simple->SetVariableList(&variables_);
  }
  void Visit(TNvxSqlCommand& Command) override { Command.SetVariables(&variables_); }

private:
  TNvxSqlVariableList& variables_;
};

// Value expressions compare texts without case; conditions (Bind) with it.
constexpr uint8_t kExpressionBindMode = NvxSqlBind::IgnoreCase;

} // namespace

TNvxCommand::TNvxCommand(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlCommand> Command)
    : session_(Session), command_(std::move(Command)) {}

TNvxCommand::~TNvxCommand() = default;

TNvxServices& TNvxCommand::Services() const { return session_.Services(); }

void TNvxCommand::SetContext(std::unique_ptr<TNvxDbContext> Context) { context_ = std::move(Context); }

// Text that does not fit a text column is refused with the column's name before the field is
// touched. Other kinds of value, and columns without a definition, go straight to the accessor.
TNvxResult TNvxCommand::StoreValue(TNvxAccessor& Target, int16_t Column, const TNvxVariant& Value) const {
  const TNvxColumnDef* def = Target.Relation().GetColumnDef(Column);
  const bool text = def != nullptr && (def->ColumnType == ctString || def->ColumnType == ctWideString);
  if (text && Value.Kind() == kNvxVarString && !NvxValueFitsColumn(*def, Value))
    return Services().Fail(NvxErr::ValueOutsideAdmittedRange, def->Name);
  return Target.SetFieldValue(Column, Value);
}

int32_t TNvxCommand::Prepare() {
  // Sub-queries come first because UseSubResults hands their result sets to the predicates, and
  // DoPrepare may already rely on them.
  int32_t result = subCommands_ ? subCommands_->Prepare() : 0;
  if (result < 0) return result;
  result = NvxGuardedCommandStep(Services(), [&] {
    UseSubResults();
    return DoPrepare();
  });
  if (result < 0) return result;
  result = NvxGuardedCommandStep(Services(), [&] {
    // The context is fetched after DoPrepare, which may have set it; a statement without one has
    // nothing to bind.
    TNvxDbContext* context = GetContext();
    if (context != nullptr) command_->BindExpressions(*context, kExpressionBindMode);
    return 0;
  });
  if (result < 0) return result;
  return NvxGuardedCommandStep(Services(), [&] { return DefineResult(); });
}

// Turns exceptions into return codes: engine and syntax errors give BindEngineError, others
// BindOtherError, with the details left in the services. The general handler must stay last, or it
// would catch the specific ones first. Sub-queries are bound only after the statement's own
// conditions succeeded.
int32_t TNvxCommand::Bind() {
  try {
    if (TNvxDbContext* context = GetContext()) command_->BindConditions(*context, 0);
  } catch (const ENvxEngine& e) {
    Services().SetError(e.Code(), NvxWideToAnsi(e.Description()));
    return NvxSqlCode::BindEngineError;
  } catch (const ESqlParser& e) {
    Services().SetError(static_cast<int16_t>(e.Code()), e.Text());
    return NvxSqlCode::BindEngineError;
  } catch (const std::exception& e) {
    Services().SetError(NvxErr::UnknownError, e.what());
    return NvxSqlCode::BindOtherError;
  }
  return subCommands_ ? subCommands_->Bind() : 0;
}

int32_t TNvxCommand::Execute() {
  // Marks the probes stale before a new run, so that rows read on demand in an earlier execution
  // are not used again.
  for (const TPredicateQueries& predicate : predicates_)
    if (predicate.Probe >= 0) static_cast<TNvxQuery&>(subCommands_->Item(predicate.Probe)).SqlQuery().MarkStale();
  return subCommands_ ? subCommands_->Execute() : 0;
}

void TNvxCommand::Unprepare() {
  if (subCommands_) subCommands_->Unprepare();
  subCommands_.reset();
  // The entries hold positions in subCommands_, so they must go together with that list.
  predicates_.clear();
  context_.reset();
}

void TNvxCommand::InitVariables(TNvxSqlVariableList& Variables) {
  TInitNodesVisitor visitor(Variables);
  command_->Accept(visitor);
  // Lifted sub-queries are no longer part of the command's tree, so the visitor does not reach
  // them and they get the variables through the list.
  if (subCommands_) subCommands_->InitVariables(Variables);
}

void TNvxCommand::CollectSubQueryPredicates(TNvxSearchCondition& Condition,
                                            std::vector<TNvxSqlSubQueryComparison*>& Found) {
  TPredicateCollector collector(Found);
  Condition.Accept(collector);
}

// Gives each predicate a main query and, except for EXISTS, a second copy as probe. Starting from
// an empty list, a comparison gets positions 0 and 1, and an EXISTS after it gets 2 with probe -1.
void TNvxCommand::SplitPredicates(const std::vector<TNvxSqlSubQueryComparison*>& Predicates) {
  for (TNvxSqlSubQueryComparison* predicate : Predicates) {
    std::unique_ptr<TNvxSqlQuery> query = predicate->TakeQuery();
    // A predicate whose query was already taken is passed over.
    if (!query) continue;
    // The copy has to be made before the query is moved into the list below.
    std::unique_ptr<TNvxSqlQuery> probe = predicate->Operator() != TNvxSqlOperator::Exists
                                              ? CopyOfQuery(session_, *query)
                                              : nullptr;
    const int32_t index = AddSubQuery(std::move(query));
    int32_t probeIndex = -1;
    if (probe) {
      probeIndex = AddSubQuery(std::move(probe));
      static_cast<TNvxQuery&>(subCommands_->Item(probeIndex)).SetRunsOnDemand();
    }
    predicates_.push_back({predicate, index, probeIndex});
  }
}

void TNvxCommand::UseSubResults() {
  for (const TPredicateQueries& predicate : predicates_) {
    // The cast holds because AddSubQuery puts nothing but TNvxQuery objects into the list.
    auto& query = static_cast<TNvxQuery&>(subCommands_->Item(predicate.Query));
    // One row decides EXISTS.
    if (query.ResultSet() != nullptr) query.ResultSet()->SetMaxRows(1);
    predicate.Predicate->SetRelation(query.ResultSet());
    // A probe of -1 means there is none, so the position must not be used for a lookup.
    if (predicate.Probe < 0) continue;
    auto& probe = static_cast<TNvxQuery&>(subCommands_->Item(predicate.Probe));
    predicate.Predicate->SetProbe(&probe.SqlQuery(), probe.ResultSet());
  }
}

int32_t TNvxCommand::AddSubQuery(std::unique_ptr<TNvxSqlQuery> Query) {
  // The list is created with the first sub-query; elsewhere a null list means the statement has
  // none.
  if (!subCommands_) subCommands_ = std::make_unique<TNvxCommandList>();
  Query->SetParentCommand(command_.get());
  subCommands_->Add(std::make_unique<TNvxQuery>(session_, std::move(Query)));
  // Positions stay valid because new entries are appended at the end.
  return subCommands_->Count() - 1;
}
