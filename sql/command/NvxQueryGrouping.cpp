// Grouping, aggregates and DISTINCT of a select block.

#include <algorithm>
#include <map>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/command/NvxQuery.h"
#include "sql/command/NvxSqlRowKey.h"
#include "sql/resultset/NvxSqlRowValue.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"

namespace {

// Resets or accumulates every aggregate of a condition (HAVING); the
// functions around an aggregate are passed by, so each counts once.
class TAggregateVisitor final : public TNvxSyntaxNodeVisitor {
public:
  // A null Reads selects the reset mode; otherwise the visitor feeds each aggregate it meets from
  // *Reads.
  explicit TAggregateVisitor(TNvxSqlReads* Reads) : reads_(Reads) {}
  void Visit(TNvxFunction& Function) override {
    if (!Function.IsAggregate()) return;
    if (reads_ == nullptr) Function.ResetAggregate();
    else Function.AccumulateAggregate(*reads_);
  }
  // Aggregates inside a nested sub-query are left alone: this block's rows neither reset nor feed
  // them.
  bool EntersSubQueries() const override { return false; }

private:
  TNvxSqlReads* reads_;
};

const char* const kGroupTableName = "GroupResultSet";

} // namespace

// A command without a select block of its own, where Select() is null, is not grouped.
bool TNvxQuery::IsGrouped() const {
  const TNvxSqlSelectExpression* select = Select();
  return select != nullptr && (select->IsAggregated() || select->Distinct);
}

int32_t TNvxQuery::DefineGroupedResult() {
  TNvxSqlSelectExpression& select = *Select();
  TNvxDbContext& context = *GetContext();
  const std::vector<TResultItem> items = SelectItems();
  // The group's values: the GROUP BY expressions, or every item of DISTINCT.
  std::vector<TResultItem> groupItems;
  if (select.IsAggregated()) {
    for (int32_t i = 0; i < select.GroupCount(); ++i) {
      // The GROUP BY expressions are bound here because DefineColumns below turns them into
      // calculated columns of the row set.
      select.GroupExpression(i).Bind({context, NvxSqlBind::IgnoreCase});
      groupItems.push_back({&select.GroupExpression(i), {}});
    }
    // Every value that is no aggregate must be one of the group's.
    for (const TResultItem& item : items) {
      if (item.Expression->IsAggregate()) continue;
      // Items match by their SQL text, not by value: SELECT City, COUNT(*) GROUP BY City passes,
      // while adding Name fails. Without GROUP BY the list is empty, so no plain item can match.
      const std::u16string text = item.Expression->ToSqlText();
      const bool grouped = std::any_of(groupItems.begin(), groupItems.end(), [&](const TResultItem& Group) {
        return NvxCompareStrW(Group.Expression->ToSqlText(), text) == 0;
      });
      if (!grouped) {
        Services().SetError(NvxErr::NotInGroupBy, NvxWideToAnsi(text));
        return -NvxErr::NotInGroupBy;
      }
    }
  } else {
    groupItems = items;
  }

  // The plan's rows with the group's values.
  std::vector<std::unique_ptr<TNvxColumnDef>> rowDefinitions;
  std::vector<std::unique_ptr<TNvxColumnOrigin>> rowOrigins;
  DefineColumns(groupItems, true, rowDefinitions, rowOrigins);
  auto rows = std::make_unique<TNvxResultSet>(Session(), Session().NvxUniqueRelationName("SimpleResultSet"));
  rows->SetColumns(std::move(rowDefinitions), std::move(rowOrigins));
  // The row set takes over the command's context, so columns calculated in that context are
  // defined before this step. RunGrouped later reaches the accessors through rows.Context().
  rows->SetContext(TakeContext());
  if (const int32_t added = AddResultSet(std::move(rows), groupRows_, groupRowsSlot_); added < 0) return added;

  // The table of the groups, one column per select item.
  std::vector<std::unique_ptr<TNvxColumnDef>> definitions;
  std::vector<std::unique_ptr<TNvxColumnOrigin>> unused;
  // These columns are only described, not calculated, since EmitGroupRow stores their values
  // itself; their origins are therefore not needed.
  DefineColumns(items, false, definitions, unused);
  TNvxFieldSpecList specs;
  std::vector<std::string> names;
  for (size_t i = 0; i < definitions.size(); ++i) {
    TNvxColumnInfoRec info;
    // Column numbers start at 1 and follow the select list. EmitGroupRow stores item i in column i
    // + 1, so both must keep the same order.
    TNvxRelation::FillColumnInfo(static_cast<int16_t>(i + 1), *definitions[i], info, 5);
    specs.push_back(std::move(info));
    names.push_back(definitions[i]->Name);
  }
  std::vector<int16_t> order;
  if (const int32_t ordered = OrderColumns(items, names, order); ordered < 0) return ordered;
  return DefineTableResult(kGroupTableName, std::move(specs), names, order, select.Top);
}

