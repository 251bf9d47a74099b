// Procedures on cells whose conditions join comparisons with and, or and
// not, and whose locals are assigned with let, against the reference:
// generated procedures (fixed seed) and a table of fixed ones run through
// the interpreter alone and on cells alone. Where the reference gives a
// value, the run on cells gives the same value after the same count of
// instructions, so it evaluates the operands the reference evaluates, in
// its order and with its short circuit; where the reference fails (an
// overflow, a division by zero), the run on cells gives up. Through the
// evaluator with the decoded form both give the same value and error.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxIntegerProcedureRun.h"
#include "storage/NvxCoder.h"
#include "tests/runtime/ModuleTestSupport.h"
#include "tests/runtime/ProcedureFormTestSupport.h"

namespace {

constexpr const char* kProcedures =
    "vardef g: Integer\n"
    "procedure Fib(n: Integer): Integer\nif n < 2\nreturn n\nend\nreturn Fib(n - 1) + Fib(n - 2)\nendproc\n"
    "procedure Both(a: Integer; b: Integer): Integer\nif a > 0 and b > 0\nreturn 1\n"
    "elsif a < 0 or b < 0 and not (a = b)\nreturn 2\nend\nreturn 3\nendproc\n"
    // The division is not evaluated where a = 0 decides the or.
    "procedure Guard(a: Integer): Integer\nif a = 0 or 100 div a > 3\nreturn 1\nend\nreturn 2\nendproc\n"
    "procedure Unguarded(a: Integer): Integer\nif 100 div a > 3 or a = 0\nreturn 1\nend\nreturn 2\nendproc\n"
    "procedure Nots(a: Integer; b: Integer): Integer\nif not (not (a < b) or not (b < 10))\nreturn a\nend\n"
    "return b\nendproc\n"
    "procedure LetSum(n: Integer): Integer\nlet s = 0\nwhile n > 0 and s < 1000\n"
    "s := s + n * n\nn := n - 1\nend\nreturn s\nendproc\n"
    "procedure RAnd(x: Real; n: Integer): Real\nlet y = x * 2.0\n"
    "if y > 1.5 and not (n = 3 or n = 4)\nreturn y\nend\nreturn -y\nendproc\n"
    "procedure CallsIn(n: Integer): Integer\nif n > 2 and Fib(n) > 5 or Fib(n mod 3) = 1\nreturn Fib(n)\nend\n"
    "return -1\nendproc\n"
    "procedure Until(n: Integer): Integer\nlet k = 0\nrepeat\nk := k + 1\n"
    "until k >= n or not (k < 50)\nreturn k\nendproc\n"
    // Each let declares a local of its value's kind. No form on cells: a
    // local read on a way where it was not assigned (a let's own local read
    // in a loop before the let).
    "procedure LetLoop(n: Integer): Integer\nlet s = 0\nwhile n > 0\nlet s = s + n\nn := n - 1\nend\n"
    "return s\nendproc\n";

class CellConditions : public moduletest::ModuleTest {
protected:
  void SetUp() override { Compile(kProcedures, "cells.mod"); }

  void Compile(const std::string& Text, const char* Name) {
    ASSERT_EQ(compiler->CompileDirect(SplitTextLines(Text), dir.File(Name), false, ""), 0)
        << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  }

  TNvxCoreSolver& Evaluator() { return *dynamic_cast<TNvxCoreSolver*>(S().Solver()); }

  struct TRun {
    int16_t Error = 0;
    TNvxVariant Value;
    int64_t Instructions = 0; // the reference's
  };
  // The call evaluated, the decoded form on or off; off, an instruction
  // bound counts the instructions the interpreter runs.
  TRun Evaluate(const std::string& Call, bool Decoded) {
    std::string code;
    TNvxRltnSet used{};
    EXPECT_GE(S().Coder()->CompileInSession(0, jobtest::kKunden, NvxUtf8ToUtf16(Call), used, code), 0) << Call;
    constexpr int64_t kBound = 1'000'000'000;
    compiler->Machine().InstructionsLeft = Decoded ? -1 : kBound;
    Evaluator().SetPreDecoded(Decoded);
    Evaluator().SetActionsAllowed(true);
    TRun run;
    run.Error = Evaluator().Evaluate(0, code, run.Value);
    Evaluator().SetActionsAllowed(false);
    Evaluator().SetPreDecoded(true);
    run.Instructions = kBound - compiler->Machine().InstructionsLeft;
    compiler->Machine().InstructionsLeft = -1;
    S().Aborted = 0;
    Services().ClearError();
    return run;
  }

