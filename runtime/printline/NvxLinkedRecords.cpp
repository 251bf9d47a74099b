// The linked records of a master record, walked by the engine's plan.

#include "runtime/printline/NvxLinkedRecords.h"

#include "access/accessor/NvxAccessor.h"
#include "access/linkpath/NvxLinkPathPlan.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "language/evaluator/NvxCoreSolver.h"

namespace {

// Walks the rows of a link filter plan and gives them a context in which line code can run. The
// constructor points the session's link model at the master's slot, builds the plan and assembles
// the row context from borrowed accessors. First and Next move the plan, and both hand its row to
// Accept, which applies the condition. The model stays switched until the destructor runs.
TNvxCoreSolver* SolverOf(TNvxLocalSession& Session) { return dynamic_cast<TNvxCoreSolver*>(Session.Solver()); }

} // namespace

TNvxLinkedRecords::TNvxLinkedRecords(TNvxDbContext& Context, const TNvxRltnSet& Tables)
    : context_(Context), master_(Context.PrimarySlot()) {
  TNvxLocalSession& session = Context.Session();
  TNvxAdlModel& model = session.LinkModel();
  savedModelPrimary_ = model.PrimarySlot();
  if (savedModelPrimary_ != master_) (void)model.SetPrimarySlot(master_);
  TNvxRltnSet slots = Tables;
  RltnSetInclude(slots, master_);
  // Adds the tables between each wanted table and the master, so the plan has the whole chain.
  // With master 1, Tables {3} and parents 3 to 2 to 1, slot 2 is added and the climb stops at 1,
  // already in the set. A parent of 0 ends it too.
  for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(Tables, slot)) continue;
    for (TNvxRltnIdx up = model.LinkParent(slot); up != 0 && !RltnSetContains(slots, up); up = model.LinkParent(up))
      RltnSetInclude(slots, up);
  }
  plan_ = NvxCreateLinkFilterPlan(session);
  plan_->Build(model, Context, slots);
  TNvxAccessor* outerMaster = Context.AccessorBySlot(master_);
  // The plan gets its own copy of the master's current record, so the walk leaves the outer
  // accessor where it stands.
  if (TNvxAccessor* planMaster = plan_->AccessorOf(master_); planMaster != nullptr && outerMaster != nullptr)
    planMaster->CopyFrom(*outerMaster, 0);
  plan_->SetSlotIndex(master_, outerMaster != nullptr ? outerMaster->RecordNo() : 0);

  rowContext_ = std::make_unique<TNvxDbContext>(session, 0);
  for (int32_t i = 0; i < Context.Count(); ++i) {
    TNvxAccessor* outer = Context.AccessorAt(i);
    if (outer == nullptr) continue;
    TNvxAccessor* planned = plan_->AccessorOf(outer->Slot());
    rowContext_->AddBorrowedAccessor(planned != nullptr ? *planned : *outer);
  }
  // Tables the plan reads but the outer context lacks are added last; a slot already present is
  // skipped.
  for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(slots, slot) || rowContext_->AccessorBySlot(slot) != nullptr) continue;
    if (TNvxAccessor* planned = plan_->AccessorOf(slot)) rowContext_->AddBorrowedAccessor(*planned);
  }
  rowContext_->SetPrimarySlot(master_);
}

TNvxLinkedRecords::~TNvxLinkedRecords() {
  // The row context borrows the plan's accessors, so it must go before the plan.
  rowContext_.reset();
  plan_.reset();
  TNvxAdlModel& model = context_.Session().LinkModel();
  if (model.PrimarySlot() != savedModelPrimary_) (void)model.SetPrimarySlot(savedModelPrimary_);
}

bool TNvxLinkedRecords::First(int16_t& Error) {
  // Accept clears Error first, so the plan's own failure can only be looked up afterwards, and a
  // condition error takes precedence.
  const bool row = Accept(plan_->First(), Error);
  // A plan that could not be built delivers no row and keeps its error.
  if (!row && Error == 0 && plan_->LastResult().Failed()) Error = static_cast<int16_t>(-plan_->LastResult().Raw());
  return row;
}

bool TNvxLinkedRecords::Next(int16_t& Error) { return Accept(plan_->Next(), Error); }

// Without a condition or a solver the plan's row passes unchanged. Otherwise the plan is advanced
// until a row passes, the rows run out or the condition reports a positive error.
bool TNvxLinkedRecords::Accept(bool Row, int16_t& Error) {
  Error = 0;
  TNvxCoreSolver* solver = SolverOf(context_.Session());
  while (Row && !condition_.empty() && solver != nullptr) {
    uint16_t levels = 0;
    INvxSolverContext* context = solver->Session() != nullptr ? solver->Session()->ContextOf(rowContext_.get()) : nullptr;
    const bool passed =
        solver->TestConditionInContext(0, condition_, levels, Error, context, TNvxCoreSolver::kModeRun);
    if (Error > 0) return false;
    Error = 0;
    if (passed) return true;
    Row = plan_->Next();
  }
  return Row;
}
