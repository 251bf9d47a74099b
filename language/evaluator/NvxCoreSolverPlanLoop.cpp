// Record loops over linked tables: the rows of the loop's slots that hang from
// the primary record, joined along the table-link model by the SQL engine's
// execution plan (storage/NvxSqlEngine.h).

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxMessages.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxSolverErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "storage/NvxSqlEngine.h"

namespace {

// The link model rooted at a slot for one scope; its former root comes back after.
class TNvxLinkRootScope {
public:
  TNvxLinkRootScope(TNvxAdlModel& Model, TNvxRltnIdx Root) : model_(Model), previous_(Model.PrimarySlot()) {
    // When the model is already rooted at Root nothing is set, result_ stays 0, and the destructor
    // finds nothing to undo.
    if (previous_ != Root) result_ = model_.SetPrimarySlot(Root);
  }
  ~TNvxLinkRootScope() {
    // The current root is compared rather than result_, so a root that was moved is put back
    // whatever SetPrimarySlot returned.
    if (model_.PrimarySlot() != previous_) (void)model_.SetPrimarySlot(previous_);
  }
  TNvxLinkRootScope(const TNvxLinkRootScope&) = delete;
  TNvxLinkRootScope& operator=(const TNvxLinkRootScope&) = delete;
  // 0, or the negated error of setting the root.
  int16_t Result() const noexcept { return result_; }

private:
  TNvxAdlModel& model_;
  TNvxRltnIdx previous_;
  int16_t result_ = 0;
};

// Read locks on a set of relations for one scope.
class TNvxReadLockedSet {
public:
  TNvxReadLockedSet(TNvxLocalSession& Session, const TNvxRltnSet& Set)
      : session_(Session), set_(Set), result_(Session.ReadLockSet(Set)) {}
  ~TNvxReadLockedSet() {
    // Only a lock that was granted is paired with an unlock; after a failure the destructor
    // releases nothing.
    if (result_.Ok()) (void)session_.ReadUnlockSet(set_);
  }
  TNvxReadLockedSet(const TNvxReadLockedSet&) = delete;
  TNvxReadLockedSet& operator=(const TNvxReadLockedSet&) = delete;
  const TNvxResult& Result() const noexcept { return result_; }

private:
  TNvxLocalSession& session_;
  // A copy, so the unlock names exactly the relations that were locked, even if the caller's set
  // changes meanwhile.
  TNvxRltnSet set_;
  TNvxResult result_;
};

// A context's primary slot, order and accessor positions for one scope.
class TNvxContextStateScope {
public:
  explicit TNvxContextStateScope(TNvxDbContext& Context) : context_(Context) {
    // The state goes onto the services' shared stack, so these scopes must nest: whatever is
    // pushed later has to be popped before this one ends.
    context_.PushState(context_.Session().Services().Stack());
  }
  ~TNvxContextStateScope() { context_.PopState(context_.Session().Services().Stack()); }
  TNvxContextStateScope(const TNvxContextStateScope&) = delete;
  TNvxContextStateScope& operator=(const TNvxContextStateScope&) = delete;

private:
  TNvxDbContext& context_;
};

} // namespace

