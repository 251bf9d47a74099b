// The evaluator's expressions against a small database of real table files:
// values and operators in the run and the check pass, deferred values,
// comparisons and assignability, variables, array elements, the error state,
// nested evaluations and the nesting limit.

#include <new>
#include <string>

#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"

#include "language/evaluator/NvxCoreSolverNative.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::Word;

using nvxtest::kRun;
using nvxtest::kCheck;

// Expression texts are compiled into code strings and executed in a run pass, which computes on
// real data, or a check pass, which finds type errors and defers what depends on data. The tests
// compare the returned error, the kind and the value, and often the error text left in the
// evaluator. Some code strings are put together by hand from bytes and procedure numbers. For
// procedure calls the evaluator goes out to a host set by the test, and BodyHost comes straight
// back into the same evaluator with the procedure's body. Evaluator, store, session and services
// are shared within a test, so switches, hooks and hosts are put back before later evaluations.
class ExpressionTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override { MakeTables(); }

  // Gives values of different kinds one textual form, so that a single string column can hold the
  // expected results.
  static std::string Text(const TNvxVariant& Value) {
    if (Value.Kind() == kEasyTypeString) return NvxUtf16ToUtf8(Value.Text());
    return Value.ToString();
  }
  static TNvxVariant Of(uint16_t Kind) {
    TNvxVariant value;
    value.SetType(Kind);
    return value;
  }
  // A procedure of the test unit with Integer parameters of these names.
  int32_t Procedure(std::string_view Name, std::initializer_list<std::string_view> Parameters,
                    uint16_t ResultType = 0) {
    int16_t error = 0;
    TNvxEasyProc* procedure = store->AddProcedure(Name, error);
    EXPECT_NE(procedure, nullptr) << error;
    for (std::string_view parameter : Parameters)
      store->AddLocalDefinition(*procedure, parameter, {}, {}, 0, kSingleKind, kEasyTypeInteger);
    // The parameters were added as the first local definitions; this count marks them as such.
    procedure->ParamCount = static_cast<int16_t>(Parameters.size());
    procedure->ResultType = static_cast<int16_t>(ResultType);
    // The new procedure is the last one, so the count is also its number, counted from 1. Callers
    // put it into code strings and use it as the key of the host's bodies.
    return store->ProcedureCount();
  }
};

// The language runtime of the tests: runs each procedure's body code.
class BodyHost : public TNvxHostCallbacks {
public:
  explicit BodyHost(TNvxCoreSolver& Solver) : solver_(Solver) {}
  // Keyed by procedure number. A call for a number without an entry makes at() throw.
  std::map<uint16_t, std::string> Bodies;
  // Runs after the body whether or not it failed, and may replace the result or change the
  // session.
  std::function<void(TNvxVariant&)> After;
  // Whether a failing body fails the call.
  bool PassErrors = true;
  int32_t Calls = 0;

  // Each call enters Execute again with its own level and a position starting at 1, so nested
  // calls share neither with the outer run.
  int16_t OnCallProcedure(int32_t Object, TNvxDbContext*, TNvxVariant& Result, uint16_t Procedure) override {
    ++Calls;
    // A copy, so that nested calls of one procedure each work on a string of their own.
    std::string body = Bodies.at(Procedure);
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t error = solver_.Execute(Object, body, level, Result, TNvxCoreSolver::kModeRun, position);
    if (After) After(Result);
    // Errors go back to the evaluator negated: 178 from the body becomes -178. A result of zero or
    // below, such as the -1 for a deferred value, counts as success, and so does every error when
    // PassErrors is off.
    return static_cast<int16_t>(error > 0 && PassErrors ? -error : 0);
  }

private:
  TNvxCoreSolver& solver_;
};

