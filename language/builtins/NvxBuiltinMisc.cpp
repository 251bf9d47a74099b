// Group 207: the miscellaneous built-ins. The function number selects the
// member; a number without a member leaves the value as it was.

#include "language/builtins/NvxBuiltinMisc.h"

#include <array>

#include "foundation/NvxErrors.h"
#include "language/builtins/NvxBuiltins.h"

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

bool NvxMiscDecodable(uint8_t Number) noexcept {
  // The members of texts, numbers and the session read expressions only.
  for (const auto members : {NvxMiscTextMembers(), NvxMiscNumberMembers(), NvxMiscSessionMembers()})
    for (const TNvxMiscEntry& entry : members)
      if (entry.Number == Number) return true;
  return false;
}

void NvxEvalMiscFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  static const TMemberTable members = BuildTable();
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  TNvxMiscCall call(Call);
  if (const TNvxMiscMember member = members[number]) member(call, Value);
}
