#pragma once
// TNvxIntegerProcedure: a procedure that computes an Integer or a Real from
// Integer and Real parameters and locals and nothing else, read once into flat steps run
// on 64-bit cells (NvxIntegerProcedureRun.h): no variable of the store, no
// tagged value, no frame in the store per call, no C++ call per call.
//
// Taken are procedures whose locals (the parameters first) are each a plain
// Integer or Real, the parameters passed by value, whose result is an Integer
// or a Real, and whose translated body (NvxProcedureBody.h) holds only
// position markers, jumps, conditions that compare two numeric expressions
// (joined by and, or and not too, with the walker's short circuit),
// assignments of a numeric expression of a local's own kind to it (`v := e`
// and `let v = e` alike), and a value of the result's type returned at once. A local is read only where it
// was assigned on every way there (the parameters are at the start), so a
// cell is never read before the body stored into it. A numeric expression
// reads the locals and number constants, and is built of signs, brackets,
// "+", "-", "*", "/", Div and Mod (a Real operand rounded as the walker
// rounds it), and calls of procedures with their arguments. The
// kind of each cell (Integer, or a Real held by its bits) is known when the
// procedure is read: an Integer meeting a Real is widened as the walker
// widens it, "/" is always Real, and a Real step that gives no finite number
// gives up as the walker fails. Such a body has no effect: a run that cannot finish
// on cells (an overflow, a division by zero, a callee of another kind, a
// depth past the limits) is run again from its start as ever, and the
// reference decides.
//
// The steps are three-address: Cells[Target] = Cells[Left] op Cells[Right],
// or op Value for the steps with a constant (a Real by its bits). A frame
// holds the locals, then the temporaries. A call's arguments lie in
// consecutive cells at the top of the caller's frame, where they become the
// callee's parameters: the callee's frame starts there. Each step carries
// the instructions of the job code counted before it, so a run counts and
// polls the user's abort exactly where the interpreter would, without a
// look per step.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TNvxIntegerProcedure;
class TNvxProcedureBody;
struct TNvxEasyProc;

struct TNvxCellStep {
  enum class TOp : uint8_t {
    Move,         // Target = Left
    Load,         // Target = Value
    Negate,       // Target = -Left
    Add,          // Target = Left op Right
    Subtract,
    Multiply,
    Div,
    Mod,
    AddValue,     // Target = Left op Value
    SubtractValue,
    MultiplyValue,
    DivValue,
    ModValue,
    // Unless Left compares to Right as named, go on at step Target.
    Less,
    LessEqual,
    Equal,
    NotEqual,
    GreaterEqual,
    Greater,
    // Unless Left compares to Value as named, go on at step Target.
    LessValue,
    LessEqualValue,
    EqualValue,
    NotEqualValue,
    GreaterEqualValue,
    GreaterValue,
    Jump,         // go on at step Target
    Call,         // the procedure of call site Value, its Right arguments from Left; the result to Target
    Return,       // Left is the result
    ReturnValue,  // Value is the result
    // Reals, by their bits in the cells.
    Widen,        // Target = Left (an Integer) as a Real
    NegateReal,   // Target = -Left
    AddReal,      // Target = Left op Right, given up unless finite
    SubtractReal,
    MultiplyReal,
    DivideReal,   // given up on a zero divisor too
    // Unless Left compares to Right as named (in the order of OrderReals), go on at step Target.
    LessReal,
    LessEqualReal,
    EqualReal,
    NotEqualReal,
    GreaterEqualReal,
    GreaterReal,
    // Target = Left op Value, a Real constant by its bits, as the steps above.
    AddRealValue,
    SubtractRealValue,
    MultiplyRealValue,
    DivideRealValue,
    // Unless Left compares to Value (a Real constant) as named, go on at step Target.
    LessRealValue,
    LessEqualRealValue,
    EqualRealValue,
    NotEqualRealValue,
    GreaterEqualRealValue,
    GreaterRealValue,
    // A Real operand of Div or Mod as the walker rounds it (a strict procedure has no form then).
    RoundClamped, // Target = Left rounded and clamped (a dividend, or both operands Real)
    RoundChecked, // Target = Left rounded, given up outside the Integers (a Real divisor of an Integer)
    GiveUp,       // the reference decides (no value returned, the body stopped)
  };
  TOp Op = TOp::GiveUp;
  uint16_t Instructions = 0;  // instructions of the job code counted before this step
  int32_t Target = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  int64_t Value = 0;
};

// A procedure's shape as its callers see it: the parameter count, a bit per
// Real parameter and one for a Real result (TNvxIntegerProcedure::Kinds).
namespace NvxCellKinds {
constexpr uint32_t kRealResult = uint32_t{1} << 31;
constexpr uint32_t RealParameter(int32_t Index) noexcept { return uint32_t{1} << (8 + Index); }
} // namespace NvxCellKinds

// A call site: the procedure called, found once per run on cells, and the
// shape its arguments and its value were laid out for.
struct TNvxCellCall {
  uint16_t Procedure = 0;
  uint32_t Kinds = 0;
  int32_t Nesting = 0; // the walker's nesting of factors at the call
  mutable const TNvxIntegerProcedure* Callee = nullptr;
  mutable uint64_t CalleeRun = 0; // the run that found Callee
};

class TNvxIntegerProcedure {
public:
  static constexpr int32_t kMaxParameters = 16;
  // Locals at most, the parameters included.
  static constexpr int32_t kMaxLocals = 32;
  // Cells of one frame at most: parameters and temporaries.
  static constexpr int32_t kMaxFrameCells = 64;

  // The declaration of procedure Number (nullptr when unknown): a call's
  // arguments are widened to its Real parameters, its value taken by its
  // result's type. Without it, a callee is taken for Integers only.
  using TDeclarations = std::function<const TNvxEasyProc*(uint16_t)>;

  // The procedure's form on cells, or nullptr when it is not such a procedure.
  static std::unique_ptr<TNvxIntegerProcedure> Translate(const TNvxProcedureBody& Body, const TNvxEasyProc& Procedure,
                                                         const TDeclarations& Declarations = {});

  // True while the procedure's declaration is still the one it was read with.
  bool Fits(const TNvxEasyProc& Procedure) const noexcept;
  int32_t ParameterCount() const noexcept { return parameters_; }
  // The parameter count and the Real bits (NvxCellKinds): a call site runs its callee only on a match.
  uint32_t Kinds() const noexcept { return kinds_; }
  bool RealParameter(int32_t Index) const noexcept { return (kinds_ & NvxCellKinds::RealParameter(Index)) != 0; }
  bool RealResult() const noexcept { return (kinds_ & NvxCellKinds::kRealResult) != 0; }
  // The steps; the run starts at the first.
  const TNvxCellStep* Steps() const noexcept { return steps_.data(); }
  int32_t StepCount() const noexcept { return static_cast<int32_t>(steps_.size()); }
  const TNvxCellCall& CallSite(int64_t Index) const noexcept { return calls_[static_cast<size_t>(Index)]; }
  // The deepest nesting the decoded form counts in one of the body's codes.
  int32_t MaxCodeDepth() const noexcept { return maxCodeDepth_; }

private:
  friend class TNvxIntegerProcedureTranslator;
  TNvxIntegerProcedure() = default;
  int32_t parameters_ = 0;
  uint32_t kinds_ = 0;
  int32_t maxCodeDepth_ = 0;
  std::vector<uint32_t> declaration_; // the result type, then each parameter's kind, type and flags
  std::vector<TNvxCellStep> steps_;
  std::vector<TNvxCellCall> calls_;
};
