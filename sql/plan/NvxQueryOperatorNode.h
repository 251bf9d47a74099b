#pragma once
// A plan's join node: nested loops over an outer and an inner subtree, with a
// join kind (cross, inner, left, right, full), the link of a link join (the
// inner side read through an index with a key range per outer row) and an ON
// condition (only rows for which it is true join).
//
// Left and full joins deliver an outer row without a match once, with the
// inner side on no record. Right and full joins remember which inner rows
// matched (a record number per match when the inner side is one leaf, else
// the record numbers of all inner leaves), and after the last outer row run
// the inner side once more, detached from what depends on the outer side,
// delivering each row never matched once with the outer side on no record.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sql/plan/NvxQueryExecNode.h"

class TNvxQueryOperatorNode final : public TNvxQueryExecNode {
public:
  TNvxQueryOperatorNode(TNvxQueryExecutionPlan& Plan, std::unique_ptr<TNvxQueryExecNode> Outer,
                        std::unique_ptr<TNvxQueryExecNode> Inner, TNvxJoinKind Kind);
  ~TNvxQueryOperatorNode() override;

  // The slots and key descriptions of a link join.
  void SetLinkSides(TNvxRltnIdx OuterSlot, std::span<const uint8_t> OuterDesc, TNvxRltnIdx InnerSlot,
                    std::span<const uint8_t> InnerDesc);
  void SetOn(TNvxSearchCondition* On) noexcept { on_ = On; }
  TNvxJoinKind Kind() const noexcept { return kind_; }
  TNvxQueryExecNode& Outer() const noexcept { return *outer_; }
  TNvxQueryExecNode& Inner() const noexcept { return *inner_; }

  std::unique_ptr<TNvxQueryExecNode> Clone(TNvxQueryExecutionPlan& Plan) const override;
  void Describe(std::string& Text) const override;
  TNvxQueryRelationNode* FindSlot(TNvxRltnIdx Slot) override;
  TNvxResult OpenIndexes() override;
  void SetLink(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> ParentColumns,
               TNvxRltnIdx ParentSlot) override;
  bool JoinsSlots(TNvxRltnIdx A, TNvxRltnIdx B) const override;
  bool PlaceLinkJoin(TNvxJoinKind Kind, TNvxRltnIdx A, std::span<const uint8_t> DescA, std::span<const uint8_t> DescB,
                     TNvxRltnIdx B) override;
  bool PinRecord(TNvxRltnIdx Slot, int32_t RecordNo) override;
  bool SetKeyRange(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> High,
                   std::span<const uint8_t> Low) override;
  bool SetRangeExpressions(TNvxRltnIdx Slot, uint8_t Index,
                           std::vector<std::unique_ptr<TNvxExpression>>& Bounds) override;
  bool SetIndex(TNvxRltnIdx Slot, uint8_t Index) override;
  void Prepare() override;
  void CollectSlots(std::vector<TNvxRltnIdx>& Slots) const override;
  int32_t AssignNumbers(int32_t N) override;
  void First() override;
  void Close() override;
  TNvxStep Next() override;
  void Detach(const TNvxRltnSet& Inside) override;
  void Attach() override;
  bool KeepsUnmatchedInnerRows() const override;
  void Restore() override;

private:
  enum class TPhase : uint8_t { Join, Unmatched, Done };

  bool KeepsUnmatchedOuter() const noexcept { return kind_ == TNvxJoinKind::Left || kind_ == TNvxJoinKind::Full; }
  bool KeepsUnmatchedInner() const noexcept { return kind_ == TNvxJoinKind::Right || kind_ == TNvxJoinKind::Full; }
  bool HoldsSlot(const TNvxQueryExecNode& Side, TNvxRltnIdx Slot) const;
  TNvxStep NextInner();
  TNvxStep NextUnmatched();
  // The inner side's current row, and whether it matched before.
  std::string InnerRowKey() const;
  void NoteMatch();
  bool Matched() const;

  std::unique_ptr<TNvxQueryExecNode> outer_;
  std::unique_ptr<TNvxQueryExecNode> inner_;
  TNvxJoinKind kind_;
  TNvxRltnIdx outerSlot_ = 0;
  TNvxRltnIdx innerSlot_ = 0;
  std::vector<uint8_t> outerDesc_;
  std::vector<uint8_t> innerDesc_;
  TNvxSearchCondition* on_ = nullptr;

  TPhase phase_ = TPhase::Done;
  bool outerOn_ = false;      // the outer side stands on a row
  bool outerMatched_ = false; // ... that found an inner row
  std::vector<TNvxRltnIdx> innerSlots_;
  TNvxQueryRelationNode* innerLeaf_ = nullptr; // the inner side when it is one leaf
  std::vector<bool> matchedRecords_;
  std::unordered_set<std::string> matchedRows_;
};
