// Automation: language values as automation values, no provider on this
// system, and automation members called from program text against a
// recording stand-in object (arguments last first, property puts, the error
// numbers of every way a call fails).

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "language/values/NvxAutomation.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using platform::AutomationValue;

// Each call starts from a fresh target, so an expectation cannot pass on what an earlier
// conversion left behind.
AutomationValue Converted(const TNvxVariant& Value) {
  AutomationValue target;
  target.Type = 999; // left alone by kinds without an automation form
  NvxToAutomationValue(Value, target);
  return target;
}

TEST(AutomationValues, LanguageValuesByKind) {
  const int32_t millennium = NvxPackDate(2000, 1, 1);
  TNvxVariant v;
  v.SetInteger(-5);
  EXPECT_EQ(Converted(v).Type, platform::kVtI4);
  // 2^32 is 4294967296 and needs more than 32 bits, so the same language kind that gave I4 for -5
  // has to widen to I8.
  v.SetInteger(int64_t{1} << 32);
  EXPECT_EQ(Converted(v).Type, platform::kVtI8);
  EXPECT_EQ(Converted(v).Integer, int64_t{1} << 32);
  v.SetReal(2.5);
  EXPECT_EQ(Converted(v).Type, platform::kVtR8);
  v.SetString(u"Köln");
  EXPECT_EQ(Converted(v).Text, u"Köln");
  // An automation date counts days, with the time of day as the fraction: 12 of 24 hours is 0.5.
  v.SetTime(12 * kNvxTicksPerHour);
  EXPECT_EQ(Converted(v).Type, platform::kVtDate);
  EXPECT_EQ(Converted(v).Real, 0.5);
  v.SetDate(NvxDateToDayNumber(millennium));
  // Automation dates count from 30 December 1899, which makes 1 January 2000 day 36526.
  EXPECT_EQ(Converted(v).Real, 36526.0);
  // The time part is six hours in milliseconds, a quarter of a day, hence 36526.25 below.
  v.SetTimeStamp(NvxMakeTimeStamp(millennium, 6 * 3'600'000));
  EXPECT_EQ(Converted(v).Type, platform::kVtDate);
  EXPECT_EQ(Converted(v).Real, 36526.25);
  v.SetNull();
  EXPECT_EQ(Converted(v).Type, platform::kVtNull);
  EXPECT_EQ(Converted(TNvxVariant()).Type, platform::kVtEmpty);
  v.SetObject(kEasyTypeObject, 3);
  EXPECT_EQ(Converted(v).Type, 999);
}

TEST(AutomationValues, NoObjectCanBeMadeByName) {
  // Starts at 0 so that the code checked below must have been written by the call.
  int32_t result = 0;
  EXPECT_EQ(platform::CreateAutomationObject(u"Tabelle.Anwendung", result), nullptr);
  EXPECT_EQ(result, platform::kAutomationClassNotRegistered);
  EXPECT_EQ(platform::AutomationResultMessage(result), "Class not registered");
}

// An automation object that knows the members "Summe" and "Farbe", records
// each invocation and answers what the test sets.
class RecordingObject : public platform::AutomationObject {
public:
  // Invoke receives spans, which own nothing, so the arguments are copied here to stay readable
  // after the call has ended.
  struct TInvocation {
    int32_t Id;
    uint16_t Flags;
    std::vector<AutomationValue> Arguments;
    std::vector<int32_t> Named;
  };
  std::vector<TInvocation> Invocations;
  AutomationValue Answer = AutomationValue::OfInteger(7);
  // Returned by Invoke alone: name lookup still succeeds while this holds a failure, so a test can
  // fail the call and not the lookup.
  int32_t Result = platform::kAutomationOk;
  bool Raise = false;

