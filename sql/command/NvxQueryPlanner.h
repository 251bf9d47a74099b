#pragma once
// TNvxQueryPlanner: the plan of a select block. It orders the FROM items so
// that the most restricted are read first, and gives each table an index
// range from the simple predicates of WHERE and ON, which the plan evaluates
// at every rewind of the table. The conditions are still tested on every row:
// a range only narrows what is read.
//
// Bounds. From the AND chain of a condition (none from one with OR at its
// top), each predicate "column op value" or "value op column" whose value is
// constant or a column of another table: "=" gives both ends (strength 4),
// BETWEEN both (3), "<=" and ">=" one end (2), "<" and ">" one end,
// inclusive (1; none on texts), LIKE 'prefix%' its prefix as the lower end
// (2), IN with a list of constants the range from its lowest to its highest
// value (3; one value: 4; none on texts). A bound whose constant does not fit
// the column, or whose other table
// is read later, is dropped. WHERE bounds any table; the ON condition of an
// inner join the tables of both its sides, of a left (right) join only those
// of the right (left) side, which supply the NULLs; of a full join none.
//
// Order: the FROM items are placed one after another. The first is the one
// with the strongest bounds of its own (constants, and joins inside it); each
// next one is, where one can be, an item reached from those placed before
// through a join bound (it is then read through an index range keyed by
// their rows), the most restricted first; only an item that none reaches is
// cross-joined. Ties go to the item with fewer records, then to FROM order.
// Joins inside an item keep their sides.
//
// Per table, the bounds sorted by strength choose an index: every open index
// is rated (weights 100, 50, 25, ... per leading part with a bound, times the
// bound's strength; a join bound's column must be a part), and when none
// rates above 0, an index over the first two bound columns is found or made
// (a temporary one). A table whose index cannot be had is read in full; the
// later tables still get their ranges.

#include <map>
#include <memory>
#include <vector>

#include "sql/expression/NvxSearchCondition.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "storage/NvxServicesSlots.h"

class TNvxLocalSession;
class TNvxDbContext;
class TNvxSqlSelectExpression;
class TNvxSqlTableReference;

class TNvxQueryPlanner {
public:
  TNvxQueryPlanner(TNvxLocalSession& Session, TNvxDbContext& Context) : session_(Session), context_(Context) {}

  // Off: only indexes the tables have serve for ranges, none is made (a data
  // change reads its table once; an index made for it costs more).
  bool MayCreateIndexes = true;

  // The plan over the FROM items of Select, whose leaves (in FROM order) read
  // LeafSlots; with UseRanges off every table is read in full, in FROM order.
  std::unique_ptr<TNvxQueryExecutionPlan> Build(TNvxSqlSelectExpression& Select, const std::vector<TNvxRltnIdx>& LeafSlots,
                                                bool UseRanges);

  // The plan of one table read under Where (none: every record).
  std::unique_ptr<TNvxQueryExecutionPlan> BuildForTable(TNvxRltnIdx Slot, TNvxSearchCondition* Where, bool UseRanges);

private:
  struct TBound {
    int16_t Column = 0;
    TNvxRltnIdx Other = 0; // the table of a join bound's column; 0 for a constant
    int32_t Strength = 0;
    std::unique_ptr<TNvxExpression> Low;
    std::unique_ptr<TNvxExpression> High;
  };

  void MapLeaves(TNvxSqlTableReference& Reference, const std::vector<TNvxRltnIdx>& LeafSlots, size_t& Next);
  TNvxRltnSet SlotsOf(const TNvxSqlTableReference& Reference) const;
  void CollectJoinBounds(TNvxSqlTableReference& Reference);
  void CollectConditionBounds(TNvxSearchCondition& Condition, const TNvxRltnSet& Allowed);
  // Negated: the predicate stands under a NOT of its bracket.
  void CollectBounds(TNvxBooleanFactor& Predicate, const TNvxRltnSet& Allowed, bool Negated = false);
  void AddBound(TNvxSqlOperator Operator, const TNvxExpression& Column, const TNvxExpression& Value,
                const TNvxRltnSet& Allowed);
  // x IN (constants): the range from the lowest to the highest (not on texts).
  void AddListBound(const TNvxExpression& Column, TNvxSqlValueSet& Values, const TNvxRltnSet& Allowed);
  void AddLikeBound(const TNvxExpression& Column, const TNvxExpression& Pattern, char16_t Escape,
                    const TNvxRltnSet& Allowed);
  void Store(TNvxRltnIdx Slot, TBound Bound);
  // The FROM items in the order the plan reads them (above).
  std::vector<TNvxSqlTableReference*> OrderItems(std::vector<TNvxSqlTableReference*> Items) const;
  int64_t RecordCount(const TNvxRltnSet& Slots) const;
  void AddReference(TNvxQueryExecutionPlan& Plan, TNvxSqlTableReference& Reference);
  // The range of each table that has bounds.
  void SetRanges(TNvxQueryExecutionPlan& Plan);
  void SetRange(TNvxQueryExecutionPlan& Plan, TNvxRltnIdx Slot, std::vector<TBound>& Bounds);

  TNvxLocalSession& session_;
  TNvxDbContext& context_;
  std::map<const TNvxSqlTableReference*, TNvxRltnIdx> leafSlots_;
  std::map<TNvxRltnIdx, std::vector<TBound>> bounds_;
};
