// The cursor's SQL filter: the SQL engine parses a search condition, binds it
// to the cursor's accessor and prints it as native text (its literals and
// names through the seam's quoting routines), which becomes the condition
// filter.

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxSolver.h"

namespace {

// Strict typing of the evaluator while the filter's text is compiled and run.
class TStrictTyping {
public:
  explicit TStrictTyping(TNvxSolver* Solver) : solver_(Solver), saved_(Solver != nullptr && Solver->SetStrictTyping(true)) {}
  ~TStrictTyping() {
    if (solver_ != nullptr) solver_->SetStrictTyping(saved_);
  }
  TStrictTyping(const TStrictTyping&) = delete;
  TStrictTyping& operator=(const TStrictTyping&) = delete;

private:
  TNvxSolver* solver_;
  bool saved_;
};

uint8_t WalkFlags(uint16_t Flags) noexcept {
  uint8_t flags = 1;
  if ((Flags & TNvxCursor::kIgnoreCase) != 0) flags |= 2;
  if ((Flags & TNvxCursor::kPrefixMatch) != 0) flags |= 4;
  return flags;
}

} // namespace

TNvxResult TNvxCursor::SetSqlFilter(std::u16string_view Text, uint16_t Flags) {
  TNvxServices& services = session_.Services();
  try {
    TNvxDbContext context(session_, 0);
    context.AddBorrowedAccessor(*accessor_);
    std::unique_ptr<INvxSqlParser> parser = NvxCreateSqlParser();
    parser->SetText(Text);
    std::unique_ptr<INvxSearchCondition> condition = parser->ParseConditionText(session_);
    condition->Simplify();
    condition->WalkNodes(context, WalkFlags(Flags));
    const std::u16string native = condition->ToNativeText();
    context.Detach();
    const TStrictTyping strict(session_.Solver());
    const TNvxCursorResult filtered = SetFilterText(native, Flags);
    if (filtered == TNvxCursorResult::Ok) return TNvxResult::Success();
    // The compile or the marking recorded its engine error; hand back that one.
    const int16_t recorded = services.ErrorCode();
    return recorded < 0 ? TNvxResult::FromRaw(recorded) : TNvxResult::Error(NvxErr::IncompleteExpression);
  } catch (const ENvxEngine& e) {
    return services.Fail(e.Code(), NvxWideToAnsi(e.Description()));
  } catch (const ESqlParser& e) {
    services.SetCompileError(static_cast<int16_t>(e.Code()), e.Text(), true, e.LineText(),
                             static_cast<uint16_t>(e.Position()));
    return TNvxResult::Error(static_cast<int16_t>(e.Code()));
  } catch (const std::exception& e) {
    return services.Fail(NvxErr::ExceptionOccurred, e.what());
  }
}
