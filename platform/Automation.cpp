/*
 * Builds automation values and turns result codes into text. Each factory starts from an empty
 * value, then sets the type tag together with the one field that the tag selects. Creating an
 * object by name yields only a failure code and a null pointer.
 */
#include "platform/Automation.h"

#include "platform/Format.h"

namespace platform {

AutomationValue AutomationValue::OfInteger(int64_t Value) {
  AutomationValue value;
  // 2147483647 is tagged kVtI4 and 2147483648 kVtI8; Integer holds the full number either way, so
  // only the tag differs.
  const bool fits32 = Value >= INT32_MIN && Value <= INT32_MAX;
  value.Type = fits32 ? kVtI4 : kVtI8;
  value.Integer = Value;
  return value;
}

AutomationValue AutomationValue::OfReal(double Value, uint16_t Type) {
  AutomationValue value;
  value.Type = Type;
  value.Real = Value;
  return value;
}

AutomationValue AutomationValue::OfText(std::u16string Value) {
  AutomationValue value;
  value.Type = kVtBstr;
  value.Text = std::move(Value);
  return value;
}

AutomationValue AutomationValue::OfObject(std::shared_ptr<AutomationObject> Value) {
  AutomationValue value;
  value.Type = kVtDispatch;
  value.Object = std::move(Value);
  return value;
}

std::shared_ptr<AutomationObject> CreateAutomationObject(std::u16string_view /*ProgramName*/, int32_t& Result) {
  Result = kAutomationClassNotRegistered;
  return nullptr;
}

std::string AutomationResultMessage(int32_t Result) {
  switch (Result) {
    case kAutomationOk: return "The operation completed successfully.";
    case kAutomationNotImplemented: return "Not implemented";
    case kAutomationUnknownName: return "Unknown name.";
    case kAutomationTypeMismatch: return "Type mismatch.";
    case kAutomationBadParamCount: return "Invalid number of parameters.";
    case kAutomationException: return "Exception occurred.";
    case kAutomationClassNotRegistered: return "Class not registered";
    // The cast shows the code's bit pattern: -1 appears as FFFFFFFF.
    default: return StrFormat("Unspecified error (%08X)", static_cast<unsigned>(Result));
  }
}

} // namespace platform