TEST_F(ExpressionTest, ValuesAndOperatorsInBothPasses) {
  AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {6, nvxtest::Real(12.5)}, {7, nvxtest::Int(3)}});
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  const struct {
    std::u16string Source;
    int16_t RunError;
    uint16_t Kind;
    std::string Value;
    int16_t CheckError;
  } cases[] = {
      {u"1 + 2 * 3", 0, kEasyTypeInteger, "7", 0},
      {u"7 / 2", 0, kEasyTypeReal, "3.5", 0},
      {u"7 div 2", 0, kEasyTypeInteger, "3", 0},
      {u"-7 mod 2", 0, kEasyTypeInteger, "-1", 0},
      {u"'abc' + 'def'", 0, kEasyTypeString, "abcdef", 0},
      {u"'Hallo'[2]", 0, kEasyTypeString, "a", 0},
      {u"'Hallo'[2, 3]", 0, kEasyTypeString, "all", 0},
      {u"'Hallo'[4, 10]", 0, kEasyTypeString, "lo", 0},
      {u"2.345;2", 0, kEasyTypeReal, "2.35", 0},
      {u"Preis * Menge", 0, kEasyTypeReal, "37.5", 0},
      {u"Name + '!'", 0, kEasyTypeString, "Meier!", 0},
      {u"2.6 as Integer", 0, kEasyTypeInteger, "3", 0},
      {u"('12' as Integer) + 1", 0, kEasyTypeInteger, "13", 0},
      // Division by zero and overflow depend on the data: errors of the run pass only.
      {u"5 / 0", 178, 0, "", 0},
      {u"5 div 0", 178, 0, "", 0},
      {u"3037000500 * 3037000500", 43, 0, "", 0},
      {u"- 'abc'", 42, 0, "", 42},
      {u"'abc' * 2", 44, 0, "", 44},
      {u"1 + 'abc'", 44, 0, "", 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    // The same code string serves both passes. Even the ill-typed texts compile; their errors,
    // such as 44 for 'abc' * 2, come from executing the code. The overflow case squares
    // 3037000500, which gives 9,223,372,037,000,250,000 and just exceeds the largest 64-bit
    // integer, 9,223,372,036,854,775,807.
    const std::string code = Compiled(c.Source);
    const auto run = Run(code);
    EXPECT_EQ(run.Error, c.RunError) << evaluator->ErrorText.size();
    // Rows with an error leave kind and value at placeholders, so these are compared for
    // successful runs only.
    if (c.RunError == 0) {
      EXPECT_EQ(run.Value.Kind(), c.Kind);
      EXPECT_EQ(Text(run.Value), c.Value);
    }
    EXPECT_EQ(Run(code, kCheck).Error, c.CheckError);
  }
  // Run again because the loop has left the evaluator's error text in the state of its last case.
  // The text names the operator and the kind of the operand.
  EXPECT_EQ(Run(Compiled(u"- 'abc'")).Error, 42);
  EXPECT_EQ(evaluator->ErrorText, u"- & String");
}

TEST_F(ExpressionTest, ModuloByMinusOneIsZeroAndOnlyTheQuotientOverflows) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  // The smallest 64-bit integer has no positive counterpart, so x div -1 overflows with error 43.
  // The remainder is 0 all the same, but C++ leaves INT64_MIN % -1 undefined, so it can't simply
  // be computed that way. For x mod 7 the result is -1, as the remainder takes the sign of the
  // dividend.
  ASSERT_EQ(store->SetValue(static_cast<uint16_t>(x), nvxtest::Int(INT64_MIN)), 0);
  // Integer operands and a Real divisor take different paths through the arithmetic.
  const struct {
    std::u16string Source;
    int16_t Error;
    int64_t Value;
  } cases[] = {
      {u"x mod -1", 0, 0},        {u"x mod -1.0", 0, 0}, {u"7 mod -1", 0, 0},
      {u"x mod 7", 0, -1},        {u"x div -1", 43, 0},  {u"x div -1.0", 43, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const auto run = Eval(c.Source);
    EXPECT_EQ(run.Error, c.Error);
    if (c.Error == 0) {
      EXPECT_EQ(run.Value.Integer(), c.Value);
    }
  }
}

TEST_F(ExpressionTest, DateArithmeticStaysOnTheCalendar) {
  // Day numbers 367 (1 January 1) to 3,652,425 (31 December 9999); a Real counts rounded.
  const struct {
    std::u16string Source;
    int16_t Error;
    uint16_t Kind;
    int64_t Value;
  } cases[] = {
      {u"MakeDate(9999, 12, 31) + 1", 137, 0, 0},
      {u"MakeDate(1, 1, 1) - 400", 137, 0, 0},
      {u"MakeDate(1, 1, 1) - 1", 137, 0, 0},
      {u"MakeDate(9999, 12, 31) + 0.6", 137, 0, 0},
      {u"MakeDate(9999, 12, 30) + 1", 0, kEasyTypeDate, 3'652'425},
      {u"MakeDate(1, 1, 2) - 1", 0, kEasyTypeDate, 367},
      {u"MakeDate(1, 1, 1) - MakeDate(9999, 12, 31)", 0, kEasyTypeInteger, 367 - 3'652'425},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const auto run = Eval(c.Source);
    EXPECT_EQ(run.Error, c.Error);
    if (c.Error != 0) continue;
    EXPECT_EQ(run.Value.Kind(), c.Kind);
    // The kind decides which accessor is read: a Date through its day number, a difference of
    // dates through its integer.
    EXPECT_EQ(c.Kind == kEasyTypeDate ? run.Value.DayNumber() : run.Value.Integer(), c.Value);
  }
}

