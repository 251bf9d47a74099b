// TNvxQueryExecutionPlan: building from nodes, opening and running.

#include "sql/plan/NvxQueryExecPlan.h"

#include <algorithm>
#include <array>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/plan/NvxQueryOperatorNode.h"
#include "sql/plan/NvxQueryRelationNode.h"
#include "storage/NvxSolver.h"

TNvxQueryExecutionPlan::TNvxQueryExecutionPlan(TNvxLocalSession& Session) : session_(Session) {}

// The accessors belong to the context and outlive the tree, so they are put back while the nodes
// that know their former state still exist.
TNvxQueryExecutionPlan::~TNvxQueryExecutionPlan() { Finish(); }

// Keeps the tree, so that First can start another run on the same plan.
void TNvxQueryExecutionPlan::Finish() {
  if (root_) root_->Restore();
}

// ---------------------------------------------------------------------------
// Building

void TNvxQueryExecutionPlan::SetContext(TNvxDbContext& Context) {
  // Must come before root_ is freed, because the leaves carry out the restoring. The WHERE
  // condition and Restriction are not touched here and stay in force for the next tree.
  Finish();
  context_ = &Context;
  root_.reset();
  building_.clear();
  slots_.clear();
}

void TNvxQueryExecutionPlan::AddRelation(TNvxRltnIdx Slot) {
  // A plan without a context fails with the same error as a slot without an accessor.
  TNvxAccessor* accessor = context_ != nullptr ? context_->AccessorBySlot(Slot) : nullptr;
  if (accessor == nullptr) NvxRaiseSqlError(NvxErr::InvalidTableNameOrNumber);
  building_.push_back(std::make_unique<TNvxQueryRelationNode>(*this, *accessor));
}

// The build list works as a stack. A join calls this twice and gets the inner side first, then the
// outer one; a list that runs empty raises.
std::unique_ptr<TNvxQueryExecNode> TNvxQueryExecutionPlan::TakeLast() {
  if (building_.empty()) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  std::unique_ptr<TNvxQueryExecNode> last = std::move(building_.back());
  building_.pop_back();
  return last;
}

void TNvxQueryExecutionPlan::AddLinkJoin(TNvxJoinKind Kind, TNvxRltnIdx ChildSlot, std::span<const uint8_t> ParentColumns,
                                         std::span<const uint8_t> ChildDesc, TNvxRltnIdx ParentSlot) {
  std::unique_ptr<TNvxQueryExecNode> inner = TakeLast();
  std::unique_ptr<TNvxQueryExecNode> outer = TakeLast();
  const auto holds = [](TNvxQueryExecNode& Node, TNvxRltnIdx Slot) { return Node.FindSlot(Slot) != nullptr; };
  const bool unlinked = ChildSlot == 0 && ParentSlot == 0;
  // Either side may hold the parent. With slot 1 as outer, slot 2 as inner and a link from parent
  // 1 to child 2, parentOuter holds; with the entries exchanged, childOuter does. SetLinkSides
  // then receives the sides as outer and inner, no longer as parent and child. Kind is not
  // mirrored: it refers to the entries as they stand in the list.
  const bool parentOuter = !unlinked && holds(*outer, ParentSlot) && holds(*inner, ChildSlot);
  const bool childOuter = !unlinked && holds(*outer, ChildSlot) && holds(*inner, ParentSlot);
  if (!unlinked && !parentOuter && !childOuter) NvxRaiseSqlError(NvxErr::UnknownError, u"Invalid link");
  auto join = std::make_unique<TNvxQueryOperatorNode>(*this, std::move(outer), std::move(inner), Kind);
  if (parentOuter) join->SetLinkSides(ParentSlot, ParentColumns, ChildSlot, ChildDesc);
  if (childOuter) join->SetLinkSides(ChildSlot, ChildDesc, ParentSlot, ParentColumns);
  building_.push_back(std::move(join));
}

void TNvxQueryExecutionPlan::AddConditionJoin(TNvxJoinKind Kind, TNvxSearchCondition* On) {
  std::unique_ptr<TNvxQueryExecNode> inner = TakeLast();
  std::unique_ptr<TNvxQueryExecNode> outer = TakeLast();
  auto join = std::make_unique<TNvxQueryOperatorNode>(*this, std::move(outer), std::move(inner), Kind);
  join->SetOn(On);
  building_.push_back(std::move(join));
}

void TNvxQueryExecutionPlan::Open() {
  // An empty list and relations left unjoined both end here.
  if (building_.size() != 1) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  root_ = std::move(building_.front());
  building_.clear();
  if (const TNvxResult opened = root_->OpenIndexes(); opened.Failed())
    NvxRaiseSqlError(opened.ErrorNumber(), u"Could not open indexes.");
  // Slots are collected outer side first, in the order in which AssignNumbers counts the leaves. A
  // position in slots_ is therefore a leaf number, which DeepestLeafRead and NodeNumberOfSlot
  // depend on.
  slots_.clear();
  root_->CollectSlots(slots_);
  root_->AssignNumbers(0);
  // A right or full join must meet every combination to know which inner rows matched.
  skips_ = !root_->KeepsUnmatchedInnerRows();
  // The context's order is the leaves' order.
  std::array<TNvxRltnIdx, kNvxLastSlot> order{};
  // Positions behind the plan's last slot stay 0.
  std::copy(slots_.begin(), slots_.end(), order.begin());
  context_->SetOrder(order);
}

