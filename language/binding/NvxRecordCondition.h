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
//
// Comparisons of a number, Float or date column with number or date
// constants, and of a text column with a text constant, take a shortcut
// (NvxRecordConditionShortcuts.cpp): the field is read straight from the
// record's bytes into a plain number or text, without a tagged value, and
// ordered by the same rules as the evaluator's comparison; wildcard patterns
// and "contains" run on the stored single-byte text when every character of
// the pattern has a code page 1252 byte.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxServicesSlots.h"
#include "storage/NvxSolver.h"

class TNvxCoreSolver;
class TNvxDecodedCondition;
class TNvxRelation;
class TNvxServices;

class TNvxRecordCondition final : public TNvxRecordTest {
public:
  // The test of Code (a condition with its skip markers) on records of
  // Relation in Slot, or nullptr when the condition is not covered.
  static std::unique_ptr<TNvxRecordCondition> Make(TNvxCoreSolver& Solver, const std::string& Code, TNvxRltnIdx Slot,
                                                   TNvxRelation& Relation);
  ~TNvxRecordCondition() override;

  int32_t Decide(const uint8_t* Record) override;
  void DecideRun(const uint8_t* First, int32_t Count, int32_t Stride, int8_t* Decisions) override;

private:
  // An operand: a constant, or a stored column read from the record.
  struct TOperand {
    const TNvxVariant* Constant = nullptr;
    int16_t ColumnType = 0;
    int32_t Offset = 0;
    int16_t Size = 0;
    bool HasNullFlag = false;
    uint16_t NullKind = 0; // the kind a null reads as without strict typing (0: Nothing)
    int32_t InPlaceCapacity = 0; // a text read in place: its field's length byte form holds this many bytes
  };
  // A number as the comparison orders it: Integer and Date values by their
  // integer, Float values as doubles.
  struct TNumber {
    bool IsReal = false;
    int64_t Integer = 0;
    double Real = 0;
  };
  // How a comparison is decided: by tagged values, or by a shortcut.
  enum class TShortcut : uint8_t { None, Number, Text, Pattern };
  struct TTest {
    enum class TKind : uint8_t { Or, And, Not, Compare };
    TKind Kind = TKind::Compare;
    uint8_t Operator = 0;
    std::vector<int32_t> Children;   // Or, And: the tests; Not: the one negated
    int32_t Operands[3] = {-1, -1, -1}; // Compare: places in operands_ (left, right, upper)
    TShortcut Shortcut = TShortcut::None;
    // Number, Text with an operator other than "from ... upto": bit k set
    // where the operator holds for the order k of the left value.
    uint8_t HoldingOrders = 0;
    bool HoldsFor(int16_t Order) const noexcept { return ((HoldingOrders >> Order) & 1u) != 0; }
    TNumber Bounds[2];   // Number: the right constant and the upper one
    std::string Pattern; // Pattern: the right constant in code page 1252
  };

  // A condition that is one comparison of a Float column stored as a double
  // with number constants (the usual filter): a run decides it by a loop of
  // its own, the field read in place.
  struct TRealComparison {
    int32_t Offset = 0;
    int32_t FlagAt = -1; // the null-flag byte; -1 for a field without one
    uint8_t Operator = 0;
    uint8_t HoldingOrders = 0;
    double Low = 0;
    double High = 0;
  };

  TNvxRecordCondition(TNvxCoreSolver& Solver, std::unique_ptr<TNvxDecodedCondition> Condition, int16_t Level);
  bool TakeTest(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place);
  bool TakeOperand(TNvxRelation& Relation, TNvxRltnIdx Slot, int32_t Index, int32_t& Place);
  // 0 true, 1 false, -1 undecided: DecideTest chooses by the test's kind (and
  // a comparison's shortcut) among the others.
  int32_t DecideTest(const uint8_t* Record, int32_t Index);
  int32_t DecideByValues(const uint8_t* Record, const TTest& Test);
  int32_t DecideNot(const uint8_t* Record, const TTest& Test);
  int32_t DecideList(const uint8_t* Record, const TTest& Test);
  const TNvxVariant* Value(const uint8_t* Record, int32_t Place);
  // A single-byte text column's value as NvxFieldToVariant gives it, in the
  // room Value and the scratch texts already have.
  void ReadAnsiText(const uint8_t* Record, const TOperand& Operand, TNvxVariant& Value);

  // ---- shortcuts (NvxRecordConditionShortcuts.cpp)
  void ChooseShortcut(TTest& Test);
  bool TakeNumberBound(const TOperand& Operand, TNumber& Bound) const;
  bool TakePattern(const TNvxVariant& Constant, std::string& Pattern) const;
  // The TRealComparison of the root test, where it is one.
  std::optional<TRealComparison> RealComparisonOfRoot() const;
  // 0 true, 1 false.
  int32_t DecideNumber(const uint8_t* Record, const TTest& Test);
  static int32_t DecideReal(const uint8_t* Record, const TRealComparison& Test, bool Strict);
  int32_t DecideText(const uint8_t* Record, const TTest& Test);
  int32_t DecidePattern(const uint8_t* Record, const TTest& Test);
  // The field's number; false for a null.
  bool ReadNumber(const uint8_t* Record, const TOperand& Operand, TNumber& Number) const;
  // ReadNumber of an Integer or Date column.
  bool ReadWholeNumber(const uint8_t* Record, const TOperand& Operand, TNumber& Number) const;
  // The field's text into stored_ (and text_ when Wide); false for a null.
  bool ReadText(const uint8_t* Record, const TOperand& Operand, bool Wide);

  TNvxCoreSolver& solver_;
  std::unique_ptr<TNvxDecodedCondition> condition_; // owns the constants the operands point to
  int16_t level_;
  TNvxServices* services_ = nullptr; // the evaluator's, resolved once for the walk (compare flags, collation)
  bool strict_ = false;              // the evaluator's typing mode, fixed for the walk
  std::vector<TTest> tests_;
  std::vector<TOperand> operands_;
  std::vector<TNvxVariant> values_; // a column operand's value, kept so a text reuses its room
  std::string bytes_;
  std::string_view stored_; // a single-byte text as ReadText found it: in the record or in bytes_
  std::u16string text_;
  std::array<char16_t, 256> ansi_{}; // code page 1252 to UTF-16
  int32_t root_ = -1;
  std::optional<TRealComparison> realRoot_;
};
