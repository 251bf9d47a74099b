/*
 * Converts language values to automation arguments and automation results back to language values,
 * switching on the kind in each direction. Automation objects travel inside a reference-counted
 * wrapper: results are wrapped on the way in, and NvxDispatchOf unwraps them on the way out.
 */
#include "language/values/NvxAutomation.h"

#include "foundation/NvxDate.h"
#include "language/values/Nvx02Values.h"

// The wrapper starts with zero references, so the pointer must be given to a value, which then
// governs its lifetime; one that nobody takes is not freed.
TNvxAutomationObject* TNvxAutomationObject::Create(std::shared_ptr<platform::AutomationObject> Dispatch) {
  return new TNvxAutomationObject(std::move(Dispatch));
}

// Kind Any is accepted besides OleObject, since such a value may carry an object too.
std::shared_ptr<platform::AutomationObject> NvxDispatchOf(const TNvxVariant& Value) {
  if (Value.Kind() != kEasyTypeOleObject && Value.Kind() != kEasyTypeAny) return nullptr;
  const INvxOleObject* object = Value.OleObject();
  return object != nullptr ? object->Dispatch() : nullptr;
}

void NvxToAutomationValue(const TNvxVariant& Value, platform::AutomationValue& Target) {
  using platform::AutomationValue;
  constexpr double kMsPerDay = 86'400'000.0;
  switch (Value.Kind()) {
    case kEasyTypeEmpty: Target = AutomationValue(); return;
    case kEasyTypeInteger: Target = AutomationValue::OfInteger(Value.Integer()); return;
    case kEasyTypeReal: Target = AutomationValue::OfReal(Value.Real()); return;
    case kEasyTypeString: Target = AutomationValue::OfText(Value.Text()); return;
    // A time becomes a fraction of a day: 06:00 is 21,600,000 ms, divided by 86,400,000 gives
    // 0.25.
    case kEasyTypeTime:
      Target = AutomationValue::OfReal(static_cast<double>(NvxTicksToMs(Value.Ticks())) / kMsPerDay, platform::kVtDate);
      return;
    case kEasyTypeDate:
      Target = AutomationValue::OfReal(
          NvxTimeStampToDateTime(NvxDoubleToTimeStamp(static_cast<double>(Value.DayNumber()))), platform::kVtDate);
      return;
    case kEasyTypeDateTime:
      Target = AutomationValue::OfReal(NvxTimeStampToDateTime(Value.TimeStamp()), platform::kVtDate);
      return;
    case kEasyTypeOleObject: Target = AutomationValue::OfObject(NvxDispatchOf(Value)); return;
    // Assigning a fresh value first drops what Target held before; only then is it marked as null,
    // which keeps Nothing distinct from empty.
    case kEasyTypeNothing: Target = AutomationValue(); Target.Type = platform::kVtNull; return;
    default: return;
  }
}

// The round trip does not keep every kind: a date or time sent out as kVtDate comes back as a
// Real, and a boolean arrives as an Integer.
bool NvxFromAutomationValue(const platform::AutomationValue& Result, TNvxVariant& Value) {
  switch (Result.Type) {
    case platform::kVtEmpty: Value.Clear(); return true;
    case platform::kVtI2:
    case platform::kVtI4:
    case platform::kVtBool:
    case platform::kVtI1:
    case platform::kVtUi1:
    case platform::kVtUi2:
    case platform::kVtUi4:
    case platform::kVtI8: Value.SetInteger(Result.Integer); return true;
    case platform::kVtR4:
    case platform::kVtR8:
    case platform::kVtCurrency:
    case platform::kVtDate: Value.SetReal(Result.Real); return true;
    case platform::kVtBstr:
    case platform::kVtString: Value.SetString(Result.Text); return true;
    case platform::kVtDispatch:
      // A missing object still yields an OleObject value, set from a null pointer, and counts as
      // success.
      Value.SetOleObject(Result.Object ? TNvxAutomationObject::Create(Result.Object) : nullptr);
      return true;
    default: return false;
  }
}