  // Leaves Id untouched for an unknown name. The comparison is exact, so the program text must
  // spell the member as here.
  int32_t GetIdOfName(std::u16string_view Name, int32_t& Id) override {
    if (Name == u"Summe") Id = 1;
    else if (Name == u"Farbe") Id = 2;
    else return platform::kAutomationUnknownName;
    return platform::kAutomationOk;
  }
  int32_t Invoke(int32_t Id, uint16_t Flags, std::span<const AutomationValue> Arguments,
                 std::span<const int32_t> NamedIds, AutomationValue& Out) override {
    // Recorded before the throw and before any failing Result, so failed calls show up in
    // Invocations too.
    Invocations.push_back({Id, Flags, {Arguments.begin(), Arguments.end()}, {NamedIds.begin(), NamedIds.end()}});
    if (Raise) throw std::runtime_error("Das Objekt ist beschäftigt");
    Out = Answer;
    return Result;
  }
};

class AutomationCalls : public nvxtest::EvaluatorTest {
protected:
  // The variable must be declared before Hold runs, since Hold stores under its number.
  void SetUp() override {
    MakeTables();
    variable = Declare("v", kEasyTypeOleObject);
    time = Declare("mittag", kEasyTypeTime);
    TNvxVariant noon;
    noon.SetTime(12 * kNvxTicksPerHour);
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(time), noon), 0);
    Hold(object);
  }
  // A null Object gives a value that is still of the OLE object kind but has no object behind it,
  // which the failure test needs for error 133.
  void Hold(const std::shared_ptr<platform::AutomationObject>& Object) {
    TNvxVariant value;
    value.SetOleObject(Object ? TNvxAutomationObject::Create(Object) : nullptr);
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(variable), value), 0);
  }

  // Shared with the program variable, so the test can read the recordings while the evaluator
  // calls the same object.
  std::shared_ptr<RecordingObject> object = std::make_shared<RecordingObject>();
  int32_t variable = 0;
  int32_t time = 0;
};

TEST_F(AutomationCalls, ArgumentsGoLastFirst) {
  // The recorded order is the reverse of the text: mittag at index 0, 'x' at 1, 4294967296 at 2
  // and 1 at 3.
  const auto run = Eval(u"v.Summe(1, 4294967296, 'x', mittag)");
  ASSERT_EQ(run.Error, 0) << NvxUtf16ToUtf8(evaluator->ErrorText);
  EXPECT_EQ(run.Value.Kind(), kEasyTypeInteger);
  EXPECT_EQ(run.Value.Integer(), 7);
  ASSERT_EQ(object->Invocations.size(), 1u);
  const auto& call = object->Invocations[0];
  EXPECT_EQ(call.Id, 1);
  // A call that is read for its value may be a method or a property, so both flags go out in a
  // single invocation.
  EXPECT_EQ(call.Flags, platform::kInvokeMethod | platform::kInvokePropertyGet);
  ASSERT_EQ(call.Arguments.size(), 4u);
  EXPECT_EQ(call.Arguments[0].Type, platform::kVtDate);
  EXPECT_EQ(call.Arguments[0].Real, 0.5);
  EXPECT_EQ(call.Arguments[1].Text, u"x");
  EXPECT_EQ(call.Arguments[2].Type, platform::kVtI8);
  EXPECT_EQ(call.Arguments[3].Type, platform::kVtI4);
  EXPECT_TRUE(call.Named.empty());
}

TEST_F(AutomationCalls, PropertyAssignmentsPassTheValueAsTheNamedPutArgument) {
  // Replaces the default answer of 7, as a put has no value to hand back.
  object->Answer = AutomationValue();
  ASSERT_EQ(Eval(u"v.Farbe := 'rot'").Error, 0) << NvxUtf16ToUtf8(evaluator->ErrorText);
  ASSERT_EQ(object->Invocations.size(), 1u);
  const auto& call = object->Invocations[0];
  EXPECT_EQ(call.Id, 2);
  EXPECT_EQ(call.Flags, platform::kInvokePropertyPut);
  ASSERT_EQ(call.Arguments.size(), 1u);
  EXPECT_EQ(call.Arguments[0].Text, u"rot");
  // The automation convention wants the new value of a put named with this id, even though it is
  // the sole argument.
  EXPECT_EQ(call.Named, std::vector<int32_t>{platform::kDispIdPropertyPut});
}

