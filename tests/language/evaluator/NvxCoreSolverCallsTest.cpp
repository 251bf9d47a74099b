// Calls that leave the expression, through the evaluator: procedures with
// VAR, array and value parameters and recursion; members of language objects
// and of global classes with optional, VAR and array arguments; routines of
// the C, maths and zlib libraries called from program text; the argument
// stack's limits.

#include <cstring>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "language/external/NvxExtCalls.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::Var;
using nvxtest::Word;

using nvxtest::kCheck;

using nvxtest::Member;
using nvxtest::Param;

class CallTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    // FindSystemVariable gives 0 for an unknown name, so the system variables are created just
    // when they are missing.
    if (store->FindSystemVariable("T-Eingabe") == 0) store->CreateSystemVariables();
  }
  TNvxVariant Value(int32_t Variable) {
    TNvxVariant value;
    int16_t level = 0;
    store->GetValue(static_cast<uint16_t>(Variable), TNvxCoreSolver::kModeRun, level, value);
    return value;
  }
  void Set(int32_t Variable, const TNvxVariant& V) {
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(Variable), V), 0);
  }
  // Runs program text that must succeed.
  TNvxVariant Do(std::u16string_view Source) {
    // A failure is recorded with the source and the evaluator's own text, and the value is still
    // returned. Calls that are meant to fail go through Eval instead, whose Error can be compared.
    const auto run = Eval(Source);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(Source) << ": " << NvxUtf16ToUtf8(evaluator->ErrorText);
    return run.Value;
  }
};

// ---------------------------------------------------------------------------
// Procedures

// Runs procedure bodies given as C++ code over the evaluator.
class ProcedureHost : public TNvxHostCallbacks {
public:
  std::map<uint16_t, std::function<int16_t(TNvxVariant&)>> Bodies;
  int16_t OnCallProcedure(int32_t, TNvxDbContext*, TNvxVariant& Result, uint16_t Procedure) override {
    // The map is keyed by the number that Procedure returns. For a number without a body, at
    // throws, where operator[] would insert an empty function.
    return Bodies.at(Procedure)(Result);
  }
};

class ProcedureCalls : public CallTest {
protected:
  void SetUp() override {
    CallTest::SetUp();
    evaluator->SetHost(&host);
  }
  // The host is a member of this fixture and is destroyed before the members of its base classes,
  // so the evaluator has to let go of it here.
  void TearDown() override { evaluator->SetHost(nullptr); }

  // A procedure of the test unit with these parameters (name, kind, flags).
  struct TParameter {
    const char* Name;
    int16_t Kind = kSingleKind;
    uint8_t Flags = 0;
  };
  uint16_t Procedure(std::string_view Name, std::initializer_list<TParameter> Parameters) {
    int16_t error = 0;
    TNvxEasyProc* procedure = store->AddProcedure(Name, error);
    EXPECT_NE(procedure, nullptr) << error;
    TNvxArrayBounds bounds;
    EXPECT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{4}, kEasyTypeInteger, bounds), 0);
    // The parameters become locals in list order, which makes Local(1) the first one. Array
    // parameters get the bounds made above, the others empty ones. ParamCount is set afterwards
    // and has to match the number of locals added here.
    for (const TParameter& p : Parameters)
      store->AddLocalDefinition(*procedure, p.Name, p.Kind == kArrayKind ? bounds : TNvxArrayBounds{}, {}, p.Flags,
                                p.Kind, kEasyTypeInteger);
    procedure->ParamCount = static_cast<int16_t>(Parameters.size());
    procedure->ResultType = kEasyTypeInteger;
    // The procedure was added last, so the count is its number.
    return static_cast<uint16_t>(store->ProcedureCount());
  }
  // Runs code inside a body; its error made negative for the host.
  int16_t RunIn(std::string Code, TNvxVariant& Result) {
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t error = evaluator->Execute(0, Code, level, Result, TNvxCoreSolver::kModeRun, position);
    // Execute reports errors as positive numbers, and the host hands them on as negative ones.
    // Anything else becomes 0, which lets a body write if (e) return e. The position 1 passed
    // above is the first byte of the code.
    return static_cast<int16_t>(error > 0 ? -error : 0);
  }
  // Numbers from 0x8000 up mean the locals of the running procedure, so the same code reaches
  // other cells in another activation.
  static std::string Local(int N) { return Var(0x8000 + N); }

  ProcedureHost host;
};

