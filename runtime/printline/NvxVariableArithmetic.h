#pragma once
// TNvxVariableArithmetic: a code that is one operation (+ - * / div mod) on
// two operands, each a variable (a single variable or a statistic) or a
// number constant, such as a print item's "G_alt mod 100000" or the value of
// "!BMenge = BMenge + Sum(Menge)": read once, then computed on the variables'
// values as the evaluator computes it, without walking the code.
//
// It hands back (Compute gives false) whatever it cannot compute exactly as
// the evaluator: an operand that is a formula or an array, a value that is
// no Integer or Real, and every failure of the operation (overflow, division
// by zero), which the evaluator then meets and reports itself. Reading a
// variable has no effect, so the evaluator running the code after a hand-back
// gives what it always gives.

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/NvxVariant.h"

class TNvxCoreVariables;
class TNvxSolverBase;

class TNvxVariableArithmetic {
public:
  // The operation standing at Start (1-based) in Code; End: the position
  // just past it. nullopt for any other code; what follows the operation
  // (which may bind to the right operand) is the caller's to check.
  static std::optional<TNvxVariableArithmetic> Read(std::string_view Code, int32_t Start, int32_t& End);

  // Value := the operation's result on the variables' values now; false
  // (Value then undefined) to leave the code to the evaluator.
  bool Compute(TNvxSolverBase& Solver, TNvxCoreVariables& Store, TNvxVariant& Value) const;

private:
  struct TOperand {
    bool IsVariable = false;
    uint16_t Number = 0;   // the variable's
    TNvxVariant Constant;  // or the constant
  };
  static bool ReadOperand(std::string_view Code, int32_t& Pos, TOperand& Operand);
  static const TNvxVariant* ValueOf(const TOperand& Operand, TNvxCoreVariables& Store);
  bool IntegerResult(int64_t Left, int64_t Right, int64_t& Result) const;

  TOperand left_;
  TOperand right_;
  uint8_t operator_ = 0; // the operator's byte (NvxCode)
};
