// Members of automation objects (operand 184): the member is found by name
// through the object's dispatch interface and invoked with the arguments as
// automation values; a property assignment passes the value as the named
// property-put argument.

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
    int32_t result = platform::kAutomationOk;
    try {
      result = object->GetIdOfName(name, id);
    } catch (const std::exception&) {
      result = platform::kAutomationException;
    }
    if (result != platform::kAutomationOk || id == kNoSuchMember || id == platform::kDispIdUnknown)
      return Fail(NvxErr::MethodOrPropertyNotFound, name);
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
  std::reverse(arguments.begin(), arguments.end()); // the last argument first
  platform::AutomationValue result;
  int32_t code = platform::kAutomationOk;
  try {
    code = object->Invoke(id, flags, arguments, named, result);
  } catch (const std::exception& raised) {
    return Fail(NvxErr::OleFunctionFailed, NvxUtf8ToUtf16(raised.what()));
  }
  if (code != platform::kAutomationOk)
    return Fail(NvxErr::OleFunctionFailed, NvxUtf8ToUtf16(platform::AutomationResultMessage(code)));
  if (!NvxFromAutomationValue(result, Value))
    Fail(NvxErr::UnknownVariableType, u"OLE type " + NvxAnsiToWide(std::to_string(result.Type)));
}