TEST_F(ProcedureCalls, RecursionSharesTheVarParameterOfEachCaller) {
  // Count(VAR n; depth): n := n + depth; when depth > 0, Count(n, depth - 1).
  const uint16_t count = Procedure("Count", {{"n", kSingleKind, kVarByReference}, {"depth"}});
  int32_t activations = 0;
  host.Bodies[count] = [&](TNvxVariant& Result) {
    ++activations;
    // This code is n := n + depth. Local(1) stands for the caller's variable, because n is a VAR
    // parameter, while depth is the activation's own value.
    if (const int16_t e = RunIn(Local(1) + CodeBytes({253}) + Local(1) + CodeBytes({43}) + Local(2), Result)) return e;
    TNvxVariant depth;
    if (const int16_t e = RunIn(Local(2), depth)) return e;
    if (depth.Integer() == 0) return int16_t{0};
    // Handing on Local(1) gives the next activation the same variable, so the additions of all
    // levels end in x. Local(2) - 1 is an expression and goes by value.
    return RunIn(CodeBytes({223}) + Word(count) + CodeBytes({40}) + Local(1) + CodeBytes({44}) + Local(2) + CodeBytes({45, 68, 1, 41}),
                 Result);
  };
  const int32_t x = Declare("x", kEasyTypeInteger);
  const int32_t top = store->Top();
  const auto run = Run(CodeBytes({223}) + Word(count) + CodeBytes({40}) + Var(x) + CodeBytes({44, 68, 4, 41}));
  EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(evaluator->ErrorText);
  // The depth runs 4, 3, 2, 1, 0, which makes five activations; the last adds nothing and calls no
  // further.
  EXPECT_EQ(activations, 5);
  EXPECT_EQ(Value(x).Integer(), 4 + 3 + 2 + 1);
  EXPECT_EQ(store->Top(), top) << "every frame is gone";
}

TEST_F(ProcedureCalls, ArrayParametersShareTheCallersArray) {
  // Fill(a: array): a[2] := 42.
  const uint16_t fill = Procedure("Fill", {{"a", kArrayKind}});
  host.Bodies[fill] = [&](TNvxVariant& Result) {
    // 0x8001 names local 1 as an array, the 1 behind it is the dimension count, and 91, 68, 2, 93
    // hold the index. 253, 68, 42 assigns the value. The parameter has no VAR flag, yet the write
    // must reach the caller's array.
    return RunIn(CodeBytes({251}) + Word(0x8001) + CodeBytes({1, 91, 68, 2, 93, 253, 68, 42}), Result);
  };
  TNvxArrayBounds bounds;
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{4}, kEasyTypeInteger, bounds), 0);
  const int32_t a = store->DeclareArray("werte", false, bounds, kEasyTypeInteger);
  ASSERT_GT(a, 0);
  // The array named whole, as compiled: its number and dimension count.
  EXPECT_EQ(Run(CodeBytes({223}) + Word(fill) + CodeBytes({40, 251}) + Word(a) + CodeBytes({1, 41})).Error, 0);
  EXPECT_EQ(Do(u"werte[2]").Integer(), 42);
}

