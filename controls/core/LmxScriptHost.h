#pragma once
// What the controls need of the scripting host (runtime/host's
// TNvxEasyScripting stands behind it in the environment, a recording fake in
// tests): host classes with numbered members, host objects with a
// dispatcher, and the member-call record as a typed variant.
//
// A dispatcher gets Operation 233 (read) or 235 (write or method call), the
// member Index, the result code (0 when called) and the record: a write
// carries its input value, a method call its arguments, a read or call
// leaves its output there. A value of another kind than the
// member's is no reinterpretation: the dispatcher answers
// kLmxWrongValueKind and changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace controls {

inline constexpr uint16_t kLmxRead = 233;
inline constexpr uint16_t kLmxWrite = 235;
inline constexpr int16_t kLmxWrongValueKind = -4;

using TLmxValue = std::variant<std::monostate, int64_t, std::u16string>;

struct TLmxMemberCall {
  TLmxValue Input;  // a write's value (else the call's first argument)
  TLmxValue Output; // a read's or method call's result, as the host prepared it until set
  // The call's arguments in order (a write's: its value).
  std::vector<TLmxValue> Arguments;
};

using TLmxDispatcher =
    std::function<void(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record)>;

// A member of a host class; texts in UTF-8. A property's value is its one
// argument; a method has a declaration list such as "RecNo: Integer" of
// which the first RequiredArgCount are required.
struct TLmxMemberDecl {
  uint16_t Number = 0;
  std::string Name;
  std::string ResultType; // a type name ("Integer", "String"; empty: none)
  std::string Parameters{};
  uint16_t RequiredArgCount = 0;
  bool Property = true;
  std::string Alias{}; // a second name of the member (empty: none)
  std::string Description{};
  bool operator==(const TLmxMemberDecl&) const = default;
};

class ILmxScriptHost {
public:
  virtual ~ILmxScriptHost() = default;
  virtual void RegisterEasyClass(const std::string& Name, const std::string& Parent,
                                 const std::vector<TLmxMemberDecl>& Members) = 0;
  virtual void UnregisterEasyClass(const std::string& Name) = 0;
  // The object's handle (never 0).
  virtual int32_t RegisterEasyObject(const std::string& ClassName, TLmxDispatcher Dispatcher) = 0;
  virtual void UnregisterEasyObject(int32_t Handle) = 0;
  // The message a failed write left for the language (member 0); one per host.
  virtual std::u16string& PendingMessage() = 0;
};

} // namespace controls
