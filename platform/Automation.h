#pragma once
// Automation objects: values, the dispatch interface by which a program calls
// members of an object by name, and the way objects are made.
//
// An automation object answers the identifier of a member name and invokes a
// member by identifier with a list of values (the last argument first, as the
// interface expects). This system has no automation provider: no object can
// be made by name, so CreateAutomationObject always fails and programs that
// call automation members end in their error numbers. The interface exists so
// that the language's calls and any later provider share one value type.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Value types of automation values.
inline constexpr uint16_t kVtEmpty = 0;
inline constexpr uint16_t kVtNull = 1;
inline constexpr uint16_t kVtI2 = 2;
inline constexpr uint16_t kVtI4 = 3;
inline constexpr uint16_t kVtR4 = 4;
inline constexpr uint16_t kVtR8 = 5;
inline constexpr uint16_t kVtCurrency = 6;
inline constexpr uint16_t kVtDate = 7; // days since 30 December 1899, the time as fraction
inline constexpr uint16_t kVtBstr = 8;
inline constexpr uint16_t kVtDispatch = 9;
inline constexpr uint16_t kVtError = 10;
inline constexpr uint16_t kVtBool = 11;
inline constexpr uint16_t kVtVariant = 12;
inline constexpr uint16_t kVtI1 = 16;
inline constexpr uint16_t kVtUi1 = 17;
inline constexpr uint16_t kVtUi2 = 18;
inline constexpr uint16_t kVtUi4 = 19;
inline constexpr uint16_t kVtI8 = 20;
inline constexpr uint16_t kVtString = 256; // a native string

// Invoke flags.
inline constexpr uint16_t kInvokeMethod = 1;
inline constexpr uint16_t kInvokePropertyGet = 2;
inline constexpr uint16_t kInvokePropertyPut = 4;
// The identifier of the named argument that carries a property's new value.
inline constexpr int32_t kDispIdPropertyPut = -3;
// The identifier that no member has.
inline constexpr int32_t kDispIdUnknown = -1;

// Result codes (0 success, negative failure).
inline constexpr int32_t kAutomationOk = 0;
inline constexpr int32_t kAutomationNotImplemented = static_cast<int32_t>(0x80004001);
inline constexpr int32_t kAutomationUnknownName = static_cast<int32_t>(0x80020006);
inline constexpr int32_t kAutomationTypeMismatch = static_cast<int32_t>(0x80020005);
inline constexpr int32_t kAutomationBadParamCount = static_cast<int32_t>(0x8002000E);
inline constexpr int32_t kAutomationException = static_cast<int32_t>(0x80020009);
inline constexpr int32_t kAutomationClassNotRegistered = static_cast<int32_t>(0x80040154);

class AutomationObject;

// One automation value: Type says which field holds it.
struct AutomationValue {
  uint16_t Type = kVtEmpty;
  int64_t Integer = 0;                    // the integer and boolean types
  double Real = 0;                        // kVtR4 .. kVtDate
  std::u16string Text;                    // kVtBstr, kVtString
  std::shared_ptr<AutomationObject> Object; // kVtDispatch

  static AutomationValue OfInteger(int64_t Value);
  static AutomationValue OfReal(double Value, uint16_t Type = kVtR8);
  static AutomationValue OfText(std::u16string Value);
  static AutomationValue OfObject(std::shared_ptr<AutomationObject> Value);
};

// The dispatch interface of an automation object.
class AutomationObject {
public:
  virtual ~AutomationObject() = default;

  // The identifier of a member name into Id: a result code.
  virtual int32_t GetIdOfName(std::u16string_view Name, int32_t& Id) = 0;
  // Invokes member Id with Flags; Arguments hold the last argument first,
  // and the first NamedIds.size() of them are named by those identifiers.
  // A result code; an exception the object raises may also pass out.
  virtual int32_t Invoke(int32_t Id, uint16_t Flags, std::span<const AutomationValue> Arguments,
                         std::span<const int32_t> NamedIds, AutomationValue& Result) = 0;
};

// The object registered under a program name; null with Result set when none
// can be made (always here: kAutomationClassNotRegistered).
std::shared_ptr<AutomationObject> CreateAutomationObject(std::u16string_view ProgramName, int32_t& Result);

// The system's text for a result code.
std::string AutomationResultMessage(int32_t Result);

} // namespace platform
