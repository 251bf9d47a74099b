// Members of objects, of global classes and outside routines in the decoded
// form: which codes it covers, that a member that acted is not called again
// when its statement is handed back to the walker, and that a routine's
// signature is read per run, not kept from the run that translated the code.

#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/external/NvxExtCalls.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::Member;
using nvxtest::Param;

// Objects of "Zaehler": Wert (property), Plus(a) adds a and gives the sum,
// Zaehle adds 1 and gives nothing. The global class ":Werkzeug" has Objekt,
// which gives the object of "Zaehler". Every call of a member is counted.
class CountingObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  static inline int32_t Calls = 0;
  static inline uint16_t CounterClass = 0;
  int64_t Sum = 0;
  int32_t Counter = 0; // Objekt's result
  int16_t CallMember(uint16_t Number, TUserStack& Stack, bool, TEasyMemberAccess Access) override {
    ++Calls;
    if (ClassId != CounterClass) {
      Stack[0].SetInt64(Counter);
      return 0;
    }
    switch (Number) {
      case 1:
        if (Access == TEasyMemberAccess::Read)
          Stack[0].SetInt64(Sum);
        else
          Sum = Stack[2].Int64();
        return 0;
      case 2: Stack[0].SetInt64(Sum += Stack[2].Int64()); return 0;
      default: ++Sum; return 0;
    }
  }
};

class DecodedMembersTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    counterClass = RegisterEasyObjectClass(std::make_unique<nvxtest::ObjectClassOf<CountingObject>>(
        "Zaehler",
        TMemberAttributesList{Member("Wert", kEasyTypeInteger, {}, 0, true),
                              Member("Plus", kEasyTypeInteger, {Param(kEasyTypeInteger)}),
                              Member("Zaehle", 0, {})},
        ""));
    ASSERT_GT(counterClass, 0);
    CountingObject::CounterClass = counterClass;
    const uint16_t tools = RegisterEasyObjectClass(std::make_unique<nvxtest::ObjectClassOf<CountingObject>>(
        ":Werkzeug", TMemberAttributesList{Member("Objekt", counterClass, {})}, ""));
    ASSERT_GT(tools, 0);
    MakeTables();
    handle = evaluator->NewObject(counterClass);
    const int32_t tool = evaluator->NewObject(tools);
    ASSERT_GT(tool, 0);
    static_cast<CountingObject&>(*evaluator->ObjectOfHandle(tool)).Counter = handle;
    TNvxVariant value;
    value.SetObject(counterClass, handle);
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(Declare("o", counterClass)), value), 0);
    number = static_cast<uint16_t>(Declare("n", kEasyTypeInteger));
    routines = TNvxCoreExternalCalls::Of(*services);
    ASSERT_NE(routines, nullptr);
  }
  CountingObject& Counter() { return static_cast<CountingObject&>(*evaluator->ObjectOfHandle(handle)); }
  // Runs Code once through the walker alone, once with the decoded form,
  // from the same counter: the error, value text and calls of each.
  struct TRun {
    int16_t Error = 0;
    std::string Value;
    int32_t Calls = 0;
    bool operator==(const TRun&) const = default;
  };
  TRun RunWay(const std::string& Code, bool Decoded) {
    Counter().Sum = 10;
    CountingObject::Calls = 0;
    evaluator->SetPreDecoded(Decoded);
    const TResult result = Run(Code);
    evaluator->SetPreDecoded(true);
    std::string value = std::to_string(result.Value.Kind()) + ":";
    value += result.Value.Kind() == kEasyTypeReal ? std::to_string(result.Value.Real())
                                                  : std::to_string(result.Value.V());
    return {result.Error, value, CountingObject::Calls};
  }

  uint16_t counterClass = 0;
  int32_t handle = 0;
  uint16_t number = 0;
  TNvxCoreExternalCalls* routines = nullptr;
};

TEST_F(DecodedMembersTest, TheTranslatorCoversMembersAndOutsideRoutines) {
  ASSERT_EQ(routines->DeclareRoutine("libm.so.6", Member("floor", kEasyTypeReal, {Param(kEasyTypeReal)}), {}), 1);
  const struct {
    std::u16string Source;
    bool Covered;
  } cases[] = {
      {u"o.Wert + 1", true},          // a property read
      {u"o.Wert := n * 2", true},     // a property assigned
      {u"o.Plus(n) * o.Plus(2)", true}, // methods with arguments
      {u"Objekt.Plus(n)", true},      // a chain: a member of the object a global member gives
      {u"floor(2.5) + n", true},      // an outside routine
      {u"NLoop(n, 3, o.Plus(n))", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source);
    EXPECT_EQ(TNvxDecodedCode::Translate(code, 1) != nullptr, c.Covered);
  }
}

