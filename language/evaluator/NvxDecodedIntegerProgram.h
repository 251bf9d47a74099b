#pragma once
// The integer path of a decoded code as flat programs: each statement whose
// value can only be an Integer when it is one at all (integer constants,
// plain variables, signs, "+", "-", "*", Div, Mod and calls of the pure text
// built-ins) gets a list of three-address steps over 64-bit cells, run in one
// loop without recursion and without a tagged value.
//
// The cells of a code: its first kVariableCells variables at their places
// (TNvxDecodedCode::Variables), then temporaries, then its integer constants.
// A step reads two cells and writes one; it fails (and the caller hands the
// statement to the general path) on an overflow, a division by zero or a text
// call whose value is not an Integer, before writing its cell, so an
// assignment's target cell is only written by its program's last step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TNvxDecodedCode;

// The checked operations of both integer machines (the programs here and the
// procedures on cells, runtime/interpreter/NvxIntegerProcedureRun.cpp), under
// the evaluator's integer rules: each check answers true where the
// evaluator's integer path fails (an overflow, a division by zero). Add,
// Subtract and Multiply write their result to Out as they check it (wrapped
// where they fail); a negation, a quotient and a remainder are computed once
// their checks passed. Forced inline, and shaped so, that each machine's
// dispatch compiles to the code it had with the rules written out.
namespace NvxIntegerOps {
[[nodiscard, gnu::always_inline]] inline bool NegateFails(int64_t A) noexcept { return A == INT64_MIN; }
[[nodiscard, gnu::always_inline]] inline bool AddFails(int64_t A, int64_t B, int64_t& Out) noexcept {
  return __builtin_add_overflow(A, B, &Out);
}
[[nodiscard, gnu::always_inline]] inline bool SubtractFails(int64_t A, int64_t B, int64_t& Out) noexcept {
  return __builtin_sub_overflow(A, B, &Out);
}
[[nodiscard, gnu::always_inline]] inline bool MultiplyFails(int64_t A, int64_t B, int64_t& Out) noexcept {
  return __builtin_mul_overflow(A, B, &Out);
}
// Div and Mod fail on a zero divisor; of the two, only the quotient can overflow.
[[nodiscard, gnu::always_inline]] inline bool ZeroDivisor(int64_t B) noexcept { return B == 0; }
[[nodiscard, gnu::always_inline]] inline bool QuotientOverflows(int64_t A, int64_t B) noexcept {
  return A == INT64_MIN && B == -1;
}
// Every number divides by -1 without a remainder.
[[nodiscard, gnu::always_inline]] inline int64_t Mod(int64_t A, int64_t B) noexcept { return B == -1 ? 0 : A % B; }
} // namespace NvxIntegerOps

struct TNvxIntegerStep {
  enum class TOp : uint8_t { Move, Negate, Add, Subtract, Multiply, Mod, Div, CallText };
  TOp Op = TOp::Move;
  uint8_t Target = 0;
  uint8_t Left = 0;
  uint8_t Right = 0;
  int32_t Node = -1; // TOp::CallText: the call's node in the decoded code
};

// One statement's program: ranges of its code's steps and of the variable
// places it reads (the cells to fill from the variables before it runs).
struct TNvxIntegerProgram {
  int32_t First = 0;
  int32_t Count = 0;
  int32_t ReadFirst = 0;
  int32_t ReadCount = 0;
  uint8_t Result = 0; // the cell holding the value: an assignment's target place
  bool Present = false;
};

class TNvxIntegerCode {
public:
  static constexpr uint8_t kVariableCells = 16;
  static constexpr uint8_t kTemporaries = 16;
  static constexpr uint8_t kConstantCells = 32;
  static constexpr size_t kCells = kVariableCells + kTemporaries + kConstantCells;
  using TCells = std::array<int64_t, kCells>;

  // The program of the node Root's value: into a temporary (or the cell the
  // value lies in) when Target is negative, else into the variable place Target.
  TNvxIntegerProgram Compile(const TNvxDecodedCode& Code, int32_t Root, int32_t Target);

  const TNvxIntegerStep* Steps(const TNvxIntegerProgram& Program) const noexcept {
    return steps_.data() + Program.First;
  }
  const uint16_t* Reads(const TNvxIntegerProgram& Program) const noexcept { return reads_.data() + Program.ReadFirst; }
  void LoadConstants(TCells& Cells) const noexcept {
    for (size_t k = 0; k < constants_.size(); ++k) Cells[kVariableCells + kTemporaries + k] = constants_[k];
  }
  // Variable places read inside the arguments of text calls (as bits): those
  // are read from their variables, not from cells.
  uint32_t TextCallReads() const noexcept { return textCallReads_; }

private:
  class TBuilder;
  std::vector<TNvxIntegerStep> steps_;
  std::vector<uint16_t> reads_;
  std::vector<int64_t> constants_;
  uint32_t textCallReads_ = 0;
};

// Runs the steps on the cells: nullptr when all ran, else the step that
// failed (its cell unwritten). CallText gives a text call's Integer value
// (false when it has none).
template <class TCallText>
inline const TNvxIntegerStep* RunIntegerSteps(const TNvxIntegerStep* Step, const TNvxIntegerStep* End,
                                              TNvxIntegerCode::TCells& Cells, TCallText&& CallText) {
  using TOp = TNvxIntegerStep::TOp;
  for (; Step != End; ++Step) {
    int64_t& target = Cells[Step->Target];
    int64_t out;
    if (Step->Op == TOp::CallText) { // reads no cell
      if (!CallText(Step->Node, out)) return Step;
      target = out;
      continue;
    }
    const int64_t left = Cells[Step->Left];
    const int64_t right = Cells[Step->Right];
    switch (Step->Op) {
      case TOp::Move: target = left; break;
      case TOp::Negate:
        if (NvxIntegerOps::NegateFails(left)) return Step;
        target = -left;
        break;
      // A failing step leaves its cell unwritten: the overflow checks write to out.
      case TOp::Add:
        if (NvxIntegerOps::AddFails(left, right, out)) return Step;
        target = out;
        break;
      case TOp::Subtract:
        if (NvxIntegerOps::SubtractFails(left, right, out)) return Step;
        target = out;
        break;
      case TOp::Multiply:
        if (NvxIntegerOps::MultiplyFails(left, right, out)) return Step;
        target = out;
        break;
      case TOp::Mod:
        if (NvxIntegerOps::ZeroDivisor(right)) return Step;
        target = NvxIntegerOps::Mod(left, right);
        break;
      case TOp::Div:
        if (NvxIntegerOps::ZeroDivisor(right) || NvxIntegerOps::QuotientOverflows(left, right)) return Step;
        target = left / right;
        break;
      case TOp::CallText: break;
    }
  }
  return nullptr;
}
