#pragma once
// TNvxIntegerProcedure: a procedure that computes an Integer from Integer
// parameters and nothing else, read once into a form run on 64-bit cells
// (NvxIntegerProcedureRun.h): no variable of the store, no tagged value, no
// frame in the store per call.
//
// Taken are procedures whose locals are their parameters, each a plain
// Integer passed by value, whose result is an Integer, and whose translated
// body (NvxProcedureBody.h) holds only position markers, jumps, conditions
// that compare two Integer expressions, and a value returned at once. An
// Integer expression reads the parameters and integer constants, and is
// built of signs, brackets, "+", "-", "*", Div, Mod and calls of procedures
// with their arguments. Such a body has no effect: a run that cannot finish
// on cells (an overflow, a division by zero, a callee of another kind, a
// depth past the limits) is run again from its start as ever, and the
// reference decides.
//
// Each step is one instruction of the job code, so a run counts and polls
// the user's abort exactly where the interpreter would.

#include <cstdint>
#include <memory>
#include <vector>

class TNvxIntegerProcedure;
class TNvxProcedureBody;
struct TNvxEasyProc;

struct TNvxIntegerNode {
  enum class TOp : uint8_t { Constant, Parameter, Negate, Add, Subtract, Multiply, Div, Mod, Call };
  TOp Op = TOp::Constant;
  int64_t Value = 0;     // Constant: the number; Parameter: its place (0 the first)
  int32_t Left = -1;     // the operand of Negate, the left one of a binary node
  int32_t Right = -1;    // the right one of a binary node
  uint16_t Procedure = 0; // Call: the procedure's number
  int32_t Nesting = 0;   // Call: the walker's nesting of factors at the call
  int32_t FirstArgument = 0; // Call: its arguments in the list of arguments
  int32_t ArgumentCount = 0;
  // Call: the callee's form as the run numbered CalleeRun found it (a run
  // finds it once per call site).
  mutable const TNvxIntegerProcedure* Callee = nullptr;
  mutable uint64_t CalleeRun = 0;
};

struct TNvxIntegerBodyStep {
  enum class TKind : uint8_t { Position, Test, JumpIfFalse, Jump, Value, Return, Stop };
  TKind Kind = TKind::Position;
  uint8_t Operator = 0; // Test: the comparison byte
  int32_t Left = -1;    // Test: the left operand's node; Value: the value's node
  int32_t Right = -1;   // Test: the right operand's node
  int32_t Depth = 0;    // Test, Value: the decoded code's nesting depth
  int32_t Next = -1;
  int32_t Target = -1;
};

class TNvxIntegerProcedure {
public:
  static constexpr int32_t kMaxParameters = 16;

  // The procedure's Integer form, or nullptr when it is not such a procedure.
  static std::unique_ptr<TNvxIntegerProcedure> Translate(const TNvxProcedureBody& Body, const TNvxEasyProc& Procedure);

  // True while the procedure's declaration is still the one it was read with.
  bool Fits(const TNvxEasyProc& Procedure) const noexcept;
  int32_t ParameterCount() const noexcept { return parameters_; }
  const TNvxIntegerBodyStep& Step(int32_t Index) const noexcept { return steps_[static_cast<size_t>(Index)]; }
  const TNvxIntegerNode& Node(int32_t Index) const noexcept { return nodes_[static_cast<size_t>(Index)]; }
  int32_t Argument(int32_t Index) const noexcept { return arguments_[static_cast<size_t>(Index)]; }

private:
  friend class TNvxIntegerProcedureTranslator;
  TNvxIntegerProcedure() = default;
  int32_t parameters_ = 0;
  std::vector<uint32_t> declaration_; // the result type, then each parameter's kind, type and flags
  std::vector<TNvxIntegerBodyStep> steps_; // in the order of the body's steps
  std::vector<TNvxIntegerNode> nodes_;
  std::vector<int32_t> arguments_; // node numbers of the calls' arguments
};
