/*
 * Changes table rows for INSERT, UPDATE and DELETE through one accessor placed on the opened
 * table. Splitting comes first and moves sub-queries out into sub-commands; preparing then opens
 * the table and builds the context; Execute runs the base step for the sub-commands before it
 * touches a row. UPDATE and DELETE share SelectRecords, which gathers record numbers that are then
 * visited one by one, while INSERT takes its values from VALUES or from the result set of its
 * first sub-command. On success Execute returns the number of rows.
 */
#include "sql/command/NvxWriteCommands.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/command/NvxQueryPlanner.h"
#include "sql/resultset/NvxSqlRowValue.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlDataCommands.h"
#include "sql/statement/NvxSqlSubQuery.h"

namespace {

constexpr std::string_view kWriteAccessor = "WriteCommand_Base";
// Open flags of a written table: every right but exclusive use.
constexpr uint16_t kWriteOpenFlags = 0xF8FF;

} // namespace

// ---------------------------------------------------------------------------
// Write commands

int32_t TNvxWriteCommand::DoPrepare() {
  const std::string& name = SqlCommand().TableName();
  // A table released in the transaction and waiting for its end is this statement's now.
  const TNvxRltnIdx open = Session().SlotByName(name);
  // This must be settled before the open below, after which the table is open either way. With
  // open = 4 and no take-over, usedElsewhere is true, so openedTable_ becomes false and Unprepare
  // leaves the table open; with open = 0 the command releases it itself.
  const bool usedElsewhere = open > 0 && !Session().TakeOverReleased(open);
  const TNvxResult opened = Session().OpenTableWithRetry(name, u"", true, true, kWriteOpenFlags);
  if (opened.Failed()) return NvxCommandCode(opened);
  slot_ = static_cast<TNvxRltnIdx>(opened.Value());
  openedTable_ = !usedElsewhere;
  auto context = std::make_unique<TNvxDbContext>(Session(), 0);
  context->AddAccessor(NvxCreatePositionedAccessor(Session(), slot_, kWriteAccessor));
  SetContext(std::move(context));
  return 0;
}

void TNvxWriteCommand::Unprepare() {
  TNvxCommand::Unprepare();
  if (openedTable_ && slot_ > 0) (void)Session().ReleaseRelation(slot_);
  openedTable_ = false;
  slot_ = 0;
}

// Null until DoPrepare has made the context, which is why each Execute checks it.
TNvxAccessor* TNvxWriteCommand::Accessor() const {
  return GetContext() != nullptr ? GetContext()->AccessorBySlot(slot_) : nullptr;
}

int32_t TNvxWriteCommand::SelectRecords(TNvxSearchCondition* Condition, std::vector<int32_t>& Records) {
  TNvxAccessor* accessor = Accessor();
  if (accessor == nullptr) return NvxSqlCode::TableNotOpen;
  TNvxQueryPlanner planner(Session(), *GetContext());
  planner.MayCreateIndexes = false;
  std::unique_ptr<TNvxQueryExecutionPlan> plan = planner.BuildForTable(slot_, Condition, true);
  plan->First();
  while (plan->Next()) Records.push_back(accessor->RecordNo());
  // The loop ends in the same way at the last record and after a failure; LastResult tells the two
  // apart. Records may hold part of the list by then, so callers drop it on a negative result.
  return NvxCommandCode(plan->LastResult());
}

int32_t TNvxWriteCommand::SplitConditionQueries(TNvxSearchCondition* Condition) {
  if (Condition == nullptr) return 0;
  std::vector<TNvxSqlSubQueryComparison*> found;
  CollectSubQueryPredicates(*Condition, found);
  SplitPredicates(found);
  // The new sub-commands are split in turn, so nested sub-queries are reached as well.
  return SubCommands() != nullptr ? SubCommands()->SplitQueries() : 0;
}

// ---------------------------------------------------------------------------
// INSERT

int32_t TNvxInsertCommand::SplitQueries() {
  auto& insert = static_cast<TNvxSqlInsertCommand&>(SqlCommand());
  if (insert.Query() == nullptr) return 0;
  // The query moves out of the statement into sub-command 0, where Source looks for it.
  const int32_t index = AddSubQuery(insert.TakeQuery());
  static_cast<TNvxQuery&>(SubCommands()->Item(index)).SetResultMode(TNvxQuery::kResultForInsert);
  insert.SetSourceTable(std::string(kSplitQuery));
  return SubCommands()->SplitQueries();
}

