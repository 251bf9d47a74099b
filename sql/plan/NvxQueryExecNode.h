#pragma once
// The nodes of a query execution plan: a tree whose leaves (relation nodes)
// each drive the accessor of one slot of the plan's context, and whose inner
// nodes (operator nodes) join two subtrees by nested loops.
//
// A node answers Next with a row (every accessor of its subtree on the
// record of the row, or on no record where an outer join found none),
// exhaustion, or an error (the plan records the error). First starts a new
// run and forgets everything of the previous one.
//
// Leaves are numbered 0, 1, ... from left to right; an operator node carries
// the highest number of its subtree. While the plan has a skip hint h, every
// leaf numbered above h answers "exhausted" without moving, so that the
// nested loops move on at leaf h; the first leaf numbered h or below that
// moves to a record ends the hint.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TNvxExpression;
class TNvxQueryExecutionPlan;
class TNvxQueryRelationNode;
class TNvxSearchCondition;

enum class TNvxJoinKind : uint8_t { Cross = 0, Inner = 1, Left = 2, Right = 3, Full = 4 };
// Left and right exchanged: the kind of the join with its sides exchanged.
TNvxJoinKind NvxMirroredJoin(TNvxJoinKind Kind) noexcept;

enum class TNvxStep : uint8_t { Error = 0, Row = 1, Exhausted = 2 };

// No leaf is skipped.
inline constexpr int32_t kNvxNoSkip = std::numeric_limits<int32_t>::max();

// Index numbers of a relation node's access path.
namespace NvxPlanPath {
inline constexpr int16_t Physical = -1;
inline constexpr int16_t Marks = -2;
inline constexpr int16_t Keep = -3; // the accessor's path as it is
} // namespace NvxPlanPath

class TNvxQueryExecNode {
public:
  explicit TNvxQueryExecNode(TNvxQueryExecutionPlan& Plan) : plan_(&Plan) {}
  virtual ~TNvxQueryExecNode() = default;
  TNvxQueryExecNode(const TNvxQueryExecNode&) = delete;
  TNvxQueryExecNode& operator=(const TNvxQueryExecNode&) = delete;

  int32_t Number() const noexcept { return number_; }
  // Rows delivered since First (a leaf's last record number before that).
  int32_t RowCounter() const noexcept { return rowCounter_; }

  // A copy of the node and its subtree for Plan (ranges and links; no
  // conditions, pinned records or bound expressions).
  virtual std::unique_ptr<TNvxQueryExecNode> Clone(TNvxQueryExecutionPlan& Plan) const = 0;
  // The relation's name (with its index in brackets when it reads through
  // one); a join: outer text, "\r\nIJ ", "\r\nLJ ", "\r\nRJ " or "\r\nFJ ",
  // inner text (a cross join puts them side by side).
  virtual void Describe(std::string& Text) const = 0;
  virtual TNvxQueryRelationNode* FindSlot(TNvxRltnIdx Slot) = 0;
  // Opens the indexes the leaves read through: 0, or the first failure.
  virtual TNvxResult OpenIndexes() = 0;
  // The leaf of Slot reads Index with a key range from the parent slot's
  // values of ParentColumns (a link join).
  virtual void SetLink(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> ParentColumns,
                       TNvxRltnIdx ParentSlot) = 0;
  // A join node of a kind other than cross joins exactly slots A and B.
  virtual bool JoinsSlots(TNvxRltnIdx A, TNvxRltnIdx B) const = 0;
  // Places a link join of Kind between the slots on the lowest operator node
  // still without a kind whose sides hold them: true when placed.
  virtual bool PlaceLinkJoin(TNvxJoinKind Kind, TNvxRltnIdx A, std::span<const uint8_t> DescA,
                             std::span<const uint8_t> DescB, TNvxRltnIdx B) = 0;
  // The leaf of Slot delivers only this record.
  virtual bool PinRecord(TNvxRltnIdx Slot, int32_t RecordNo) = 0;
  // The leaf of Slot, while it reads no index yet, reads Index within [Low, High].
  virtual bool SetKeyRange(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> High,
                           std::span<const uint8_t> Low) = 0;
  // The leaf of Slot, while it reads no index yet, reads Index within the
  // bounds these expressions give at each First: entry 2(i-1) the lower and
  // 2(i-1)+1 the upper bound of index part i (none: the part is open).
  virtual bool SetRangeExpressions(TNvxRltnIdx Slot, uint8_t Index,
                                   std::vector<std::unique_ptr<TNvxExpression>>& Bounds) = 0;
  virtual bool SetIndex(TNvxRltnIdx Slot, uint8_t Index) = 0;
  // Finds (or creates) the indexes of link joins.
  virtual void Prepare() = 0;
  virtual void CollectSlots(std::vector<TNvxRltnIdx>& Slots) const = 0;
  // Numbers the leaves from N on: the number the node takes.
  virtual int32_t AssignNumbers(int32_t N) = 0;
  virtual void First() = 0;
  // Every accessor of the subtree on no record.
  virtual void Close() = 0;
  virtual TNvxStep Next() = 0;
  // While detached, a leaf drops the link and the ranges that depend on slots
  // outside Inside (the unmatched rows of a right or full join).
  virtual void Detach(const TNvxRltnSet& Inside) = 0;
  virtual void Attach() = 0;
  // A right or full join in the subtree.
  virtual bool KeepsUnmatchedInnerRows() const = 0;
  // Gives every accessor of the subtree back the access path and range it
  // had before the run.
  virtual void Restore() = 0;

protected:
  TNvxQueryExecutionPlan& Plan() const noexcept { return *plan_; }
  int32_t number_ = 0;
  int32_t rowCounter_ = 0;

private:
  TNvxQueryExecutionPlan* plan_;
};