TEST_F(ProcedureCalls, ArgumentsOfTheWrongFormLeaveTheFrameAsItWas) {
  const uint16_t fill = Procedure("Fill", {{"a", kArrayKind}});
  const uint16_t count = Procedure("Count", {{"n", kSingleKind, kVarByReference}});
  // Both bodies return 0, so an error below must come from the handling of the arguments.
  host.Bodies[fill] = host.Bodies[count] = [](TNvxVariant&) { return int16_t{0}; };
  const int32_t x = Declare("x", kEasyTypeInteger);
  // The rows run one after another in the same store, so a frame left behind by one refused call
  // would also upset the rows after it. The code is put together by hand, and the errors are
  // positive here, other than those of the coder.
  const int32_t top = store->Top();
  const struct {
    const char* Name;
    std::string Code;
    int16_t Error;
  } cases[] = {
      {"a number for an array", CodeBytes({223}) + Word(fill) + CodeBytes({40, 68, 1, 41}), 51},
      {"a plain variable for an array", CodeBytes({223}) + Word(fill) + CodeBytes({40}) + Var(x) + CodeBytes({41}), 51},
      {"a number for a VAR parameter", CodeBytes({223}) + Word(count) + CodeBytes({40, 68, 1, 41}), 89},
      {"no bracket", CodeBytes({223}) + Word(count) + Var(x), 56},
      {"no closing bracket", CodeBytes({223}) + Word(count) + CodeBytes({40}) + Var(x), 56},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Code).Error, c.Error) << c.Name;
    EXPECT_EQ(store->Top(), top) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Members of language objects and of global classes

// Objects of "Zaehler": Wert (property), Addiere(a [, b [, c]]), Fuelle(VAR
// array), Anhaengen(VAR text, VAR date), Viele(18 arguments).
class CounterObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  int64_t Count = 0;
  // Cell 0 takes the result and the arguments begin at cell 2. Number is the member's place in the
  // list given at registration, counted from 1, so the cases and that list must change together. A
  // negative return value is an error: -162 reaches the test as 162.
  int16_t CallMember(uint16_t Number, TUserStack& Stack, bool, TEasyMemberAccess Access) override {
    switch (Number) {
      case 1:
        if (Access == TEasyMemberAccess::Read)
          Stack[0].SetInt64(Count);
        else
          Count = Stack[2].Int64();
        return 0;
      // Arguments left out arrive as empty cells that read as 0, so Addiere(5) gives 5 + 0 + 0.
      case 2: Stack[0].SetReal(double(Stack[2].Int64() + Stack[3].Int64()) + Stack[4].Real()); return 0;
      case 3: {
        void* array = Stack[2].Pointer();
        if (SetCountedArrayLength(array, 5) != 0) return -99;
        // The resize works on the local pointer, so the cell has to be given the result; the
        // caller's array is then taken from the cell.
        Stack[2].SetPointer(array);
        for (int i = 0; i < 5; ++i) static_cast<int64_t*>(array)[i] = 10 * (i + 1);
        return 0;
      }
      case 4: {
        char16_t* text = Stack[2].TextBuffer();
        // The longer text is built as a string of its own first, because SetWideResult then writes
        // to the buffer taken from the same cell.
        std::u16string longer = Stack.Text(2) + u"!";
        if (SetWideResult(text, longer, 0) != 0) return -99;
        Stack[2].SetPointer(text);
        Stack[3].SetInt64(Stack[3].Int64() + 1);
        return 0;
      }
      case 6: return -162;
      case 8: { // sums the elements, then shortens its copy
        void* array = Stack[2].Pointer();
        int64_t sum = 0;
        for (int32_t i = 0; i < CountedArrayLength(array); ++i) sum += static_cast<int64_t*>(array)[i];
        if (SetCountedArrayLength(array, 1) != 0) return -99;
        Stack[2].SetPointer(array);
        Stack[0].SetInt64(sum);
        return 0;
      }
      default: return 0;
    }
  }
};
using CounterClass = nvxtest::ObjectClassOf<CounterObject>;

class ToolObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  int16_t CallMember(uint16_t, TUserStack& Stack, bool, TEasyMemberAccess) override {
    Stack[0].SetInt64(2 * Stack[2].Int64());
    return 0;
  }
};
using ToolClass = nvxtest::ObjectClassOf<ToolObject>;

