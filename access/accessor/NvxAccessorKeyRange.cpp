// The accessor's side of the session's foreign-key rules: a temporary accessor
// walks the child records in a key range of their index (TNvxKeyRangeWalk).

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"

namespace {

bool IsNoRecord(const TNvxResult& Result) { return Result == TNvxResult::Error(NvxErr::RecordNotFound); }

} // namespace

TNvxResult NvxWalkKeyRange(TNvxLocalSession& Session, const TNvxKeyRangeWalk& Walk) {
  TNvxServices& services = Session.Services();
  TNvxAccessor children(Session.Handle(), Walk.Slot, Walk.AccessorName);
  if (const TNvxResult path = children.SetAccessPath(kNvxIndexPath, Walk.Index); path.Failed()) return path;
  // An index whose keys are not the rule's is none for the rule.
  if (static_cast<size_t>(children.KeySize()) != Walk.Low.size())
    return services.Fail(NvxErr::IndexNotPresent, Walk.RuleName);
  children.SetKeyRange(Walk.Low.data(), Walk.High.data());

  if (Walk.Action == TNvxKeyRangeWalk::TAction::Probe) {
    const TNvxResult first = children.First();
    if (first.Ok()) return services.Fail(NvxErr::IntegrityRuleViolated, Walk.RuleName);
    return IsNoRecord(first) ? TNvxResult::Success() : first;
  }

  TNvxRelation& child = children.Relation();
  const TNvxRelationLock lock(child, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return services.Fail(lock.Result().ErrorNumber(), Walk.RuleName);
  const TNvxNumberResult count = children.RecordCount();
  if (count.Failed()) return services.Fail(count.Status().ErrorNumber(), Walk.RuleName);
  // At most as many rounds as children were found: a child whose key stays
  // in the range after its change is not taken again and again.
  TNvxResult result = TNvxResult::Success();
  for (int32_t round = 0; round < count.Value() && result.Ok(); ++round) {
    result = children.First();
    if (IsNoRecord(result)) return TNvxResult::Success();
    if (result.Failed()) break;
    if (Walk.Action == TNvxKeyRangeWalk::TAction::Delete) {
      result = children.Delete();
      continue;
    }
    result = children.Edit();
    for (size_t i = 0; i < Walk.Columns.size() && result.Ok(); ++i)
      result = children.SetColumnValue(Walk.Columns[i], Walk.Values[i]);
    if (result.Ok()) result = children.Post();
    if (result.Failed()) children.Cancel();
  }
  if (result.Failed()) return services.Fail(result.ErrorNumber(), Walk.RuleName);
  return TNvxResult::Success();
}
