// ":System": the session's tables and SQL: marks, flushing, statements.

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/system/NvxEasySystem.h"
#include "sql/command/NvxStatement.h"

namespace {

constexpr int16_t kSessionDetail = -9999;
constexpr char kSqlResultAccessor[] = "OpenSql_Result";

} // namespace

TNvxDbContext* TSystemEasyObject::Context() const {
  TNvxLocalSession* session = Session();
  TNvxCoreSolver* solver = session != nullptr ? TNvxCoreSolver::Of(session->Solver()) : nullptr;
  return solver != nullptr ? solver->CurrentContext() : nullptr;
}

TNvxAccessor* TSystemEasyObject::SlotAccessor(int64_t Slot) const {
  TNvxDbContext* context = Context();
  if (context == nullptr || Slot < 1 || Slot > kNvxLastSlot) return nullptr;
  return context->AccessorBySlot(static_cast<TNvxRltnIdx>(Slot));
}

int16_t TSystemEasyObject::Mark(TUserStack& Stack, bool First) {
  int64_t recordNo = 0;
  TNvxAccessor* accessor = extMode_ ? SlotAccessor(Stack[2].Int64()) : nullptr;
  if (accessor != nullptr) {
    const TNvxBookmarkList& marks = accessor->Marks();
    int32_t index = marks.FirstIndex();
    if (!First) {
      const int32_t after = marks.IndexOf(static_cast<int32_t>(Stack[3].Int64()));
      index = after < 0 ? -1 : marks.NextIndex(after);
    }
    if (index >= 0) recordNo = marks.Items(index);
  }
  Stack[0].SetInt64(recordNo);
  return 0;
}

int16_t TSystemEasyObject::Flush(TUserStack& Stack) {
  TNvxLocalSession* session = Session();
  bool flushed = session != nullptr;
  if (session != nullptr) {
    TNvxRltnSet open;
    session->GetOpenSlots(open);
    for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot) {
      if (!RltnSetContains(open, slot)) continue;
      if (TNvxRelation* relation = session->RelationBySlot(slot)) flushed = relation->Flush(true).Ok() && flushed;
    }
  }
  Stack[0].SetInt64(flushed ? 1 : 0);
  return 0;
}

int16_t TSystemEasyObject::RunSql(TUserStack& Stack, bool WithResult) {
  TUserStackCell& result = Stack[0];
  result.SetInt64(0);
  TNvxLocalSession* session = Session();
  if (!extMode_ || session == nullptr) return 0;
  auto statement = std::make_unique<TNvxStatement>(*session);
  int32_t outcome = statement->Parse(Stack.Text(2));
  if (outcome >= 0) outcome = statement->Prepare();
  if (outcome >= 0) outcome = statement->Execute();
  if (outcome < 0) {
    result.SetInt64(WithResult ? 0 : -1);
    return Fail(kSessionDetail, session->Services().GetErrorText());
  }
  const TNvxRltnIdx slot = statement->ResultSlot();
  TNvxDbContext* context = Context();
  if (slot > 0 && context != nullptr && context->AccessorBySlot(slot) == nullptr)
    context->AddAccessor(NvxCreatePositionedAccessor(*session, slot, kSqlResultAccessor));
  result.SetInt64(WithResult ? slot : outcome);
  if (slot > 0) statements_.push_back(std::move(statement));
  return 0;
}
