#pragma once
// TNvxQuery: the executable SELECT (and TABLE t). Prepare opens a private
// alias of every table the query names (so that a table read twice, as in a
// self-join, has two independent cursors), builds the query's context over
// them and expands "*"; DefineResult makes the result set in a session slot;
// Bind builds the plan (NvxQueryPlanner.h: join order and index ranges);
// Execute fills the result.
//
// Select blocks over one or more tables with inner, left, right and full
// joins, WHERE, GROUP BY with aggregates and HAVING, DISTINCT, ORDER BY and
// TOP; TABLE t; UNION, EXCEPT and INTERSECT [ALL] (NvxQuerySetOperations.cpp);
// sub-query predicates (NvxQuerySubQueries.cpp). RASTER and CORRESPONDING
// are refused with engine error 187.
//
// A grouped or DISTINCT block runs its plan into an intermediate result
// ("SimpleResultSet") whose columns are the group's values, writes one row
// per group (or distinct row) into a temporary table ("GroupResultSet") and
// delivers a result set over that table, ordered and cut by TOP after the
// groups are made (NvxQueryGrouping.cpp).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sql/command/NvxCommand.h"
#include "storage/NvxRelationColumns.h"

class TNvxColumnOrigin;
class TNvxQueryExecutionPlan;
class TNvxResultSet;
class TNvxSqlSelectExpression;
class TNvxSqlSubQueryComparison;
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
  // Off: every table is read in full, in FROM order (the rows are the same).
  void SetIndexRanges(bool On) noexcept { indexRanges_ = On; }
  uint8_t ResultMode() const noexcept { return resultMode_; }
  // The slot of the result relation; 0 when none.
  TNvxRltnIdx ResultSlot() const noexcept { return resultSlot_; }
  TNvxResultSet* ResultSet() const noexcept { return result_; }
  // The result's context once the result set took the command's.
  TNvxDbContext* GetContext() const override;

  int32_t SplitQueries() override;
  int32_t Bind() override;
  int32_t Execute() override;
  void Unprepare() override;
  // Correlated, or run on demand (the probe of a sub-query predicate).
  bool IsCorrelatedQuery() const override;
  // The query runs only when the predicate it serves asks for it.
  void SetRunsOnDemand() noexcept { onDemand_ = true; }
  // Runs the query again for a correlated sub-query whose outer values
  // changed; a failure raises ENvxEngine with the session's error.
  void Recalculate();

private:
  // A value of the result: the expression and its alias (empty: none).
  struct TResultItem {
    TNvxExpression* Expression;
    std::string Alias;
  };

  int32_t DoPrepare() override;
  int32_t DefineResult() override;

  TNvxSqlSelectExpression* Select() const;
  // The sub-query predicates of the WHERE, ON and HAVING conditions become
  // sub-commands, in walk order.
  int32_t SplitConditionQueries(TNvxSqlSelectExpression& Select);
  // An alias over the table Name: its slot, the alias's name in AliasName.
  int32_t OpenAliasFor(const std::string& Name, std::string& AliasName);
  int32_t OpenAliases(TNvxSqlTableReference& Reference);
  // Replaces "*" and "t.*" by one column reference per column.
  int32_t ExpandStars(TNvxSqlSelectExpression& Select);
  std::vector<TResultItem> SelectItems() const;
  // A result column per item: a single column is stored (copied from its
  // slot), anything else calculated in the context (Calculate) or only
  // described (for a table that receives the values).
  void DefineColumns(const std::vector<TResultItem>& Items, bool Calculate,
                     std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions,
                     std::vector<std::unique_ptr<TNvxColumnOrigin>>& Origins);
  void AddResultColumn(std::unique_ptr<TNvxColumnDef> Definition,
                       std::vector<std::unique_ptr<TNvxColumnDef>>& Definitions);
  // The result columns the ORDER BY names (bit 15: descending): by number,
  // by name, or as the column of a context slot an item reads: 0 or -188.
  int32_t OrderColumns(const std::vector<TResultItem>& Items, const std::vector<std::string>& Names,
                       std::vector<int16_t>& Order);
  // Opens Result and puts it into a session slot: 0 or the failure.
  int32_t AddResultSet(std::unique_ptr<TNvxResultSet> Result, TNvxResultSet*& Made, TNvxRltnIdx& Slot);
  // A temporary table of Specs (every column nullable) receives the rows;
  // the result reads it under Names, in Order, cut to the select block's TOP:
  // 0 or the failure.
  int32_t DefineTableResult(std::string_view BaseName, TNvxFieldSpecList Specs, const std::vector<std::string>& Names,
                            const std::vector<int16_t>& Order, int32_t Top);
  // Cuts Result to a select block's TOP count (TOP 0 keeps no row).
  static void ApplyTop(TNvxResultSet& Result, int32_t Top);
  void CloseResult();

  // ---- grouping and DISTINCT (NvxQueryGrouping.cpp)
  bool IsGrouped() const;
  // The plan's rows with the group's values (the GROUP BY expressions, or
  // every item of a DISTINCT block), a table receiving one row per group or
  // distinct row, and the result over that table in the query's order.
  int32_t DefineGroupedResult();
  // Fills the group table: 0 or minus the engine error.
  int32_t RunGrouped();
  // Evaluates the select items (aggregates give their group's values) and
  // appends the row unless HAVING refuses it or DISTINCT has it already.
  int32_t EmitGroupRow(std::set<std::string>& Emitted);

  // ---- set operations (NvxQuerySetOperations.cpp)
  // Operands joined by INTERSECT; IsUnion and All tell how the term joins
  // the terms before it.
  struct TSetTerm {
    std::vector<int32_t> Operands; // sub-command numbers
    std::vector<bool> IntersectAll;
    bool IsUnion;
    bool All;
  };
  bool IsSetOperation() const;
  TNvxResultSet* OperandResult(int32_t Index) const;
  int32_t DefineSetResult();
  int32_t RunSetOperation();

  uint8_t resultMode_ = kResultDefault;
  bool indexRanges_ = true;
  bool onDemand_ = false;
  std::vector<TSetTerm> setTerms_;
  std::vector<TNvxRltnIdx> leafSlots_;    // the aliases of the FROM leaves in order
  std::vector<TNvxRltnIdx> openedTables_; // tables the query opened itself
  TNvxResultSet* result_ = nullptr;       // owned by the session's slot
  TNvxRltnIdx resultSlot_ = 0;
  TNvxResultSet* groupRows_ = nullptr;    // the plan's rows of a grouped query
  TNvxRltnIdx groupRowsSlot_ = 0;
  TNvxRltnIdx groupTableSlot_ = 0;        // the temporary table of its groups
};