class MemberCalls : public CallTest {
protected:
  void SetUp() override {
    std::vector<TEasyMemberSignature> many(18, Param(kEasyTypeInteger));
    // The order of this list gives the numbers that CounterObject::CallMember switches on. The 1
    // at the end of Addiere is the number of required arguments, so its second and third may be
    // left out.
    counterClass = RegisterEasyObjectClass(std::make_unique<CounterClass>(
        "Zaehler",
        TMemberAttributesList{
            Member("Wert", kEasyTypeInteger, {}, 0, true),
            Member("Addiere", kEasyTypeReal,
                   {Param(kEasyTypeInteger), Param(kEasyTypeInteger), Param(kEasyTypeReal)}, 1),
            Member("Fuelle", 0, {Param(kEasyTypeInteger, kEasyParamByReference, 2)}),
            Member("Anhaengen", 0,
                   {Param(kEasyTypeString, kEasyParamByReference), Param(kEasyTypeDate, kEasyParamByReference)}),
            Member("Viele", 0, many),
            Member("Scheitert", 0, {}),
            Member("Texte", 0, {Param(kEasyTypeString, 0, 1)}),
            Member("Summiere", kEasyTypeInteger, {Param(kEasyTypeInteger, 0, 1)}),
        },
        ""));
    ASSERT_GT(counterClass, 0);
    const uint16_t toolClass = RegisterEasyObjectClass(std::make_unique<ToolClass>(
        ":Werkzeug", TMemberAttributesList{Member("Doppelt", kEasyTypeInteger, {Param(kEasyTypeInteger)})}, ""));
    ASSERT_GT(toolClass, 0);
    ASSERT_GT(evaluator->NewObject(toolClass), 0); // the global class's instance
    CallTest::SetUp();
    object = Declare("o", counterClass);
    handle = evaluator->NewObject(counterClass);
    TNvxVariant value;
    // The variable holds the class and a handle, not the object itself. Counter() reaches the
    // object over the same handle, so a test can look at Count without going through the
    // evaluator.
    value.SetObject(counterClass, handle);
    Set(object, value);
  }
  CounterObject& Counter() { return static_cast<CounterObject&>(*evaluator->ObjectOfHandle(handle)); }

  uint16_t counterClass = 0;
  int32_t object = 0;
  int32_t handle = 0;
};

TEST_F(MemberCalls, PropertiesAreReadAndWritten) {
  Do(u"o.Wert := 41");
  EXPECT_EQ(Counter().Count, 41);
  EXPECT_EQ(Do(u"o.Wert + 1").Integer(), 42);
  EXPECT_EQ(Do(u"Doppelt(21)").Integer(), 42) << "a member of a global class";
  // The check pass calls nothing.
  EXPECT_EQ(Eval(u"o.Wert := 7", kCheck).Error, -1);
  // Still 41, although the text assigned 7: the check pass answers -1 and leaves the object alone.
  EXPECT_EQ(Counter().Count, 41);
}

TEST_F(MemberCalls, OptionalArgumentsLeftOutGetEmptyCells) {
  const struct {
    const char16_t* Source;
    double Result;
  } cases[] = {
      {u"o.Addiere(5)", 5.0},
      {u"o.Addiere(5, 6)", 11.0},
      {u"o.Addiere(5, 6, 0.5)", 11.5},
  };
  for (const auto& c : cases) EXPECT_EQ(Do(c.Source).Real(), c.Result) << NvxUtf16ToUtf8(c.Source);
  EXPECT_EQ(Eval(u"o.Addiere").Error, 177) << "the required argument is missing";
}

TEST_F(MemberCalls, VarArgumentsTakeWhatTheMemberWrote) {
  const int32_t text = Declare("t", kEasyTypeString);
  const int32_t day = Declare("d", kEasyTypeDate);
  Set(text, nvxtest::TextValue(u"Hallo"));
  TNvxVariant date;
  date.SetDate(740000);
  Set(day, date);
  Do(u"o.Anhaengen(t, d)");
  EXPECT_EQ(Value(text).Text(), u"Hallo!");
  EXPECT_EQ(Value(day).DayNumber(), 740001);
  EXPECT_EQ(Eval(u"o.Anhaengen('x', d)").Error, 89) << "a VAR argument must be a variable";
  // A date before the year 1 is refused before the call.
  date.SetDate(100);
  Set(day, date);
  EXPECT_EQ(Eval(u"o.Anhaengen(t, d)").Error, 49);
  // Another call of the member would have made this Hallo!!, so the single mark shows that the bad
  // date stopped the call before the text was touched.
  EXPECT_EQ(Value(text).Text(), u"Hallo!");
}

