// TNvxQueryOperatorNode: nested loops with join kinds.

#include "sql/plan/NvxQueryOperatorNode.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/plan/NvxQueryRelationNode.h"
#include "storage/NvxIndexFile.h"

// Cross, inner and full joins treat both sides alike and stay as they are.
TNvxJoinKind NvxMirroredJoin(TNvxJoinKind Kind) noexcept {
  if (Kind == TNvxJoinKind::Left) return TNvxJoinKind::Right;
  if (Kind == TNvxJoinKind::Right) return TNvxJoinKind::Left;
  return Kind;
}

TNvxQueryOperatorNode::TNvxQueryOperatorNode(TNvxQueryExecutionPlan& Plan, std::unique_ptr<TNvxQueryExecNode> Outer,
                                             std::unique_ptr<TNvxQueryExecNode> Inner, TNvxJoinKind Kind)
    : TNvxQueryExecNode(Plan), outer_(std::move(Outer)), inner_(std::move(Inner)), kind_(Kind) {
  // The inner slots are fixed from here on. If there is just one, its leaf is kept as well, and
  // matches can be noted by record number; several slots need a combined key (see NoteMatch).
  inner_->CollectSlots(innerSlots_);
  innerLeaf_ = innerSlots_.size() == 1 ? inner_->FindSlot(innerSlots_.front()) : nullptr;
}

TNvxQueryOperatorNode::~TNvxQueryOperatorNode() = default;

void TNvxQueryOperatorNode::SetLinkSides(TNvxRltnIdx OuterSlot, std::span<const uint8_t> OuterDesc,
                                         TNvxRltnIdx InnerSlot, std::span<const uint8_t> InnerDesc) {
  outerSlot_ = OuterSlot;
  innerSlot_ = InnerSlot;
  // Copied, since callers may pass views of local arrays, as AddLinkedRelations does through
  // AddLinkJoin.
  outerDesc_.assign(OuterDesc.begin(), OuterDesc.end());
  innerDesc_.assign(InnerDesc.begin(), InnerDesc.end());
}

std::unique_ptr<TNvxQueryExecNode> TNvxQueryOperatorNode::Clone(TNvxQueryExecutionPlan& Plan) const {
  auto copy = std::make_unique<TNvxQueryOperatorNode>(Plan, outer_->Clone(Plan), inner_->Clone(Plan), kind_);
  copy->SetLinkSides(outerSlot_, outerDesc_, innerSlot_, innerDesc_);
  return copy;
}

void TNvxQueryOperatorNode::Describe(std::string& Text) const {
  std::string outer, inner;
  outer_->Describe(outer);
  inner_->Describe(inner);
  // Indexed by the numeric value of the kind, so the order must follow TNvxJoinKind from Cross = 0
  // to Full = 4.
  static constexpr const char* kJoins[] = {"", "\r\nIJ ", "\r\nLJ ", "\r\nRJ ", "\r\nFJ "};
  Text = outer + kJoins[static_cast<size_t>(kind_)] + inner;
}

TNvxQueryRelationNode* TNvxQueryOperatorNode::FindSlot(TNvxRltnIdx Slot) {
  if (TNvxQueryRelationNode* found = outer_->FindSlot(Slot)) return found;
  return inner_->FindSlot(Slot);
}

TNvxResult TNvxQueryOperatorNode::OpenIndexes() {
  if (const TNvxResult opened = outer_->OpenIndexes(); opened.Failed()) return opened;
  return inner_->OpenIndexes();
}

void TNvxQueryOperatorNode::SetLink(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> ParentColumns,
                                    TNvxRltnIdx ParentSlot) {
  outer_->SetLink(Slot, Index, ParentColumns, ParentSlot);
  inner_->SetLink(Slot, Index, ParentColumns, ParentSlot);
}

