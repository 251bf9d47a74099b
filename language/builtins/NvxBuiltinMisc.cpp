// Group 207: the miscellaneous built-ins. The function number selects the
// member; a number that names a member not offered here gives 187, one
// without a name leaves the value as it was.

#include "language/builtins/NvxBuiltinMisc.h"

#include <array>

#include "foundation/NvxErrors.h"
#include "language/builtins/NvxBuiltins.h"

namespace {

// Named members of the group that this system does not offer.
constexpr uint8_t kNotOffered[] = {59};

void NotOffered(TNvxMiscCall& Call, TNvxVariant&) { Call.Fail(NvxErr::FeatureNotSupported, u""); }

using TMemberTable = std::array<TNvxMiscMember, 256>;

TMemberTable BuildTable() {
  TMemberTable table{};
  for (const uint8_t number : kNotOffered) table[number] = NotOffered;
  for (const auto members : {NvxMiscTextMembers(), NvxMiscNumberMembers(), NvxMiscArrayMembers(),
                             NvxMiscBlobMembers(), NvxMiscMemoMembers(), NvxMiscLinkMembers(),
                             NvxMiscSessionMembers()})
    for (const TNvxMiscEntry& entry : members) table[entry.Number] = entry.Run;
  return table;
}

} // namespace

void NvxEvalMiscFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  static const TMemberTable members = BuildTable();
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  TNvxMiscCall call(Call);
  if (const TNvxMiscMember member = members[number]) member(call, Value);
}
