#pragma once
// TNvxDecodedCondition: a condition's byte code (or-lists of and-lists of
// units: "not", a bracketed condition, a comparison) read once into a tree
// whose comparisons hold their operands in decoded form (TNvxDecodedCode).
// It stands beside the reference walker (NvxCoreSolverConditions.cpp) for
// the conditions it covers, in the run pass only; Translate gives nullptr for
// any other:
//   - an and or or whose right operand has no skip marker yet (the walker's
//     first run inserts them; the code with its markers is translated anew);
//   - "in" with the all marker, or with an element the decoded form of codes
//     does not cover (an embedded list's elements are decoded one by one);
//   - an operand the decoded form of codes does not cover, or that is not a
//     plain expression (an assignment, NLoop);
//   - damaged code, or bytes left after the condition (the walker reports them).

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "language/evaluator/NvxDecodedCache.h"
#include "language/evaluator/NvxDecodedCode.h"

struct TNvxDecodedTest {
  enum class TKind : uint8_t { Or, And, Not, Compare };
  TKind Kind = TKind::Compare;
  uint8_t Operator = 0;   // TKind::Compare: the comparison byte (139: none, a value alone)
  int32_t First = 0;      // Or, And: the first of Count entries in the child list; Not: the test negated
  int32_t Count = 0;
  std::array<int32_t, 3> Operands{-1, -1, -1}; // TKind::Compare: left, right, upper (From ... upto)
  // "in" an embedded list: its elements, operands First.. of the condition.
  int32_t ElementFirst = 0;
  int32_t ElementCount = 0;
};

// What the evaluator last found about the formulas an operand reads (that
// running them twice has no effect twice), with what it found it for: the
// variable store, its slots' generation (the same variables in the same
// slots) and the definition generation of each formula the operand reads,
// in the order the operand names them.
struct TNvxFormulaCheck {
  const void* Store = nullptr;
  uint64_t SlotsGeneration = 0;
  std::vector<uint64_t> Definitions;
  bool WithoutEffects = false;
};

class TNvxDecodedCondition {
public:
  static constexpr uint8_t kNoOperator = 139;

  // The condition from Start (1: the whole code), or nullptr when it is not
  // covered. WithCalls: operands may call procedures (for callers that run
  // only procedures without effects; the evaluator's own decoding refuses them).
  static std::unique_ptr<TNvxDecodedCondition> Translate(std::string_view Code, int32_t Start,
                                                         bool WithCalls = false);

  int32_t Root() const noexcept { return root_; }
  const TNvxDecodedTest& Test(int32_t Index) const noexcept { return tests_[static_cast<size_t>(Index)]; }
  // Child K (from 0) of an and or or.
  int32_t Child(const TNvxDecodedTest& List, int32_t K) const noexcept {
    return children_[static_cast<size_t>(List.First + K)];
  }
  const TNvxDecodedCode& Operand(int32_t Index) const noexcept { return *operands_[static_cast<size_t>(Index)]; }
  // Where operand Index starts in the condition's code (1-based); 0 for an
  // element of an embedded list, whose code is the list's own.
  int32_t OperandStart(int32_t Index) const noexcept { return starts_[static_cast<size_t>(Index)]; }
  // Levels of nesting the walker would go through at most (units and the
  // operands' factors), so that a run refuses where the walker would stop.
  int32_t Depth() const noexcept { return depth_; }
  // The check kept for operand Index (empty until one is kept); the
  // evaluator's own note, so it may change on a condition it only reads.
  TNvxFormulaCheck& FormulaCheck(int32_t Index) const {
    if (formulaChecks_.size() < operands_.size()) formulaChecks_.resize(operands_.size());
    return formulaChecks_[static_cast<size_t>(Index)];
  }

private:
  friend class TNvxConditionTranslator;
  std::vector<TNvxDecodedTest> tests_;
  std::vector<int32_t> children_;
  std::vector<std::unique_ptr<TNvxDecodedCode>> operands_;
  std::vector<int32_t> starts_; // by operand
  int32_t root_ = -1;
  int32_t depth_ = 0;
  mutable std::vector<TNvxFormulaCheck> formulaChecks_;
};

// The decoded conditions an evaluator ran.
class TNvxDecodedConditionCache : public TNvxDecodedCacheOf<TNvxDecodedCondition> {};