bool TNvxQueryOperatorNode::JoinsSlots(TNvxRltnIdx A, TNvxRltnIdx B) const {
  const bool here = kind_ != TNvxJoinKind::Cross && outerSlot_ > 0 &&
                    ((outerSlot_ == A && innerSlot_ == B) || (outerSlot_ == B && innerSlot_ == A));
  return here || outer_->JoinsSlots(A, B) || inner_->JoinsSlots(A, B);
}

bool TNvxQueryOperatorNode::HoldsSlot(const TNvxQueryExecNode& Side, TNvxRltnIdx Slot) const {
  std::vector<TNvxRltnIdx> slots;
  Side.CollectSlots(slots);
  return std::find(slots.begin(), slots.end(), Slot) != slots.end();
}

bool TNvxQueryOperatorNode::PlaceLinkJoin(TNvxJoinKind Kind, TNvxRltnIdx A, std::span<const uint8_t> DescA,
                                          std::span<const uint8_t> DescB, TNvxRltnIdx B) {
  // The subtrees are asked first, which puts the link on the lowest node that can take it.
  if (outer_->PlaceLinkJoin(Kind, A, DescA, DescB, B) || inner_->PlaceLinkJoin(Kind, A, DescA, DescB, B)) return true;
  // A node that already has a kind or a link is not overwritten.
  if (kind_ != TNvxJoinKind::Cross || outerSlot_ > 0) return false;
  if (HoldsSlot(*outer_, B) && HoldsSlot(*inner_, A)) {
    kind_ = Kind;
    SetLinkSides(B, DescB, A, DescA);
    return true;
  }
  if (HoldsSlot(*outer_, A) && HoldsSlot(*inner_, B)) {
    // Kind is stated with B as the outer side. For a left join with B = 1 and A = 2 where slot 2
    // is the outer side, the node becomes a right join, and unmatched rows of slot 1 are still
    // kept.
    kind_ = NvxMirroredJoin(Kind);
    SetLinkSides(A, DescA, B, DescB);
    return true;
  }
  return false;
}

bool TNvxQueryOperatorNode::PinRecord(TNvxRltnIdx Slot, int32_t RecordNo) {
  // Called before the results are combined, so that both sides receive the call whatever the first
  // one answers.
  const bool outer = outer_->PinRecord(Slot, RecordNo);
  return inner_->PinRecord(Slot, RecordNo) || outer;
}

bool TNvxQueryOperatorNode::SetKeyRange(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> High,
                                        std::span<const uint8_t> Low) {
  // Here the inner side is asked only when the outer side has not taken the range.
  return outer_->SetKeyRange(Slot, Index, High, Low) || inner_->SetKeyRange(Slot, Index, High, Low);
}

bool TNvxQueryOperatorNode::SetRangeExpressions(TNvxRltnIdx Slot, uint8_t Index,
                                                std::vector<std::unique_ptr<TNvxExpression>>& Bounds) {
  return outer_->SetRangeExpressions(Slot, Index, Bounds) || inner_->SetRangeExpressions(Slot, Index, Bounds);
}

bool TNvxQueryOperatorNode::SetIndex(TNvxRltnIdx Slot, uint8_t Index) {
  return outer_->SetIndex(Slot, Index) || inner_->SetIndex(Slot, Index);
}

