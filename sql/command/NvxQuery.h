#pragma once
// TNvxQuery: the executable SELECT (and TABLE t). Prepare opens a private
// alias of every table the query names (so that a table read twice, as in a
// self-join, has two independent cursors), builds the query's context over
// them and expands "*"; DefineResult makes the result set in a session slot;
// Bind builds the plan; Execute fills the result.
//
// Built here: select blocks without grouping, aggregates or DISTINCT, over
// one or more tables with inner, left, right and full joins, WHERE, ORDER BY
// and TOP, and TABLE t. A grouped, aggregated or DISTINCT block and set
// operations are refused at DefineResult with engine error 187.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/command/NvxCommand.h"
#include "storage/NvxRelationColumns.h"

class TNvxColumnOrigin;
class TNvxQueryExecutionPlan;
class TNvxResultSet;
class TNvxSqlSelectExpression;
class TNvxSqlTableReference;

class TNvxQuery final : public TNvxCommand {
public:
  // How the result is used: 3 as an INSERT's source, 4 (the default) as a
  // statement's or sub-query's result.
  static constexpr uint8_t kResultForInsert = 3;
  static constexpr uint8_t kResultDefault = 4;

  TNvxQuery(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlQuery> Query);
  ~TNvxQuery() override;

  TNvxSqlQuery& SqlQuery() const;
  void SetResultMode(uint8_t Mode) noexcept { resultMode_ = Mode; }
  uint8_t ResultMode() const noexcept { return resultMode_; }
  // The slot of the result relation; 0 when none.
  TNvxRltnIdx ResultSlot() const noexcept { return resultSlot_; }
  TNvxResultSet* ResultSet() const noexcept { return result_; }
  // The result's context once the result set took the command's.
  TNvxDbContext* GetContext() const override;

  int32_t Bind() override;
  int32_t Execute() override;
  void Unprepare() override;
  bool IsCorrelatedQuery() const override;
  // Runs the query again for a correlated sub-query whose outer values
  // changed; a failure raises ENvxEngine with the session's error.
  void Recalculate();

private:
  int32_t DoPrepare() override;
  int32_t DefineResult() override;

  TNvxSqlSelectExpression* Select() const;
  // An alias over the table Name: its slot, the alias's name in AliasName.
  int32_t OpenAliasFor(const std::string& Name, std::string& AliasName);
  int32_t OpenAliases(TNvxSqlTableReference& Reference);
  // Replaces "*" and "t.*" by one column reference per column.
  int32_t ExpandStars(TNvxSqlSelectExpression& Select);
  int32_t DefineColumns(TNvxSqlSelectExpression& Select, std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions,
                        std::vector<std::unique_ptr<TNvxColumnOrigin>>& Origins);
  void AddResultColumn(std::unique_ptr<TNvxColumnDef> Definition,
                       std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions);
  // Leaves take the FROM leaves' slots in order, from NextLeaf on.
  void AddReferenceToPlan(TNvxQueryExecutionPlan& Plan, TNvxSqlTableReference& Reference, size_t& NextLeaf);
  void CloseResult();

  uint8_t resultMode_ = kResultDefault;
  std::vector<TNvxRltnIdx> leafSlots_;    // the aliases of the FROM leaves in order
  std::vector<TNvxRltnIdx> openedTables_; // tables the query opened itself
  TNvxResultSet* result_ = nullptr;     // owned by the session's slot
  TNvxRltnIdx resultSlot_ = 0;
};
