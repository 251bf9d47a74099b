/*
 * Encodes one call as group byte, number byte and, only when there are arguments, a bracketed list
 * of constants, then executes that code on the caller's evaluator. Two scope guards alter the
 * evaluator's state for the run and restore it on every way out, a raised error included. Encoding
 * failures are raised before either guard exists.
 */
#include "sql/functions/NvxSqlBuiltinCall.h"

#include "foundation/NvxCodePage.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"

namespace {

// The evaluator's actions flag for one call: the built-ins that draw a GUID
// or a random number act only under it.
class TActionsAllowed {
public:
  explicit TActionsAllowed(TNvxSolverBase& Solver) : solver_(Solver), saved_(Solver.ActionsAllowed()) {
    solver_.SetActionsAllowed(true);
  }
  ~TActionsAllowed() { solver_.SetActionsAllowed(saved_); }
  TActionsAllowed(const TActionsAllowed&) = delete;
  TActionsAllowed& operator=(const TActionsAllowed&) = delete;

private:
  TNvxSolverBase& solver_;
  bool saved_;
};

// The evaluator's context for one call.
class TContextSwap {
public:
  TContextSwap(TNvxSolverBase& Solver, TNvxDbContext* Context)
      : solver_(Solver), saved_(Context != nullptr ? Solver.SwapContext(Context) : nullptr), swapped_(Context != nullptr) {}
  ~TContextSwap() {
    if (swapped_) solver_.SwapContext(saved_);
  }
  TContextSwap(const TContextSwap&) = delete;
  TContextSwap& operator=(const TContextSwap&) = delete;

private:
  TNvxSolverBase& solver_;
  TNvxDbContext* saved_;
  // Kept apart from saved_, because a null saved_ can also be the real previous context, which
  // then has to be put back.
  bool swapped_;
};

constexpr uint8_t kRunPass = 3;

} // namespace

void NvxSqlCallBuiltin(TNvxSolverBase& Solver, uint8_t Group, uint8_t Number, std::span<const TNvxVariant> Arguments,
                       TNvxVariant& Result, TNvxDbContext* Context) {
  std::string code;
  EmitByte(code, Group);
  EmitByte(code, Number);
  if (!Arguments.empty()) {
    EmitByte(code, NvxCode::Open);
    for (size_t i = 0; i < Arguments.size(); ++i) {
      if (i > 0) EmitByte(code, NvxCode::And);
      const size_t before = code.size();
      if (const int16_t error = EmitConstant(code, Arguments[i]); error != 0) NvxRaiseSqlError(error);
      // A constant that adds no bytes would leave an empty place between the separators, so an
      // unchanged length counts as a kind that cannot be encoded.
      if (code.size() == before) NvxRaiseSqlError(NvxErr::TypeMismatch, EasyTypeName(Arguments[i].Kind()));
    }
    EmitByte(code, NvxCode::Close);
  }
  const TActionsAllowed actions(Solver);
  // Destroyed in reverse order: the context goes back first, then the actions flag.
  const TContextSwap context(Solver, Context);
  uint16_t level = 0;
  int32_t position = 1;
  Result.Clear();
  const int16_t error = Solver.Execute(0, code, level, Result, kRunPass, position);
  if (error > 0) NvxRaiseSqlError(error, Solver.ErrorText);
}