void TNvxQueryOperatorNode::Prepare() {
  outer_->Prepare();
  inner_->Prepare();
  // Without a link or key columns there is no index to look for, and the inner side keeps its own
  // access path.
  if (kind_ == TNvxJoinKind::Cross || innerSlot_ <= 0 || NvxIndexPartCount(innerDesc_) == 0) return;
  TNvxRelation* relation = Plan().Session().RelationBySlot(innerSlot_);
  if (relation == nullptr) NvxRaiseSqlError(NvxErr::InvalidTableNameOrNumber);
  // An index that begins with the link's columns; a temporary one when none does.
  TNvxShortIndexFieldList desc{};
  // The rest of the list stays zero, and columns beyond its fixed size are cut off.
  std::copy_n(innerDesc_.begin(), std::min(innerDesc_.size(), desc.size()), desc.begin());
  const int16_t index = relation->FindIndexForDesc(desc, false, true);
  // A negative number means that no index was found or made; the error then names the wanted key.
  // The check also has to come before the cast to an unsigned byte below.
  if (index < 0) {
    std::string text;
    relation->FormatIndexDesc(desc, true, text, 0, false);
    NvxRaiseSqlError(NvxErr::BadIndexDefinition, std::u16string(text.begin(), text.end()));
  }
  // The inner leaf takes its key values from the outer slot's current record. Next must therefore
  // move the outer side before it restarts the inner one.
  inner_->SetLink(innerSlot_, static_cast<uint8_t>(index), outerDesc_, outerSlot_);
}

void TNvxQueryOperatorNode::CollectSlots(std::vector<TNvxRltnIdx>& Slots) const {
  outer_->CollectSlots(Slots);
  inner_->CollectSlots(Slots);
}

int32_t TNvxQueryOperatorNode::AssignNumbers(int32_t N) {
  // With N = 0, a join of two leaves numbers them 0 and 1 and takes 1 itself. A join above it with
  // a third leaf gives that leaf 2 and also takes 2.
  number_ = inner_->AssignNumbers(outer_->AssignNumbers(N) + 1);
  return number_;
}

void TNvxQueryOperatorNode::Detach(const TNvxRltnSet& Inside) {
  outer_->Detach(Inside);
  inner_->Detach(Inside);
}

bool TNvxQueryOperatorNode::KeepsUnmatchedInnerRows() const {
  // The whole subtree counts, as one such join anywhere makes Open switch off skipping for the
  // entire plan.
  return KeepsUnmatchedInner() || outer_->KeepsUnmatchedInnerRows() || inner_->KeepsUnmatchedInnerRows();
}

void TNvxQueryOperatorNode::Restore() {
  outer_->Restore();
  inner_->Restore();
}

void TNvxQueryOperatorNode::Attach() {
  outer_->Attach();
  inner_->Attach();
}

// ---------------------------------------------------------------------------
// Running

void TNvxQueryOperatorNode::First() {
  phase_ = TPhase::Join;
  outerOn_ = false;
  outerMatched_ = false;
  rowCounter_ = 0;
  matchedRecords_.clear();
  matchedRows_.clear();
  // An earlier run may have stopped among the unmatched rows, with the inner side still detached.
  // Only the outer side starts here; Next starts the inner one anew for each outer row.
  inner_->Attach();
  outer_->First();
}

void TNvxQueryOperatorNode::Close() {
  outer_->Close();
  inner_->Close();
}

// Returns the next inner row for which the ON condition is true; false and unknown both move on.
// The slots read here are dropped, as only the WHERE condition sets a skip hint.
TNvxStep TNvxQueryOperatorNode::NextInner() {
  for (;;) {
    const TNvxStep step = inner_->Next();
    if (step != TNvxStep::Row || on_ == nullptr) return step;
    TNvxSqlReads reads;
    if (on_->Evaluate(reads) == TNvxTruth::True) return step;
  }
}

