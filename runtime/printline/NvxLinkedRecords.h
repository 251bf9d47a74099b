#pragma once
// The records linked to the current record of a context's primary table,
// along the session's table-link model: the rows a list of linked records
// in a job's output line prints, one per visit.
//
// This is the one seam between the job output and the engine's execution
// plan: the rows come from the plan that the engine offers for link filters
// (access/linkpath/NvxLinkPathPlan.h: the SQL engine's plan when one is
// registered, the link-path walk otherwise). Each row stands in RowContext:
// the plan's accessors for the plan's tables, the outer context's for every
// other table, so that an entry reads its linked records and the master's
// fields alike. A condition, when given, is tested on each row in that
// context; rows that fail it are passed over.
//
// The link model's primary slot is made the master's for the walk and put
// back afterwards; the outer context's accessors do not move.

#include <memory>
#include <string>

#include "storage/NvxServicesSlots.h"

class INvxQueryExecutionPlan;
class TNvxCoreSolver;
class TNvxDbContext;

class TNvxLinkedRecords {
public:
  // Tables: the slots whose records the list visits (the master is added).
  TNvxLinkedRecords(TNvxDbContext& Context, const TNvxRltnSet& Tables);
  ~TNvxLinkedRecords();
  TNvxLinkedRecords(const TNvxLinkedRecords&) = delete;
  TNvxLinkedRecords& operator=(const TNvxLinkedRecords&) = delete;

  // The condition's compiled code, tested on every row (empty: none).
  void SetCondition(std::string Code) { condition_ = std::move(Code); }

  // The first and each next row: true while one stands. Error receives the
  // condition's error (positive), which ends the walk, or the plan's when it
  // could not be built.
  bool First(int16_t& Error);
  bool Next(int16_t& Error);
  TNvxDbContext& RowContext() noexcept { return *rowContext_; }

private:
  bool Accept(bool Row, int16_t& Error);

  TNvxDbContext& context_;
  TNvxRltnIdx master_;
  TNvxRltnIdx savedModelPrimary_;
  std::unique_ptr<INvxQueryExecutionPlan> plan_;
  std::unique_ptr<TNvxDbContext> rowContext_;
  std::string condition_;
};