  // Procedure's call with Arguments (Reals by their bits where Real says so)
  // on cells alone against the reference: true when the cells finished.
  bool ExpectCellsAsTheReference(const std::string& Procedure, const std::vector<int64_t>& Arguments,
                                 uint32_t RealArguments = 0) {
    std::string call = Procedure + "(";
    for (size_t k = 0; k < Arguments.size(); ++k) {
      const bool real = (RealArguments >> k & 1) != 0;
      call += (k ? ", " : "") + (real ? std::to_string(std::bit_cast<double>(Arguments[k])) : std::to_string(Arguments[k]));
    }
    call += ")";
    SCOPED_TRACE(call);
    const TRun reference = Evaluate(call, false);
    const TNvxIntegerProcedure* form = forms_.Find(Procedure);
    EXPECT_NE(form, nullptr);
    if (form == nullptr) return false;
    TNvxIntegerProcedureRun run(compiler->Machine(), forms_.Finder(), 0, ++runNumber_);
    int64_t value = 0;
    const bool finished = run.Run(*form, Arguments.data(), value);
    EXPECT_EQ(finished, reference.Error == 0) << "cells give up exactly where the reference fails";
    if (finished && reference.Error == 0) {
      if (form->RealResult())
        EXPECT_EQ(std::bit_cast<double>(value), reference.Value.Real());
      else
        EXPECT_EQ(value, reference.Value.Integer());
      EXPECT_EQ(run.Polls().Instructions, reference.Instructions) << "the same operands evaluated";
    }
    const TRun decoded = Evaluate(call, true);
    EXPECT_EQ(decoded.Error, reference.Error);
    EXPECT_EQ(decoded.Value.Kind(), reference.Value.Kind());
    EXPECT_EQ(decoded.Value.V(), reference.Value.V());
    return finished;
  }

  moduletest::ProcedureForms forms_{*compiler, Store(), true};
  uint64_t runNumber_ = 0;
};

TEST_F(CellConditions, AndOrNotAndLetHaveAFormOnCells) {
  for (const char* procedure : {"Both", "Guard", "Nots", "LetSum", "RAnd", "CallsIn", "Until"})
    EXPECT_NE(forms_.Translate(procedure), nullptr) << procedure;
  EXPECT_EQ(forms_.Translate("LetLoop"), nullptr);
}

TEST_F(CellConditions, FixedProceduresRunOnCellsAsTheReferenceRuns) {
  const struct {
    const char* Procedure;
    std::vector<int64_t> Arguments;
    uint32_t RealArguments = 0;
  } cases[] = {
      {"Both", {1, 1}},    {"Both", {1, -1}},   {"Both", {-1, -1}},     {"Both", {0, -3}},  {"Both", {0, 0}},
      {"Guard", {0}},      {"Guard", {10}},     {"Guard", {50}},        {"Guard", {-7}},    {"Nots", {1, 2}},
      {"Nots", {3, 2}},    {"Nots", {1, 12}},   {"LetSum", {5}},        {"LetSum", {0}},    {"LetSum", {40}},
      {"CallsIn", {2}},    {"CallsIn", {4}},    {"CallsIn", {7}},       {"CallsIn", {3}},   {"Until", {4}},
      {"Until", {0}},      {"Until", {80}},
      {"RAnd", {std::bit_cast<int64_t>(1.0), 2}, 1},  {"RAnd", {std::bit_cast<int64_t>(1.0), 3}, 1},
      {"RAnd", {std::bit_cast<int64_t>(0.5), 1}, 1},  {"RAnd", {std::bit_cast<int64_t>(-2.5), 4}, 1},
  };
  for (const auto& c : cases) EXPECT_TRUE(ExpectCellsAsTheReference(c.Procedure, c.Arguments, c.RealArguments));
  // The division by zero that a = 0 skips in Guard, reached first: cells give up.
  EXPECT_FALSE(ExpectCellsAsTheReference("Unguarded", {0}));
}

TEST_F(CellConditions, GeneratedConditionsAgreeWithTheReference) {
  std::mt19937 random(3917);
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  // Operands that may fail (a division by zero, an overflow) show the short circuit.
  const std::vector<std::string> operands = {"a", "b", "s", "0", "3", "-2", "Fib(b mod 7)", "100 div a",
                                             "a * 4611686018427387904", "(a + b) * 2", "-s"};
  const std::vector<std::string> comparisons = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
  std::function<std::string(int)> condition = [&](int Depth) -> std::string {
    const auto comparison = [&] { return pick(operands) + pick(comparisons) + pick(operands); };
    switch (Depth == 0 ? 0 : random() % 5) {
      case 0: return comparison();
      case 1: return "not (" + condition(Depth - 1) + ")";
      case 2: return "(" + condition(Depth - 1) + ")";
      case 3: return condition(Depth - 1) + " and " + condition(Depth - 1);
      default: return condition(Depth - 1) + " or " + condition(Depth - 1);
    }
  };
  constexpr int kCount = 40;
  std::string module = kProcedures;
  for (int k = 0; k < kCount; ++k)
    module += "procedure C" + std::to_string(k) + "(a: Integer; b: Integer): Integer\nlet s = 0\n" +
              "while s < 4 and (" + condition(2) + ")\ns := s + 1\na := a - 1\nend\nif " + condition(3) +
              "\nreturn s * 10 + 1\nelsif " + condition(2) + "\nreturn s * 10 + 2\nend\nreturn s * 10 + 3\nendproc\n";
  Compile(module, "generated.mod");
  int32_t finished = 0, cases = 0;
  for (int k = 0; k < kCount && !HasFailure(); ++k) {
    const std::string name = "C" + std::to_string(k);
    ASSERT_NE(forms_.Translate(name), nullptr) << name;
    for (const int64_t a : {-2, 0, 1, 3})
      for (const int64_t b : {0, 2, 5}) {
        ++cases;
        if (ExpectCellsAsTheReference(name, {a, b})) ++finished;
      }
  }
  EXPECT_GT(finished, cases / 3) << "values";
  EXPECT_LT(finished, cases) << "and failures the short circuit does not skip";
}

} // namespace
