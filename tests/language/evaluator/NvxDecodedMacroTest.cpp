// ExecMacro in the decoded form against the reference walker: the module
// entered, its expressions run there and the module left, also where the
// statement is handed back after the construct (an error after it, a value
// of another kind) or inside it. Each code runs once each way from the same
// variables, and both give the same value, error number, error position,
// error text, dependency level, variables afterwards and calls of the host
// (every module entered and left, every procedure call, in order), so that
// expressions run twice across a replay would show.

#include <random>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "tests/language/DecodedRunSupport.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::ExecMacroCode;
using nvxtest::Var;

// A runtime that knows the module "tools.mod" and the procedure Proz, which
// adds 1 to j and gives 0; it records what it is asked, in order.
class MacroHost : public TNvxHostCallbacks {
public:
  std::string Calls;
  TNvxCoreVariables* Store = nullptr;
  uint16_t Counter = 0; // j
  bool OnEnterModule(std::string_view FileName) override {
    Calls += "enter " + std::string(FileName) + ";";
    return FileName == "tools.mod";
  }
  void OnLeaveModule() override { Calls += "leave;"; }
  int16_t OnCallProcedure(int32_t, TNvxDbContext*, TNvxVariant& Result, uint16_t) override {
    Calls += "P;";
    TNvxVariant value;
    int16_t level = 0;
    Store->GetValue(Counter, TNvxCoreSolver::kModeRun, level, value);
    (void)Store->SetValue(Counter, nvxtest::Int(value.Integer() + 1));
    Result.SetInteger(0);
    return 0;
  }
};

class DecodedMacroTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    for (const auto& [name, kind] : kVariables) numbers_.push_back(static_cast<uint16_t>(Declare(name, kind)));
    int16_t error = 0;
    TNvxEasyProc* procedure = store->AddProcedure("Proz", error);
    ASSERT_NE(procedure, nullptr) << error;
    procedure->ResultType = kEasyTypeInteger;
    host_.Store = store;
    host_.Counter = numbers_[1];
    evaluator->SetHost(&host_);
  }
  void TearDown() override { evaluator->SetHost(nullptr); }

  static constexpr std::pair<const char*, uint16_t> kVariables[] = {
      {"i", kEasyTypeInteger}, {"j", kEasyTypeInteger}, {"m", kEasyTypeInteger},
      {"r", kEasyTypeReal},    {"t", kEasyTypeString}};

  using TOutcome = nvxtest::DecodedOutcome;
  TOutcome RunThrough(const std::string& Code, bool Decoded) {
    const TNvxVariant starts[] = {nvxtest::Int(7), nvxtest::Int(-3), nvxtest::Int(2), nvxtest::Real(2.5),
                                  nvxtest::Text("ab")};
    for (size_t k = 0; k < numbers_.size(); ++k) {
      store->GetVariable(numbers_[k])->SetType(kVariables[k].second);
      EXPECT_EQ(store->SetValue(numbers_[k], starts[k]), 0);
    }
    host_.Calls.clear();
    evaluator->ErrorText.clear();
    const nvxtest::DecodedRun run = nvxtest::RunOneWay(*evaluator, Code, Decoded);
    TOutcome outcome{run.Error, run.Position, run.Level, nvxtest::ShowValue(run.Value), "", "", host_.Calls};
    if (run.Error != 0) outcome.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
    for (const uint16_t number : numbers_) {
      TNvxVariant value;
      int16_t level = 0;
      store->GetValue(number, TNvxCoreSolver::kModeRun, level, value);
      outcome.Variables += nvxtest::ShowValue(value) + ";";
    }
    return outcome;
  }
  // Runs the code both ways; expects the same outcome and gives the walker's.
  TOutcome ExpectBothWaysAlike(const std::string& Code) {
    const TOutcome reference = RunThrough(Code, false);
    nvxtest::ExpectSameOutcome(RunThrough(Code, true), reference);
    return reference;
  }

  // NLoop(i, 1, Statement) around a statement's code.
  std::string InLoop(const std::string& Statement) {
    const std::string body = Var(numbers_[0]) + CodeBytes({NvxCode::And}) + Compiled(u"1") + CodeBytes({NvxCode::And}) +
                             Statement;
    return CodeBytes({NvxCode::NLoop, NvxCode::NLoopMarker, static_cast<int>(body.size())}) + body + CodeBytes({0});
  }

  MacroHost host_;
  std::vector<uint16_t> numbers_;
};

