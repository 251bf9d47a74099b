// Procedure calls in the evaluator's decoded form against the reference
// walker, over a module's procedures run by the module compiler: a corpus of
// generated expressions with calls (fixed seed) and a table of statements
// runs once through each, from the same globals, and both give the same
// value, error number, error text, error position, dependency level, globals
// and session state. The calls' bodies cover recursion, errors inside nested
// calls, error trapping and try handlers; a call's body must run exactly as
// often as the walker runs it, also where the statement fails after the call.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/values/Nvx02Values.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxIntegerProcedureRun.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "storage/NvxCoder.h"
#include "tests/runtime/ModuleTestSupport.h"
#include "tests/runtime/ProcedureFormTestSupport.h"
#include "tests/support/CountingAllocator.h"

namespace {

constexpr const char* kLibrary =
    "vardef g: Integer\n"
    "vardef gt: String\n"
    "vardef i: Integer\n"
    "procedure Fib(n: Integer): Integer\nif n < 2\nreturn n\nend\nreturn Fib(n - 1) + Fib(n - 2)\nendproc\n"
    "procedure Big: Integer\nreturn 9223372036854775807\nendproc\n"
    "procedure Zero: Integer\nreturn 0\nendproc\n"
    // Each call counts itself in g, so that a body run twice shows.
    "procedure Bump: Integer\ng := g + 1\nreturn g\nendproc\n"
    "procedure Inc(var v: Integer): Integer\nv := v + 1\ng := g + 100\nreturn v\nendproc\n"
    "procedure Txt(s: String): String\ng := g + 1\nreturn s + '!'\nendproc\n"
    "procedure Fails(n: Integer): Integer\ng := g + 1\nreturn 10 div n\nendproc\n"
    "procedure Deep(n: Integer): Integer\ng := g + 1\nif n = 0\nreturn 1 div n\nend\nreturn Deep(n - 1)\nendproc\n"
    "procedure NoValue: Integer\ng := g + 10\nendproc\n"
    "procedure Rename: Integer\ngt := 'neu'\ng := g + 1\nreturn 1\nendproc\n"
    "procedure Caught(n: Integer): Integer\ntry\ng := g + 10 div n\nexcept\ng := g + 1000\nend\nreturn g\nendproc\n"
    "procedure Trapped(n: Integer): Integer\nvardef x: Integer\n.EC 1\nx := 10 div n\n.EC 0\ng := g + 1\n"
    "return x\nendproc\n"
    "procedure Probe: Integer\nreturn Bump + Deep(3)\nendproc\n"
    // Bodies of loops, branches, locals and assignments.
    "procedure SumTo(n: Integer): Integer\nvardef k: Integer\nvardef s: Integer\nk := 0\ns := 0\n"
    "while k < n\nk := k + 1\ns := s + Fib(k)\nend\ng := g + 1\nreturn s\nendproc\n"
    "procedure Sign(n: Integer): String\nif n < 0\nreturn 'neg'\nelse\nif n = 0\nreturn 'zero'\nend\nend\n"
    "return 'pos'\nendproc\n"
    "procedure Tally(n: Integer): Integer\nvardef k: Integer\nk := 0\nrepeat\nk := k + 1\ng := g + k\nuntil k >= n\n"
    "return 100 div (n - 3)\nendproc\n"
    "procedure Twice(var v: Integer; w: Integer): Integer\nv := v * 2 + w\nw := 0\nreturn Inc(v) + w\nendproc\n"
    "procedure Grow(n: Integer): Integer\nvardef t: String\nt := ''\nwhile Length(t) < n\nt := t + 'ab'\nend\n"
    "return Length(t) + Big\nendproc\n"
    // Integer procedures, run on cells, and where cells give up.
    "procedure Chain(n: Integer): Integer\nif n <= 0\nreturn 10 div (n + 1)\nend\nreturn Chain(n - 1) * 2\nendproc\n"
    "procedure Mix(a: Integer; b: Integer): Integer\nif a > b\nreturn Mix(b, a)\nend\n"
    "return a * 1000 + b - Fib(a mod 5) + -a\nendproc\n"
    "procedure Empty(n: Integer): Integer\nif n > 0\nreturn n\nend\nendproc\n"
    "procedure Calls(n: Integer): Integer\nreturn Fib(n) + Bump\nendproc\n"
    "procedure Fib20: Integer\nreturn Fib(20)\nendproc\n"
    "procedure Steps(n: Integer): Integer\nif n <= 0\nreturn 0\nend\nreturn Steps(n - 1) + 1\nendproc\n"
    // Constants on either side of every operator and comparison, branches and loops that return.
    "procedure Seven: Integer\nreturn 7\nendproc\n"
    "procedure Ops(a: Integer; b: Integer): Integer\n"
    "return (100 - a) * (7 div (b + 1)) + 50 mod (a + 3) - -b + 3 * a + -(4) + (2 + 3) * 2 - Seven\nendproc\n"
    "procedure Cmp(a: Integer; b: Integer): Integer\nif 3 < a\nreturn 1\nend\nif a >= b\nreturn 2\nend\n"
    "if 5 = b\nreturn 4\nelsif a > -2\nreturn 5\nelsif 9 <= b\nreturn 6\nelse\nif 2 <> 2\nreturn 7\nend\nend\n"
    "while a < -10\nreturn a div 10\nend\nrepeat\nif b > 3\nreturn 8\nend\nuntil 4 >= a\nreturn 9\nendproc\n"
    "procedure Nested(n: Integer): Integer\nreturn Mix(Seven, n) + Fib(Fib(n mod 6)) * Seven() - Steps(n)\nendproc\n"
    // By reference: no form on cells, and an Integer caller passing its parameter gives up there.
    "procedure RefStep(var n: Integer): Integer\nif n <= 0\nreturn 0\nend\nreturn n + 1\nendproc\n"
    "procedure ViaRef(n: Integer): Integer\nreturn RefStep(n) * 2\nendproc\n"
    "procedure ChainTop: Integer\nreturn Chain(62)\nendproc\n"
    // Locals assigned in a loop: on cells too.
    "procedure Squares(n: Integer): Integer\nvardef s: Integer\nvardef k: Integer\ns := 0\nk := 0\nwhile k < n\n"
    "k := k + 1\ns := s + k * k\nend\nreturn s\nendproc\n"
    // Exit from nested loops, try blocks in loops and nested, settings and fonts in a body.
    "procedure Leave(n: Integer): Integer\nvardef a: Integer\nvardef b: Integer\na := 0\nwhile a < 5\na := a + 1\n"
    "b := 0\nwhile b < 5\nb := b + 1\ng := g + 1\nif a * b = n\nexit\nend\nend\nend\nreturn g\nendproc\n"
    "procedure TryLoop(n: Integer): Integer\nvardef a: Integer\na := 0\nwhile a < 4\na := a + 1\ntry\n"
    "g := g + 10 div (n - a)\nexcept\ng := g + 1000\nend\nend\nreturn g\nendproc\n"
    "procedure TryNest(n: Integer): Integer\ntry\ntry\ng := g + 10 div n\nexcept\ng := g + 100 div (n - 1)\nend\n"
    "g := g + 1 div (n - 2)\nexcept\ng := g + 7\nend\nreturn g + 10 div (n - 3)\nendproc\n"
    "procedure Fonts(n: Integer): Integer\nfont klein=Arial,8\nsetfont klein\n.NL 1\nreturn n\nendproc\n"
    "procedure Defs(n: Integer): Integer\ndef d = n * 10\ng := g + 1\nreturn d + 1\nendproc\n"
    "procedure Walk(n: Integer): Integer\nsub\ng := g + n * Menge\nendsub\nreturn g\nendproc\n"
    "procedure WalkFails(n: Integer): Integer\nsub\ng := g + 10 div (Menge - n)\nendsub\nreturn g\nendproc\n";

class DecodedCalls : public moduletest::ModuleTest {
protected:
  void SetUp() override {
    ASSERT_EQ(compiler->CompileDirect(SplitTextLines(kLibrary), dir.File("lib.mod"), false, ""), 0)
        << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
    startFlags_ = compiler->Machine().Flags;
  }

