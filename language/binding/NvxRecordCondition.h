#pragma once
// TNvxRecordCondition: a filter condition decided on record images, made once
// for a walk over one relation's records. It covers and, or and not over
// comparisons of a stored column of the walked relation with constants
// ("<", "<=", "=", "<>", ">=", ">", "like", "contains", "similar", "from ...
// upto", a column alone); any other condition gets no test and stays the
// evaluator's for every record.
//
// A record is decided as the evaluator's decoded condition decides it: the
// column's value as a field read gives it (a null is Nothing with strict
// typing, else its kind's zero value), compared by the evaluator's own
// comparison with the session's compare flags, with the same short circuit.
// Where that comparison fails (a kind mismatch), or a value is of a kind the
// decoded condition hands back, the record stays undecided and the caller
// asks the evaluator, which reports what it reports. The levels a condition
// depends on are not computed: a walk that needs them has no use for a test.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxServicesSlots.h"
#include "storage/NvxSolver.h"

class TNvxCoreSolver;
class TNvxDecodedCondition;
class TNvxRelation;

class TNvxRecordCondition final : public TNvxRecordTest {
public:
  // The test of Code (a condition with its skip markers) on records of
  // Relation in Slot, or nullptr when the condition is not covered.
  static std::unique_ptr<TNvxRecordCondition> Make(TNvxCoreSolver& Solver, const std::string& Code, TNvxRltnIdx Slot,
                                                   TNvxRelation& Relation);
  ~TNvxRecordCondition() override;

  int32_t Decide(const uint8_t* Record) override;

private:
  // An operand: a constant, or a stored column read from the record.
  struct TOperand {
    const TNvxVariant* Constant = nullptr;
    int16_t ColumnType = 0;
    int32_t Offset = 0;
    int16_t Size = 0;
    bool HasNullFlag = false;
    uint16_t NullKind = 0; // the kind a null reads as without strict typing (0: Nothing)
  };
  struct TTest {
    enum class TKind : uint8_t { Or, And, Not, Compare };
    TKind Kind = TKind::Compare;
    uint8_t Operator = 0;
    std::vector<int32_t> Children;   // Or, And: the tests; Not: the one negated
    int32_t Operands[3] = {-1, -1, -1}; // Compare: places in operands_ (left, right, upper)
  };

  TNvxRecordCondition(TNvxCoreSolver& Solver, std::unique_ptr<TNvxDecodedCondition> Condition, int16_t Level);
  bool TakeTest(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place);
  bool TakeOperand(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place);
  // 0 true, 1 false, -1 undecided.
  int32_t DecideTest(const uint8_t* Record, int32_t Index);
  const TNvxVariant* Value(const uint8_t* Record, int32_t Place);
  // A single-byte text column's value as NvxFieldToVariant gives it, in the
  // room Value and the scratch texts already have.
  void ReadAnsiText(const uint8_t* Record, const TOperand& Operand, TNvxVariant& Value);

  TNvxCoreSolver& solver_;
  std::unique_ptr<TNvxDecodedCondition> condition_; // owns the constants the operands point to
  int16_t level_;
  std::vector<TTest> tests_;
  std::vector<TOperand> operands_;
  std::vector<TNvxVariant> values_; // a column operand's value, kept so a text reuses its room
  std::string bytes_;
  std::u16string text_;
  std::array<char16_t, 256> ansi_{}; // code page 1252 to UTF-16
  int32_t root_ = -1;
};
