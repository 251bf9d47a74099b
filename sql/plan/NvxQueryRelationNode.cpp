// TNvxQueryRelationNode: a plan's leaf on one accessor.

#include "sql/plan/NvxQueryRelationNode.h"

#include <algorithm>
#include <climits>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "storage/NvxIndexFile.h"

namespace {

// Part counts from 1. The mask strips the bits that share the field with the column number.
int16_t PartColumn(std::span<const uint8_t> Desc, int32_t Part) {
  return static_cast<int16_t>(NvxIndexDescPart(Desc, Part).Column & kNvxIndexColumnMask);
}

// Whole numbers up to this size are exact as reals.
constexpr int64_t kExactRealInteger = int64_t{1} << 53;

} // namespace

// A whole number for a real column passes only within 2^53 either way. 9007199254740993 (2^53 + 1)
// would round to 9007199254740992 as a real and shift the edge of the range, so it is refused.
bool NvxBoundFitsColumn(const TNvxColumnDef& Column, const TNvxVariant& Value) {
  if (NvxValueFitsColumn(Column, Value)) return true;
  return Column.ColumnType == ctFloat && Value.Kind() == kNvxVarInteger && Value.Integer() <= kExactRealInteger &&
         Value.Integer() >= -kExactRealInteger;
}

// The node points at an accessor it does not own, so the accessor has to outlive the node.
TNvxQueryRelationNode::TNvxQueryRelationNode(TNvxQueryExecutionPlan& Plan, TNvxAccessor& Accessor)
    : TNvxQueryExecNode(Plan), accessor_(&Accessor) {}

TNvxQueryRelationNode::~TNvxQueryRelationNode() = default;

TNvxRltnIdx TNvxQueryRelationNode::Slot() const noexcept { return accessor_->Slot(); }

TNvxRelation& TNvxQueryRelationNode::Relation() const { return accessor_->Relation(); }

// The copy works on the same accessor, so running one node moves the other. Bounds, a pin, the
// number and saved path are not carried over; the copy starts with their defaults.
std::unique_ptr<TNvxQueryExecNode> TNvxQueryRelationNode::Clone(TNvxQueryExecutionPlan& Plan) const {
  auto copy = std::make_unique<TNvxQueryRelationNode>(Plan, *accessor_);
  copy->index_ = index_;
  copy->low_ = low_;
  copy->high_ = high_;
  copy->parentSlot_ = parentSlot_;
  copy->parentColumns_ = parentColumns_;
  return copy;
}

void TNvxQueryRelationNode::Describe(std::string& Text) const {
  Text = Relation().Name();
  if (index_ < 0 || !Relation().EnsureIndexOpen(static_cast<uint8_t>(index_))) return;
  std::string index;
  Relation().FormatIndexDesc(Relation().GetIndex(static_cast<uint8_t>(index_))->Description(), true, index, 0, false);
  Text += "(" + index + ")";
}

TNvxQueryRelationNode* TNvxQueryRelationNode::FindSlot(TNvxRltnIdx Slot) {
  return this->Slot() == Slot ? this : nullptr;
}

// Negative values of index_ name paths without an index and need nothing opened. EnsureIndexOpen
// tells only yes or no, so the reason is taken from the error the services recorded, or a general
// read error when that is not negative.
TNvxResult TNvxQueryRelationNode::OpenIndexes() {
  if (index_ < 0 || Relation().EnsureIndexOpen(static_cast<uint8_t>(index_))) return TNvxResult::Success();
  const int16_t recorded = Relation().Services().ErrorCode();
  return recorded < 0 ? TNvxResult::FromRaw(recorded) : TNvxResult::Error(NvxErr::ErrorReadingIndex);
}

// Replaces an index already chosen, unlike SetKeyRange. ParentColumns pairs with the index's parts
// by position, as RangeFromLink reads them.
void TNvxQueryRelationNode::SetLink(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> ParentColumns,
                                    TNvxRltnIdx ParentSlot) {
  if (Slot != this->Slot()) return;
  index_ = Index == kNvxNoIndexSlot ? NvxPlanPath::Physical : static_cast<int16_t>(Index);
  parentColumns_.assign(ParentColumns.begin(), ParentColumns.end());
  parentSlot_ = ParentSlot;
}