  // The job's flags as a run starts: a body that ends before its ".EC 0"
  // leaves error trapping on for the runs behind it.
  TNvxJobFlags startFlags_{};

  TNvxCoreSolver& Evaluator() { return *dynamic_cast<TNvxCoreSolver*>(S().Solver()); }

  struct TOutcome {
    int16_t Error = 0;
    int32_t Position = 0;
    uint16_t Level = 0;
    std::string Value;
    std::string ErrorText;
    std::string Globals;
    int32_t Top = 0;
    bool operator==(const TOutcome&) const = default;
  };

  static std::string Show(const TNvxVariant& Value) {
    std::string text = std::to_string(Value.Kind()) + ":";
    if (Value.Kind() == kEasyTypeString) return text + NvxUtf16ToUtf8(Value.Text());
    // A Real by its bits as well: values agree bit for bit.
    if (Value.Kind() == kEasyTypeReal)
      return text + std::to_string(Value.Real()) + "#" + std::to_string(std::bit_cast<uint64_t>(Value.Real()));
    return text + std::to_string(Value.V());
  }

  void SetGlobal(const char* Name, const TNvxVariant& Value) {
    const int32_t number = Store().FindVariable(Name);
    ASSERT_GT(number, 0) << Name;
    // Its kind too: an assignment of another kind may have changed it.
    Store().GetVariable(static_cast<uint16_t>(number))->SetType(Value.Kind());
    Store().SetValue(static_cast<uint16_t>(number), Value);
  }

  // The expression compiled in the session, run once with or without the
  // decoded form from g = 0, gt = 'alt' and i = 0.
  TOutcome RunThrough(const std::string& Expression, bool Decoded) {
    TNvxVariant start;
    start.SetInteger(0);
    SetGlobal("g", start);
    start.SetString(u"alt");
    SetGlobal("gt", start);
    start.SetInteger(0);
    SetGlobal("i", start);
    compiler->Machine().Flags = startFlags_;
    std::string code;
    TNvxRltnSet used{};
    EXPECT_GE(S().Coder()->CompileInSession(0, jobtest::kKunden, NvxUtf8ToUtf16(Expression), used, code), 0)
        << Expression;
    TOutcome outcome;
    TNvxCoreSolver& evaluator = Evaluator();
    evaluator.SetPreDecoded(Decoded);
    evaluator.ErrorText.clear();
    evaluator.SetActionsAllowed(true);
    TNvxVariant value;
    int32_t position = 1;
    outcome.Error = evaluator.Execute(0, code, outcome.Level, value, TNvxCoreSolver::kModeRun, position);
    evaluator.SetActionsAllowed(false);
    evaluator.SetPreDecoded(true);
    outcome.Position = position;
    outcome.Value = Show(value);
    if (outcome.Error != 0) outcome.ErrorText = NvxUtf16ToUtf8(evaluator.ErrorText);
    outcome.Globals = Value("g") + ";" + Value("gt") + ";" + std::to_string(S().Aborted) + ";" +
                      std::to_string(compiler->Machine().Flags.TrapErrors);
    outcome.Top = Store().Top();
    // A failed body marks the session aborted, as the walker's run does; the next case starts afresh.
    S().Aborted = 0;
    Services().ClearError();
    return outcome;
  }

  TOutcome ExpectBothWaysAlike(const std::string& Expression) {
    SCOPED_TRACE(Expression);
    const TOutcome reference = RunThrough(Expression, false);
    const TOutcome fast = RunThrough(Expression, true);
    EXPECT_EQ(fast.Error, reference.Error);
    EXPECT_EQ(fast.Position, reference.Position);
    EXPECT_EQ(fast.Level, reference.Level);
    EXPECT_EQ(fast.Value, reference.Value);
    EXPECT_EQ(fast.ErrorText, reference.ErrorText);
    EXPECT_EQ(fast.Globals, reference.Globals);
    EXPECT_EQ(fast.Top, reference.Top) << "every frame is gone";
    return reference;
  }

