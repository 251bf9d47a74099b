#pragma once
// A scripting host for the controls' tests: it records the classes declared
// and removed, keeps the objects' dispatchers and calls them as the language
// would.

#include <map>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"

namespace controls::test {

class RecordingScriptHost final : public ILmxScriptHost {
public:
  struct Declared {
    std::string Name;
    std::string Parent;
    std::vector<TLmxMemberDecl> Members;
  };

  void RegisterEasyClass(const std::string& Name, const std::string& Parent,
                         const std::vector<TLmxMemberDecl>& Members) override {
    declared.push_back({Name, Parent, Members});
  }
  void UnregisterEasyClass(const std::string& Name) override { removed.push_back(Name); }
  int32_t RegisterEasyObject(const std::string& ClassName, TLmxDispatcher Dispatcher) override {
    objects[++lastHandle] = {ClassName, std::move(Dispatcher)};
    return lastHandle;
  }
  void UnregisterEasyObject(int32_t Handle) override { objects.erase(Handle); }
  std::u16string& PendingMessage() override { return pending; }

  // A read (233) or write (235) of member Index of object Handle: the result code.
  int16_t Call(int32_t Handle, uint16_t Operation, uint16_t Index, TLmxMemberCall& Record) {
    int16_t code = 0;
    objects.at(Handle).Dispatcher(Operation, Index, code, Record);
    return code;
  }
  TLmxValue Read(int32_t Handle, uint16_t Index) {
    TLmxMemberCall record;
    Call(Handle, kLmxRead, Index, record);
    return record.Output;
  }
  int16_t Write(int32_t Handle, uint16_t Index, TLmxValue Value) {
    TLmxMemberCall record;
    record.Input = std::move(Value);
    return Call(Handle, kLmxWrite, Index, record);
  }
  // A method call of member Index with Arguments (as the host hands them:
  // the first also the input): its result.
  TLmxValue Invoke(int32_t Handle, uint16_t Index, std::vector<TLmxValue> Arguments) {
    TLmxMemberCall record;
    if (!Arguments.empty()) record.Input = Arguments.front();
    record.Arguments = std::move(Arguments);
    Call(Handle, kLmxWrite, Index, record);
    return record.Output;
  }
  // The members class Name was declared with (empty when it was not).
  std::vector<TLmxMemberDecl> MembersOf(const std::string& Name) const {
    for (auto it = declared.rbegin(); it != declared.rend(); ++it)
      if (it->Name == Name) return it->Members;
    return {};
  }

  struct Object {
    std::string ClassName;
    TLmxDispatcher Dispatcher;
  };
  std::vector<Declared> declared;
  std::vector<std::string> removed;
  std::map<int32_t, Object> objects;
  std::u16string pending;
  int32_t lastHandle = 0;
};

} // namespace controls::test