void TNvxQueryExecutionPlan::BuildForSlot(TNvxDbContext& Context, TNvxRltnIdx Slot) {
  SetContext(Context);
  AddRelation(Slot);
  Open();
}

// ---------------------------------------------------------------------------
// Before and during a run

void TNvxQueryExecutionPlan::SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo) {
  // Has no effect before Open, as there is no leaf yet to pin.
  if (root_) root_->PinRecord(Slot, RecordNo);
}

void TNvxQueryExecutionPlan::SetSlotRange(TNvxRltnIdx Slot, uint8_t Index,
                                          std::vector<std::unique_ptr<TNvxExpression>> Bounds) {
  if (root_) root_->SetRangeExpressions(Slot, Index, Bounds);
}

void TNvxQueryExecutionPlan::First() {
  // All three are reset before anything can fail. An error left from the last run would make Next
  // answer false at once, and an old skip hint would hold leaves back.
  skip_ = kNvxNoSkip;
  rowCount_ = 0;
  lastResult_ = TNvxResult::Success();
  if (!root_) return;
  try {
    if (const TNvxResult opened = root_->OpenIndexes(); opened.Failed()) return RecordError(opened);
    // Prepare gives the link joins their indexes, so it has to run before the leaves are
    // positioned. An engine exception from either call ends up in LastResult, and Next then
    // answers false.
    root_->Prepare();
    root_->First();
  } catch (const ENvxEngine& e) {
    RecordError(session_.Services().Fail(e.Code(), NvxWideToAnsi(e.Description())));
  }
}

bool TNvxQueryExecutionPlan::Next() {
  if (!root_ || lastResult_.Failed()) return false;
  try {
    for (;;) {
      const TNvxStep step = root_->Next();
      // Error and exhaustion look alike to the caller, who has to ask LastResult which of them it
      // was.
      if (step != TNvxStep::Row) {
        Finish();
        return false;
      }
      ++rowCount_;
      if (PassesRestriction()) {
        // A hint left by rows that failed before must not hold back the leaves after a row that
        // passed.
        skip_ = kNvxNoSkip;
        return true;
      }
    }
  } catch (const ENvxEngine& e) {
    RecordError(session_.Services().Fail(e.Code(), NvxWideToAnsi(e.Description())));
    Finish();
    return false;
  }
}

void TNvxQueryExecutionPlan::RecordError(TNvxResult Error) noexcept {
  // The first error wins; later ones, which may only follow from it, do not replace it.
  if (lastResult_.Ok()) lastResult_ = Error;
}

bool TNvxQueryExecutionPlan::PassesRestriction() {
  // A WHERE condition takes precedence: while one is set, Restriction is not looked at.
  if (where_ != nullptr) {
    TNvxSqlReads reads;
    if (where_->Evaluate(reads) == TNvxTruth::True) return true;
    // An unknown outcome fails the row just as false does. With slots 4, 7 and 2 as leaves 0, 1
    // and 2, a failure that read slots 4 and 7 gives hint 1: another record of leaf 2 could not
    // change the outcome, so leaf 1 moves next. A result of -1 stops every leaf and so ends the
    // run.
    skip_ = reads.Volatile || !skips_ ? kNvxNoSkip : DeepestLeafRead(reads.Slots);
    return false;
  }
  if (Restriction.empty()) return true;
  TNvxSolver* solver = session_.Solver();
  if (solver == nullptr) NvxRaiseSqlError(NvxErr::FeatureNotSupported, u"evaluator");
  // The solver belongs to the session, so its former context must return on both ways out, also
  // before an error is raised below.
  TNvxDbContext* saved = solver->SwapContext(context_);
  uint16_t levels = 0;
  int16_t error = 0;
  bool holds = false;
  try {
    holds = solver->EvaluateCondition(0, Restriction, levels, error, 3);
  } catch (...) {
    solver->SwapContext(saved);
    throw;
  }
  solver->SwapContext(saved);
  // RecordNotFound does not end the run; the row is then judged by the result alone.
  if (error > 0 && error != NvxErr::RecordNotFound) NvxRaiseSqlError(error, solver->ErrorText);
  skip_ = kNvxNoSkip; // the language's levels are its own
  return holds;
}

// The deepest leaf among the plan's slots in Read; -1 when it read none of
// them (the outcome is the same for every row).
int32_t TNvxQueryExecutionPlan::DeepestLeafRead(const TNvxRltnSet& Read) const {
  for (size_t i = slots_.size(); i-- > 0;)
    if (RltnSetContains(Read, slots_[i])) return static_cast<int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// The plan's slots

TNvxAccessor* TNvxQueryExecutionPlan::AccessorOfSlot(TNvxRltnIdx Slot) {
  if (!root_) return nullptr;
  TNvxQueryRelationNode* node = root_->FindSlot(Slot);
  return node != nullptr ? &node->Accessor() : nullptr;
}

int32_t TNvxQueryExecutionPlan::NodeNumberOfSlot(TNvxRltnIdx Slot) const {
  const auto found = std::find(slots_.begin(), slots_.end(), Slot);
  return found == slots_.end() ? -1 : static_cast<int32_t>(found - slots_.begin());
}

void TNvxQueryExecutionPlan::Describe(std::string& Text) const {
  Text.clear();
  if (root_) root_->Describe(Text);
}