// Zero stands for no pin, so pinning record 0 lifts an earlier pin.
bool TNvxQueryRelationNode::PinRecord(TNvxRltnIdx Slot, int32_t RecordNo) {
  if (Slot != this->Slot()) return false;
  pinned_ = RecordNo;
  return true;
}

// The first index placed on the leaf wins: with one present this refuses and changes nothing. The
// keys go to the accessor as they are, so they must already be in the index's key form. Note that
// High comes before Low.
bool TNvxQueryRelationNode::SetKeyRange(TNvxRltnIdx Slot, uint8_t Index, std::span<const uint8_t> High,
                                        std::span<const uint8_t> Low) {
  if (Slot != this->Slot() || index_ >= 0) return false;
  index_ = Index;
  low_.assign(Low.begin(), Low.end());
  high_.assign(High.begin(), High.end());
  return true;
}

// Bounds holds two entries per key part, lower then upper, either of which may be null: part 1
// uses entries 0 and 1, part 2 entries 2 and 3. The expressions are taken over only on success;
// after a refusal the caller still has them.
bool TNvxQueryRelationNode::SetRangeExpressions(TNvxRltnIdx Slot, uint8_t Index,
                                                std::vector<std::unique_ptr<TNvxExpression>>& Bounds) {
  if (Slot != this->Slot() || index_ >= 0) return false;
  index_ = Index;
  bounds_ = std::move(Bounds);
  Bounds.clear();
  return true;
}

// Overrides an index already set but leaves fixed keys, bounds and link alone, so these are then
// read against the new index's parts.
bool TNvxQueryRelationNode::SetIndex(TNvxRltnIdx Slot, uint8_t Index) {
  if (Slot != this->Slot()) return false;
  index_ = Index;
  return true;
}

void TNvxQueryRelationNode::CollectSlots(std::vector<TNvxRltnIdx>& Slots) const { Slots.push_back(Slot()); }

int32_t TNvxQueryRelationNode::AssignNumbers(int32_t N) {
  number_ = N;
  return N;
}

// Finds which parts of the range depend on slots outside Inside. A link to slot 2 is dropped when
// Inside holds only slot 3. Bounds are dropped together as soon as one of them reads an outside
// slot; bounds that read no slot stay.
void TNvxQueryRelationNode::Detach(const TNvxRltnSet& Inside) {
  detached_ = true;
  dropLink_ = parentSlot_ > 0 && !RltnSetContains(Inside, parentSlot_);
  TNvxRltnSet read{};
  for (const auto& bound : bounds_)
    if (bound) bound->CollectSlots(read);
  dropBounds_ = !RltnSetIsSubset(read, Inside);
}

// ---------------------------------------------------------------------------
// Running

void TNvxQueryRelationNode::First() {
  state_ = TState::BeforeFirst;
  rowCounter_ = 0;
  empty_ = false;
  // A pinned record is kept as it stands when the accessor is on it (a
  // master whose record state the caller copied).
  if (pinned_ > 0) return;
  // An inner leaf gets First again for each outer row. Only the first call may save, or Restore
  // would give back a path the plan itself had set.
  if (!saved_) {
    saved_ = true;
    savedKind_ = accessor_->PathKind();
    savedIndex_ = accessor_->IndexNo();
    savedLow_.assign(accessor_->RangeStart().begin(), accessor_->RangeStart().end());
    savedHigh_.assign(accessor_->RangeEnd().begin(), accessor_->RangeEnd().end());
  }
  accessor_->Reset();
  // A range that hangs on an outside slot would hide rows, so a detached leaf with such a range
  // reads the whole table in physical order, without any key range.
  const bool scanAll = detached_ && (dropLink_ || dropBounds_);
  const int16_t index = scanAll ? NvxPlanPath::Physical : index_;
  TNvxResult path = TNvxResult::Success();
  if (index >= 0) {
    path = accessor_->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index));
  } else if (index == NvxPlanPath::Physical) {
    path = accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  } else if (index == NvxPlanPath::Marks) {
    path = accessor_->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  }
  // Next will report Exhausted, not Error, after this; the failure is seen only through the plan's
  // recorded error.
  if (path.Failed()) {
    Plan().RecordError(path);
    empty_ = true;
    return;
  }
  // Keep leaves the accessor's own range in force along with its path. Any other path starts
  // unbounded, since a range from the previous First would still limit it.
  if (index != NvxPlanPath::Keep) accessor_->ClearRange();
  if (!scanAll) empty_ = !PrepareRange();
}