TEST_F(AutomationCalls, ResultsByType) {
  // Kind is what the program sees. A date comes back as a plain Real, so the way in does not
  // mirror the way out, where times and dates became VtDate.
  const struct {
    AutomationValue Answer;
    uint16_t Kind;
  } cases[] = {
      {AutomationValue::OfReal(1.5, platform::kVtR4), kEasyTypeReal},
      {AutomationValue::OfReal(36526.5, platform::kVtDate), kEasyTypeReal},
      {AutomationValue::OfText(u"Text"), kEasyTypeString},
      {[] {
         // Automation's true is -1; the program gets it as an Integer.
         AutomationValue truth;
         truth.Type = platform::kVtBool;
         truth.Integer = -1;
         return truth;
       }(),
       kEasyTypeInteger},
      {AutomationValue::OfObject(std::make_shared<RecordingObject>()), kEasyTypeOleObject},
      {AutomationValue(), kEasyTypeEmpty},
  };
  for (const auto& c : cases) {
    object->Answer = c.Answer;
    const auto run = Eval(u"v.Summe");
    EXPECT_EQ(run.Error, 0);
    EXPECT_EQ(run.Value.Kind(), c.Kind) << c.Answer.Type;
  }
  // An object returned is itself called.
  object->Answer = AutomationValue::OfObject(object);
  EXPECT_EQ(Eval(u"v.Summe.Farbe").Error, 0);
  EXPECT_EQ(object->Invocations.back().Id, 2);
  // Left in place, the object would own a reference to itself and its count could not fall to zero
  // at the end of the test.
  object->Answer = AutomationValue(); // the object no longer holds itself
}

TEST_F(AutomationCalls, EveryFailureHasItsNumber) {
  // The lookup fails before Invoke is reached, which the empty list below confirms; the error text
  // is the member's name.
  EXPECT_EQ(Eval(u"v.Gibtsnicht(1)").Error, 136);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "Gibtsnicht");
  EXPECT_TRUE(object->Invocations.empty());

  // Result and Raise are put back after use, since either would hide the failure that the next
  // step is after.
  object->Result = platform::kAutomationTypeMismatch;
  EXPECT_EQ(Eval(u"v.Summe").Error, 165);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "Type mismatch.");
  object->Result = platform::kAutomationOk;

  // An exception from the object gets the same number as a failing result code, with the
  // exception's own text.
  object->Raise = true;
  EXPECT_EQ(Eval(u"v.Summe").Error, 165);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "Das Objekt ist beschäftigt");
  object->Raise = false;

  // The call itself succeeds here; it is the answer's type that has no language value. VT_ERROR is
  // 10, hence the text.
  object->Answer.Type = platform::kVtError;
  EXPECT_EQ(Eval(u"v.Summe").Error, 164);
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "OLE type 10");

  // A value without an object: in the run pass only.
  Hold(nullptr);
  EXPECT_EQ(Eval(u"v.Summe").Error, 133);
  // The check pass accepts the member without an object and yields the OLE object kind, so text
  // can be checked before the variable is filled.
  const auto check = Eval(u"v.Summe", TNvxCoreSolver::kModeCheck);
  EXPECT_EQ(check.Error, -1);
  EXPECT_EQ(check.Value.Kind(), kEasyTypeOleObject);

  // Table texts call no automation member.
  Hold(object);
  // The scope object acts until the end of the test, so this case has to come last. The object is
  // held again first, so that 133 cannot come in place of 82.
  const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
  EXPECT_EQ(Eval(u"v.Summe").Error, 82);
}

} // namespace
