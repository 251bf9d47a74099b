// Members of automation objects, the member step to any operand, the
// operands naming a table, a host or all columns, and NLoop inside an
// expression, in the decoded form against the reference walker: each code
// runs once each way from the same variables, and both give the same value,
// error number, error position, error text, dependency level, variables
// afterwards and calls of the objects (every look-up, invoke and member call
// in its order, so that an effect point passed twice shows).

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/external/NvxExtCalls.h"
#include "language/values/NvxAutomation.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::Member;
using nvxtest::Param;
using nvxtest::Var;
using nvxtest::Word;
using platform::AutomationValue;

// What the objects of a run were asked, in order.
struct TCallLog {
  std::string Text;
  TNvxCoreVariables* Store = nullptr;
  uint16_t Target = 0; // the variable the objects add to (j)
  int64_t Counted() {
    TNvxVariant value;
    int16_t level = 0;
    Store->GetValue(Target, TNvxCoreSolver::kModeRun, level, value);
    return value.Integer();
  }
  int64_t Add(int64_t Amount) {
    const auto sum = static_cast<int64_t>(static_cast<uint64_t>(Counted()) + static_cast<uint64_t>(Amount));
    (void)Store->SetValue(Target, nvxtest::Int(sum));
    return sum;
  }
};

// An automation object: Summe adds its numeric arguments (and the lengths
// of its texts) to j and gives the sum, Name gives a text, Kind the object
// itself, Wert is j as a property; Fehler fails, Nichts gives nothing, Typ
// a value of no language kind, Wurf raises. Other names are unknown.
class Calculator : public platform::AutomationObject, public std::enable_shared_from_this<Calculator> {
public:
  explicit Calculator(TCallLog& Log) : log_(Log) {}
  int32_t GetIdOfName(std::u16string_view Name, int32_t& Id) override {
    log_.Text += "?" + NvxUtf16ToUtf8(Name);
    static const char16_t* names[] = {u"Summe", u"Name", u"Kind", u"Wert", u"Fehler", u"Nichts", u"Typ", u"Wurf"};
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(names)); ++k)
      if (Name == names[k]) {
        Id = k + 1;
        return platform::kAutomationOk;
      }
    return platform::kAutomationUnknownName;
  }
  int32_t Invoke(int32_t Id, uint16_t Flags, std::span<const AutomationValue> Arguments, std::span<const int32_t>,
                 AutomationValue& Result) override {
    log_.Text += "!" + std::to_string(Id) + ":" + std::to_string(Flags) + "(";
    for (const AutomationValue& argument : Arguments) log_.Text += std::to_string(argument.Type) + " ";
    log_.Text += ")";
    switch (Id) {
      case 1: {
        int64_t sum = 0;
        for (const AutomationValue& argument : Arguments)
          sum += argument.Type == platform::kVtR8 ? static_cast<int64_t>(argument.Real)
                 : argument.Type == platform::kVtBstr ? static_cast<int64_t>(argument.Text.size())
                                                      : argument.Integer;
        Result = AutomationValue::OfInteger(log_.Add(sum));
        return platform::kAutomationOk;
      }
      case 2: Result = AutomationValue::OfText(u"auto"); return platform::kAutomationOk;
      case 3: Result = AutomationValue::OfObject(shared_from_this()); return platform::kAutomationOk;
      case 4:
        if (Flags == platform::kInvokePropertyPut) (void)log_.Add(Arguments[0].Integer - log_.Counted());
        else Result = AutomationValue::OfInteger(log_.Counted());
        return platform::kAutomationOk;
      case 5: return platform::kAutomationTypeMismatch;
      case 7: Result.Type = platform::kVtError; return platform::kAutomationOk;
      case 8: throw std::runtime_error("besetzt");
      default: return platform::kAutomationOk;
    }
  }

private:
  TCallLog& log_;
};