// Bounds go before a link, and a link before fixed keys. With none of them the path is read in
// full, which also counts as success.
bool TNvxQueryRelationNode::PrepareRange() {
  if (!bounds_.empty() && !dropBounds_) return RangeFromExpressions();
  if (parentSlot_ > 0 && !dropLink_) return RangeFromLink();
  if (!low_.empty() && index_ >= 0) accessor_->SetKeyRange(low_.data(), high_.data());
  return true;
}

// Fills one record per side with the bound values, then turns both into keys. For an index on A, B
// with A = 5 and B >= 3 the entries are 5, 5, 3, null: lowParts becomes 2 and highParts 1, so the
// upper end is fixed on A alone.
bool TNvxQueryRelationNode::RangeFromExpressions() {
  TNvxRelation& relation = Relation();
  if (index_ < 0 || !relation.EnsureIndexOpen(static_cast<uint8_t>(index_))) return false;
  const auto index = static_cast<uint8_t>(index_);
  const std::span<const uint8_t> desc = relation.GetIndex(index)->Description();
  const auto recordSize = static_cast<size_t>(relation.GetRecordSize());
  std::vector<uint8_t> lowRecord(recordSize, 0), highRecord(recordSize, 0);
  // Leading parts with a lower (upper) bound; a part without one opens the rest.
  int16_t lowParts = 0, highParts = 0;
  bool lowOpen = false, highOpen = false;
  const int32_t parts = NvxIndexPartCount(desc);
  for (int32_t part = 1; part <= parts && 2 * static_cast<size_t>(part - 1) < bounds_.size(); ++part) {
    const int16_t column = PartColumn(desc, part);
    for (int side = 0; side < 2; ++side) {
      bool& open = side == 0 ? lowOpen : highOpen;
      const size_t at = 2 * static_cast<size_t>(part - 1) + static_cast<size_t>(side);
      TNvxExpression* bound = at < bounds_.size() ? bounds_[at].get() : nullptr;
      // Once a side lacks a bound, later parts cannot narrow it, because the key order runs over
      // the earlier part first. Their bounds are not evaluated either, so a NULL there does not
      // empty the range.
      if (open || bound == nullptr) {
        open = true;
        continue;
      }
      TNvxVariant value;
      bound->Evaluate(value);
      if (value.IsNull()) return false; // nothing compares with NULL
      const TNvxColumnDef* definition = relation.GetColumnDef(column);
      // One value that does not fit gives up the whole range, including bounds of earlier parts
      // that did fit.
      if (definition == nullptr || !NvxBoundFitsColumn(*definition, value)) return true; // no range
      if (relation.SetFieldFromVariant(side == 0 ? lowRecord.data() : highRecord.data(), column, value).Failed())
        return true;
      ++(side == 0 ? lowParts : highParts);
    }
  }
  const auto keyLength = static_cast<size_t>(relation.GetIndex(index)->KeyLength());
  rangeLow_.assign(keyLength, 0);
  rangeHigh_.assign(keyLength, 0);
  // Record numbers 1 and INT32_MAX close the keys, so entries with equal column values fall inside
  // whatever their record number.
  if (relation.BuildKey(lowRecord.data(), desc, rangeLow_.data(), 1).Failed() ||
      relation.BuildKey(highRecord.data(), desc, rangeHigh_.data(), INT32_MAX).Failed() ||
      relation.BuildRangeKey(index, rangeLow_.data(), false, lowParts).Failed() ||
      relation.BuildRangeKey(index, rangeHigh_.data(), true, highParts).Failed())
    return false;
  accessor_->SetKeyRange(rangeLow_.data(), rangeHigh_.data());
  return true;
}

