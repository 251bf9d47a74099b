// Deciding a condition in its decoded form (NvxDecodedCondition.h) in the run
// pass. It mirrors the reference walker's EvalList, EvalUnit and
// EvalComparison outside the table mode: the same truth, the same level pair,
// the same short circuit over the skip markers. It reports no error itself:
// an operand the typed paths hand back, a value missing, a comparison that
// fails, or an exception hands the whole condition to the walker, which then
// decides it from its first byte. An operand that only its own decoded form
// hands back runs through Execute from its place, as the walker runs it. The
// operands are expressions without effects (no assignment, no action), so
// deciding again changes nothing.

#include <algorithm>

#include "foundation/NvxDynArray.h"
#include "language/evaluator/NvxConditionTruth.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxServices.h"

namespace {

using NvxConditionTruth::kFalse;
using NvxConditionTruth::kTrue;
using NvxConditionTruth::HighByte;
using NvxConditionTruth::LowByte;
using NvxConditionTruth::MakePair;

// Every formula variable Operand reads has a definition whose decoded form
// calls no procedure and reads no further formula, so running it once here
// and again in the walker (when the condition is handed back) has no effect
// twice. Definitions the decoded form does not cover count as acting.
bool FormulasWithoutEffects(const TNvxDecodedCode& Operand, TNvxCoreVariables& Store, TNvxDecodedCache& Decoded,
                            bool Keep) {
  for (const uint16_t number : Operand.Variables()) {
    const TNvxVariable* variable = Store.GetVariable(number);
    const TNvxDefVariable* formula = variable != nullptr ? variable->AsFormula() : nullptr;
    if (formula == nullptr) continue;
    const TNvxDecodedCode* definition = Decoded.Find(formula->Definition(), 1, Keep);
    if (definition == nullptr || definition->HasCalls()) return false;
    for (const uint16_t inner : definition->Variables()) {
      const TNvxVariable* read = Store.GetVariable(inner);
      if (read == nullptr || read->AsFormula() != nullptr) return false;
    }
  }
  return true;
}

// The definition generations of the formulas Operand reads, in its order,
// compared with Kept (Update: Kept takes them instead). Equal generations in
// the same slots mean the same definitions, so the answer kept holds.
bool SameDefinitions(const TNvxDecodedCode& Operand, TNvxCoreVariables& Store, std::vector<uint64_t>& Kept,
                     bool Update) {
  if (Update) Kept.clear();
  size_t k = 0;
  for (const uint16_t number : Operand.Variables()) {
    const TNvxVariable* variable = Store.GetVariable(number);
    const TNvxDefVariable* formula = variable != nullptr ? variable->AsFormula() : nullptr;
    if (formula == nullptr) continue;
    if (Update) Kept.push_back(formula->DefinitionGeneration());
    else if (k >= Kept.size() || Kept[k] != formula->DefinitionGeneration()) return false;
    ++k;
  }
  return k == Kept.size();
}

// FormulasWithoutEffects for operand Index of Condition, answered again only
// when the store's slots or a formula's definition changed since.
bool KeptFormulasWithoutEffects(const TNvxDecodedCondition& Condition, int32_t Index, TNvxCoreVariables& Store,
                                TNvxDecodedCache& Decoded, bool Keep) {
  TNvxFormulaCheck& check = Condition.FormulaCheck(Index);
  const TNvxDecodedCode& operand = Condition.Operand(Index);
  if (check.Store == &Store && check.SlotsGeneration == Store.SlotsGeneration() &&
      SameDefinitions(operand, Store, check.Definitions, false))
    return check.WithoutEffects;
  check.WithoutEffects = FormulasWithoutEffects(operand, Store, Decoded, Keep);
  check.Store = &Store;
  check.SlotsGeneration = Store.SlotsGeneration();
  (void)SameDefinitions(operand, Store, check.Definitions, true);
  return check.WithoutEffects;
}

} // namespace

bool TNvxCoreSolver::RunDecodedCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode, uint16_t& Levels,
                                         bool& Holds) {
  if (!preDecoded_ || TruthMode != kModeRun || testOnly_ || singleFactor_ || store_ == nullptr) return false;
  // Texts with swapped caret parts are the walker's.
  if (const TNvxServices* services = Services(); services != nullptr && services->SwapCaretText != 0) return false;
  if (!decodedConditions_) decodedConditions_ = std::make_unique<TNvxDecodedConditionCache>();
  const TNvxDecodedCondition* condition = decodedConditions_->Find(Code, 1, decodedRuns_ > 0);
  if (condition == nullptr) return false;
  if (nesting_ + condition->Depth() + kDecodedNestingReserve > kMaxNesting || StackSpaceLeft() < kDecodedStackReserve) return false;

  const TRunState saved = SaveRun();
  const TNvxScopeExit restore([&] { RestoreRun(saved); });
  code_ = &Code;
  mode_ = kModeRun;
  currentObject_ = ObjectHandle;
  // Runs nested in this one (a field computed by code) keep it in the cache.
  const TNvxScopedValue<int32_t> running(decodedRuns_, decodedRuns_ + 1);
  const uint16_t l0 = ContextIndexOfSlot(0);
  uint8_t truth = kFalse;
  uint16_t levels = 0;
  try {
    if (!DecideDecoded(*condition, condition->Root(), l0, truth, levels)) return false;
  } catch (...) {
    return false; // the walker meets it again and reports it
  }
  Levels = levels;
  Holds = truth == kTrue;
  return true;
}