TEST_F(ExpressionTest, CodeLeftAfterAWholeExpressionIsASyntaxError) {
  AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {6, nvxtest::Real(12.5)}, {7, nvxtest::Int(3)}});
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  // The value of what came before the trailing item must not stand for the whole.
  for (const char16_t* source : {u"2 + 3 4", u"(0 - 1) < 2", u"Preis Menge", u"'a' 'b'", u"1, 2", u"(1))"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    std::string code = Compiled(source);
    TNvxVariant value;
    // The sign depends on the entry point: Evaluate returns the error positive, while CheckCode,
    // ExecuteGuarded and the code kept in the services carry it negated.
    EXPECT_EQ(evaluator->Evaluate(0, code, value), NvxErr::SyntaxError);
    EXPECT_EQ(services->ErrorCode(), -NvxErr::SyntaxError);
    EXPECT_EQ(evaluator->CheckCode(0, code), -NvxErr::SyntaxError);
    int16_t level = 0;
    EXPECT_EQ(evaluator->ExecuteGuarded(code, kRun, level, value), -NvxErr::SyntaxError);
    // Val evaluates its text argument as an expression. Double quotes enclose it because one of
    // the sources contains single quotes.
    const auto val = Eval(u"Val(\"" + std::u16string(source) + u"\")");
    EXPECT_EQ(val.Error, NvxErr::SyntaxError);
  }
  // Whole expressions with their suffixes stay as they were.
  for (const auto& [source, expected] : {std::pair{u"2 + 3", "5"}, {u"2.345;2", "2.35"}, {u"'12' as Integer", "12"},
                                          {u"Preis * Menge", "37.5"}}) {
    std::string code = Compiled(source);
    TNvxVariant value;
    // A rounding suffix such as ;2 and a conversion such as as Integer belong to the expression,
    // so they must not count as code left over.
    EXPECT_EQ(evaluator->Evaluate(0, code, value), 0) << NvxUtf16ToUtf8(source);
    EXPECT_EQ(Text(value), expected) << NvxUtf16ToUtf8(source);
  }
  EXPECT_EQ(Text(Eval(u"Val('2 + 3')").Value), "5");
}

TEST_F(ExpressionTest, VariablesAreDeferredOutsideTheRunPass) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  ASSERT_EQ(store->SetValue(static_cast<uint16_t>(x), nvxtest::Int(41)), 0);
  std::string code = Compiled(u"x + 1");
  // -1 is no failure but says that the value is deferred: the variable's content is not used in
  // the check pass. CheckCode reports the same code as 0.
  EXPECT_EQ(Run(code, kCheck).Error, -1);
  EXPECT_EQ(evaluator->CheckCode(0, code), 0);
  const auto run = Run(code);
  EXPECT_EQ(run.Error, 0);
  EXPECT_EQ(run.Value.Integer(), 42);
  // A constant expression has dependency level 0, a variable raises it.
  uint16_t level = 9;
  int32_t position = 1;
  TNvxVariant value;
  std::string constant = Compiled(u"1 + 1");
  evaluator->Execute(0, constant, level, value, kCheck, position);
  EXPECT_EQ(level, 0);
  // Execute moves the position forward through the code, so it has to be set back to 1 before the
  // next run.
  position = 1;
  evaluator->Execute(0, code, level, value, kCheck, position);
  EXPECT_GT(level, 0);
}

TEST_F(ExpressionTest, AssignmentFollowsTheTypingRules) {
  const int32_t r = Declare("r", kEasyTypeReal);
  const int32_t i = Declare("i", kEasyTypeInteger);
  TNvxVariant value;
  int16_t level = 0;
  EXPECT_EQ(Eval(u"i := 7").Error, 0);
  // A Real value turns an Integer variable into a Real one without strict typing.
  EXPECT_EQ(Eval(u"i := 2.5").Error, 0);
  // Reads the variable back from the store, since the point is the kind it has now and not the
  // value of the assignment expression.
  store->GetValue(static_cast<uint16_t>(i), kRun, level, value);
  EXPECT_EQ(value.Kind(), kEasyTypeReal);
  EXPECT_EQ(value.Real(), 2.5);

  // Without strict typing a String turns the Real variable into a String variable.
  EXPECT_EQ(Eval(u"r := 'Text'").Error, 0);
  EXPECT_EQ(store->GetVariable(r)->ValueType, kEasyTypeString);
  store->GetValue(static_cast<uint16_t>(r), kRun, level, value);
  EXPECT_EQ(value.Text(), u"Text");

  // With strict typing it is refused and the variable keeps its value.
  const int32_t s = Declare("s", kEasyTypeReal);
  // Compiled before strict typing is switched on; the switch takes effect when the code runs.
  const std::string code = Compiled(u"s := 'Text'");
  evaluator->SetStrictTyping(true);
  EXPECT_EQ(Run(code).Error, 44);
  EXPECT_EQ(evaluator->ErrorText, u"String->Real");
  // The switch stays with the evaluator, so it is reset before the next assignment.
  evaluator->SetStrictTyping(false);
  EXPECT_EQ(store->GetVariable(s)->ValueType, kEasyTypeReal);
  // A constant takes nothing.
  ASSERT_GT(store->DeclareConstant("k", nvxtest::Int(1)), 0);
  EXPECT_EQ(Eval(u"k := 2").Error, 125);
}