  // True when the compiled expression has a decoded form (calls included).
  bool Covered(const std::string& Expression) {
    std::string code;
    TNvxRltnSet used{};
    if (S().Coder()->CompileInSession(0, jobtest::kKunden, NvxUtf8ToUtf16(Expression), used, code) < 0) return false;
    return TNvxDecodedCode::Translate(code, 1) != nullptr;
  }
};

TEST_F(DecodedCalls, StatementsWithCallsGiveTheWalkersOutcome) {
  const struct {
    const char* Expression;
    int16_t Error; // the walker's, so that each case shows what it provokes
  } cases[] = {
      {"Fib(10)", 0},
      {"Fib(Fib(5)) + Fib(3) * 2", 0},
      {"g := Bump + Bump * 10", 0},
      {"Big + 1", NvxErr::ValueOutsideAllowedRange}, // overflow after the call took effect
      {"Bump + Big + Bump", NvxErr::ValueOutsideAllowedRange},
      {"Bump div Zero", NvxErr::DivisionByZero},
      {"Fails(0) + Bump", NvxErr::DivisionByZero}, // the error inside the body
      {"Bump + Fails(Zero)", NvxErr::DivisionByZero},
      {"Deep(4)", NvxErr::DivisionByZero}, // five calls deep
      {"Bump + Deep(3) + Bump", NvxErr::DivisionByZero},
      {"NoValue + 1", NvxErr::ExpressionHasNoValue}, // a body without return
      {"Bump + NoValue", NvxErr::ExpressionHasNoValue},
      {"Txt('a') + Txt(Txt('b'))", 0},
      {"Bump + Txt('a')", NvxErr::TypeMismatch}, // kinds the walker refuses, after a call
      {"Length(Txt('abc')) + Bump", 0},
      {"Pos(gt, Txt(gt))", 0},
      {"gt + Txt('x') + Rename", NvxErr::TypeMismatch}, // gt read before Rename changed it
      {"Pos(gt, gt + Txt('') + Txt(gt))", 0},
      {"Inc(g) + Inc(g)", 0}, // VAR: shares the caller's variable
      {"Caught(0) + Caught(2)", 0}, // the try handler inside the body
      {"Trapped(0) + Trapped(5)", NvxErr::DivisionByZero}, // error trapping passes only to an assignment op
      {"Choice(Bump, Fib(3), Fails(0), Bump)", 0},
      {"Choice(Bump + 1, Fib(3), Fails(0), Bump)", NvxErr::DivisionByZero},
      {"Txt('ab')[Bump + 1]", 0},
      {"NLoop(i, 3, g := g + Bump)", 0},
      {"NLoop(i, 2, g := g + Fails(i))", NvxErr::DivisionByZero},
      {"Bump() + 1", 0}, // empty brackets belong to the call, the rest is evaluated
      {"SumTo(6) + SumTo(0)", 0},                   // a loop calling inside its body
      {"Sign(-2) + Sign(0) + Sign(5)", 0},          // nested branches, each returning
      {"Tally(4) + Tally(5)", 0},                   // a repeat loop over a global
      {"Tally(5) + Tally(3)", NvxErr::DivisionByZero}, // an error after the body's effects
      {"Twice(g, 3) + Twice(g, Twice(g, 1))", 0},  // by-reference and by-value parameters
      {"Grow(5)", NvxErr::ValueOutsideAllowedRange}, // a text local grown, then an overflow
      {"Sign(Fails(0))", NvxErr::DivisionByZero},
      {"Chain(10) + Chain(0)", 0},                          // on cells
      {"Chain(-1)", NvxErr::DivisionByZero},                // cells give up at the bottom
      {"Bump + Chain(62)", NvxErr::ValueOutsideAllowedRange}, // an overflow deep down
      {"Steps(70) + Bump", 0},                              // deeper than cells go
      {"Steps(3000)", NvxErr::ExpressionTooLongOrDeep},    // deeper than the reference goes
      {"Mix(7, 3) + Mix(-4, 9)", 0},
      {"Mix(g, Bump) + Empty(Bump)", 0},
      {"Empty(0) + Bump", NvxErr::ExpressionHasNoValue},    // a body without a value
      {"Calls(5) + Calls(6)", 0},                           // an Integer caller of a callee with effects
      {"Steps(64) + Steps(65)", 0},                         // the deepest chain on cells, and one more
      {"1 + Chain(61) + Chain(62)", NvxErr::ValueOutsideAllowedRange}, // the overflow 62 calls down
      {"Ops(1, 2) + Ops(-3, 0)", NvxErr::DivisionByZero},   // 50 mod 0 in the second
      {"Ops(9223372036854775807, 1)", NvxErr::ValueOutsideAllowedRange},
      {"Cmp(4, 0) * 10 + Cmp(1, 0)", 0},
      {"Cmp(-1, 5) + Cmp(-5, 9) + Cmp(-50, 9) + Cmp(-3, 2)", 0},
      {"Cmp(-20, 10) + Cmp(-2, 9)", 0},
      {"Nested(4) + Nested(7)", 0},
      {"ViaRef(4) + ViaRef(0) + RefStep(g)", 0},           // by reference: the normal path decides
      {"Leave(100) + Leave(6)", NvxErr::ExpressionHasNoValue}, // Exit two loops deep, before a value
      {"Leave(1)", 0},                                      // Exit at once, the call a statement of its own
      {"TryLoop(9) + TryLoop(2)", 0},                       // caught in a loop's second round
      {"TryNest(1) + TryNest(2) + TryNest(0)", 0},          // caught by the inner and by the outer handler
      {"TryNest(3)", NvxErr::DivisionByZero},               // an error outside the try blocks
      {"Fonts(4) + Trapped(0)", NvxErr::DivisionByZero},
      {"Defs(3) + Defs(g)", 0},                             // a formula defined in the body

  };
  for (const auto& c : cases) {
    const TOutcome reference = ExpectBothWaysAlike(c.Expression);
    EXPECT_EQ(reference.Error, c.Error) << c.Expression;
  }
  // The cases do exercise the decoded form.
  for (const char* covered : {"Fib(Fib(5)) + Fib(3) * 2", "g := Bump + Bump * 10", "Inc(g) + Inc(g)",
                              "Choice(Bump, Fib(3), Fails(0), Bump)", "NLoop(i, 3, g := g + Bump)", "Bump() + 1"})
    EXPECT_TRUE(Covered(covered)) << covered;
}

// Random expressions over calls, operators and operands of several kinds:
// each is run both ways and must agree on everything.
TEST_F(DecodedCalls, AGeneratedCorpusOfCallsAgreesWithTheWalker) {
  std::mt19937 random(3917);
  const std::vector<std::string> leaves = {
      "Fib(6)",  "Bump", "Big", "Zero", "Fails(2)", "Fails(0)", "Deep(2)", "NoValue", "Caught(0)",
      "Trapped(0)", "Inc(g)", "g", "3", "'x'", "Txt('q')", "Rename", "Length(Txt(gt))", "1.5", "Bump()",
      "SumTo(4)", "Tally(2)", "Tally(3)", "Twice(g, 2)", "Sign(g)", "Grow(3)", "Chain(3)", "Chain(g)",
      "Mix(2, g)", "Empty(g)", "Calls(3)", "Chain(61)", "Leave(g)", "Leave(4)", "TryLoop(g)", "TryNest(g)",
      "TryNest(1)", "Defs(g)",
  };
  const std::vector<std::string> operators = {" + ", " - ", " * ", " div ", " mod "};
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  std::function<std::string(int)> expression = [&](int Depth) -> std::string {
    if (Depth == 0 || random() % 3 == 0) return pick(leaves);
    switch (random() % 4) {
      case 0: return "Fails(" + expression(Depth - 1) + ")";
      case 1: return "(" + expression(Depth - 1) + pick(operators) + expression(Depth - 1) + ")";
      default: return expression(Depth - 1) + pick(operators) + expression(Depth - 1);
    }
  };
  int32_t failures = 0;
  for (int k = 0; k < 1000; ++k) {
    const std::string text = (k % 4 == 0 ? "g := " : "") + expression(3);
    if (ExpectBothWaysAlike(text).Error != 0) ++failures;
    if (HasFailure()) break; // one case at a time is enough to read
  }
  EXPECT_GT(failures, 100) << "the corpus reaches errors after calls";
  EXPECT_LT(failures, 900) << "and values";
}

// Assignments inside an expression followed by calls that change the same
// variable, with and without an error after them (fixed seed): a replay after
// the error must not store the assignment again over what the calls did.
TEST_F(DecodedCalls, GeneratedAssignmentsBeforeCallsAgreeWithTheWalker) {
  std::mt19937 random(4711);
  const std::vector<std::string> stores = {"(g := g + 5)", "(g := Bump * 2)", "(g := g - 1)", "(i := g + 1)",
                                           "(g := i + Bump)"};
  const std::vector<std::string> calls = {"Bump", "Inc(g)", "Calls(2)", "Rename", "Twice(g, 1)", "g", "i", "4"};
  const std::vector<std::string> endings = {"", "", " + Txt('x')", " + Fails(0)", " + Big", " div Zero"};
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  int32_t failures = 0;
  constexpr int kCases = 300;
  for (int k = 0; k < kCases && !HasFailure(); ++k) {
    std::string text = (k % 3 == 0 ? "g := " : "") + pick(stores);
    for (int operand = 1 + static_cast<int>(random() % 3); operand > 0; --operand)
      text += (random() % 2 ? " + " : " - ") + (random() % 4 == 0 ? pick(stores) : pick(calls));
    text += pick(endings);
    ASSERT_TRUE(Covered(text)) << text;
    if (ExpectBothWaysAlike(text).Error != 0) ++failures;
  }
  EXPECT_GT(failures, kCases / 5) << "the corpus reaches errors after the calls";
  EXPECT_LT(failures, kCases * 4 / 5) << "and values";
}

// Integer procedures generated at random (fixed seed), each calling some of
// those before it, with constants, operators, signs, brackets and comparisons
// of every kind: every call, run on cells where it can, agrees with the
// walker on everything, errors (overflow, division by zero) included.
TEST_F(DecodedCalls, GeneratedIntegerProceduresAgreeWithTheWalker) {
  std::mt19937 random(2718);
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  // Large numbers now and then, so that some runs overflow.
  const std::vector<std::string> constants = {"0", "1", "2", "3", "5", "7", "10", "12", "100", "1000003",
                                              "0", "1", "2", "3", "5", "7", "10", "12", "100", "1000003",
                                              "4611686018427387904", "9223372036854775807"};
  const std::vector<std::string> operators = {" + ", " - ", " * ", " div ", " mod "};
  const std::vector<std::string> comparisons = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
  constexpr int kProcedures = 14;
  int callsLeft = 0; // calls one body may still make, so that a run stays short
  int32_t procedure = 0;
  std::function<std::string(int)> expression = [&](int Depth) -> std::string {
    const auto choice = Depth == 0 ? random() % 2 : random() % 7;
    switch (choice) {
      case 0: return random() % 2 ? "a" : "b";
      case 1: return pick(constants);
      case 2: {
        const std::string operand = expression(Depth - 1);
        return operand[0] == '-' ? "-(" + operand + ")" : "-" + operand;
      }
      case 3: return "(" + expression(Depth - 1) + ")";
      case 4:
        if (procedure > 0 && callsLeft > 0) {
          --callsLeft;
          const auto callee = std::uniform_int_distribution<int32_t>(0, procedure - 1)(random);
          return "G" + std::to_string(callee) + "(" + expression(Depth - 1) + ", " + expression(Depth - 1) + ")";
        }
        return "Fib(" + expression(Depth - 1) + " mod 8)";
      default: return expression(Depth - 1) + pick(operators) + expression(Depth - 1);
    }
  };
  std::string module = kLibrary;
  for (procedure = 0; procedure < kProcedures; ++procedure) {
    callsLeft = 2;
    const auto condition = [&] { return expression(2) + pick(comparisons) + expression(2); };
    module += "procedure G" + std::to_string(procedure) + "(a: Integer; b: Integer): Integer\nif " + condition() +
              "\nreturn " + expression(3) + "\nelsif " + condition() + "\nreturn " + expression(3) +
              "\nend\nreturn " + expression(3) + "\nendproc\n";
  }
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(module), dir.File("gen.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  moduletest::ProcedureForms forms(*compiler, Store(), false);
  for (procedure = 0; procedure < kProcedures; ++procedure) {
    const std::string name = "G" + std::to_string(procedure);
    EXPECT_NE(forms.Translate(name), nullptr) << name;
  }
  const std::vector<std::string> arguments = {"0", "1", "-1", "2", "5", "-7", "13", "40", "-100", "3037000500",
                                              "-9223372036854775807"};
  int32_t failures = 0, cases = 0;
  for (procedure = 0; procedure < kProcedures && !HasFailure(); ++procedure)
    for (int k = 0; k < 30 && !HasFailure(); ++k, ++cases)
      if (ExpectBothWaysAlike("G" + std::to_string(procedure) + "(" + pick(arguments) + ", " + pick(arguments) + ")")
              .Error != 0)
        ++failures;
  EXPECT_GT(failures, cases / 10) << "the corpus reaches errors";
  EXPECT_LT(failures, cases * 9 / 10) << "and values";
}

// Real and mixed procedures generated at random (fixed seed): parameters and
// results of either kind, Integers widened where they meet a Real (operators,
// comparisons, arguments of Real parameters), "/" of every pair, Reals large
// enough to overflow and divisors that come to zero. Every one is read on
// cells, and every call agrees with the walker bit for bit, errors included.
TEST_F(DecodedCalls, GeneratedRealAndMixedProceduresAgreeWithTheWalker) {
  std::mt19937 random(1618);
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  const std::string huge = "1" + std::string(160, '0') + ".0"; // its square overflows
  const std::vector<std::string> reals = {"0.0", "0.5", "1.5", "-0.25", "2.0", "0.1", "3.75", "1000.125", huge};
  const std::vector<std::string> integers = {"0", "1", "2", "3", "7", "10", "100", "9223372036854775807"};
  const std::vector<std::string> comparisons = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
  constexpr int kProcedures = 16;
  struct TShape {
    bool RealA, RealB, RealResult;
  };
  std::vector<TShape> shapes;
  int callsLeft = 0;
  std::function<std::string(int, bool)> expression = [&](int Depth, bool Real) -> std::string {
    const TShape& own = shapes.back();
    const auto parameter = [&]() -> std::string {
      std::vector<std::string> of;
      if (own.RealA == Real) of.push_back("a");
      if (own.RealB == Real) of.push_back("b");
      return of.empty() ? pick(Real ? reals : integers) : pick(of);
    };
    const auto choice = Depth == 0 ? random() % 2 : random() % 8;
    switch (choice) {
      case 0: return parameter();
      case 1: return pick(Real ? reals : integers);
      case 2: {
        const std::string operand = expression(Depth - 1, Real);
        return operand[0] == '-' ? "-(" + operand + ")" : "-" + operand;
      }
      case 3: return "(" + expression(Depth - 1, Real) + ")";
      case 4: {
        std::vector<int> callees;
        for (size_t k = 0; k + 1 < shapes.size(); ++k)
          if (shapes[k].RealResult == Real) callees.push_back(static_cast<int>(k));
        if (callees.empty() || callsLeft == 0) return parameter();
        --callsLeft;
        const int callee = callees[std::uniform_int_distribution<size_t>(0, callees.size() - 1)(random)];
        // A Real parameter takes an Integer too, widened.
        const auto argument = [&](bool RealParameter) {
          return expression(Depth - 1, RealParameter ? random() % 2 == 0 : false);
        };
        return "F" + std::to_string(callee) + "(" + argument(shapes[size_t(callee)].RealA) + ", " +
               argument(shapes[size_t(callee)].RealB) + ")";
      }
      default:
        // Bracketed: a Real must not become an operand of Div or Mod by precedence.
        if (!Real) {
          // Div and Mod take Reals too, rounded to Integers.
          const std::string op = pick({" + ", " - ", " * ", " div ", " mod "});
          const bool reals = op == " div " || op == " mod ";
          return "(" + expression(Depth - 1, reals && random() % 2 == 0) + op +
                 expression(Depth - 1, reals && random() % 2 == 0) + ")";
        }
        switch (random() % 3) {
          case 0: return "(" + expression(Depth - 1, false) + " / " + expression(Depth - 1, false) + ")";
          case 1:
            return "(" + expression(Depth - 1, true) + pick({" + ", " - ", " * ", " / "}) +
                   expression(Depth - 1, random() % 2) + ")";
          default:
            return "(" + expression(Depth - 1, random() % 2) + pick({" + ", " - ", " * ", " / "}) +
                   expression(Depth - 1, true) + ")";
        }
    }
  };
  const auto kind = [](bool Real) { return Real ? "Real" : "Integer"; };
  std::string module = kLibrary;
  std::vector<std::string> texts;
  for (int k = 0; k < kProcedures; ++k) {
    shapes.push_back({random() % 3 != 0, random() % 2 == 0, random() % 4 != 0});
    const TShape& shape = shapes.back();
    callsLeft = 2;
    const auto condition = [&] { return expression(2, random() % 2) + pick(comparisons) + expression(2, random() % 2); };
    module += "procedure F" + std::to_string(k) + "(a: " + kind(shape.RealA) + "; b: " + kind(shape.RealB) +
              "): " + kind(shape.RealResult) + "\nif " + condition() + "\nreturn " + expression(3, shape.RealResult) +
              "\nelsif " + condition() + "\nreturn " + expression(3, shape.RealResult) + "\nend\nreturn " +
              expression(3, shape.RealResult) + "\nendproc\n";
    texts.push_back(module.substr(module.rfind("procedure F")));
  }
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(module), dir.File("gen.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  moduletest::ProcedureForms forms(*compiler, Store(), true);
  for (int k = 0; k < kProcedures; ++k)
    EXPECT_NE(forms.Translate("F" + std::to_string(k)), nullptr) << texts[size_t(k)];
  const std::vector<std::string> arguments = {"0", "1", "-1", "2", "-7", "40", "0.0", "0.5", "-2.25",
                                              "1000000.125", "0.1", huge, "-" + huge, "9223372036854775807"};
  int32_t failures = 0, cases = 0;
  for (int k = 0; k < kProcedures && !HasFailure(); ++k)
    for (int n = 0; n < 30 && !HasFailure(); ++n, ++cases) {
      // An Integer parameter takes an Integer: a Real would be rounded by the caller, which is no matter here.
      const auto argument = [&](bool Real) {
        std::string text;
        do text = pick(arguments);
        while (!Real && text.find('.') != std::string::npos);
        return text;
      };
      if (ExpectBothWaysAlike("F" + std::to_string(k) + "(" + argument(shapes[size_t(k)].RealA) + ", " +
                              argument(shapes[size_t(k)].RealB) + ")")
              .Error != 0)
        ++failures;
    }
  EXPECT_GT(failures, cases / 10) << "the corpus reaches errors";
  EXPECT_LT(failures, cases * 9 / 10) << "and values";
}

// What cells do not hold is left to the reference at reading: a value of
// another kind than the result's, a Real argument for an Integer parameter,
// a parameter of another type. Div and Mod round a Real as the walker does.
TEST_F(DecodedCalls, RealProceduresCellsDoNotHoldAreLeftToTheReference) {
  const char* module =
      "procedure RHalf(x: Real): Real\nreturn x / 2\nendproc\n"
      "procedure RFib(n: Real): Real\nif n < 2\nreturn n\nend\nreturn RFib(n - 1) + RFib(n - 2)\nendproc\n"
      "procedure RWiden(n: Integer; x: Real): Real\nif n > x\nreturn RHalf(n) * x\nend\nreturn -x + n / 4\nendproc\n"
      "procedure RDiv(x: Real): Integer\nreturn x div 2\nendproc\n"
      "procedure RMod(x: Real): Real\nreturn x + x mod 2\nendproc\n"
      "procedure RInt(x: Real): Real\nreturn 1\nendproc\n"
      "procedure RRound(x: Real): Integer\nreturn Fib(x)\nendproc\n"
      "procedure RText(t: String): Real\nreturn 1.5\nendproc\n"
      "procedure RCallText(x: Real): Real\nreturn RText('a') + x\nendproc\n"
      "procedure RInv(x: Real): Real\nreturn 1 / x\nendproc\n"
      "procedure RDivs(n: Integer; x: Real): Integer\nreturn n div x * 1000 + n mod x + x div n + x div 0.6\nendproc\n"
      "procedure RSquare(x: Real): Real\nreturn RHalf(x) * x\nendproc\n";
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(std::string(kLibrary) + module), dir.File("real.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  moduletest::ProcedureForms forms(*compiler, Store(), true);
  const struct {
    const char* Procedure;
    bool OnCells;
    std::string Call;
  } cases[] = {
      {"RHalf", true, "RHalf(3) + RHalf(-0.5)"},
      {"RFib", true, "RFib(15.5) + RFib(2)"},
      {"RWiden", true, "RWiden(3, 1.5) + RWiden(-9223372036854775807, 0.0) + RWiden(1, 4)"},
      {"RDiv", true, "RDiv(7.5) + RDiv(-0.4) + RDiv(2.5) + RDiv(-3.5) + RDiv(0.4)"},
      {"RMod", true, "RMod(7.5) + RMod(0.4) + RMod(-5.5)"},
      {"RDivs", true, "RDivs(7, 2.5) + RDivs(-9, 1.5) + RDivs(5, 0.4) + RDivs(4, 1" + std::string(30, '0') + ".0)"},
      {"RInt", false, "RInt(2)"},
      {"RRound", false, "RRound(4.5)"},
      {"RText", false, "RText('x')"},
      {"RCallText", false, "RCallText(1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forms.Translate(c.Procedure) != nullptr, c.OnCells) << c.Procedure;
    ExpectBothWaysAlike(c.Call);
  }
  // RFib runs on cells alone, to the walker's bits.
  const TNvxIntegerProcedure* fib = forms.Find("RFib");
  ASSERT_NE(fib, nullptr);
  ASSERT_TRUE(fib->RealResult() && fib->RealParameter(0));
  TNvxIntegerProcedureRun run(compiler->Machine(), forms.Finder(), 0, 1);
  const int64_t argument = std::bit_cast<int64_t>(15.5);
  int64_t value = 0;
  ASSERT_TRUE(run.Run(*fib, &argument, value));
  TNvxVariant onCells;
  onCells.SetReal(std::bit_cast<double>(value));
  EXPECT_EQ(Show(onCells), ExpectBothWaysAlike("RFib(15.5)").Value);
  // In a strict procedure Div and Mod of a Real fail: it has no form then.
  for (const char* name : {"RDiv", "RDivs"})
    const_cast<TNvxEasyProc*>(Store().GetProcedure(Store().FindProcedure(name)))->SetStrict(true);
  EXPECT_EQ(ExpectBothWaysAlike("RFib(2) + RDiv(7.5)").Error, NvxErr::TypeMismatch);
  EXPECT_EQ(ExpectBothWaysAlike("RDivs(7, 2.0)").Error, NvxErr::TypeMismatch);
  EXPECT_EQ(forms.Translate("RDiv"), nullptr);
  // A division by zero and an overflow of Reals give up on cells: the walker's errors.
  EXPECT_EQ(ExpectBothWaysAlike("RFib(3) + RInv(-0.0)").Error, NvxErr::DivisionByZero);
  EXPECT_EQ(ExpectBothWaysAlike("RInv(4) + RSquare(1" + std::string(200, '0') + ".0)").Error,
            NvxErr::ValueOutsideAllowedRange);
}

// Real constants stand in the steps themselves, on either side of every
// operator and comparison (a constant on the left of "+", "*" and of a
// comparison swapped to the right): each call agrees with the walker bit for
// bit, at the constants' edges, at -0.0 and where a value overflows, and
// RFib's form loads no constant into a cell.
TEST_F(DecodedCalls, RealConstantsInStepsAgreeWithTheWalker) {
  const std::string huge = "1" + std::string(200, '0') + ".0";
  const std::string module =
      "procedure RFib(n: Real): Real\nif n < 2\nreturn n\nend\nreturn RFib(n - 1) + RFib(n - 2)\nendproc\n"
      "procedure ROps(a: Real; b: Real): Real\n"
      "return (100.5 - a) * (7 / (b + 1)) + 2 * a - b * 0.5 + a / 4 - 3.25 / (a + 0.5) + (1 + b) * 1.5 - 0.1 * a\n"
      "endproc\n"
      "procedure RCmp(a: Real; b: Real): Integer\nif 3.5 < a\nreturn 1\nend\nif a >= 2\nreturn 2\nend\n"
      "if 0.5 = b\nreturn 3\nelsif a > -2\nreturn 4\nelsif 9 <= b\nreturn 5\nelsif b <> 1.5\nreturn 6\nend\n"
      "if 1 > a\nreturn 7\nend\nif -3 >= b\nreturn 8\nend\nif b <= 0.0\nreturn 9\nend\nreturn 10\nendproc\n"
      "procedure RMix(n: Integer; x: Real): Real\nif n = x\nreturn x * 2 + n\nend\nreturn n - 0.5 + x / 3\nendproc\n";
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(std::string(kLibrary) + module), dir.File("rc.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  moduletest::ProcedureForms forms(*compiler, Store(), true);
  for (const char* name : {"RFib", "ROps", "RCmp", "RMix"}) EXPECT_NE(forms.Find(name), nullptr) << name;
  const TNvxIntegerProcedure* fib = forms.Find("RFib");
  ASSERT_NE(fib, nullptr);
  for (int32_t k = 0; k < fib->StepCount(); ++k)
    EXPECT_NE(fib->Steps()[k].Op, TNvxCellStep::TOp::Load) << "step " << k;
  const std::vector<std::string> reals = {"0.0", "-0.0", "0.5", "-0.5", "1.5", "2.0", "3.5", "-2.0", "9.0",
                                          "-3.0", "1000.125", "0.1", huge, "-" + huge};
  for (const std::string& a : reals)
    for (const std::string& b : {std::string("0.5"), std::string("-1.0"), std::string("9.0"), std::string("-0.0"),
                                 std::string("1.5"), huge}) {
      ExpectBothWaysAlike("ROps(" + a + ", " + b + ")");
      ExpectBothWaysAlike("RCmp(" + a + ", " + b + ")");
    }
  for (const char* call : {"RMix(2, 2.0)", "RMix(2, 2.5)", "RMix(-7, 0.0)", "RFib(12.5)", "RFib(-0.0)"})
    ExpectBothWaysAlike(call);
}

// Procedures with Integer and Real locals, generated at random (fixed
// seed): assignments, branches, counted while and repeat loops and returns
// over the parameters and locals, calls of those before. Each is read on
// cells, and every call agrees with the walker bit for bit, errors included.
// A local read where a way leads to it unassigned, or assigned a value of the
// other kind, keeps a procedure off cells; those agree as well.
TEST_F(DecodedCalls, GeneratedProceduresWithLocalsAgreeWithTheWalker) {
  std::mt19937 random(5051);
  const auto pick = [&](const std::vector<std::string>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(random)];
  };
  const std::string huge = "1" + std::string(160, '0') + ".0";
  // Large numbers now and then, so that some runs overflow.
  const std::vector<std::string> reals = {"0.0", "0.5", "1.5", "-0.25", "2.0", "0.1", "3.5", "0.5", "1.5", huge};
  const std::vector<std::string> integers = {"0", "1", "2", "3", "7", "10", "1", "2", "3", "4611686018427387904"};
  const std::vector<std::string> comparisons = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
  constexpr int kProcedures = 12;
  std::vector<bool> realResults;
  int callsLeft = 0;
  // The variables assigned by now: Integers a, c, x; Reals b, y.
  std::vector<std::string> integerVariables, realVariables;
  std::function<std::string(int, bool)> expression = [&](int Depth, bool Real) -> std::string {
    switch (Depth == 0 ? random() % 2 : random() % 6) {
      case 0: return pick(Real ? realVariables : integerVariables);
      case 1: return pick(Real ? reals : integers);
      case 2: return "-(" + expression(Depth - 1, Real) + ")";
      case 3: {
        std::vector<int> callees;
        for (size_t k = 0; k + 1 < realResults.size(); ++k)
          if (realResults[k] == Real) callees.push_back(static_cast<int>(k));
        if (callees.empty() || callsLeft == 0) return Real ? "b" : "Fib(c mod 6)";
        --callsLeft;
        const int callee = callees[std::uniform_int_distribution<size_t>(0, callees.size() - 1)(random)];
        return "L" + std::to_string(callee) + "(" + expression(Depth - 1, false) + ", " +
               expression(Depth - 1, random() % 2 == 0) + ")";
      }
      default:
        if (!Real) return "(" + expression(Depth - 1, false) + pick({" + ", " - ", " * ", " div ", " mod "}) +
                          expression(Depth - 1, false) + ")";
        if (random() % 4 == 0) return "(" + expression(Depth - 1, false) + " / " + expression(Depth - 1, false) + ")";
        return "(" + expression(Depth - 1, true) + pick({" + ", " - ", " * ", " / "}) +
               expression(Depth - 1, random() % 2 == 0) + ")";
    }
  };
  const auto condition = [&] {
    return expression(1, random() % 2 == 0) + pick(comparisons) + expression(1, random() % 2 == 0);
  };
  const auto kind = [](bool Real) { return Real ? "Real" : "Integer"; };
  std::string module = kLibrary;
  std::vector<std::string> texts;
  for (int k = 0; k < kProcedures; ++k) {
    realResults.push_back(random() % 2 == 0);
    const bool real = realResults.back();
    callsLeft = 2;
    std::string text = "procedure L" + std::to_string(k) + "(a: Integer; b: Real): " + kind(real) +
                       "\nvardef x: Integer\nvardef y: Real\nvardef c: Integer\n";
    integerVariables = {"a", "c"};
    realVariables = {"b"};
    text += "c := 1\nx := " + expression(2, false) + "\n";
    integerVariables.push_back("x");
    text += "y := " + expression(2, true) + "\n";
    realVariables.push_back("y");
    const bool whileLoop = random() % 2 == 0;
    text += whileLoop ? "while c < 4\n" : "repeat\n";
    text += "c := c + 1\nif " + condition() + "\nx := " + expression(2, false) + "\nelse\ny := " +
            expression(2, true) + "\nend\n";
    if (random() % 2 == 0) text += "if " + condition() + "\nreturn " + expression(2, real) + "\nend\n";
    text += whileLoop ? "end\n" : "until c >= 3\n";
    text += "b := " + expression(1, true) + "\nreturn " + expression(2, real) + "\nendproc\n";
    texts.push_back(text);
    module += text;
  }
  // Off cells: z unassigned on one way, y given an Integer.
  module += "procedure LUnset(a: Integer): Integer\nvardef z: Integer\nif a > 0\nz := a\nend\nreturn z + 1\nendproc\n"
            "procedure LKind(a: Integer): Real\nvardef y: Real\ny := a\nreturn y / 2\nendproc\n";
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(module), dir.File("gen.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  moduletest::ProcedureForms forms(*compiler, Store(), true);
  for (int k = 0; k < kProcedures; ++k)
    EXPECT_NE(forms.Translate("L" + std::to_string(k)), nullptr) << texts[size_t(k)];
  EXPECT_EQ(forms.Translate("LUnset"), nullptr);
  EXPECT_EQ(forms.Translate("LKind"), nullptr);
  for (const char* call : {"LUnset(1)", "LUnset(0)", "LKind(3)"}) ExpectBothWaysAlike(call);
  const std::vector<std::string> integerArguments = {"0", "1", "-1", "2", "-7", "40", "9223372036854775807"};
  const std::vector<std::string> realArguments = {"0.0", "0.5", "-2.25", "1000000.125", "-0.0", huge, "3"};
  int32_t failures = 0, cases = 0;
  for (int k = 0; k < kProcedures && !HasFailure(); ++k)
    for (int n = 0; n < 25 && !HasFailure(); ++n, ++cases)
      if (ExpectBothWaysAlike("L" + std::to_string(k) + "(" + pick(integerArguments) + ", " + pick(realArguments) +
                              ")")
              .Error != 0)
        ++failures;
  EXPECT_GT(failures, cases / 10) << "the corpus reaches errors";
  EXPECT_LT(failures, cases * 9 / 10) << "and values";
}

// A run of a procedure reports the error of a nested call where the walker
// reports it: the same number, text, module line, and the same calls made;
// also where a run on cells met the error 62 calls down and gave up.
TEST_F(DecodedCalls, ANestedCallsErrorEndsTheRunAtTheWalkersLine) {
  struct TRun {
    int16_t Result = 0;
    int16_t Number = 0;
    int32_t Line = 0;
    std::string Argument;
    std::string Globals;
    bool operator==(const TRun&) const = default;
  };
  const struct {
    const char* Procedure;
    int16_t Error;
    const char* Globals;
  } cases[] = {
      {"Probe", NvxErr::DivisionByZero, "5"}, // Bump once, Deep four times
      {"ChainTop", NvxErr::ValueOutsideAllowedRange, "0"},
  };
  const int32_t top = Store().Top();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Procedure);
    TRun runs[2];
    for (const bool decoded : {false, true}) {
      Evaluator().SetPreDecoded(decoded);
      TNvxVariant zero;
      zero.SetInteger(0);
      SetGlobal("g", zero);
      TNvxVariant result;
      TRun& run = runs[decoded];
      run.Result = compiler->RunProcedure(c.Procedure, result);
      run.Number = compiler->GetRunErrorInfo().Number;
      run.Line = compiler->GetRunErrorInfo().Line;
      run.Argument = compiler->GetRunErrorInfo().Argument;
      run.Globals = Value("g");
      S().Aborted = 0;
      Services().ClearError();
    }
    Evaluator().SetPreDecoded(true);
    EXPECT_EQ(runs[0].Result, -c.Error);
    EXPECT_EQ(runs[0].Globals, c.Globals);
    EXPECT_TRUE(runs[1] == runs[0]) << runs[1].Result << " " << runs[1].Line << " " << runs[1].Globals;
    EXPECT_EQ(Store().Top(), top) << "every call's locals are gone";
  }
}

// The bodies are translated whole (and so run that way in the cases above),
// try blocks, settings, fonts and Exit included.
TEST_F(DecodedCalls, BodiesAreTranslatedWhole) {
  const struct {
    const char* Procedure;
    bool Covered;
  } cases[] = {
      {"Fib", true},   {"Bump", true},   {"Inc", true},      {"Deep", true},    {"NoValue", true},
      {"SumTo", true}, {"Sign", true},   {"Tally", true},    {"Twice", true},   {"Grow", true},
      {"Caught", true}, {"Trapped", true}, {"Leave", true}, {"TryLoop", true}, {"TryNest", true},
      {"Fonts", true}, {"Defs", true}, {"Walk", true},
  };
  moduletest::ProcedureForms forms(*compiler, Store(), false);
  for (const auto& c : cases) {
    const auto body = forms.Body(c.Procedure);
    ASSERT_NE(body, nullptr) << c.Procedure;
    EXPECT_EQ(body->Covered(), c.Covered) << c.Procedure;
  }
}

// A body's data loop walks the table through the interpreter's own loop,
// the body around it translated: the same sums, the same error on the same record.
TEST_F(DecodedCalls, DataLoopsInBodiesWalkAsTheInterpreterWalks) {
  AddCustomers(); // Menge 7, 2 and 0
  const struct {
    const char* Expression;
    int16_t Error; // the walker's
  } cases[] = {
      {"Walk(2) + Walk(3)", 0},
      {"WalkFails(1) + Walk(1)", 0},
      {"Walk(1) + WalkFails(0)", NvxErr::DivisionByZero}, // on the third record
      {"WalkFails(2) + Walk(1)", NvxErr::DivisionByZero}, // on the second
  };
  for (const auto& c : cases) {
    const TOutcome reference = ExpectBothWaysAlike(c.Expression);
    EXPECT_EQ(reference.Error, c.Error) << c.Expression;
  }
}

// Procedures of Integers alone have a form on cells; any other statement,
// parameter or result keeps them off it.
TEST_F(DecodedCalls, IntegerProceduresHaveAFormOnCells) {
  const struct {
    const char* Procedure;
    bool Integer;
  } cases[] = {
      {"Fib", true},     {"Chain", true},  {"Mix", true},  {"Empty", true},  {"Calls", true}, {"Fib20", true},
      {"Bump", false},   // an assignment to a global
      {"Inc", false},    // a VAR parameter
      {"Txt", false},    // texts
      {"SumTo", false},  // an assignment to a global
      {"Caught", false}, // not even a translated body
      {"Ops", true},     {"Cmp", true},    {"Seven", true}, {"Nested", true}, {"ViaRef", true},
      {"RefStep", false}, // a VAR parameter, though Integer alone
      {"Squares", true},  // Integer locals, assigned before they are read
  };
  moduletest::ProcedureForms forms(*compiler, Store(), false);
  for (const auto& c : cases) EXPECT_EQ(forms.Translate(c.Procedure) != nullptr, c.Integer) << c.Procedure;
}

// A run on cells, alone: it finishes with the reference's value, counting
// the instructions the reference runs, and gives up (answers false) on what
// it leaves to the reference: an overflow, a division by zero, a body without
// a value, a callee without a form, a chain of calls deeper than its frames,
// the evaluator's nesting limit near.
TEST_F(DecodedCalls, ARunOnCellsCountsTheReferencesInstructionsAndGivesUpPastItsLimits) {
  moduletest::ProcedureForms forms(*compiler, Store(), false);
  // The instructions the reference runs for the expression (an instruction bound keeps it off cells).
  const auto referenceInstructions = [&](const std::string& Expression) {
    std::string code;
    TNvxRltnSet used{};
    EXPECT_GE(S().Coder()->CompileInSession(0, jobtest::kKunden, NvxUtf8ToUtf16(Expression), used, code), 0);
    constexpr int64_t kBound = 1'000'000'000;
    compiler->Machine().InstructionsLeft = kBound;
    TNvxVariant value;
    Evaluator().SetActionsAllowed(true);
    EXPECT_EQ(Evaluator().Evaluate(0, code, value), 0) << Expression;
    Evaluator().SetActionsAllowed(false);
    const int64_t left = compiler->Machine().InstructionsLeft;
    compiler->Machine().InstructionsLeft = -1;
    return kBound - left;
  };
  const struct {
    const char* Procedure;
    std::vector<int64_t> Arguments;
    bool Finishes;
    int64_t Value;
    int32_t Nesting = 0;
    bool FromEdge = false; // Nesting counts from the deepest nesting the procedure's codes still run at
  } cases[] = {
      {"Fib", {20}, true, 6765, 0},
      {"Steps", {64}, true, 64, 0},  // 64 calls below the first: the deepest chain
      {"Steps", {65}, false, 0, 0},
      {"Chain", {3}, true, 80, 0},
      {"Chain", {62}, false, 0, 0},  // 10 * 2^62
      {"Chain", {-1}, false, 0, 0},  // 10 div 0
      {"Mix", {7, 3}, true, 3002, 0},
      {"Ops", {1, 2}, true, 204, 0},
      {"Ops", {-3, 0}, false, 0, 0}, // 50 mod 0
      {"Cmp", {4, 0}, true, 1, 0},
      {"Cmp", {-20, 10}, true, 6, 0},
      {"Cmp", {-20, 3}, true, -2, 0}, // out of the while loop
      {"Cmp", {-5, 4}, true, 8, 0},  // out of the repeat loop
      {"Cmp", {-5, 2}, true, 9, 0},
      {"Nested", {4}, true, 4010, 0},
      {"Empty", {3}, true, 3, 0},
      {"Empty", {0}, false, 0, 0},   // the body ends without a value
      {"Calls", {3}, false, 0, 0},   // Bump has no form on cells
      {"ViaRef", {2}, false, 0, 0},  // nor RefStep
      {"Fib", {1}, true, 1, 0, true},
      {"Fib", {1}, false, 0, 1, true},
      {"Fib", {3}, false, 0, 0, true}, // a call nests deeper
      {"Fib", {3}, true, 2, -10, true},
      {"Squares", {5}, true, 55, 0},
      {"Squares", {0}, true, 0, 0},
  };
  uint64_t runNumber = 0;
  for (const auto& c : cases) {
    std::string expression = std::string(c.Procedure) + "(";
    for (size_t k = 0; k < c.Arguments.size(); ++k) expression += (k ? ", " : "") + std::to_string(c.Arguments[k]);
    expression += ")";
    const TNvxIntegerProcedure* procedure = forms.Find(c.Procedure);
    ASSERT_NE(procedure, nullptr);
    const int32_t edge = TNvxCoreSolver::kMaxNesting - TNvxCoreSolver::kDecodedNestingReserve - procedure->MaxCodeDepth();
    const int32_t nesting = c.FromEdge ? edge + c.Nesting : c.Nesting;
    SCOPED_TRACE(expression + " at nesting " + std::to_string(nesting));
    TNvxIntegerProcedureRun run(compiler->Machine(), forms.Finder(), nesting, ++runNumber);
    int64_t value = 0;
    EXPECT_EQ(run.Run(*procedure, c.Arguments.data(), value), c.Finishes);
    if (!c.Finishes) continue;
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(run.Polls().Instructions, referenceInstructions(expression));
    EXPECT_FALSE(run.Polls().Aborted);
  }
}

// A call allocates nothing once the forms are made, on cells and through
// the translated body alike (an instruction bound keeps a run off cells):
// the run that makes 21,891 calls allocates as often as the one that makes 177.
TEST_F(DecodedCalls, CallsAllocateNothingPerCall) {
  ASSERT_TRUE(nvxtest::allocationsCounted) << "the allocation count needs the sanitizer's hooks";
  const auto allocationsOf = [&](const char* Expression) {
    std::string code;
    TNvxRltnSet used{};
    EXPECT_GE(S().Coder()->CompileInSession(0, jobtest::kKunden, NvxUtf8ToUtf16(Expression), used, code), 0);
    TNvxVariant value;
    Evaluator().SetActionsAllowed(true);
    EXPECT_EQ(Evaluator().Evaluate(0, code, value), 0) << Expression; // makes what the run needs
    nvxtest::allocations = 0;
    nvxtest::counting = true;
    EXPECT_EQ(Evaluator().Evaluate(0, code, value), 0) << Expression;
    nvxtest::counting = false;
    Evaluator().SetActionsAllowed(false);
    return nvxtest::allocations.load();
  };
  for (const int64_t bound : {int64_t{-1}, int64_t{1'000'000'000}}) {
    SCOPED_TRACE(bound);
    compiler->Machine().InstructionsLeft = bound;
    EXPECT_EQ(allocationsOf("Fib(20)"), allocationsOf("Fib(10)"));
    // Calls from a loop, each a run of its own.
    EXPECT_EQ(allocationsOf("NLoop(i, 200, g := g + Fib(3))"), allocationsOf("NLoop(i, 20, g := g + Fib(3))"));
  }
  compiler->Machine().InstructionsLeft = -1;
}

// The user's abort polled in the middle of a run on cells ends the run where
// the reference's run ends: the host asked as often, the same result, error
// and run position, and the poll countdown where the reference leaves it.
TEST_F(DecodedCalls, AnAbortDuringARunOnCellsEndsItAsTheReferenceEndsIt) {
  struct TRun {
    int16_t Result = 0;
    std::string Value;
    int16_t Number = 0;
    int32_t Line = 0;
    int32_t Polls = 0;
    int32_t Countdown = 0;
    bool operator==(const TRun&) const = default;
  };
  // Cells count a straight run of instructions at once: the countdown at
  // the start moves the polls to each place within such a run.
  // The host's callback either answers the abort itself or sets the cancel
  // flag, which the next instruction finds.
  for (const int32_t countdown : {1, 3, 16}) {
    for (const int32_t cancelAt : {1, 2, 3, 17, 400, 100000}) {
      const bool answered = cancelAt % 2 == 0;
      SCOPED_TRACE(std::to_string(countdown) + " " + std::to_string(cancelAt));
      TRun runs[2];
      for (const bool decoded : {false, true}) {
        Evaluator().SetPreDecoded(decoded);
        compiler->Machine().KeyPollCountdown = countdown;
        int32_t polls = 0;
        S().SetAbortPoll([&] {
          if (++polls != cancelAt) return false;
          if (!answered) S().Cancel = true;
          return answered;
        });
        TNvxVariant result;
        TRun& run = runs[decoded];
        run.Result = compiler->RunProcedure("Fib20", result);
        run.Value = Show(result);
        run.Number = compiler->GetRunErrorInfo().Number;
        run.Line = compiler->GetRunErrorInfo().Line;
        run.Polls = polls;
        run.Countdown = compiler->Machine().KeyPollCountdown;
        S().SetAbortPoll({});
        S().Cancel = false;
        S().Aborted = 0;
        Services().ClearError();
      }
      Evaluator().SetPreDecoded(true);
      EXPECT_TRUE(runs[1] == runs[0]) << runs[0].Result << " " << runs[0].Value << " " << runs[0].Polls << " "
                                      << runs[0].Countdown << " / " << runs[1].Result << " " << runs[1].Value << " "
                                      << runs[1].Polls << " " << runs[1].Countdown;
    }
  }
}

// An assignment inside a call's argument, the call changing the same
// variable, and a statement handed back after the call: the walker's replay
// must not store the assignment again over what the call changed (g counts
// every store and every body).
TEST_F(DecodedCalls, AnAssignmentInACallsArgumentIsStoredOnce) {
  const struct {
    const char* Expression;
    int16_t Error;
    const char* G; // afterwards, as Value shows it
  } cases[] = {
      {"Fails(g := g + 5) + Txt('x')", NvxErr::TypeMismatch, "7"},
      {"Bump + Fails(g := g + 5) + Txt('x')", NvxErr::TypeMismatch, "8"},
      {"Fails(g := g + 5) + Fails(0)", NvxErr::DivisionByZero, "7"},
      {"Txt(gt := gt + 'y') + Fails(g := g + 1) + Big", NvxErr::TypeMismatch, "3"},
      {"(g := g + 5) + Bump + Txt('x')", NvxErr::TypeMismatch, "7"},
      {"Bump + (g := g + 5) + Txt('x')", NvxErr::TypeMismatch, "7"},
      {"(g := g + 5) + Bump + Bump", 0, "7"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Covered(c.Expression)) << c.Expression;
    const TOutcome reference = ExpectBothWaysAlike(c.Expression);
    EXPECT_EQ(reference.Error, c.Error) << c.Expression;
    EXPECT_EQ(reference.Globals.substr(0, reference.Globals.find(';')), c.G) << c.Expression;
  }
}

} // namespace