// Null for an INSERT with VALUES. The cast relies on SplitQueries having added a query as the
// first sub-command.
TNvxQuery* TNvxInsertCommand::Source() const {
  return SubCommands() != nullptr && SubCommands()->Count() > 0 ? static_cast<TNvxQuery*>(&SubCommands()->Item(0))
                                                                 : nullptr;
}

int32_t TNvxInsertCommand::DoPrepare() {
  const int32_t opened = TNvxWriteCommand::DoPrepare();
  if (opened < 0) return opened;
  const auto& insert = static_cast<const TNvxSqlInsertCommand&>(SqlCommand());
  const TNvxQuery* source = Source();
  const int32_t values = source != nullptr && source->ResultSet() != nullptr
                             ? source->ResultSet()->ColumnCount()
                             : insert.Assignments().ValueCount();
  const int32_t columns = insert.Assignments().ColumnCount();
  // Without a column list fewer values than columns are allowed: 2 values for a table of 5 columns
  // pass, 6 do not. With a list the counts must match, so 2 columns with 3 values fail.
  if (values == 0 || (columns > 0 && columns != values) ||
      values > Session().RelationBySlot(Slot())->ColumnCount()) {
    Services().SetError(NvxErr::ColumnCountMismatch, "");
    return NvxSqlCode::ValueCountMismatch;
  }
  return 0;
}

int32_t TNvxInsertCommand::Execute() {
  // The source query has to run first, since InsertFromSource reads its finished result set.
  const int32_t sources = TNvxCommand::Execute();
  if (sources < 0) return sources;
  if (Accessor() == nullptr) return NvxSqlCode::TableNotOpen;
  return Source() != nullptr ? InsertFromSource() : InsertValues();
}

int32_t TNvxInsertCommand::InsertValues() {
  TNvxAccessor& accessor = *Accessor();
  if (const TNvxResult begun = accessor.BeginInsert(); begun.Failed()) return NvxCommandCode(begun);
  auto& insert = static_cast<TNvxSqlInsertCommand&>(SqlCommand());
  // A failure while assigning arrives as a negative result, so the insert begun above can be
  // cancelled before returning.
  const int32_t assigned = NvxGuardedCommandStep(Services(), [&] {
    insert.AssignValues();
    return 0;
  });
  if (assigned < 0) {
    accessor.Cancel();
    return assigned;
  }
  if (const TNvxResult posted = accessor.Post(); posted.Failed()) {
    accessor.Cancel();
    return NvxCommandCode(posted);
  }
  return 1;
}

int32_t TNvxInsertCommand::InsertFromSource() {
  TNvxResultSet& source = *Source()->ResultSet();
  TNvxAccessor& accessor = *Accessor();
  TNvxRelation& table = accessor.Relation();
  const auto& insert = static_cast<const TNvxSqlInsertCommand&>(SqlCommand());
  // Target column of each source column.
  std::vector<int16_t> targets;
  // Names are resolved before the first row is stored, so an unknown one fails with the table
  // unchanged. With a as column 1 and b as column 2, the list (b, a) gives targets 2, 1. Without a
  // list, source column n goes to table column n.
  for (int16_t column = 1; column <= source.ColumnCount(); ++column) {
    if (insert.Assignments().ColumnCount() == 0) {
      targets.push_back(column);
      continue;
    }
    const std::string name = insert.Assignments().ColumnName(column - 1);
    const int16_t target = table.ColumnByName(name);
    if (target <= 0) {
      Services().SetError(NvxErr::UnknownIdentifier, name);
      return NvxSqlCode::UnknownInsertColumn;
    }
    targets.push_back(target);
  }
  // At least one byte, so that data() points at real storage even for a record size of 0.
  std::vector<uint8_t> row(static_cast<size_t>(std::max(source.GetRecordSize(), 1)));
  const int32_t rows = source.GetRecordCount();
  for (int32_t n = 1; n <= rows; ++n) {
    if (const TNvxResult read = source.ReadRecord(n, row.data()); read.Failed()) return NvxCommandCode(read);
    if (const TNvxResult begun = accessor.BeginInsert(); begun.Failed()) return NvxCommandCode(begun);
    TNvxResult stored = TNvxResult::Success();
    for (size_t i = 0; i < targets.size() && stored.Ok(); ++i) {
      TNvxVariant value;
      stored = NvxReadRowValue(source, row.data(), static_cast<int16_t>(i + 1), value);
      if (stored.Ok()) stored = StoreValue(accessor, targets[i], value);
    }
    if (stored.Ok()) stored = accessor.Post();
    if (stored.Failed()) {
      accessor.Cancel();
      return NvxCommandCode(stored);
    }
  }
  return rows;
}

