// Members of automation objects (operand 184): the member is found by name
// through the object's dispatch interface and invoked with the arguments as
// automation values; a property assignment passes the value as the named
// property-put argument.
//
// The call has two effect points, where the object is asked: the name's
// look-up, before the arguments are evaluated, and the invoke after them. A
// statement run in the decoded form keeps the outcome of each
// (NvxCoreSolverDecodedMembers.cpp); the walker replaying that statement
// takes them in their place instead of asking the object again.

#include <algorithm>
#include <exception>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxAutomation.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/NvxScopedValue.h"

namespace {

// The identifier an object answers for a name it does not know.
constexpr int32_t kNoSuchMember = 65535;

} // namespace

void TNvxCoreSolver::EvalAutomationCall(TNvxVariant& Value) {
  std::u16string name;
  if (!Read(ReadCodeWideString, name)) return;
  if (RefusedInTableText(u"OLE")) return;
  const bool calling = MayAct();
  std::shared_ptr<platform::AutomationObject> object;
  int32_t id = 0;
  if (calling) {
    object = NvxDispatchOf(Value);
    if (object == nullptr) return Fail(NvxErr::InvalidObjectReference);
    Value.Clear();
    if (replayNext_ < replayEnd_) { // replayed: the decoded run asked the object
      TNvxVariant found;
      TakeOutcome(replayNext_++, found);
      if (Failed()) return;
      id = static_cast<int32_t>(found.Integer());
    } else {
      EndReplay(); // it asks for real: what follows was not logged
      if (!LookUpAutomationMember(*object, name, id)) return;
    }
  }

  std::vector<platform::AutomationValue> arguments;
  // "v.Name()" compiles to empty brackets: they belong to the call.
  if (Accept(NvxCode::Open) && !Accept(NvxCode::Close)) {
    do {
      TNvxVariant argument;
      {
        const TNvxScopedValue<bool> single(singleFactor_, false);
        EvalExpression(argument);
      }
      if (Failed()) return;
      NvxToAutomationValue(argument, arguments.emplace_back());
    } while (Accept(NvxCode::And));
    if (!Accept(NvxCode::Close)) return Fail(NvxErr::Expected, u")");
  }
  uint16_t flags = platform::kInvokeMethod | platform::kInvokePropertyGet;
  std::vector<int32_t> named;
  if (Accept(NvxCode::Assign)) {
    TNvxVariant assigned;
    EvalExpression(assigned);
    if (Failed()) return;
    NvxToAutomationValue(assigned, arguments.emplace_back());
    flags = platform::kInvokePropertyPut;
    named.push_back(platform::kDispIdPropertyPut);
  }

  if (!calling) {
    Value.SetOleObject(nullptr);
    Defer();
    return;
  }
  if (replayNext_ < replayEnd_) return TakeOutcome(replayNext_++, Value);
  EndReplay();
  InvokeAutomationMember(*object, id, flags, arguments, named, Value);
}

bool TNvxCoreSolver::LookUpAutomationMember(platform::AutomationObject& Object, const std::u16string& Name,
                                            int32_t& Id) {
  int32_t result = platform::kAutomationOk;
  try {
    result = Object.GetIdOfName(Name, Id);
  } catch (const std::exception&) {
    result = platform::kAutomationException;
  }
  if (result == platform::kAutomationOk && Id != kNoSuchMember && Id != platform::kDispIdUnknown) return true;
  Fail(NvxErr::MethodOrPropertyNotFound, Name);
  return false;
}

void TNvxCoreSolver::InvokeAutomationMember(platform::AutomationObject& Object, int32_t Id, uint16_t Flags,
                                            std::vector<platform::AutomationValue>& Arguments,
                                            std::span<const int32_t> Named, TNvxVariant& Value) {
  std::reverse(Arguments.begin(), Arguments.end()); // the last argument first
  platform::AutomationValue result;
  int32_t code = platform::kAutomationOk;
  try {
    code = Object.Invoke(Id, Flags, Arguments, Named, result);
  } catch (const std::exception& raised) {
    return Fail(NvxErr::OleFunctionFailed, NvxUtf8ToUtf16(raised.what()));
  }
  if (code != platform::kAutomationOk)
    return Fail(NvxErr::OleFunctionFailed, NvxUtf8ToUtf16(platform::AutomationResultMessage(code)));
  if (!NvxFromAutomationValue(result, Value))
    Fail(NvxErr::UnknownVariableType, u"OLE type " + NvxAnsiToWide(std::to_string(result.Type)));
}
