/*
 * Compiles a condition text and evaluates it against one accessor's current record. Compile must
 * succeed before Holds is called; it installs a context in the solver that the destructor takes
 * out again.
 */
#include "api/external/NvxExtCondition.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"

namespace nvx::external {
namespace {

constexpr uint8_t kFullTest = 3;

} // namespace

TNvxExtCondition::TNvxExtCondition(TNvxLocalSession& Session, TNvxAccessor& Accessor)
    : session_(Session), accessor_(Accessor) {}

// Without a context, Compile had nothing to test or failed, so nothing was swapped. Otherwise the
// old context returns before the borrowed accessor is detached.
TNvxExtCondition::~TNvxExtCondition() {
  if (!context_) return;
  solver_->SwapContext(previous_);
  context_->Detach();
}

int16_t TNvxExtCondition::Compile(std::string_view Text) {
  if (Text.empty()) return 0;
  TNvxCoder* coder = session_.Coder();
  solver_ = session_.Solver();
  if (coder == nullptr || solver_ == nullptr)
    return session_.Services().Fail(NvxErr::FeatureNotSupported, {}).ErrorNumber();
  TNvxRltnSet used{};
  if (coder->CompileInSession(0, accessor_.Slot(), NvxAnsiToWide(Text), used, code_) < 0) {
    const int16_t recorded = static_cast<int16_t>(-session_.Services().ErrorCode());
    // Zero would read as success, so a compiler failure that recorded no error becomes a syntax
    // error.
    return recorded != 0 ? recorded : session_.Services().Fail(NvxErr::SyntaxError, std::string(Text)).ErrorNumber();
  }
  if (!RltnSetIsSubset(used, RltnSetOf(accessor_.Slot())))
    return session_.Services().Fail(NvxErr::InvalidSearchCondition, std::string(Text)).ErrorNumber();
  context_ = std::make_unique<TNvxDbContext>(session_, 0);
  context_->AddBorrowedAccessor(accessor_);
  previous_ = solver_->SwapContext(context_.get());
  return 0;
}

bool TNvxExtCondition::Holds(int16_t& Error) {
  Error = 0;
  // An empty condition has no code, and solver_ is still null, so this must come first.
  if (code_.empty()) return true;
  uint16_t levels = 0;
  return solver_->EvaluateCondition(0, code_, levels, Error, kFullTest);
}

} // namespace nvx::external