TEST_F(ExpressionTest, CompareVariantsFollowsTheKindTable) {
  TNvxVariant ole;
  ole.SetOleObject(nullptr);
  TNvxVariant date;
  date.SetDate(738000);
  TNvxVariant time;
  time.SetTime(kNvxTicksPerHour);
  TNvxVariant stamp;
  stamp.SetTimeStamp(NvxTimeStampFromDayTicks(738000, kNvxTicksPerHour));
  // Ordinary floating-point comparison finds NaN neither equal to itself nor ordered. Here it
  // equals itself and follows the numbers, which gives values a consistent order.
  TNvxVariant nan = nvxtest::Real(std::nan(""));
  // Results are 1 for less, 2 for equal, 3 for greater and 0 when one side is Nothing, with a null
  // OleObject counting as equal to Nothing. Negative results are errors, such as -44 for kinds
  // that do not compare. A time of one hour equals the Integer 60, so numbers count as minutes
  // there. A DateTime one hour into day 738000 lies after the plain Date.
  const struct {
    const char* Name;
    TNvxVariant Left, Right;
    int16_t Result;
  } cases[] = {
      {"3 < 4", nvxtest::Int(3), nvxtest::Int(4), 1},
      {"3 = 3.0", nvxtest::Int(3), nvxtest::Real(3.0), 2},
      {"3.5 > 3", nvxtest::Real(3.5), nvxtest::Int(3), 3},
      {"3 with Nothing", nvxtest::Int(3), nvxtest::Null(), 0},
      {"Nothing with 3", nvxtest::Null(), nvxtest::Int(3), 0},
      {"null OleObject with Nothing", ole, nvxtest::Null(), 2},
      {"Time with Date", time, date, -44},
      {"Integer with String", nvxtest::Int(1), nvxtest::Text("1"), -44},
      {"Date with day number", date, nvxtest::Int(738000), 2},
      {"DateTime with its Date", stamp, date, 3},
      {"Date with its DateTime", date, stamp, 1},
      {"Time with 60 minutes", time, nvxtest::Int(60), 2},
      {"NaN after every number", nan, nvxtest::Real(1e300), 3},
      {"NaN equals NaN", nan, nan, 2},
      {"no value", TNvxVariant(), nvxtest::Int(1), -161},
  };
  constexpr TNvxCollateFlags kNone = TNvxCollateFlags::None;
  for (const auto& c : cases) EXPECT_EQ(evaluator->CompareVariants(c.Left, c.Right, kNone), c.Result) << c.Name;
  // Repeated because the loop's last case has its own failure, and the error text read next must
  // belong to this pair.
  EXPECT_EQ(evaluator->CompareVariants(time, date, kNone), -44);
  EXPECT_EQ(evaluator->ErrorText, u"Time<->Date");
  // Texts by the session's collation, with regard to case when the flags say so.
  const TNvxVariant lower = nvxtest::Text("müller"), upper = nvxtest::Text("MÜLLER");
  EXPECT_EQ(evaluator->CompareVariants(lower, upper, kNone), 2);
  // With case regarded, the lower-case text sorts after the upper-case one; without the flag the
  // two are equal.
  EXPECT_EQ(evaluator->CompareVariants(lower, upper, TNvxCollateFlags::CaseSensitive), 3);
  // The Prefix flag makes the star stand for whatever follows, so the longer word counts as equal.
  EXPECT_EQ(evaluator->CompareVariants(nvxtest::Text("Müllerstraße"), nvxtest::Text("Mül*"), TNvxCollateFlags::Prefix), 2);
}