// ---------------------------------------------------------------------------
// UPDATE

int32_t TNvxUpdateCommand::SplitQueries() {
  return SplitConditionQueries(static_cast<TNvxSqlUpdateCommand&>(SqlCommand()).Condition());
}

int32_t TNvxUpdateCommand::Execute() {
  const int32_t sources = TNvxCommand::Execute();
  if (sources < 0) return sources;
  TNvxAccessor* accessor = Accessor();
  if (accessor == nullptr) return NvxSqlCode::TableNotOpen;
  auto& update = static_cast<TNvxSqlUpdateCommand&>(SqlCommand());
  std::vector<int32_t> records;
  const int32_t selected = NvxGuardedCommandStep(Services(), [&] { return SelectRecords(update.Condition(), records); });
  if (selected < 0) return selected;
  for (const int32_t record : records) {
    if (accessor->GoToRecord(record).Failed()) return NvxSqlCode::UpdateFailed;
    // A failed Edit is reported with a code of its own, which the statement keeps for
    // FailedCommandResult; the other failures in this loop become UpdateFailed.
    if (accessor->Edit().Failed()) return NvxSqlCode::RecordLocked;
    const int32_t assigned = NvxGuardedCommandStep(Services(), [&] {
      update.AssignValues();
      return 0;
    });
    if (assigned < 0 || accessor->Post().Failed()) {
      accessor->Cancel();
      return NvxSqlCode::UpdateFailed;
    }
  }
  return static_cast<int32_t>(records.size());
}

// ---------------------------------------------------------------------------
// DELETE

int32_t TNvxDeleteCommand::SplitQueries() {
  return SplitConditionQueries(static_cast<TNvxSqlDeleteCommand&>(SqlCommand()).Condition());
}

int32_t TNvxDeleteCommand::Execute() {
  const int32_t sources = TNvxCommand::Execute();
  if (sources < 0) return sources;
  TNvxAccessor* accessor = Accessor();
  if (accessor == nullptr) return NvxSqlCode::TableNotOpen;
  const auto& del = static_cast<const TNvxSqlDeleteCommand&>(SqlCommand());
  // Stores the engine's error with the table name as its argument; the caller gets the general
  // CommandFailed.
  const auto failed = [&](TNvxResult Result) {
    Services().SetError(Result.ErrorNumber(), SqlCommand().TableName());
    return NvxSqlCode::CommandFailed;
  };
  if (del.Condition() == nullptr) {
    const TNvxNumberResult deleted = accessor->Relation().DeleteAll();
    return deleted.Ok() ? deleted.Value() : failed(deleted.Status());
  }
  std::vector<int32_t> records;
  const int32_t selected = NvxGuardedCommandStep(Services(), [&] { return SelectRecords(del.Condition(), records); });
  if (selected < 0) return selected;
  // Sorted so that the walk below can go from the back. Of 10 records, deleting 3, 8 and 10 takes
  // 10 first, then 8, whose place record 9 fills, then 3, filled from place 8. Going upward,
  // deleting 3 would move record 10 there, and it would be missed at place 10.
  std::sort(records.begin(), records.end());
  // The highest first: a deletion moves the table's last record into the
  // freed place, which then is never one still to be deleted.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (const TNvxResult moved = accessor->GoToRecord(*record); moved.Failed()) return failed(moved);
    if (const TNvxResult deleted = accessor->Delete(); deleted.Failed()) return failed(deleted);
  }
  return static_cast<int32_t>(records.size());
}