// Works in two passes: the first reads every row and sorts the row numbers into groups, the second
// reads them again group by group and emits one row for each. Holding numbers instead of rows
// keeps memory small, but the row set must not be refreshed in between.
int32_t TNvxQuery::RunGrouped() {
  TNvxSqlSelectExpression& select = *Select();
  TNvxResultSet& rows = *groupRows_;
  if (const TNvxResult refreshed = rows.Refresh(); refreshed.Failed()) return NvxCommandCode(refreshed);
  // The table is emptied on each run, otherwise a repeated execution would add its groups to those
  // of the last one.
  if (const TNvxNumberResult emptied = Session().RelationBySlot(groupTableSlot_)->DeleteAll(); emptied.Failed())
    return NvxCommandCode(emptied.Status());

  // The rows of each group, the groups in the order they first appear.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(rows.GetRecordSize(), 1)));
  std::map<std::string, size_t> groupOf;
  std::vector<std::vector<int32_t>> groups;
  const int32_t count = rows.GetRecordCount();
  for (int32_t row = 1; row <= count; ++row) {
    if (const TNvxResult read = rows.ReadRecord(row, buffer.data()); read.Failed()) return NvxCommandCode(read);
    // With no group columns the key stays empty for every row, so all rows fall into a single
    // group.
    std::string key;
    for (int16_t column = 1; column <= rows.ColumnCount(); ++column) {
      TNvxVariant value;
      if (const TNvxResult read = NvxReadRowValue(rows, buffer.data(), column, value); read.Failed())
        return NvxCommandCode(read);
      NvxAppendRowKey(key, value);
    }
    // The size of groups is the index a new key receives; a known key keeps its old one. Keys A,
    // B, A give A index 0 and B index 1, with rows {1, 3} and {2}.
    const auto [entry, added] = groupOf.emplace(std::move(key), groups.size());
    if (added) groups.emplace_back();
    groups[entry->second].push_back(row);
  }

  TAggregateVisitor reset(nullptr);
  std::set<std::string> emitted;
  const auto resetAggregates = [&] {
    for (int32_t i = 0; i < select.ElementCount(); ++i) select.Element(i).Expression()->Accept(reset);
    if (select.Having() != nullptr) select.Having()->Accept(reset);
  };
  if (!select.IsAggregated()) {
    // DISTINCT: the first row of each distinct value.
    for (const std::vector<int32_t>& group : groups) {
      // Reading the row again puts the accessors on it, so that EmitGroupRow evaluates the select
      // items for this group.
      if (const TNvxResult read = rows.ReadRecord(group.front(), buffer.data()); read.Failed()) return NvxCommandCode(read);
      if (const int32_t emittedRow = EmitGroupRow(emitted); emittedRow < 0) return emittedRow;
    }
    return 0;
  }
  // Without GROUP BY an empty input still makes one group.
  if (groups.empty() && select.GroupCount() == 0) {
    // No row was read to position the accessors, so they are reset before the items are evaluated.
    // With a GROUP BY, empty input skips this branch and leaves the table empty.
    for (TNvxRltnIdx slot : leafSlots_)
      if (TNvxAccessor* accessor = rows.Context().AccessorBySlot(slot)) accessor->Reset();
    resetAggregates();
    return EmitGroupRow(emitted);
  }
  for (const std::vector<int32_t>& group : groups) {
    // Totals live in the expressions themselves, so they must be cleared before each group or they
    // would carry over from the previous one.
    resetAggregates();
    for (const int32_t row : group) {
      if (const TNvxResult read = rows.ReadRecord(row, buffer.data()); read.Failed()) return NvxCommandCode(read);
      TNvxSqlReads reads;
      TAggregateVisitor accumulate(&reads);
      for (int32_t i = 0; i < select.ElementCount(); ++i) select.Element(i).Expression()->Accept(accumulate);
      // HAVING may use an aggregate that the select list lacks, so its aggregates are fed from the
      // same row too.
      if (select.Having() != nullptr) select.Having()->Accept(accumulate);
    }
    // The group's values come from its last row, on which the accessors stand.
    if (const int32_t emittedRow = EmitGroupRow(emitted); emittedRow < 0) return emittedRow;
  }
  return 0;
}

int32_t TNvxQuery::EmitGroupRow(std::set<std::string>& Emitted) {
  TNvxSqlSelectExpression& select = *Select();
  // HAVING is tested before the key is recorded, so a refused group cannot suppress a later equal
  // row. A refusal returns 0, and the caller goes on to the next group.
  if (select.Having() != nullptr && !select.Having()->IsTrue()) return 0;
  std::vector<TNvxVariant> values(static_cast<size_t>(select.ElementCount()));
  std::string key;
  for (int32_t i = 0; i < select.ElementCount(); ++i) {
    select.Element(i).Expression()->Evaluate(values[static_cast<size_t>(i)]);
    NvxAppendRowKey(key, values[static_cast<size_t>(i)]);
  }
  // This matters when DISTINCT meets GROUP BY: two cities with a COUNT(*) of 3 are two groups, but
  // SELECT DISTINCT COUNT(*) keeps one row.
  if (select.Distinct && !Emitted.insert(std::move(key)).second) return 0;
  TNvxAccessor& target = *Session().DefaultAccessor(groupTableSlot_);
  if (const TNvxResult begun = target.BeginInsert(); begun.Failed()) return NvxCommandCode(begun);
  for (size_t i = 0; i < values.size(); ++i) {
    // A null value is not stored; its column, nullable in this table, is left as BeginInsert set
    // it up.
    if (values[i].IsNull()) continue;
    if (const TNvxResult stored = StoreValue(target, static_cast<int16_t>(i + 1), values[i]); stored.Failed()) {
      // The begun insert is cancelled before the error is returned, so the accessor is not left in
      // the middle of a row.
      target.Cancel();
      return NvxCommandCode(stored);
    }
  }
  if (const TNvxResult posted = target.Post(); posted.Failed()) {
    target.Cancel();
    return NvxCommandCode(posted);
  }
  return 0;
}