// Reads the parent's current record, so the parent must be moved to its row before First runs
// here. Every false return makes the leaf deliver nothing for that row.
bool TNvxQueryRelationNode::RangeFromLink() {
  TNvxAccessor* parent = Plan().Context() != nullptr ? Plan().Context()->AccessorBySlot(parentSlot_) : nullptr;
  if (parent == nullptr || parent->RecordNo() < 0) return false;
  TNvxRelation& relation = Relation();
  const bool indexed = index_ >= 0 && relation.EnsureIndexOpen(static_cast<uint8_t>(index_));
  if (!indexed) return false;
  const auto index = static_cast<uint8_t>(index_);
  const std::span<const uint8_t> desc = relation.GetIndex(index)->Description();
  // Only parts present on both sides are fixed: two parent columns against a three-part index give
  // parts = 2 and leave the third open.
  const int32_t parts = std::min(NvxIndexPartCount(parentColumns_), NvxIndexPartCount(desc));
  // A probe record can supply column values only, so an index on an expression cannot be keyed
  // this way.
  if (parts == 0 || NvxIndexDescIsExpression(desc)) return false;
  probe_.assign(static_cast<size_t>(relation.GetRecordSize()), 0);
  for (int32_t part = 1; part <= parts; ++part) {
    TNvxVariant value;
    if (parent->GetColumnValue(PartColumn(parentColumns_, part), value).Failed()) return false;
    // An empty key on the parent's side links to nothing.
    if (value.IsNull() || value.IsEmpty()) return false;
    if (relation.SetFieldFromVariant(probe_.data(), PartColumn(desc, part), value).Failed()) return false;
  }
  const auto keyLength = static_cast<size_t>(relation.GetIndex(index)->KeyLength());
  rangeLow_.assign(keyLength, 0);
  rangeHigh_.assign(keyLength, 0);
  const auto fixed = static_cast<int16_t>(parts);
  // A link asks for equality, so one probe record serves both ends.
  if (relation.BuildKey(probe_.data(), desc, rangeLow_.data(), 1).Failed() ||
      relation.BuildKey(probe_.data(), desc, rangeHigh_.data(), INT32_MAX).Failed() ||
      relation.BuildRangeKey(index, rangeLow_.data(), false, fixed).Failed() ||
      relation.BuildRangeKey(index, rangeHigh_.data(), true, fixed).Failed())
    return false;
  accessor_->SetKeyRange(rangeLow_.data(), rangeHigh_.data());
  return true;
}

TNvxStep TNvxQueryRelationNode::Next() {
  if (pinned_ > 0) {
    if (state_ != TState::BeforeFirst) return TNvxStep::Exhausted;
    // Set before the move, so that a pinned record is tried once per First even when it cannot be
    // reached.
    state_ = TState::Exhausted;
    if (accessor_->RecordNo() != pinned_ && accessor_->GoToRecord(pinned_).Failed()) return TNvxStep::Exhausted;
    rowCounter_ = pinned_;
    return TNvxStep::Row;
  }
  // Leaves numbered above the hint act as if at their end. With leaves 1, 2, 3 and a hint of 1,
  // leaves 2 and 3 give no row until leaf 1 moves and ends the hint.
  if (number_ > Plan().SkipHint() || state_ == TState::Exhausted || empty_) return TNvxStep::Exhausted;
  const TNvxResult moved = state_ == TState::BeforeFirst ? accessor_->First() : accessor_->Next();
  state_ = TState::OnRow;
  if (moved.Failed()) {
    state_ = TState::Exhausted;
    // Running off the end is the normal finish and is not recorded as an error.
    if (moved.ErrorNumber() == NvxErr::RecordNotFound) return TNvxStep::Exhausted;
    Plan().RecordError(moved);
    return TNvxStep::Error;
  }
  rowCounter_ = accessor_->RecordNo();
  Plan().EndSkipHint(); // a leaf at or above the hint moved: every row below counts again
  return TNvxStep::Row;
}

// Does nothing when First saved no path, as for a pinned leaf. Clearing saved_ lets the next run
// save afresh.
void TNvxQueryRelationNode::Restore() {
  if (!saved_) return;
  saved_ = false;
  (void)accessor_->SetAccessPath(savedKind_, savedIndex_);
  accessor_->ClearRange();
  // An end that was unset is passed as null, so a range open on one side comes back that way.
  if (!savedLow_.empty() || !savedHigh_.empty())
    accessor_->SetKeyRange(savedLow_.empty() ? nullptr : savedLow_.data(), savedHigh_.empty() ? nullptr : savedHigh_.data());
}

// A pinned accessor stays on its record; otherwise its position is reset. Next gives no row until
// First is called again.
void TNvxQueryRelationNode::Close() {
  if (pinned_ == 0) accessor_->Reset();
  state_ = TState::Exhausted;
}
