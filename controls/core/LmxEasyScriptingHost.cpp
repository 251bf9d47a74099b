/*
 * Connects the controls' scripting declarations with the host: member declarations are turned into
 * host records when a class is registered, and a registered object's calls arrive at
 * CallLmxDispatcher through a lambda. That function copies the stack cells into a call record,
 * runs the dispatcher and puts its output back into cell 0.
 */
#include "controls/core/LmxEasyScriptingHost.h"

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "runtime/host/NvxEasyModule.h"

namespace controls {

namespace {

// The stack kind of a text cell.
constexpr uint16_t kLmxTextCellKind = 18;
constexpr int32_t kLmxValueCell = 2;

} // namespace

THostMemberRecord LmxMemberRecord(const TLmxMemberDecl& Member) {
  THostMemberRecord record;
  record.Number = Member.Number;
  record.Name = NvxUtf8ToAnsi(Member.Name);
  record.GermanName = NvxUtf8ToAnsi(Member.Alias);
  record.Parameters = NvxUtf8ToAnsi(Member.Parameters);
  record.RequiredArgCount = Member.RequiredArgCount;
  record.Flags = Member.Property ? 1 : 0;
  record.ResultType = NvxUtf8ToAnsi(Member.ResultType);
  record.Description = NvxUtf8ToAnsi(Member.Description);
  return record;
}

std::vector<uint8_t> LmxMemberRecords(const std::vector<TLmxMemberDecl>& Members) {
  std::vector<THostMemberRecord> records;
  records.reserve(Members.size());
  for (const TLmxMemberDecl& member : Members) records.push_back(LmxMemberRecord(member));
  return WriteHostMemberRecords(records);
}

namespace {

// An array cell gives nothing: arrays do not travel in a member call.
TLmxValue LmxCellValue(TUserStack& Stack, int32_t Cell) {
  // Tested before the kind, so an array is left out whatever kind its cell has; the empty value
  // still takes its place among the arguments, which keeps later ones in position.
  if ((Stack[Cell].Flags & kCellOwnsArray) != 0) return {};
  if (Stack[Cell].Kind == kLmxTextCellKind) return Stack.Text(Cell);
  return Stack[Cell].Int64();
}

} // namespace

void CallLmxDispatcher(const TLmxDispatcher& Dispatcher, int16_t GroupId, int16_t CommandId, int16_t& Error,
                       TUserStack& Stack, bool ExtMode) {
  // Cell 0 must exist for the result. On this return Error keeps the caller's value.
  if (!ExtMode || !Dispatcher || Stack.Count() < 1) return;
  TLmxMemberCall record;
  const auto operation = static_cast<uint16_t>(GroupId);
  for (int32_t cell = kLmxValueCell; cell < Stack.Count(); ++cell)
    record.Arguments.push_back(LmxCellValue(Stack, cell));
  // With two cells or fewer there are no arguments and Input stays as constructed.
  if (!record.Arguments.empty()) record.Input = record.Arguments.front();
  // Cleared first, so a dispatcher that leaves Error alone reports success.
  Error = 0;
  Dispatcher(operation, static_cast<uint16_t>(CommandId), Error, record);
  // A method call's result goes back as a read's does.
  if (Error != 0 || (operation != kLmxRead && std::holds_alternative<std::monostate>(record.Output))) return;
  TUserStackCell& result = Stack[0];
  // A read without output matches neither branch and leaves cell 0 as it was.
  if (const auto* number = std::get_if<int64_t>(&record.Output)) {
    result.SetInt64(*number);
  } else if (const auto* text = std::get_if<std::u16string>(&record.Output)) {
    // Only a text cell holds a text buffer.
    if (result.Kind != kLmxTextCellKind) {
      // The dispatcher has already run by now, so what it did stands although the call reports an
      // error.
      Error = kLmxWrongValueKind;
      return;
    }
    char16_t* buffer = result.TextBuffer();
    if (SetWideResult(buffer, *text, 0) != 0) {
      Error = kLmxWrongValueKind;
      return;
    }
    result.SetPointer(buffer);
  }
}

void TLmxEasyScriptingHost::RegisterEasyClass(const std::string& Name, const std::string& Parent,
                                              const std::vector<TLmxMemberDecl>& Members) {
  host_.RegisterEasyClass(Name, Parent, LmxMemberRecords(Members));
}

void TLmxEasyScriptingHost::UnregisterEasyClass(const std::string& Name) { (void)host_.UnregisterEasyClass(Name); }

int32_t TLmxEasyScriptingHost::RegisterEasyObject(const std::string& ClassName, TLmxDispatcher Dispatcher) {
  // The lambda owns the dispatcher, so whatever the dispatcher refers to must outlive the
  // registration.
  return host_.RegisterEasyObject(ClassName, [Dispatcher = std::move(Dispatcher)](int16_t GroupId, int16_t CommandId,
                                                                                  int16_t& Error, TUserStack& Stack,
                                                                                  bool ExtMode) {
    CallLmxDispatcher(Dispatcher, GroupId, CommandId, Error, Stack, ExtMode);
  });
}

void TLmxEasyScriptingHost::UnregisterEasyObject(int32_t Handle) {
  // Only a handle that fits in 16 bits reaches the host unchanged.
  host_.UnregisterEasyObject(static_cast<int16_t>(Handle));
}

} // namespace controls
