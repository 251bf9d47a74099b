#include "language/binding/NvxLocSessLinkedRows.h"

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "storage/NvxSqlEngine.h"

namespace {

// The link model rooted at a slot while it lives; its former root comes back after.
class TLinkRootScope {
public:
  TLinkRootScope(TNvxAdlModel& Model, TNvxRltnIdx Root) : model_(Model), previous_(Model.PrimarySlot()) {
    if (previous_ != Root) result_ = model_.SetPrimarySlot(Root);
  }
  ~TLinkRootScope() {
    if (model_.PrimarySlot() != previous_) (void)model_.SetPrimarySlot(previous_);
  }
  TLinkRootScope(const TLinkRootScope&) = delete;
  TLinkRootScope& operator=(const TLinkRootScope&) = delete;
  // 0, or the negated error of setting the root.
  int16_t Result() const noexcept { return result_; }

private:
  TNvxAdlModel& model_;
  TNvxRltnIdx previous_;
  int16_t result_ = 0;
};

// Read locks on a set of relations while it lives.
class TReadLockedSet {
public:
  TReadLockedSet(TNvxLocalSession& Session, const TNvxRltnSet& Set)
      : session_(Session), set_(Set), result_(Session.ReadLockSet(Set)) {}
  ~TReadLockedSet() {
    if (result_.Ok()) (void)session_.ReadUnlockSet(set_);
  }
  TReadLockedSet(const TReadLockedSet&) = delete;
  TReadLockedSet& operator=(const TReadLockedSet&) = delete;
  const TNvxResult& Result() const noexcept { return result_; }

private:
  TNvxLocalSession& session_;
  TNvxRltnSet set_;
  TNvxResult result_;
};

// A context's primary slot, order and accessor positions, saved while it lives.
class TContextStateScope {
public:
  explicit TContextStateScope(TNvxDbContext& Context) : context_(Context) {
    context_.PushState(context_.Session().Services().Stack());
  }
  ~TContextStateScope() { context_.PopState(context_.Session().Services().Stack()); }
  TContextStateScope(const TContextStateScope&) = delete;
  TContextStateScope& operator=(const TContextStateScope&) = delete;

private:
  TNvxDbContext& context_;
};

// The members are declared in the order the walk takes them, so that they go
// in reverse: the plan first, then the context's state, the locks and the
// model's root.
class TLinkedRows final : public INvxSolverLinkedRows {
public:
  TLinkedRows(TNvxDbContext& Context, std::unique_ptr<INvxQueryExecutionPlan> Plan, const TNvxRltnSet& Slots)
      : root_(Context.Session().LinkModel(), Context.PrimarySlot()) {
    NvxAddLinkPath(Context.Session().LinkModel(), Slots, extended_);
    RltnSetInclude(extended_, Context.PrimarySlot());
    locks_ = std::make_unique<TReadLockedSet>(Context.Session(), extended_);
    state_ = std::make_unique<TContextStateScope>(Context);
    plan_ = std::move(Plan);
  }

  // 0, or the error that keeps the walk from being made.
  int16_t Refusal() const {
    if (root_.Result() < 0) return static_cast<int16_t>(-root_.Result());
    return locks_->Result().Failed() ? locks_->Result().ErrorNumber() : int16_t{0};
  }
  void Build(TNvxDbContext& Context, int32_t PrimaryRecordNo) {
    plan_->Build(Context.Session().LinkModel(), Context, extended_);
    plan_->SetSlotIndex(Context.PrimarySlot(), PrimaryRecordNo);
  }

  bool First() override { return plan_->First(); }
  bool Next() override { return plan_->Next(); }
  int16_t Error() const override {
    const TNvxResult ended = plan_->LastResult();
    return ended.Failed() ? ended.ErrorNumber() : int16_t{0};
  }

private:
  TLinkRootScope root_;
  TNvxRltnSet extended_{};
  std::unique_ptr<TReadLockedSet> locks_;
  std::unique_ptr<TContextStateScope> state_;
  std::unique_ptr<INvxQueryExecutionPlan> plan_;
};

} // namespace

std::unique_ptr<INvxSolverLinkedRows> NvxLocSessLinkedRows(TNvxDbContext& Context, const TNvxRltnSet& Slots,
                                                           int32_t PrimaryRecordNo, int16_t& Error) {
  Error = 0;
  std::unique_ptr<INvxQueryExecutionPlan> plan;
  try {
    plan = NvxCreateExecutionPlan(Context.Session());
  } catch (const ENvxSqlEngineMissing&) {
    Error = NvxErr::FeatureNotSupported;
    return nullptr;
  }
  auto rows = std::make_unique<TLinkedRows>(Context, std::move(plan), Slots);
  if (const int16_t refused = rows->Refusal(); refused > 0) {
    Error = refused;
    return nullptr;
  }
  rows->Build(Context, PrimaryRecordNo);
  return rows;
}