// Generated ExecMacro constructs: expressions that assign, call, loop,
// evaluate a text, fail or give a kind the decoded form hands back, in a
// module that exists or not, alone, assigned, inside a loop's body and with
// more of the expression after them.
TEST_F(DecodedMacroTest, ExecMacroActsAsTheReferenceWalker) {
  const std::u16string_view sources[] = {
      u"j := j + 1",  u"i * 2",           u"t := t + 'x'",           u"1 div 0",           u"Proz",
      u"j := j + Proz", u"NLoop(m, 2, j := j + m)", u"Val('j := j + 10')", u"t + 'y'",   u"r := r * 2",
      u"m := 4611686018427387904 * 4", u"Upper(t)", u"Choice(i, 1, j := 9)", u"NLoop(m, 1, j := j + 1) + Proz",
      u"j := j + 1 div (2 - j)"};
  std::vector<std::string> expressions;
  for (const std::u16string_view source : sources) expressions.push_back(Compiled(source));
  const std::string after[] = {"", "", Compiled(u"1 + 1").substr(2), Compiled(u"1 + (1 div 0)").substr(2),
                               Compiled(u"1 + Proz").substr(2), Compiled(u"1 * 2").substr(2)};
  std::mt19937 random(220);
  int32_t compared = 0, decoded = 0, failed = 0;
  for (int n = 0; n < 600; ++n) {
    std::vector<std::string> chosen;
    for (size_t k = random() % 4; k > 0; --k) chosen.push_back(expressions[random() % expressions.size()]);
    std::string code = ExecMacroCode(random() % 8 == 0 ? "missing.mod" : "tools.mod", chosen) +
                       after[random() % std::size(after)];
    switch (random() % 5) {
      case 0: code = Var(numbers_[1]) + CodeBytes({NvxCode::Assign}) + code; break;
      case 1: code = Var(numbers_[4]) + CodeBytes({NvxCode::Assign}) + Var(numbers_[4]) + CodeBytes({NvxCode::Plus}) + code; break;
      case 2: code = InLoop(code); break;
      default: break;
    }
    SCOPED_TRACE(n);
    if (ExpectBothWaysAlike(code).Error > 0) ++failed;
    ++compared;
    if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++decoded;
  }
  EXPECT_EQ(decoded, compared) << "the translator reads every one";
  EXPECT_GE(failed, 100) << "errors inside the module and after it, a missing module";
}

// Handed back after the construct or inside it, the module is entered and
// left once and its expressions run once: the replaying walker takes the
// construct's outcome.
TEST_F(DecodedMacroTest, ExpressionsRunOnceAcrossAReplay) {
  const std::string assignAndCall = ExecMacroCode("tools.mod", {Compiled(u"j := j + 1"), Compiled(u"Proz")});
  const struct {
    const char* Name;
    std::string Code;
    int16_t Error;
    std::string_view Calls;
    std::string_view J; // afterwards
  } cases[] = {
      {"an error after it", assignAndCall + Compiled(u"1 + (1 div 0)").substr(2), NvxErr::DivisionByZero,
       "enter tools.mod;P;leave;", "1:-1"},
      {"a text added after it", Var(numbers_[4]) + CodeBytes({NvxCode::Assign}) + Var(numbers_[4]) +
                                    CodeBytes({NvxCode::Plus}) + assignAndCall, NvxErr::TypeMismatch,
       "enter tools.mod;P;leave;", "1:-1"},
      {"an error inside it", ExecMacroCode("tools.mod", {Compiled(u"j := j + Proz"), Compiled(u"1 div 0")}),
       NvxErr::DivisionByZero, "enter tools.mod;P;leave;", "1:-3"},
      {"a missing module", ExecMacroCode("missing.mod", {Compiled(u"Proz")}) + Compiled(u"1 + Proz").substr(2),
       NvxErr::FileNotFoundOrAccessDenied, "enter missing.mod;", "1:-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(TNvxDecodedCode::Translate(c.Code, 1), nullptr);
    const TOutcome reference = ExpectBothWaysAlike(c.Code);
    EXPECT_EQ(reference.Error, c.Error);
    EXPECT_EQ(reference.Calls, c.Calls);
    EXPECT_EQ(reference.Variables.substr(4, c.J.size()), c.J);
  }
}

// A table's text refuses ExecMacro before the module is entered, both ways.
TEST_F(DecodedMacroTest, ATableTextEntersNoModule) {
  const std::string code = ExecMacroCode("tools.mod", {Compiled(u"Proz")});
  const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
  const TOutcome reference = ExpectBothWaysAlike(code);
  EXPECT_EQ(reference.Error, NvxErr::CommandNotAllowedHere);
  EXPECT_EQ(reference.Calls, "");
}

} // namespace