TEST_F(ExpressionTest, AssignabilityByKind) {
  // Lax and Strict are the expected answers without and with strict typing. Strict typing
  // withdraws permissions and adds none: Integer takes a Real only in the lax case, whereas Real
  // takes an Integer in both.
  const struct {
    uint16_t Target, Value;
    bool Lax, Strict;
  } cases[] = {
      {kEasyTypeInteger, kEasyTypeBit, true, true},   {kEasyTypeInteger, kEasyTypeReal, true, false},
      {kEasyTypeReal, kEasyTypeInteger, true, true},  {kEasyTypeReal, kEasyTypeDateTime, true, false},
      {kEasyTypeString, kEasyTypeInteger, false, false}, {kEasyTypeTime, kEasyTypeReal, true, false},
      {kEasyTypeDateTime, kEasyTypeDate, true, true}, {kEasyTypeDate, kEasyTypeTime, false, false},
      {kEasyTypeOleObject, kEasyTypeOleObject, true, true}, {kEasyTypeBit, kEasyTypeReal, false, false},
      {kEasyTypeAny, kEasyTypeString, true, true},    {kEasyTypeInteger, kEasyTypeNothing, true, true},
      {kEasyTypeEmpty, kEasyTypeInteger, false, false}, {kEasyTypeObject, kEasyTypeString, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evaluator->IsAssignable(c.Target, c.Value, false), c.Lax) << c.Target << " <- " << c.Value;
    EXPECT_EQ(evaluator->IsAssignable(c.Target, c.Value, true), c.Strict) << c.Target << " <- " << c.Value;
  }
  // Compatibility is asked of two kinds without naming a target, and here Integer with Real passes
  // while String with Real does not.
  EXPECT_TRUE(evaluator->AreCompatible(kEasyTypeInteger, kEasyTypeReal));
  EXPECT_FALSE(evaluator->AreCompatible(kEasyTypeString, kEasyTypeReal));
}

TEST_F(ExpressionTest, ArrayElementsReadPlaceholdersInTheCheckPass) {
  for (const auto& [type, placeholder] : {std::pair{kEasyTypeString, nvxtest::Text("<DEFAULT>")},
                                          {kEasyTypeReal, nvxtest::Real(99999999.99999999)},
                                          {kEasyTypeInteger, nvxtest::Int(9999)}}) {
    TNvxArrayBounds bounds;
    const int32_t bound = 3;
    // One dimension with the bound 3, so index 2 is valid and index 4 gives error 81 below.
    ASSERT_EQ(TNvxArrayBounds::Make({&bound, 1}, type, bounds), 0);
    // The type number in the name keeps the three arrays apart in the one store.
    const std::string name = "A" + std::to_string(type);
    ASSERT_GT(store->DeclareArray(name, false, bounds, type), 0);
    const std::u16string source = NvxAnsiToWide(name) + u"[2]";
    const auto check = Run(Compiled(source), kCheck);
    // Unlike a plain variable, which returns -1 in the check pass, an element returns 0 together
    // with a placeholder of its type.
    EXPECT_EQ(check.Error, 0);
    EXPECT_EQ(Text(check.Value), Text(placeholder)) << name;
    // The run pass writes and reads the element itself.
    const std::u16string value = type == kEasyTypeString ? u"'x'" : u"7";
    EXPECT_EQ(Eval(source + u" := " + value).Error, 0);
    EXPECT_EQ(Text(Eval(source).Value), type == kEasyTypeString ? "x" : type == kEasyTypeReal ? "7" : "7");
    EXPECT_EQ(Eval(NvxAnsiToWide(name) + u"[4]").Error, 81);
  }
}

TEST_F(ExpressionTest, ChoiceTakesTheLastForASelectorOutside) {
  for (const auto& [selector, expected] : {std::pair{0, "b"}, {1, "a"}, {2, "b"}, {99, "b"}}) {
    // Selectors count from 1. Both 0 and 99 lie outside the two choices and take the last one, b.
    const auto run = Eval(u"Choice(" + NvxAnsiToWide(std::to_string(selector)) + u", 'a', 'b')");
    EXPECT_EQ(run.Error, 0);
    EXPECT_EQ(Text(run.Value), expected) << selector;
  }
  EXPECT_EQ(Run(Compiled(u"Choice(1, 'a', 'b')"), kCheck).Error, 0);
  // The check pass compares the kinds of the choices with each other, so a String beside an
  // Integer fails although the selector picks the first.
  EXPECT_EQ(Run(Compiled(u"Choice(1, 'a', 2)"), kCheck).Error, 44);
}