// Objects of "Zaehler": Wert (a property: j itself), Plus(a) adds a to j
// and gives j, Zaehle adds 1 and gives nothing. The global class
// ":Werkzeug": Doppelt(a) gives 2a, Objekt the object of "Zaehler".
class Counter : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  static inline TCallLog* Log = nullptr;
  static inline uint16_t CounterClass = 0;
  static inline int32_t CounterHandle = 0;
  int16_t CallMember(uint16_t Number, TUserStack& Stack, bool, TEasyMemberAccess Access) override {
    Log->Text += (ClassId == CounterClass ? "z" : "w") + std::to_string(Number);
    if (ClassId != CounterClass) {
      Stack[0].SetInt64(Number == 1 ? Stack[2].Int64() * 2 : CounterHandle);
      return 0;
    }
    switch (Number) {
      case 1:
        if (Access == TEasyMemberAccess::Read) Stack[0].SetInt64(Log->Counted());
        else (void)Log->Add(Stack[2].Int64() - Log->Counted());
        return 0;
      case 2: Stack[0].SetInt64(Log->Add(Stack[2].Int64())); return 0;
      default: (void)Log->Add(1); return 0;
    }
  }
};

// The procedure Proz: adds 1 to j and gives the handle of the object it ran for.
class LoggingProcedureHost : public TNvxHostCallbacks {
public:
  TCallLog* Log = nullptr;
  int16_t OnCallProcedure(int32_t ObjectHandle, TNvxDbContext*, TNvxVariant& Result, uint16_t) override {
    Log->Text += "P" + std::to_string(ObjectHandle);
    (void)Log->Add(1);
    Result.SetInteger(ObjectHandle);
    return 0;
  }
};

class DecodedOperandsTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    using Class = nvxtest::ObjectClassOf<Counter>;
    Counter::CounterClass = RegisterEasyObjectClass(std::make_unique<Class>(
        "Zaehler",
        TMemberAttributesList{Member("Wert", kEasyTypeInteger, {}, 0, true),
                              Member("Plus", kEasyTypeInteger, {Param(kEasyTypeInteger)}), Member("Zaehle", 0, {})},
        ""));
    ASSERT_GT(Counter::CounterClass, 0);
    const uint16_t tools = RegisterEasyObjectClass(std::make_unique<Class>(
        ":Werkzeug",
        TMemberAttributesList{Member("Doppelt", kEasyTypeInteger, {Param(kEasyTypeInteger)}),
                              Member("Objekt", Counter::CounterClass, {})},
        ""));
    ASSERT_GT(tools, 0);
    MakeTables();
    AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {6, nvxtest::Real(12.5)}});
    ASSERT_EQ(session.Accessor(kKunden).First(), 0);
    for (const auto& [name, kind] : kVariables) numbers_.push_back(static_cast<uint16_t>(Declare(name, kind)));
    numbers_.push_back(static_cast<uint16_t>(Declare("o", Counter::CounterClass)));
    log_.Store = store;
    log_.Target = numbers_[1];
    Counter::Log = &log_;
    Counter::CounterHandle = evaluator->NewObject(Counter::CounterClass);
    ASSERT_GT(Counter::CounterHandle, 0);
    ASSERT_GT(evaluator->NewObject(tools), 0);
    host_.Log = &log_;
    evaluator->SetHost(&host_);
    int16_t error = 0;
    TNvxEasyProc* procedure = store->AddProcedure("Proz", error);
    ASSERT_NE(procedure, nullptr) << error;
    procedure->ResultType = kEasyTypeInteger;
    procedure_ = static_cast<uint16_t>(store->ProcedureCount());
    TNvxCoreExternalCalls* calls = TNvxCoreExternalCalls::Of(*services);
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->DeclareRoutine("libm.so.6", Member("floor", kEasyTypeReal, {Param(kEasyTypeReal)}), {}), 1);
  }
  void TearDown() override { evaluator->SetHost(nullptr); }

  static constexpr std::pair<const char*, uint16_t> kVariables[] = {
      {"i", kEasyTypeInteger}, {"j", kEasyTypeInteger},     {"m", kEasyTypeInteger},     {"r", kEasyTypeReal},
      {"t", kEasyTypeString},  {"v", kEasyTypeOleObject}, {"w", kEasyTypeOleObject},
  };
  // The code of variable Name (one of kVariables, or the object o) as an operand.
  std::string VariableCode(std::string_view Name) const {
    for (size_t k = 0; k < std::size(kVariables); ++k)
      if (Name == kVariables[k].first) return Var(numbers_[k]);
    return Var(numbers_.back());
  }

  void ResetVariables() {
    const TNvxVariant values[] = {nvxtest::Int(7), nvxtest::Int(-3), nvxtest::Int(2), nvxtest::Real(2.5),
                                  nvxtest::Text("ab")};
    for (size_t k = 0; k < std::size(values); ++k) {
      store->GetVariable(numbers_[k])->SetType(kVariables[k].second);
      ASSERT_EQ(store->SetValue(numbers_[k], values[k]), 0);
    }
    TNvxVariant object;
    object.SetOleObject(TNvxAutomationObject::Create(calculator_));
    ASSERT_EQ(store->SetValue(numbers_[5], object), 0);
    object.SetOleObject(nullptr);
    ASSERT_EQ(store->SetValue(numbers_[6], object), 0);
    object.SetObject(Counter::CounterClass, Counter::CounterHandle);
    ASSERT_EQ(store->SetValue(numbers_.back(), object), 0);
  }

  struct TOutcome {
    int16_t Error = 0;
    int32_t Position = 0;
    uint16_t Level = 0;
    std::string Value, ErrorText, Variables, Calls;
    bool operator==(const TOutcome&) const = default;
  };
  static std::string Show(const TNvxVariant& Value) {
    std::string text = std::to_string(Value.Kind()) + ":";
    if (Value.Kind() == kEasyTypeString) return text + NvxUtf16ToUtf8(Value.Text());
    if (Value.Kind() == kEasyTypeReal) return text + std::to_string(Value.Real());
    if (Value.Kind() == kEasyTypeOleObject) return text + (NvxDispatchOf(Value) != nullptr ? "object" : "none");
    return text + std::to_string(Value.V());
  }
  TOutcome RunThrough(std::string Code, bool Decoded, bool Cancelled) {
    ResetVariables();
    log_.Text.clear();
    session.Cancel = Cancelled;
    evaluator->SetPreDecoded(Decoded);
    evaluator->ErrorText.clear();
    TOutcome outcome;
    TNvxVariant value;
    evaluator->SetActionsAllowed(true);
    outcome.Position = 1;
    outcome.Error = evaluator->Execute(0, Code, outcome.Level, value, TNvxCoreSolver::kModeRun, outcome.Position);
    evaluator->SetActionsAllowed(false);
    evaluator->SetPreDecoded(true);
    session.Cancel = false;
    outcome.Value = Show(value);
    if (outcome.Error != 0) outcome.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
    for (size_t k = 0; k < 5; ++k) {
      TNvxVariant v;
      int16_t level = 0;
      store->GetValue(numbers_[k], TNvxCoreSolver::kModeRun, level, v);
      outcome.Variables += Show(v) + ";";
    }
    outcome.Calls = log_.Text;
    return outcome;
  }

  struct TTally {
    int32_t Compared = 0, Decoded = 0, Failed = 0;
  };
  // Runs the code the walker's way and the decoded way, expects the same
  // outcome; counts it in Tally.
  void ExpectBothWaysAlike(const std::string& Code, TTally& Tally, bool Cancelled = false) {
    if (TNvxDecodedCode::Translate(Code, 1) != nullptr) ++Tally.Decoded;
    const TOutcome reference = RunThrough(Code, false, Cancelled);
    const TOutcome fast = RunThrough(Code, true, Cancelled);
    EXPECT_EQ(fast.Error, reference.Error);
    EXPECT_EQ(fast.Position, reference.Position);
    EXPECT_EQ(fast.Level, reference.Level);
    EXPECT_EQ(fast.Value, reference.Value);
    EXPECT_EQ(fast.ErrorText, reference.ErrorText);
    EXPECT_EQ(fast.Variables, reference.Variables);
    EXPECT_EQ(fast.Calls, reference.Calls);
    ++Tally.Compared;
    if (reference.Error > 0) ++Tally.Failed;
  }

  // Statements made of one of Parts, with one of After behind it, put in
  // one of the places or left alone; each that compiles is compared.
  TTally CompareStatements(int32_t Count, uint32_t Seed, std::span<const char16_t* const> Parts,
                           std::span<const char16_t* const> After) {
    static const char16_t* places[][2] = {{u"j := ", u""}, {u"t := t + Str(", u")"}, {u"NLoop(m, 1, j := ", u")"}};
    std::mt19937 random(Seed);
    TTally tally;
    for (int32_t n = 0; n < Count; ++n) {
      std::u16string source = std::u16string(Parts[random() % Parts.size()]) + After[random() % After.size()];
      const size_t place = random() % 5;
      if (place < std::size(places)) source = places[place][0] + source + places[place][1];
      std::string code;
      if (FreeForm(source, code) != 0) continue; // refused by the compiler's check pass
      SCOPED_TRACE(NvxUtf16ToUtf8(source));
      ExpectBothWaysAlike(code, tally, n % 16 == 0);
    }
    return tally;
  }

  TCallLog log_;
  LoggingProcedureHost host_;
  std::shared_ptr<Calculator> calculator_ = std::make_shared<Calculator>(log_);
  std::vector<uint16_t> numbers_;
  uint16_t procedure_ = 0;
};

