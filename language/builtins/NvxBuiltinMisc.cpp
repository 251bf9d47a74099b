// Group 207: the miscellaneous built-ins. The function number selects the
// member; a number without a member leaves the value as it was.

#include "language/builtins/NvxBuiltinMisc.h"

#include <array>

#include "foundation/NvxErrors.h"
#include "language/builtins/NvxBuiltins.h"
#include "language/lexicon/Nvx02CodeBytes.h"

namespace {

using TMemberTable = std::array<TNvxMiscMember, 256>;

TMemberTable BuildTable() {
  TMemberTable table{};
  for (const auto members : {NvxMiscTextMembers(), NvxMiscNumberMembers(), NvxMiscArrayMembers(),
                             NvxMiscBlobMembers(), NvxMiscMemoMembers(), NvxMiscLinkMembers(),
                             NvxMiscSessionMembers()})
    for (const TNvxMiscEntry& entry : members) table[entry.Number] = entry.Run;
  return table;
}

} // namespace

namespace {

bool IsMemberOf(std::span<const TNvxMiscEntry> Members, uint8_t Number) noexcept {
  for (const TNvxMiscEntry& entry : Members)
    if (entry.Number == Number) return true;
  return false;
}

} // namespace

bool NvxMiscDecodable(uint8_t Number) noexcept {
  // The members of texts, numbers, the session and links read expressions
  // only; those of arrays read an array named whole, which the decoded form
  // gives as its number, and those of blobs and memos a column, which it
  // gives as the field or link path read with the code.
  for (const auto members : {NvxMiscTextMembers(), NvxMiscNumberMembers(), NvxMiscSessionMembers(),
                             NvxMiscArrayMembers(), NvxMiscBlobMembers(), NvxMiscMemoMembers(),
                             NvxMiscLinkMembers()})
    if (IsMemberOf(members, Number)) return true;
  return false;
}

bool NvxActsAfterClose(uint8_t Group, uint8_t Number) noexcept {
  // Every table member reads its arguments and its ")" before it acts, but
  // the group asks about the run pass after the table argument. Members of
  // arrays act (Redim, Calc) without asking.
  return Group == NvxCode::GroupTable || (Group == NvxCode::GroupMisc && IsMemberOf(NvxMiscArrayMembers(), Number));
}

void NvxEvalMiscFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  static const TMemberTable members = BuildTable();
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  TNvxMiscCall call(Call);
  if (const TNvxMiscMember member = members[number]) member(call, Value);
}
