#pragma once
// The controls' scripting host over the environment's TNvxEasyScripting
// (runtime/host): classes become host classes with member records, each
// object's dispatcher is called from the host's member calls, and the
// member-call record is filled from and into the call's stack cells (a
// write's value or a method's arguments from cell 2 on, a read's or method's
// result in cell 0).

#include <string>

#include "controls/core/LmxScriptHost.h"

class TNvxEasyScripting;
class TUserStack;
struct THostMemberRecord;

namespace controls {

class TLmxEasyScriptingHost final : public ILmxScriptHost {
public:
  explicit TLmxEasyScriptingHost(TNvxEasyScripting& Host) : host_(Host) {}

  // The host's errors ("Registering easy class %s", ...) pass through.
  void RegisterEasyClass(const std::string& Name, const std::string& Parent,
                         const std::vector<TLmxMemberDecl>& Members) override;
  void UnregisterEasyClass(const std::string& Name) override;
  int32_t RegisterEasyObject(const std::string& ClassName, TLmxDispatcher Dispatcher) override;
  void UnregisterEasyObject(int32_t Handle) override;
  std::u16string& PendingMessage() override { return pending_; }

private:
  TNvxEasyScripting& host_;
  std::u16string pending_;
};

// The host record of Member (texts in code page 1252, cut to their fields).
THostMemberRecord LmxMemberRecord(const TLmxMemberDecl& Member);
// The host records of Members (642 bytes each).
std::vector<uint8_t> LmxMemberRecords(const std::vector<TLmxMemberDecl>& Members);
// One member call of the host handed to Dispatcher: the record is built from
// the stack (a text cell gives a text, an array cell nothing, any other cell
// a number; the cells from 2 on become Arguments, the first also Input) and
// a read's output, or a call's when set, goes back into cell 0 (a text only
// into a text cell, else kLmxWrongValueKind). Without ExtMode nothing is
// called. Error is the dispatcher's result code.
void CallLmxDispatcher(const TLmxDispatcher& Dispatcher, int16_t GroupId, int16_t CommandId, int16_t& Error,
                       TUserStack& Stack, bool ExtMode);

} // namespace controls