TEST_F(MemberCalls, ReturnedArraysTakeTheirLength) {
  TNvxArrayBounds bounds;
  // The array starts with two dimensions, so the shape checked after the call, one dimension of
  // five elements, must come from the member.
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{1, 2}, kEasyTypeInteger, bounds), 0);
  const int32_t a = store->DeclareArray("feld", false, bounds, kEasyTypeInteger);
  ASSERT_GT(a, 0);
  Do(u"o.Fuelle(feld)");
  EXPECT_EQ(store->GetArrayDimensionCount(a), 1);
  EXPECT_EQ(store->GetArrayElementCount(a), 5);
  // Indexes begin at 0, so feld[4] is the fifth element, 10 * 5.
  EXPECT_EQ(Do(u"feld[4]").Integer(), 50);
  // An array passed by value is read, and kept as it was.
  EXPECT_EQ(Do(u"o.Summiere(feld)").Integer(), 150);
  // Summiere adds 10 to 50 and then cuts its array to one element. Five elements here show that it
  // worked on a copy.
  EXPECT_EQ(store->GetArrayElementCount(a), 5);
}

TEST_F(MemberCalls, CallsTheStackCannotHoldAreRefused) {
  std::u16string many = u"o.Viele(1";
  // Viele declares 18 parameters and gets 18 arguments, so the refusal is about room on the stack
  // and not about a wrong count.
  for (int i = 2; i <= 18; ++i) many += u", " + NvxAnsiToWide(std::to_string(i));
  EXPECT_EQ(Eval(many + u")").Error, 60) << "18 arguments do not fit the 20 cells";
  // A text array has no cell form: refused before anything is pushed.
  TNvxArrayBounds bounds;
  ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{3}, kEasyTypeString, bounds), 0);
  ASSERT_GT(store->DeclareArray("namen", false, bounds, kEasyTypeString), 0);
  EXPECT_EQ(Eval(u"o.Texte(namen)").Error, 51);
  // The evaluator and the object are whole afterwards.
  EXPECT_EQ(Do(u"o.Addiere(1, 2)").Real(), 3.0);
}

TEST_F(MemberCalls, FailuresNameTheObject) {
  EXPECT_EQ(Eval(u"o.Scheitert").Error, 162);
  // An object variable without an object.
  Set(object, [&] {
    TNvxVariant none;
    none.SetObject(counterClass, 0);
    return none;
  }());
  // The value has the class but the handle 0, and it stays in the variable for the next check.
  // There the unknown number 99 gives 136 and not 133, so the number is looked at before the
  // object.
  EXPECT_EQ(Eval(u"o.Wert").Error, 133);
  // Member numbers the class does not have.
  EXPECT_EQ(Run(Var(object) + CodeBytes({46, 182}) + Word(99)).Error, 136);
}

// ---------------------------------------------------------------------------
// Outside routines

class OutsideRoutineCalls : public CallTest {
protected:
  void SetUp() override {
    CallTest::SetUp();
    calls = TNvxCoreExternalCalls::Of(*services);
    ASSERT_NE(calls, nullptr);
  }
  // This function would hide the base class's Declare for variables, which the using line below
  // brings back. Native names the result's type first and then one type per parameter; it may be
  // left empty, as for pow.
  void Declare(const std::string& Library, const TMemberAttributes& A, std::vector<TNvxNativeType> Native = {}) {
    ASSERT_EQ(calls->DeclareRoutine(Library, A, Native), 1) << A.Name;
  }
  using CallTest::Declare;

  TNvxCoreExternalCalls* calls = nullptr;
};