TEST_F(ExpressionTest, NLoopCountsFromZeroToItsBound) {
  const int32_t i = Declare("i", kEasyTypeInteger);
  const int32_t sum = Declare("total", kEasyTypeInteger);
  const int32_t rounds = Declare("rounds", kEasyTypeInteger);
  int16_t level = 0;
  TNvxVariant value;
  // The bound itself is included: 3 runs i through 0, 1, 2 and 3, for a sum of 6 in 4 rounds. 0
  // still gives one round, and -1 gives none.
  for (const auto& [count, expectedSum, expectedRounds] : {std::tuple{3, 6, 4}, {0, 0, 1}, {-1, 0, 0}}) {
    // Variables keep their values between evaluations, so both totals are cleared for each bound.
    store->SetValue(static_cast<uint16_t>(sum), nvxtest::Int(0));
    store->SetValue(static_cast<uint16_t>(rounds), nvxtest::Int(0));
    const auto run = Eval(u"NLoop(i, " + NvxAnsiToWide(std::to_string(count)) +
                          u", total := total + i, rounds := rounds + 1)");
    ASSERT_EQ(run.Error, 0) << services->GetErrorText();
    // The loop's own value is its bound, not the value of its last body expression.
    EXPECT_EQ(run.Value.Integer(), count);
    store->GetValue(static_cast<uint16_t>(sum), kRun, level, value);
    EXPECT_EQ(value.Integer(), expectedSum) << count;
    store->GetValue(static_cast<uint16_t>(rounds), kRun, level, value);
    EXPECT_EQ(value.Integer(), expectedRounds) << count;
  }
  (void)i;
}

TEST_F(ExpressionTest, LoopsEndWithTheCancelErrorOnceTheSessionCancels) {
  AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {7, nvxtest::Int(3)}});
  const int32_t rounds = Declare("rounds", kEasyTypeInteger);
  Declare("i", kEasyTypeInteger);
  // The loop's body cancels the session in its 1,000th round.
  BodyHost host(*evaluator);
  evaluator->SetHost(&host);
  const int32_t tick = Procedure("Tick", {}, kEasyTypeInteger);
  host.Bodies[static_cast<uint16_t>(tick)] = CodeBytes({68, 1});
  // The or keeps the flag set. Calls == 1000 is true for a single call, so without it the next
  // round would clear the cancel again before the loop had noticed it.
  host.After = [&](TNvxVariant&) { session.Cancel = session.Cancel || host.Calls == 1000; };
  int16_t level = 0;
  TNvxVariant value;
  // The second bound is the largest 64-bit integer, a loop that can't reach its end in practice
  // and has to stop through the cancel.
  for (const char16_t* bound : {u"1000000", u"9223372036854775807"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(bound));
    // Flag and counter are reset together: a flag left set would abort the next loop at once, and
    // a counter already past 1000 would not hit the cancelling round again.
    session.Cancel = false;
    host.Calls = 0;
    store->SetValue(static_cast<uint16_t>(rounds), nvxtest::Int(0));
    const auto run = Eval(u"NLoop(i, " + std::u16string(bound) + u", rounds := rounds + Tick)");
    EXPECT_EQ(run.Error, NvxErr::OperationAborted);
    store->GetValue(static_cast<uint16_t>(rounds), kRun, level, value);
    // The cancelling round still adds its 1, so at least 1000 is expected. The upper bound leaves
    // the loop free to look at the flag at intervals and not in every round.
    EXPECT_GE(value.Integer(), 1000);
    EXPECT_LT(value.Integer(), 2000); // stopped within a bounded number of rounds
  }
  // A record loop started while the session cancels visits no record.
  session.Cancel = true;
  EXPECT_EQ(Eval(u"CountRecs(Menge > 0)").Error, NvxErr::OperationAborted);
  session.Cancel = false;
  // The same expression counts the one record once the flag is cleared, so the abort above came
  // from the flag and not from the data.
  const auto counted = Eval(u"CountRecs(Menge > 0)");
  EXPECT_EQ(counted.Error, 0);
  EXPECT_EQ(counted.Value.Integer(), 1);
  evaluator->SetHost(nullptr);
}