bool TNvxCoreSolver::DecideDecoded(const TNvxDecodedCondition& Condition, int32_t Index, uint16_t L0, uint8_t& Truth,
                                   uint16_t& Levels) {
  using TKind = TNvxDecodedTest::TKind;
  const TNvxDecodedTest& test = Condition.Test(Index);
  switch (test.Kind) {
    case TKind::Compare: return DecideDecodedComparison(Condition, test, L0, Truth, Levels);
    case TKind::Not:
      if (!DecideDecoded(Condition, test.First, L0, Truth, Levels)) return false;
      Truth = Truth == kTrue ? kFalse : kTrue;
      Levels = MakePair(HighByte(Levels), LowByte(Levels));
      return true;
    case TKind::Or:
    case TKind::And: break;
  }
  const bool isOr = test.Kind == TKind::Or;
  const uint8_t decided = isOr ? kTrue : kFalse;
  if (!DecideDecoded(Condition, Condition.Child(test, 0), L0, Truth, Levels)) return false;
  for (int32_t k = 1; k < test.Count && Truth != decided; ++k) {
    uint8_t right = kFalse;
    uint16_t rightLevels = 0;
    if (!DecideDecoded(Condition, Condition.Child(test, k), L0, right, rightLevels)) return false;
    Truth = right; // the left one was not decided, so the right one decides
    const uint8_t f1 = LowByte(Levels), f2 = LowByte(rightLevels);
    Levels = isOr ? MakePair(std::max(f1, f2), std::min(HighByte(Levels), HighByte(rightLevels)))
                  : MakePair(std::min(f1, f2), std::max(f1, f2));
  }
  return true;
}

const TNvxVariant* TNvxCoreSolver::DecodedConditionOperand(const TNvxDecodedCode& Operand, TNvxVariant& Scratch,
                                                          uint16_t& Level) {
  // Each operand starts as Execute starts it; its variables are its own.
  dependencyLevel_ = 0;
  errorCode_ = 0;
  frame_.Invalidate();
  // A constant or a plain variable is compared where it lies.
  const TNvxVariant* value = DecodedOperand(Operand, Operand.Statement(Operand.Root()).Expression, Scratch);
  if (value == nullptr || Failed() || value->IsEmpty() || value->Kind() == kEasyTypeAny) return nullptr;
  Level = dependencyLevel_;
  return value;
}

bool TNvxCoreSolver::DecideDecodedComparison(const TNvxDecodedCondition& Condition, const TNvxDecodedTest& Test,
                                             uint16_t L0, uint8_t& Truth, uint16_t& Levels) {
  TNvxVariant scratch[3];
  const TNvxVariant none;
  const TNvxVariant* operands[3] = {&none, &none, &none};
  uint16_t levels[3] = {};
  for (size_t k = 0; k < 3 && Test.Operands[k] >= 0; ++k) {
    operands[k] = DecodedConditionOperand(Condition.Operand(Test.Operands[k]), scratch[k], levels[k]);
    if (operands[k] != nullptr) continue;
    // An operand its decoded form hands back (a formula variable, a
    // statistic) runs as the walker's comparison runs it, from its place in
    // the code, while the rest of the condition stays decoded. A failure is
    // still the walker's to report, from the condition's first byte.
    int32_t start = Condition.OperandStart(Test.Operands[k]);
    if (start <= 0 || code_ == nullptr) return false;
    if (!decoded_) decoded_ = std::make_unique<TNvxDecodedCache>();
    if (!KeptFormulasWithoutEffects(Condition, Test.Operands[k], *store_, *decoded_, decodedRuns_ > 0)) return false;
    scratch[k].Init();
    const int16_t error = Execute(currentObject_, *code_, levels[k], scratch[k], kModeRun, start);
    if (error != 0 || scratch[k].IsEmpty() || scratch[k].Kind() == kEasyTypeAny) return false;
    operands[k] = &scratch[k];
  }
  const uint16_t dependency = std::max({levels[0], levels[1], levels[2]});
  const int32_t decision =
      Test.Operator == NvxCode::In
          ? DecideDecodedIn(Condition, Test, *operands[0])
          : DecideComparison(Test.Operator, *operands[0], *operands[1],
                             Test.Operator == NvxCode::From ? operands[2] : nullptr, 0);
  if (decision < 0) return false;
  Truth = decision == kTrue ? kTrue : kFalse;
  Levels = Truth == kTrue ? MakePair(L0, dependency) : MakePair(dependency, L0);
  return true;
}

// "in" an embedded list, as DecideIn: the first element equal to Left
// decides; the elements' levels count for nothing. -1 to hand back.
int32_t TNvxCoreSolver::DecideDecodedIn(const TNvxDecodedCondition& Condition, const TNvxDecodedTest& Test,
                                        const TNvxVariant& Left) {
  for (int32_t k = 0; k < Test.ElementCount; ++k) {
    TNvxVariant scratch;
    uint16_t level = 0;
    const TNvxVariant* element = DecodedConditionOperand(Condition.Operand(Test.ElementFirst + k), scratch, level);
    if (element == nullptr) return -1;
    const int16_t order = CompareVariants(Left, *element, TNvxCollateFlags::None);
    if (order < 0) return -1;
    if (order == 2) return kTrue;
  }
  return kFalse;
}