// Automation members, found by name before their arguments are evaluated:
// failing look-ups, arguments and invokes, results of every kind, objects
// given by members, and errors after the call, which hand the statement back
// once the object was asked.
TEST_F(DecodedOperandsTest, AutomationMembersActAsTheReferenceWalker) {
  static const char16_t* calls[] = {
      u"v.Summe(i, 2)",      u"v.Summe",          u"v.Summe(1 div 0)",     u"v.Summe(i, j := j + 5)",
      u"v.Name + t",         u"v.Kind.Summe(3)",  u"v.Kind.Kind.Name",     u"v.Wert",
      u"v.Wert := i * 2",    u"v.Fehler(1)",      u"v.Nichts",             u"v.Typ",
      u"v.Wurf",             u"v.Unbekannt(i)",   u"v.Summe(o.Plus(1))",   u"v.Summe(t, r)",
      u"v.Summe(v, Proz)",   u"Length(v.Name)",   u"w.Summe",              u"v.Summe(NLoop(m, 2, j := j + m))",
      u"v.Summe(v.Summe(1))", u"v.Wert := v.Summe(j)", u"v.Summe(t * 2)", u"v.Kind().Summe()"};
  static const char16_t* after[] = {u"", u" + 1", u" + (1 div 0)", u" + t", u" + j", u" * v.Summe(1)", u" + o.Plus(2)"};
  const TTally tally = CompareStatements(700, 184, calls, after);
  EXPECT_GE(tally.Compared, 300);
  EXPECT_EQ(tally.Decoded, tally.Compared) << "the decoded form reads every one";
  EXPECT_GE(tally.Failed, 60) << "look-ups, arguments, invokes and what follows fail";
}