// Runs Argument once per row the plan yields and folds the outcomes into a sum, a count or a
// yes/no. Value is written only after every check has passed, so a failed loop leaves it
// untouched.
void TNvxCoreSolver::LoopPlan(uint8_t Construct, const TNvxRltnSet& Slots, std::string& Argument, TNvxVariant& Value) {
  INvxSolverContext* context = CurrentEvalContext();
  TNvxDbContext* engineContext = context != nullptr ? context->EngineContext() : nullptr;
  if (engineContext == nullptr) return Fail(NvxSolverErr::NotSupported, u"");
  TNvxLocalSession& session = engineContext->Session();
  const TNvxRltnIdx primary = context->PrimarySlot();
  INvxSolverAccessor* primaryAccessor = SlotAccessor(primary);
  if (primaryAccessor == nullptr) return Fail(NvxSolverErr::InvalidTable);
  const bool isSum = Construct == NvxCode::SumLoop;

  // The init-captures copy both flags here, so this must stand before the setters below; every
  // later return then restores the caller's values.
  const TNvxScopeExit restored([this, suppress = SuppressStatistics(), range = RangeFlag()] {
    SetSuppressStatistics(suppress);
    SetRangeFlag(range);
  });
  SetSuppressStatistics(true);
  SetRangeFlag(false);
  const TNvxScopedValue<bool> single(singleFactor_, false);
  if (Construct == NvxCode::LinkLoop) ResetStatistics(0, Slots, false);

  std::unique_ptr<INvxQueryExecutionPlan> plan;
  try {
    plan = NvxCreateExecutionPlan(session);
  } catch (const ENvxSqlEngineMissing&) {
    return Fail(NvxSolverErr::NotSupported, u"");
  }
  TNvxAdlModel& model = session.LinkModel();
  const TNvxLinkRootScope root(model, primary);
  if (root.Result() < 0) return Fail(static_cast<int16_t>(-root.Result()));
  // The plan and the locks need the tables on the link path between the slots as well, so they use
  // this wider set; the statistics keep to Slots.
  TNvxRltnSet extended{};
  NvxAddLinkPath(model, Slots, extended);
  RltnSetInclude(extended, primary);
  const TNvxReadLockedSet locks(session, extended);
  if (locks.Result().Failed()) return Fail(locks.Result().ErrorNumber());
  // Declared after the locks, so it is undone first: the accessors return to their former
  // positions while the read locks are still held.
  const TNvxContextStateScope state(*engineContext);
  plan->Build(model, *engineContext, extended);
  // Pins the primary table to its current record, so that only rows linked to that record are
  // visited.
  plan->SetSlotIndex(primary, primaryAccessor->RecordNo());
  // Testing the condition once up front reports a faulty one even when the plan yields no row. A
  // sum has no such test; its errors show up only on a row.
  if (!isSum) {
    if (const int16_t checked = TestCondition(currentObject_, Argument, kModeEvaluate); checked < 0)
      return Fail(static_cast<int16_t>(-checked));
  }

  double sum = 0.0;
  bool sumIsNull = false;
  int64_t trues = 0;
  for (bool row = plan->First(); row && !Failed(); row = plan->Next()) {
    if (isSum) {
      TNvxVariant term;
      uint16_t level = 0;
      // Code positions count from 1, and each row must start again at the beginning of Argument.
      int32_t position = 1;
      if (const int16_t error = Execute(currentObject_, Argument, level, term, kModeRun, position); error > 0)
        return Fail(error);
      switch (term.Kind()) {
        case kEasyTypeInteger: sum += static_cast<double>(term.Integer()); break;
        case kEasyTypeReal: sum += term.Real(); break;
        // One null makes the whole sum null: terms 2, null, 3 give null, not 5. The remaining rows
        // are still evaluated and can still fail.
        case kEasyTypeNothing: sumIsNull = true; break; // as the sum over the primary table
        default: return FailTypes(term.Kind(), u"->", kEasyTypeReal);
      }
      continue;
    }
    uint16_t levels = 0;
    int16_t error = 0;
    const bool holds = EvaluateCondition(currentObject_, Argument, levels, error, kModeRun);
    if (error > 0) return Fail(error);
    if (!holds) continue;
    ++trues;
    if (Construct == NvxCode::LinkLoop) AccumulateStatistics(Slots);
    // One match settles the answer; the other constructs go on through all rows.
    if (Construct == NvxCode::Exists) break;
  }
  // A plan that stops on an error has not seen every row.
  if (const TNvxResult ended = plan->LastResult(); ended.Failed() && !Failed()) return Fail(ended.ErrorNumber());
  if (Failed()) return;

  switch (Construct) {
    case NvxCode::SumLoop:
      if (sumIsNull)
        Value.SetNull();
      else
        Value.SetReal(sum);
      break;
    case NvxCode::LinkLoop: {
      TNvxRltnSet withTotals = Slots;
      RltnSetInclude(withTotals, 0);
      // Slot 0 takes part only in this closing call, which is made once even when no row met the
      // condition.
      AccumulateStatistics(withTotals);
      Value.SetReal(trues > 0 ? 1.0 : 0.0);
      break;
    }
    case NvxCode::CountLoop: Value.SetInteger(trues); break;
    // Any number of matches becomes 1, so three matching rows give Integer 1, where the link loop
    // gives Real 1.0.
    default: Value.SetInteger(trues > 0 ? 1 : 0); break;
  }
}