TEST_F(ExpressionTest, ErrorStateReachesTheErrorObject) {
  // Started before the lookup of the Exception class below, and stopped again at the end of the
  // test.
  NvxStartNativeCalculations();
  store->CreateSystemVariables();
  const uint16_t id = evaluator->ClassIdOfName("Exception");
  ASSERT_NE(id, 0);
  const int16_t k = store->AddSystemVariable("Error", 16, 0, id);
  TNvxVariant object;
  object.SetObject(id, evaluator->NewObject(id));
  // System variables are addressed from 8192 upward, so the number returned by AddSystemVariable
  // is added to that base.
  ASSERT_EQ(store->SetValue(static_cast<uint16_t>(8192 + k), object), 0);
  TErrorEasyObject* errorObject = evaluator->ObjectOfHandle(object.Handle())->AsErrorObject();
  ASSERT_NE(errorObject, nullptr);
  TErrorEasyObject& error = *errorObject;

  // Setting a number builds the text from the standard message and the detail, joined by a colon,
  // and reaches both the system variable 8193 and the error object. SetErrorText, used further
  // down, passes its text on unchanged.
  evaluator->SetErrorNumber(44, "Integer->String");
  TNvxVariant fehler;
  int16_t level = 0;
  store->GetValue(8193, kRun, level, fehler);
  EXPECT_EQ(fehler.Integer(), 44);
  EXPECT_EQ(error.ErrorNumber, 44);
  EXPECT_EQ(NvxUtf16ToUtf8(error.ErrorText), "Typen stimmen nicht überein: Integer->String");
  evaluator->SetErrorText(99, "own text");
  EXPECT_EQ(error.ErrorText, u"own text");
  // 9999 takes over the engine's own error.
  services->SetError(19, "");
  evaluator->SetErrorNumber(9999, "");
  EXPECT_EQ(error.ErrorNumber, 19);
  EXPECT_EQ(NvxUtf16ToUtf8(error.ErrorText), "Datensatz nicht gefunden");
  evaluator->SetErrorNumber(0, "");
  EXPECT_EQ(error.ErrorNumber, 0);

  // Trapped: the failing assignment is recorded and evaluation goes on.
  const int32_t x = Declare("x", kEasyTypeInteger);
  store->SetValue(static_cast<uint16_t>(x), nvxtest::Int(5));
  // With trapping on, 1 div 0 puts 178 into the error object, the assignment does not take place
  // and x keeps its 5. The expression around it does not return 178.
  evaluator->SetTrapErrors(true);
  const auto run = Eval(u"(x := 1 div 0) + 1");
  evaluator->SetTrapErrors(false);
  EXPECT_EQ(error.ErrorNumber, 178);
  EXPECT_NE(run.Error, 178);
  TNvxVariant kept;
  store->GetValue(static_cast<uint16_t>(x), kRun, level, kept);
  EXPECT_EQ(kept.Integer(), 5);
  NvxStopNativeCalculations();
}

TEST_F(ExpressionTest, NestedExecuteLeavesTheOuterRunAsItWas) {
  BodyHost host(*evaluator);
  evaluator->SetHost(&host);
  const int32_t p = Procedure("P", {}, kEasyTypeInteger);
  // The body fails on its own; the outer expression goes on with its result.
  host.Bodies[static_cast<uint16_t>(p)] = Compiled(u"1 div 0");
  // Replaces the failed body's result, so the outer code has a 5 to go on with and ends at 6.
  host.After = [](TNvxVariant& Result) { Result.SetInteger(5); };
  // Turns the body's error into a return of 0. The nested failure must then leave no trace in the
  // outer run, whose error is expected to be 0.
  host.PassErrors = false;
  std::string code = CodeBytes({223}) + Word(p) + CodeBytes({43, 68, 1});
  const auto run = Run(code);
  EXPECT_EQ(run.Error, 0);
  EXPECT_EQ(run.Value.Integer(), 6);
  EXPECT_EQ(host.Calls, 1);
  evaluator->SetHost(nullptr);
}

TEST_F(ExpressionTest, ProceduresTakeArgumentsIntoFreshLocals) {
  BodyHost host(*evaluator);
  evaluator->SetHost(&host);
  const int32_t twice = Procedure("Twice", {"n"}, kEasyTypeInteger);
  host.Bodies[static_cast<uint16_t>(twice)] = CodeBytes({255}) + Word(0x8001) + CodeBytes({42, 68, 2});
  // Taken before the call, as the mark the store has to return to once the parameter's frame is
  // released.
  const int32_t top = store->Top();
  const auto run = Run(CodeBytes({223}) + Word(twice) + CodeBytes({40, 68, 21, 41}));
  EXPECT_EQ(run.Error, 0);
  EXPECT_EQ(run.Value.Integer(), 42);
  EXPECT_EQ(store->Top(), top); // the frame is gone
  // In the check pass the body does not run: the result type's zero value, deferred.
  const auto check = Run(CodeBytes({223}) + Word(twice) + CodeBytes({40, 68, 21, 41}), kCheck);
  EXPECT_EQ(check.Error, -1);
  EXPECT_EQ(check.Value.Kind(), kEasyTypeInteger);
  // Still 1 from the run pass, which shows that the check pass did not go to the host at all.
  EXPECT_EQ(host.Calls, 1);
  evaluator->SetHost(nullptr);
}

