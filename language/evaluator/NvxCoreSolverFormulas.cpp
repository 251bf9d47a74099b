// Reading a formula variable ("G_Neu=<expression>"): its definition runs
// from a copy kept beside the formula (TNvxKeptCode, with its decoded form),
// made again when the definition's generation changed, instead of a fresh
// copy looked up in the evaluator's cache on every read. The walker reads it
// as ExecuteGuarded runs it; the decoded form reads it inline, as a nested
// run would, where the definition has no call and reads no further formula.

#include "foundation/NvxDynArray.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxKeptCode.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"

namespace {

// The evaluator's form of a definition: its kept code.
struct TKeptDefinition : TNvxFormulaForm {
  explicit TKeptDefinition(std::string_view Definition) : Code(Definition) {}
  TNvxKeptCode Code;
};

// Stack a decoded formula read wants left (beyond the reserve StackSpaceLeft keeps).
constexpr int32_t kFormulaStackReserve = 20000;

} // namespace

std::shared_ptr<TNvxKeptCode> TNvxCoreSolver::KeptDefinition(TNvxDefVariable& Formula) {
  auto kept = std::static_pointer_cast<TKeptDefinition>(Formula.KeptForm());
  if (kept == nullptr) {
    kept = std::make_shared<TKeptDefinition>(Formula.Definition());
    Formula.KeepForm(kept);
  }
  // Shares the form's ownership: a read outlives a redefinition during it.
  return {kept, &kept->Code};
}

int16_t TNvxCoreSolver::ReadFormula(TNvxDefVariable& Formula, int16_t& Level, TNvxVariant& Value) {
  Level = 0;
  const std::shared_ptr<TNvxKeptCode> kept = KeptDefinition(Formula);
  // The definition's reads and calls are its own, not those of a statement the walker replays.
  const TNvxScopedValue<size_t> next(replayNext_, 0), end(replayEnd_, 0);
  const TNvxScopedValue<size_t> nextRead(readNext_, 0), endRead(readEnd_, 0);
  const int16_t result = ExecuteKept(*kept, mode_, Level, Value);
  return static_cast<int16_t>(result < 0 ? -result : result);
}

bool TNvxCoreSolver::ReadDecodedFormula(uint16_t Number, TNvxVariant& Value) {
  if (readingFormula_ || store_->Owner() != this) return false; // a formula in a formula: the walker's rules
  TNvxVariable* variable = store_->GetVariable(Number);
  TNvxDefVariable* formula = variable != nullptr ? variable->AsFormula() : nullptr;
  if (formula == nullptr) return false;
  const std::shared_ptr<TNvxKeptCode> kept = KeptDefinition(*formula);
  kept->Enter();
  const TNvxScopeExit leave([&] { kept->Leave(); });
  const TNvxDecodedCode* definition = kept->Decoded(1);
  if (definition == nullptr || definition->HasCalls()) return false;
  const TNvxDecodedStatement& statement = definition->Statement(definition->Root());
  // Only what the walker reads whole as one expression ("2 + 3 4" is its error).
  if (statement.Kind != TNvxDecodedStatement::TKind::Value ||
      statement.End <= static_cast<int32_t>(kept->Code().size()))
    return false;
  if (nesting_ + definition->Depth() + kDecodedNestingReserve > kMaxNesting ||
      StackSpaceLeft() < kFormulaStackReserve)
    return false;
  // As ExecuteGuarded runs it: its own level from 0, for no object; its reads are not the statement's.
  const uint16_t outer = dependencyLevel_;
  dependencyLevel_ = 0;
  const TNvxScopedValue<int32_t> object(currentObject_, 0);
  const TNvxScopedValue<bool> unlogged(logReads_, false);
  const TNvxScopedValue<bool> reading(readingFormula_, true);
  frame_.Invalidate(); // the frame holds the places of the statement's code
  const bool read = EvalDecoded(*definition, statement.Expression, Value) && !Value.IsEmpty() && !Failed();
  frame_.Invalidate();
  const uint16_t level = dependencyLevel_;
  dependencyLevel_ = outer;
  if (!read) return false;
  RaiseLevel(level);
  return true;
}