// The walker's member step takes any operand after the "." of an object
// (hand-made code: the compiler writes members there only): constants,
// variables, fields, built-ins, brackets, signs, assignments, tables, loops,
// a routine or global member given the object, a procedure called for it,
// members of a chain, and values that take no step.
TEST_F(DecodedOperandsTest, MemberStepsToAnyOperandActAsTheReferenceWalker) {
  const std::string objects[] = {VariableCode("o"), VariableCode("v"), VariableCode("i"), Compiled(u"Objekt"),
                                 Compiled(u"v.Kind"), Compiled(u"o.Zaehle")};
  const std::string operands[] = {
      Compiled(u"5"),          Compiled(u"i + 1"),          Compiled(u"t"),
      Compiled(u"Name"),       Compiled(u"Length(t) * 2"),   Compiled(u"(j := j + 1)"),
      Compiled(u"-i"),         Compiled(u"NULL"),            Compiled(u"o.Plus(2)"),
      Compiled(u"Doppelt(i)"), Compiled(u"floor(r) + 1"),    CodeBytes({223}) + Word(procedure_),
      Compiled(u"Kunden + 1"), Compiled(u"NLoop(m, 2, j := j + m)"), Compiled(u"1 div 0"),
      Compiled(u"'x' + t"),    Compiled(u"v.Summe(i)"),      Compiled(u"Objekt"),
      Compiled(u"o.Wert").substr(3),  Compiled(u"o.Plus(j)").substr(3), Compiled(u"o.Wert := 4").substr(3),
      Compiled(u"v.Name").substr(3),  Compiled(u"v.Kind.Summe(2)").substr(3)};
  const std::string prefixes[] = {"", VariableCode("j") + CodeBytes({253}),
                                  VariableCode("m") + CodeBytes({253}) + VariableCode("m") + CodeBytes({43})};
  std::mt19937 random(46);
  TTally tally;
  for (int32_t n = 0; n < 600; ++n) {
    std::string code = prefixes[random() % std::size(prefixes)] + objects[random() % std::size(objects)];
    // Some operands stand after a member step already ("." in their code).
    const std::string& operand = operands[random() % std::size(operands)];
    code += operand[0] == NvxCode::MemberStep ? operand : "." + operand;
    if (random() % 4 == 0) code += "." + operands[random() % 3]; // a step from the operand's value
    SCOPED_TRACE(n);
    ExpectBothWaysAlike(code, tally, n % 32 == 0);
  }
  // Not a loop whose last body statement the walker continues past it (a step after it).
  EXPECT_GE(tally.Decoded, tally.Compared * 95 / 100) << "the decoded form reads the others";
  EXPECT_GE(tally.Failed, 60) << "values that take no step, failing operands and members";
}

// The operands naming a table (a slot's number, of the slot's level), a host
// module (an empty text) and all columns (a one-character text of level 1).
TEST_F(DecodedOperandsTest, TableHostAndAllOperandsActAsTheReferenceWalker) {
  const std::string host = CodeBytes({72, 5}) + "Modul";
  const std::string all = CodeBytes({NvxCode::All});
  const std::string codes[] = {
      Compiled(u"Kunden + 1"),
      Compiled(u"Orte * 2 + i"),
      Compiled(u"j := Kunden + Auftraege"),
      Compiled(u"RecNo(Kunden) + Orte"),
      Compiled(u"NLoop(i, 2, j := j + Orte)"),
      host,
      host + CodeBytes({43}) + VariableCode("t"),
      VariableCode("t") + CodeBytes({253}) + host + CodeBytes({43}) + VariableCode("t"),
      all,
      all + CodeBytes({43}) + VariableCode("t"),
      all + CodeBytes({42}) + VariableCode("i"), // no product of a text: the walker's error
      VariableCode("t") + CodeBytes({253}) + all,
  };
  TTally tally;
  for (const std::string& code : codes) {
    SCOPED_TRACE(tally.Compared);
    ExpectBothWaysAlike(code, tally);
  }
  EXPECT_EQ(tally.Decoded, tally.Compared) << "the decoded form reads every one";
  EXPECT_GE(tally.Failed, 1);
}