TEST_F(OutsideRoutineCalls, RoutinesOfTheCMathsAndZlibLibraries) {
  Declare("libm.so.6", Member("pow", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeReal)}));
  Declare("libc.so.6", Member("strlen", kEasyTypeInteger, {Param(kEasyTypeString)}), {tntU8, tntLPStr});
  Declare("libz.so.1",
          Member("crc32", kEasyTypeInteger, {Param(kEasyTypeInteger), Param(kEasyTypeString), Param(kEasyTypeInteger)}),
          {tntU8, tntU8, tntLPStr, tntU4});
  Declare("libm.so.6",
          Member("frexp", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeInteger, kEasyParamByReference)}));
  EXPECT_EQ(Do(u"pow(2, 10)").Real(), 1024.0);
  // strlen counts bytes. Five for Grüße means that the text is passed with one byte per character;
  // UTF-8 would give 7.
  EXPECT_EQ(Do(u"strlen('Grüße') + 1").Integer(), 6);
  EXPECT_EQ(Do(u"crc32(0, 'hello', 5)").Integer(), 0x3610a686);
  const int32_t exponent = CallTest::Declare("e", kEasyTypeInteger);
  // 0.0625 is 0.5 * 2^-3. frexp returns the 0.5 and writes -3 through a pointer to int, so a
  // negative number has to keep its sign on the way into the variable.
  EXPECT_EQ(Do(u"frexp(0.0625, e)").Real(), 0.5);
  EXPECT_EQ(Value(exponent).Integer(), -3);
  // Two routines of libm were declared, but the library counts once.
  EXPECT_EQ(calls->LoadedLibraryCount(), 3);
}

TEST_F(OutsideRoutineCalls, AMemoColumnPassesItsWholeText) {
  Declare("libc.so.6", Member("strlen", kEasyTypeInteger, {Param(kEasyTypeString)}), {tntU8, tntLPStr});
  nvxtest::FileRelation& table = Table(kKunden);
  std::vector<uint8_t> record = table.NewRecord();
  ASSERT_TRUE(table.InitNewRecord(record.data()).Ok());
  ASSERT_TRUE(table.WriteMemo(record.data(), 8, std::string(600, 'm')).Ok());
  table.Append(record);
  // The accessor has to stand on the appended record, because Notiz is read from the current one.
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  EXPECT_EQ(Do(u"strlen(Notiz)").Integer(), 600);
}

TEST_F(OutsideRoutineCalls, AVarTextLeftOutLandsInTheInputVariable) {
  // char* ctermid(char* s) writes the terminal's name into s.
  Declare("libc.so.6", Member("ctermid", 0, {Param(kEasyTypeString, kEasyParamByReference)}, 0), {tntNone, tntLPStr});
  // The declaration requires no argument, by its last 0, so s may be left out. The pointer that
  // the function returns is declared as tntNone and dropped; what counts is the text it writes.
  Do(u"ctermid");
  const int32_t input = store->FindSystemVariable("T-Eingabe");
  ASSERT_GT(input, 0);
  EXPECT_EQ(Value(input).Text(), u"/dev/tty");
  const int32_t name = CallTest::Declare("n", kEasyTypeString);
  Do(u"ctermid(n)");
  EXPECT_EQ(Value(name).Text(), u"/dev/tty");
}

TEST_F(OutsideRoutineCalls, RefusalsAndRoutinesThatCannotBeFound) {
  // Declaring succeeds although the library has no such routine. The lookup fails at the call,
  // with 119 and the routine's name as the error text.
  Declare("libm.so.6", Member("no_such_routine", kEasyTypeReal, {}));
  Declare("libm.so.6", Member("floor", kEasyTypeReal, {Param(kEasyTypeReal)}));
  EXPECT_EQ(Eval(u"no_such_routine").Error, 119);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "no_such_routine");
  // The check pass calls nothing and defers the result.
  const auto check = Eval(u"floor(2.5)", kCheck);
  EXPECT_EQ(check.Error, -1);
  EXPECT_EQ(check.Value.Kind(), kEasyTypeReal);
  // Table texts call no outside routine.
  const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
  // The scope object above stays in force until the end of the test, so a call that is meant to
  // succeed has to come before it.
  EXPECT_EQ(Eval(u"floor(2.5)").Error, 82);
}

} // namespace
