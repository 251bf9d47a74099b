#pragma once
// A plan's leaf: the accessor of one slot of the plan's context, walked on an
// access path (physical order, the marked records, an index, or the path it
// has), bounded by a key range (fixed keys, bounds computed from expressions
// at each First, or the link values of its parent slot's current record), or
// pinned to one record.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/NvxQueryExecNode.h"

class TNvxAccessor;
class TNvxColumnDef;
class TNvxRelation;
class TNvxVariant;

// Whether a bound's value goes into the column's key without loss, so that a
// range from it holds every row the predicate may accept: a value the column
// holds as it is, or a whole number for a real column.
bool NvxBoundFitsColumn(const TNvxColumnDef& Column, const TNvxVariant& Value);

class TNvxQueryRelationNode final : public TNvxQueryExecNode {
public:
  TNvxQueryRelationNode(TNvxQueryExecutionPlan& Plan, TNvxAccessor& Accessor);
  ~TNvxQueryRelationNode() override;

  TNvxAccessor& Accessor() const noexcept { return *accessor_; }
  TNvxRltnIdx Slot() const noexcept;
  int16_t IndexNumber() const noexcept { return index_; }
  TNvxRltnIdx ParentSlot() const noexcept { return parentSlot_; }

  std::unique_ptr<TNvxQueryExecNode> Clone(TNvxQueryExecutionPlan& Plan) const override;
  void Describe(std::string& Text) const override;
  TNvxQueryRelationNode* FindSlot(TNvxRltnIdx Slot) override;
  TNvxResult OpenIndexes() override;
  void SetLink(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> ParentColumns,
               TNvxRltnIdx ParentSlot) override;
  bool JoinsSlots(TNvxRltnIdx, TNvxRltnIdx) const override { return false; }
  bool PlaceLinkJoin(TNvxJoinKind, TNvxRltnIdx, std::span<const uint8_t>, std::span<const uint8_t>,
                     TNvxRltnIdx) override {
    return false;
  }
  bool PinRecord(TNvxRltnIdx Slot, int32_t RecordNo) override;
  bool SetKeyRange(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> High,
                   std::span<const uint8_t> Low) override;
  bool SetRangeExpressions(TNvxRltnIdx Slot, uint8_t Index,
                           std::vector<std::unique_ptr<TNvxExpression>>& Bounds) override;
  bool SetIndex(TNvxRltnIdx Slot, uint8_t Index) override;
  void Prepare() override {}
  void CollectSlots(std::vector<TNvxRltnIdx>& Slots) const override;
  int32_t AssignNumbers(int32_t N) override;
  void First() override;
  void Close() override;
  TNvxStep Next() override;
  void Detach(const TNvxRltnSet& Inside) override;
  void Attach() override { detached_ = false; }
  bool KeepsUnmatchedInnerRows() const override { return false; }
  void Restore() override;

private:
  enum class TState : uint8_t { BeforeFirst, OnRow, Exhausted };

  TNvxRelation& Relation() const;
  // The key range of the node's index, from its bounds or its link: false
  // when the range holds nothing (a NULL bound, a link value that does not fit).
  bool PrepareRange();
  // A bound whose value does not fit its column (a parameter's 1.5 for an
  // integer column) leaves the whole index to read.
  bool RangeFromExpressions();
  bool RangeFromLink();

  TNvxAccessor* accessor_;
  int16_t index_ = NvxPlanPath::Keep;
  std::vector<uint8_t> low_;  // fixed keys (SetKeyRange)
  std::vector<uint8_t> high_;
  std::vector<std::unique_ptr<TNvxExpression>> bounds_;
  int32_t pinned_ = 0;
  // The link: the parent's columns (index description parts) whose values key the node's index.
  TNvxRltnIdx parentSlot_ = 0;
  std::vector<uint8_t> parentColumns_;
  // Scratch record and keys of the range in force.
  std::vector<uint8_t> probe_;
  std::vector<uint8_t> rangeLow_;
  std::vector<uint8_t> rangeHigh_;
  // The accessor's path and range before the run, given back by Restore.
  bool saved_ = false;
  uint8_t savedKind_ = 0;
  uint8_t savedIndex_ = 0;
  std::vector<uint8_t> savedLow_;
  std::vector<uint8_t> savedHigh_;
  bool detached_ = false;
  bool dropLink_ = false;   // detached from a link to a slot outside
  bool dropBounds_ = false; // detached from bounds that read slots outside
  bool empty_ = false;      // the range in force holds nothing
  TState state_ = TState::BeforeFirst;
};