// A statement that fails after a member acted is finished by the walker,
// which takes the member's outcome instead of calling it again: the member
// runs as often as under the walker alone, and value and error are its.
TEST_F(DecodedMembersTest, AMemberThatActedIsNotCalledAgainWhenItsStatementHandsBack) {
  const struct {
    std::u16string Source;
    int32_t Calls;
  } cases[] = {
      {u"o.Plus(1) + (1 div 0)", 1},       // an error after the call
      {u"o.Plus(2) * 2.5", 1},             // a kind the typed paths hand back
      {u"o.Zaehle", 1},                    // no result: the value is the walker's own
      {u"o.Plus(1) + o.Plus(2) + (1 div 0)", 2},
      {u"Objekt.Plus(o.Wert) + 'x'", 3}, // a chain, then a kind mismatch
      {u"NLoop(n, 2, o.Plus(n) + (1 div 0))", 1}, // the loop stops at the first error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    const std::string code = Compiled(c.Source);
    const TRun walker = RunWay(code, false);
    const TRun decoded = RunWay(code, true);
    EXPECT_EQ(walker.Calls, c.Calls);
    EXPECT_EQ(decoded, walker);
  }
}

// A routine without result leaves the value it was given, under the walker
// alone and where the decoded run hands the statement back after the call.
TEST_F(DecodedMembersTest, ARoutineWithoutResultLeavesTheGivenValue) {
  const std::vector<TNvxNativeType> types = {tntNone, tntU4};
  ASSERT_EQ(routines->DeclareRoutine("libc.so.6", Member("srand", 0, {Param(kEasyTypeInteger)}), types), 1);
  const std::string compiled = Compiled(u"srand(n)");
  for (const bool decoded : {false, true}) {
    SCOPED_TRACE(decoded ? "decoded" : "walker");
    evaluator->SetPreDecoded(decoded);
    std::string code = compiled;
    TNvxVariant value = nvxtest::Int(42);
    uint16_t level = 0;
    int32_t position = 1;
    evaluator->SetActionsAllowed(true);
    EXPECT_EQ(evaluator->Execute(0, code, level, value, TNvxCoreSolver::kModeRun, position), 0);
    evaluator->SetActionsAllowed(false);
    EXPECT_EQ(value.Kind(), kEasyTypeInteger);
    EXPECT_EQ(value.Integer(), 42);
  }
  evaluator->SetPreDecoded(true);
}

// An outside routine's signature can change between runs (its declarations
// are cleared and made again): the decoded form of a code, kept from an
// earlier run, reads the arguments as the signature of this run asks.
TEST_F(DecodedMembersTest, ARoutineDeclaredAgainIsCalledAsItsNewSignatureAsks) {
  ASSERT_EQ(routines->DeclareRoutine("libm.so.6", Member("floor", kEasyTypeReal, {Param(kEasyTypeReal)}), {}), 1);
  const std::string code = Compiled(u"floor(n) + 1");
  ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
  ASSERT_EQ(store->SetValue(number, nvxtest::Int(7)), 0);
  EXPECT_EQ(Run(code).Value.Real(), 8.0);
  const struct {
    const char* Name;
    const char* Library;
    TMemberAttributes Attributes;
  } redeclared[] = {
      {"two parameters", "libm.so.6",
       Member("floor", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeReal)})},
      {"a VAR parameter", "libm.so.6",
       Member("floor", kEasyTypeReal, {Param(kEasyTypeInteger, kEasyParamByReference)})},
      {"an Integer result", "libc.so.6", Member("abs", kEasyTypeInteger, {Param(kEasyTypeInteger)})},
      {"an optional parameter", "libm.so.6",
       Member("floor", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeReal)}, 1)},
  };
  for (const auto& r : redeclared) {
    SCOPED_TRACE(r.Name);
    routines->Clear();
    ASSERT_EQ(routines->DeclareRoutine(r.Library, r.Attributes, {}), 1);
    evaluator->SetPreDecoded(false);
    const TResult walker = Run(code);
    const std::u16string walkerText = evaluator->ErrorText;
    evaluator->SetPreDecoded(true);
    (void)Run(code); // the decoded form made (again)
    const TResult decoded = Run(code);
    EXPECT_EQ(decoded.Error, walker.Error);
    EXPECT_EQ(decoded.Value.Kind(), walker.Value.Kind());
    EXPECT_EQ(decoded.Value.V(), walker.Value.V());
    if (walker.Error != 0) {
      EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), NvxUtf16ToUtf8(walkerText));
    }
  }
}

} // namespace