// NLoop inside an expression: its value the count, its body's effects
// once, an error in its body at the walker's position, a count the walker
// converts, nested loops, loops in arguments and after them, a cancelled
// session.
TEST_F(DecodedOperandsTest, LoopsInsideExpressionsActAsTheReferenceWalker) {
  static const char16_t* loops[] = {
      u"NLoop(i, 3, j := j + i)",
      u"NLoop(i, 2, m := m + i, t := t + 'x')",
      u"NLoop(i, 3, j := j + 1 div (2 - i))",
      u"NLoop(i, 1.5, j := j + 1)",
      u"NLoop(i, -1, j := 5)",
      u"NLoop(i, j, m := m + 1)",
      u"NLoop(i, 2, NLoop(m, 2, j := j + m) + 1)",
      u"NLoop(i, 2, j := j + o.Plus(i))",
      u"NLoop(i, 2, j := j + v.Summe(i))",
      u"NLoop(i, 300, j := j + 1)",
      u"NLoop(i, 2, j := j * 4611686018427387904)",
      u"NLoop(i, 1, t := t + Str(NLoop(m, 1, j := j + 1)))",
      u"NLoop(i, 2, j := j + i, i := 9)",
      // The walker's body walk goes on past the loop after an assignment: not after these.
      u"(NLoop(i, 3, j := j + i))",
      u"(NLoop(i, 3, j := j + 1 div (2 - i)))",
      u"NLoop(i, 2, j := j + v.Summe(i), 0)",
      u"NLoop(i, 2, NLoop(m, 1, j := j + m) + 1, t + 'x')",
      u"(NLoop(i, 300, j := j + 1))",
      u"NLoop(i, 1.5, j := j + 1, 0)",
      u"(NLoop(i, 2, j := j * 4611686018427387904))",
  };
  static const char16_t* after[] = {u"",          u" + 1", u" * 2 + m", u" + (1 div 0)", u" + j",
                                    u" + Proz",   u" + NLoop(m, 1, j := j + 1)", u" div 2"};
  const TTally tally = CompareStatements(600, 215, loops, after);
  EXPECT_GE(tally.Compared, 400);
  // Not those whose last body statement the walker continues past the loop.
  EXPECT_GE(tally.Decoded, tally.Compared / 3) << "the decoded form reads the others";
  EXPECT_GE(tally.Failed, 60) << "errors inside the body, after the loop, a cancelled session";
}

// Where the walker stops on an error inside a loop's body, also one of an
// expression: the same position both ways, and the body's effects happened
// once (j counted twice before the division by zero).
TEST_F(DecodedOperandsTest, AnErrorInsideAnInnerLoopStopsWhereTheWalkerStops) {
  const std::string code = Compiled(u"m := Str(NLoop(i, 3, j := j + 1, j := j + 1 div (1 - i)))");
  ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
  TTally tally;
  ExpectBothWaysAlike(code, tally);
  const TOutcome outcome = RunThrough(code, true, false);
  EXPECT_EQ(outcome.Error, NvxErr::DivisionByZero);
  EXPECT_LT(outcome.Position, static_cast<int32_t>(code.size()));
  EXPECT_EQ(outcome.Variables.substr(0, outcome.Variables.find(';', outcome.Variables.find(';') + 1)),
            "1:1;1:0") << "i stopped at 1, j counted three times from -3";
}

// An automation member is asked once for its name and invoked once, also
// where the statement is handed back after each of them.
TEST_F(DecodedOperandsTest, AnAutomationMemberIsAskedOncePerEffectPoint) {
  const struct {
    std::u16string_view Source;
    std::string_view Calls;
  } cases[] = {
      {u"v.Summe(i) + 1", "?Summe!1:3(3 )"},
      {u"v.Summe(i) + (1 div 0)", "?Summe!1:3(3 )"},
      {u"v.Summe(1 div 0)", "?Summe"},
      {u"v.Unbekannt(j := 5)", "?Unbekannt"},
      {u"v.Summe(o.Plus(1), 1 div 0)", "?Summez2"},
      {u"v.Kind.Summe(2) + (1 div 0)", "?Kind!3:3()?Summe!1:3(3 )"},
      {u"v.Summe() + 1", "?Summe!1:3()"}, // empty brackets belong to the call
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
    EXPECT_EQ(RunThrough(code, true, false).Calls, c.Calls);
    const TOutcome reference = RunThrough(code, false, false);
    EXPECT_EQ(reference.Calls, c.Calls);
    EXPECT_NE(reference.Error, NvxErr::TextNotAllowedHere);
  }
}