TEST_F(ExpressionTest, DeepNestingStopsWithSixtyAndNoCrash) {
  // 100,000 nested brackets.
  std::string code(100'000, '(');
  code += CodeBytes({68, 1});
  code += std::string(100'000, ')');
  EXPECT_EQ(Run(code).Error, 60);
  EXPECT_EQ(services->ErrorCode(), -60);

  // A procedure that calls itself without end.
  BodyHost host(*evaluator);
  evaluator->SetHost(&host);
  const int32_t p = Procedure("Endless", {"n"}, kEasyTypeInteger);
  // The body calls its own procedure, so each level passes through the host and back into Execute.
  // PassErrors is left on, and the innermost error 60 therefore travels out through all the
  // waiting calls.
  host.Bodies[static_cast<uint16_t>(p)] =
      CodeBytes({223}) + Word(p) + CodeBytes({40, 255}) + Word(0x8001) + CodeBytes({43, 68, 1, 41});
  const int32_t top = store->Top();
  EXPECT_EQ(Run(CodeBytes({223}) + Word(p) + CodeBytes({40, 68, 1, 41})).Error, 60);
  // The limit must not cut in too early: more than 100 nested calls have to be possible.
  EXPECT_GT(host.Calls, 100);
  EXPECT_EQ(store->Top(), top);
  // The evaluator is whole afterwards.
  EXPECT_EQ(Eval(u"2 + 3").Value.Integer(), 5);
  evaluator->SetHost(nullptr);
}

TEST_F(ExpressionTest, ExceptionsBelowBecomeErrors) {
  AddRecord(kKunden, {{2, nvxtest::Text("Meier")}});
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  // The hook throws while the field is being read, in the middle of an evaluation. The exception
  // must not leave the evaluator; its code and description become the error and the error text.
  session.Accessor(kKunden).BeforeRead = [] { throw ENvxEngine(162, u"Name"); };
  EXPECT_EQ(Eval(u"1 + Name").Error, 162);
  EXPECT_EQ(evaluator->ErrorText, u"Name");
  std::string condition = Compiled(u"Name = 'Meier'");
  int16_t error = 0;
  // A false answer alone could also mean that the condition is not met, so the error comes back
  // separately.
  EXPECT_FALSE(Holds(condition, 3, &error));
  EXPECT_EQ(error, 162);
  // Running out of memory is no engine error and carries no code of its own; it is reported as 99.
  session.Accessor(kKunden).BeforeRead = [] { throw std::bad_alloc(); };
  EXPECT_EQ(Eval(u"Name").Error, 99);
  // With the hook removed, the same field and the same compiled condition work again.
  session.Accessor(kKunden).BeforeRead = nullptr;
  // The evaluator is whole afterwards.
  EXPECT_EQ(NvxUtf16ToUtf8(Eval(u"Name").Value.Text()), "Meier");
  EXPECT_TRUE(Holds(condition, 3, &error));
}

TEST_F(ExpressionTest, PositionsBeyondSixteenBits) {
  std::string code = CodeBytes({68, 1});
  // Each round adds three bytes, so the code reaches 90,002 bytes, well past the 65,535 that
  // sixteen bits can hold. The sum is 1 plus 30,000 times 1.
  for (int i = 0; i < 30'000; ++i) code += CodeBytes({43, 68, 1});
  uint16_t level = 0;
  int32_t position = 1;
  TNvxVariant value;
  EXPECT_EQ(evaluator->Execute(0, code, level, value, kRun, position), 0);
  EXPECT_EQ(value.Integer(), 30'001);
  // Positions count from 1, so a fully consumed code ends one past its last byte, at 90,003 here.
  EXPECT_EQ(position, static_cast<int32_t>(code.size()) + 1);
}

TEST_F(ExpressionTest, TableTextsRefuseSideEffects) {
  BodyHost host(*evaluator);
  evaluator->SetHost(&host);
  const int32_t p = Procedure("Act", {});
  host.Bodies[static_cast<uint16_t>(p)] = CodeBytes({68, 1});
  const struct {
    const char* Name;
    std::string Code;
    std::u16string Refused;
  } cases[] = {
      {"print", CodeBytes({210, 2, 'h', 'i'}), u"Print"},
      {"procedure", CodeBytes({223}) + Word(p), u"Act"},
      {"outside routine", CodeBytes({231}) + Word(1), u"DllProc"},
      {"host procedure", CodeBytes({232}) + Word(1), u"Host"},
  };
  for (const auto& c : cases) {
    {
      // The refusal lasts as long as this object lives. The inner block ends it before the same
      // code runs again below.
      const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
      EXPECT_EQ(Run(c.Code).Error, 82) << c.Name;
      EXPECT_EQ(evaluator->ErrorText, c.Refused) << c.Name;
    }
    // Outside the scope only the refusal has to be gone; some of these codes may still fail for
    // other reasons.
    EXPECT_NE(Run(c.Code).Error, 82) << c.Name;
  }
  // One call for the two runs of the procedure case: the refused one did not get as far as the
  // host.
  EXPECT_EQ(host.Calls, 1);
  evaluator->SetHost(nullptr);
}

} // namespace
