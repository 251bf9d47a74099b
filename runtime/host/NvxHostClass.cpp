/*
 * Hands a host class's entry pointer on to each object it creates, and turns a member call on such
 * an object into one call of that entry, returning its answer unchanged.
 */
#include "runtime/host/NvxHostClass.h"

TExternalEasyObjectClass::TExternalEasyObjectClass(std::string_view Name, TMemberAttributesList Members,
                                                   std::string_view ParentName, TNvxMemberCallEntry Entry)
    : TEasyObjectClass(Name, std::move(Members), ParentName), entry_(Entry) {}

std::unique_ptr<TEasyObject> TExternalEasyObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TExternalEasyObject>(SessionNumber, ClassId, entry_);
}

int16_t TExternalEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode,
                                        TEasyMemberAccess Access) {
  if (entry_ == nullptr) return 0;
  // The runtime numbers members by position (parents' after the own ones);
  // the host knows them by their records' ids.
  uint16_t command = 0;
  if (MemberNumber != 0) {
    const TMemberAttributes* member = GetMemberAttributes(ClassId, MemberNumber);
    // A number without a record goes to the host as it is.
    command = member != nullptr ? static_cast<uint16_t>(member->MemberNumber) : MemberNumber;
  }
  const int16_t group = Access == TEasyMemberAccess::Read ? kHostGroupRead : kHostGroupCall;
  // Command 0 goes out in extended mode whatever the caller passed: member 0 with ExtendedMode
  // false still arrives with ExtMode true.
  return entry_(Handle, group, command, ExtendedMode || command == 0, Stack);
}
