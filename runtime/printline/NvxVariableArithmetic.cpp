#include "runtime/printline/NvxVariableArithmetic.h"

#include <cstdint>

#include "language/evaluator/NvxDecodedIntegerProgram.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/variables/NvxVars.h"

namespace {

bool IsOperator(uint8_t Byte) {
  return Byte == NvxCode::Plus || Byte == NvxCode::Minus || Byte == NvxCode::Multiply || Byte == NvxCode::Divide ||
         Byte == NvxCode::Div || Byte == NvxCode::Mod;
}

bool IsNumberConstant(uint8_t Byte) {
  return Byte == NvxCode::ByteConst || Byte == NvxCode::WordConst || Byte == NvxCode::Int64Const ||
         Byte == NvxCode::RealConst;
}

bool IsNumber(const TNvxVariant& Value) {
  return Value.Kind() == kNvxVarInteger || Value.Kind() == kNvxVarReal;
}

uint8_t ByteAt(std::string_view Code, int32_t Pos) {
  return Pos >= 1 && Pos <= static_cast<int32_t>(Code.size()) ? static_cast<uint8_t>(Code[static_cast<size_t>(Pos - 1)])
                                                              : uint8_t{0};
}

} // namespace

bool TNvxVariableArithmetic::ReadOperand(std::string_view Code, int32_t& Pos, TOperand& Operand) {
  const uint8_t byte = ByteAt(Code, Pos);
  if (byte == NvxCode::Variable) {
    ++Pos;
    Operand.IsVariable = true;
    return ReadCodeWord(Code, Pos, Operand.Number) == 0;
  }
  return IsNumberConstant(byte) && ReadCodeConstant(Code, Pos, Operand.Constant) == 0 && IsNumber(Operand.Constant);
}

std::optional<TNvxVariableArithmetic> TNvxVariableArithmetic::Read(std::string_view Code, int32_t Start,
                                                                   int32_t& End) {
  TNvxVariableArithmetic arithmetic;
  int32_t pos = Start;
  if (!ReadOperand(Code, pos, arithmetic.left_)) return std::nullopt;
  arithmetic.operator_ = ByteAt(Code, pos);
  if (!IsOperator(arithmetic.operator_)) return std::nullopt;
  ++pos;
  if (!ReadOperand(Code, pos, arithmetic.right_)) return std::nullopt;
  // Two constants are no variable arithmetic; the evaluator's own forms take them.
  if (!arithmetic.left_.IsVariable && !arithmetic.right_.IsVariable) return std::nullopt;
  End = pos;
  return arithmetic;
}

// The value of Operand as the evaluator reads a variable that is no formula
// and no array (where it lies, not copied); nullptr when that is no number.
const TNvxVariant* TNvxVariableArithmetic::ValueOf(const TOperand& Operand, TNvxCoreVariables& Store) {
  if (!Operand.IsVariable) return &Operand.Constant;
  TNvxVariable* variable = Store.GetVariable(Operand.Number);
  if (variable == nullptr || variable->Kind() == kDefinedKind || variable->Kind() == kArrayKind) return nullptr;
  TNvxSingleVariable* single = variable->AsSingle();
  if (single == nullptr) return nullptr;
  single->Refresh();
  const TNvxVariant* value = single->Value();
  return value != nullptr && IsNumber(*value) ? value : nullptr;
}

// Two Integers as the evaluator computes them in place (its integer rules):
// false where it goes to the value arithmetic, an overflow or a division by
// zero, which may fail.
bool TNvxVariableArithmetic::IntegerResult(int64_t Left, int64_t Right, int64_t& Result) const {
  using namespace NvxIntegerOps;
  switch (operator_) {
    case NvxCode::Plus: return !AddFails(Left, Right, Result);
    case NvxCode::Minus: return !SubtractFails(Left, Right, Result);
    case NvxCode::Multiply: return !MultiplyFails(Left, Right, Result);
    case NvxCode::Div:
      if (ZeroDivisor(Right) || QuotientOverflows(Left, Right)) return false;
      Result = Left / Right;
      return true;
    case NvxCode::Mod:
      if (ZeroDivisor(Right)) return false;
      Result = Mod(Left, Right);
      return true;
    default: return false; // "/" gives a Real
  }
}

bool TNvxVariableArithmetic::Compute(TNvxSolverBase& Solver, TNvxCoreVariables& Store, TNvxVariant& Value) const {
  const TNvxVariant* left = ValueOf(left_, Store);
  const TNvxVariant* right = left != nullptr ? ValueOf(right_, Store) : nullptr;
  if (right == nullptr) return false;
  int64_t integer = 0;
  if (left->Kind() == kNvxVarInteger && right->Kind() == kNvxVarInteger &&
      IntegerResult(left->Integer(), right->Integer(), integer)) {
    Value.SetInteger(integer);
    return true;
  }
  // Anything else as the evaluator's value arithmetic computes it; a
  // failure is the evaluator's to report.
  Value = *left;
  int16_t error = 0;
  switch (operator_) {
    case NvxCode::Plus: error = Solver.AddValues(Value, *right); break;
    case NvxCode::Minus: error = Solver.SubtractValues(Value, *right); break;
    case NvxCode::Multiply: error = Solver.MultiplyValues(Value, *right, Value); break;
    case NvxCode::Divide: error = Solver.DivideValues(Value, *right, Value); break;
    case NvxCode::Div: error = Solver.IntDivideValues(Value, *right, Value); break;
    default: error = Solver.ModuloValues(Value, *right, Value); break;
  }
  return error >= 0 && IsNumber(Value);
}