// A loop's body ends where the loop's bytes end, and a choice where the
// construct ends, also where the last statement is an assignment whose
// value takes the closing 0: what follows the construct runs once, after
// it. Each code runs both ways; Proz ("P0" per call) is what follows.
TEST_F(DecodedOperandsTest, WhatFollowsALoopOrAChoiceRunsOnceAfterIt) {
  const struct {
    std::u16string_view Source;
    int16_t Error;
    std::string_view Value; // kind:value, when no error
    size_t Calls;           // of Proz
    std::string_view Variables; // i, j and m afterwards
  } cases[] = {
      {u"NLoop(i, 3, j := j + i) + Proz", 0, "1:3", 1, "1:3;1:4;1:2;"},
      {u"NLoop(i, 3, j := j + i) * Proz", 0, "1:0", 1, "1:3;1:4;1:2;"},
      {u"NLoop(i, 2, m := m + i, j := j + 1) + Proz", 0, "1:2", 1, "1:2;1:1;1:5;"},
      {u"NLoop(i, 3, j := j + i) + Proz + NLoop(m, 1, j := j + m) - Proz", 0, "1:4", 2, "1:3;1:6;1:1;"},
      {u"NLoop(i, 3, j := j + i) + (1 div 0)", NvxErr::DivisionByZero, "", 0, "1:3;1:3;1:2;"},
      {u"NLoop(i, 1, NLoop(m, 1, j := j + m)) + Proz", 0, "1:1", 1, "1:1;1:0;1:1;"},
      {u"Choice(2, 1, j := 5) + Proz", 0, "1:5", 1, "1:7;1:6;1:2;"},
      {u"Choice(i, j := 1, j := 5) * 2 + Proz", 0, "1:10", 1, "1:7;1:6;1:2;"},
      {u"Choice(1, j := 4, 6) + Proz", 0, "1:4", 1, "1:7;1:5;1:2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr) << "translated";
    TTally tally;
    ExpectBothWaysAlike(code, tally);
    const TOutcome outcome = RunThrough(code, false, false);
    EXPECT_EQ(outcome.Error, c.Error);
    if (c.Error == 0) {
      EXPECT_EQ(outcome.Value, c.Value);
    }
    EXPECT_EQ(static_cast<size_t>(std::count(outcome.Calls.begin(), outcome.Calls.end(), 'P')), c.Calls);
    EXPECT_EQ(outcome.Variables.substr(0, c.Variables.size()), c.Variables);
  }
}

// An assignment inside a member's argument, the member changing the same
// variable, and a statement handed back after the member: the walker's
// replay must not store the assignment again over what the member changed.
TEST_F(DecodedOperandsTest, AnAssignmentInAMembersArgumentIsStoredOnce) {
  const struct {
    std::u16string_view Source;
    std::string_view J; // afterwards
  } cases[] = {
      {u"o.Plus(j := j + 5) + t", "4"},          // 2, then the member adds 2
      {u"o.Plus(j := j + 5) + (1 div 0)", "4"},
      {u"i + o.Plus(m := j + 5) + t", "-1"},     // m is 2: the member adds it
      {u"v.Summe(j := j + 5) + t", "4"},
      {u"Doppelt(o.Plus(j := j + 1)) + t", "-4"}, // -2, then the member adds -2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
    TTally tally;
    ExpectBothWaysAlike(code, tally);
    const std::string variables = RunThrough(code, true, false).Variables;
    const size_t j = variables.find(';') + 1;
    EXPECT_EQ(variables.substr(j, variables.find(';', j) - j), "1:" + std::string(c.J));
  }
}

} // namespace