// Delivers one row per call and resumes from phase_ and outerOn_. While outerOn_ holds, the outer
// side stays on its record and the inner rows run through. Once the outer side is exhausted, a
// right or full join goes on to the unmatched inner rows, and the other kinds are done.
TNvxStep TNvxQueryOperatorNode::Next() {
  while (phase_ == TPhase::Join) {
    if (!outerOn_) {
      const TNvxStep outer = outer_->Next();
      if (outer == TNvxStep::Error) return outer;
      if (outer == TNvxStep::Exhausted) {
        if (!KeepsUnmatchedInner()) {
          phase_ = TPhase::Done;
          return outer;
        }
        // The inner rows never matched follow, with the outer side on no record.
        outer_->Close();
        // A link would still limit the inner leaf to keys of an outer record. Detaching, which
        // must precede First, opens the inner side to all its rows; links between slots within it
        // stay in force.
        TNvxRltnSet inside{};
        for (const TNvxRltnIdx slot : innerSlots_) RltnSetInclude(inside, slot);
        inner_->Detach(inside);
        inner_->First();
        phase_ = TPhase::Unmatched;
        break;
      }
      outerOn_ = true;
      outerMatched_ = false;
      inner_->First();
    }
    const TNvxStep inner = NextInner();
    if (inner == TNvxStep::Error) return inner;
    if (inner == TNvxStep::Row) {
      outerMatched_ = true;
      // Noted before the plan tests the WHERE condition: a row that fails there has still matched
      // and must not come back as unmatched.
      if (KeepsUnmatchedInner()) NoteMatch();
      ++rowCounter_;
      return inner;
    }
    outerOn_ = false;
    // The inner side is exhausted for this outer row. If outer rows 1 and 3 have matches and 2 has
    // none, a left join delivers row 2 once, with the inner side on no record.
    if (KeepsUnmatchedOuter() && !outerMatched_) {
      inner_->Close();
      ++rowCounter_;
      return TNvxStep::Row;
    }
  }
  if (phase_ == TPhase::Unmatched) return NextUnmatched();
  return TNvxStep::Exhausted;
}

TNvxStep TNvxQueryOperatorNode::NextUnmatched() {
  for (;;) {
    const TNvxStep step = inner_->Next();
    if (step != TNvxStep::Row) {
      if (step == TNvxStep::Exhausted) {
        // Brings the links back for the next run. After an error they stay detached until First
        // attaches them.
        inner_->Attach();
        phase_ = TPhase::Done;
      }
      return step;
    }
    // The ON condition is not evaluated again; the notes of the join phase decide. If inner
    // records 1 to 3 exist and only 2 was noted, 1 and 3 are delivered.
    if (!Matched()) {
      ++rowCounter_;
      return step;
    }
  }
}

// ---------------------------------------------------------------------------
// Matches of right and full joins

std::string TNvxQueryOperatorNode::InnerRowKey() const {
  std::string key;
  key.reserve(innerSlots_.size() * sizeof(int32_t));
  for (const TNvxRltnIdx slot : innerSlots_) {
    const TNvxAccessor* accessor = Plan().Context()->AccessorBySlot(slot);
    const int32_t record = accessor != nullptr ? accessor->RecordNo() : -1;
    // Each slot adds its record number at a fixed width, in the order of innerSlots_, so two keys
    // are equal only if every slot stands on the same record. The key may contain zero bytes.
    key.append(reinterpret_cast<const char*>(&record), sizeof(record));
  }
  return key;
}

void TNvxQueryOperatorNode::NoteMatch() {
  if (innerLeaf_ == nullptr) {
    matchedRows_.insert(InnerRowKey());
    return;
  }
  const int32_t record = innerLeaf_->Accessor().RecordNo();
  // Numbers below 1 stand for no record and are not noted.
  if (record < 1) return;
  // The record number is itself the index, so record 7 needs a size of at least 8.
  if (static_cast<size_t>(record) >= matchedRecords_.size()) matchedRecords_.resize(static_cast<size_t>(record) + 1);
  matchedRecords_[static_cast<size_t>(record)] = true;
}

bool TNvxQueryOperatorNode::Matched() const {
  if (innerLeaf_ == nullptr) return matchedRows_.contains(InnerRowKey());
  const int32_t record = innerLeaf_->Accessor().RecordNo();
  // Must look in the same place NoteMatch writes to. A number beyond the end was never noted and
  // counts as unmatched; the size is tested before the entry is read.
  return record >= 1 && static_cast<size_t>(record) < matchedRecords_.size() &&
         matchedRecords_[static_cast<size_t>(record)];
}
