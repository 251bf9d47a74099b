#pragma once
// Host classes inside the runtime: a class the host declares with member
// records (language/values/Nvx02Classes.h, 642 bytes each), and its objects,
// whose member calls go to the host's member-call entry.
//
// A call reaches the entry as (object handle, GroupID, CommandID, ExtMode,
// stack): GroupID 233 reads a property, 235 assigns one or calls a method;
// CommandID is the member record's id (for a global class its 1-based
// position), 0 the query for the text of the last error. The entry answers
// the Error: 0, or a negated engine error number (the runtime then asks for
// the text with CommandID 0).

#include <cstdint>
#include <memory>
#include <string_view>

#include "language/values/Nvx02Classes.h"

inline constexpr int16_t kHostGroupRead = 233;
inline constexpr int16_t kHostGroupCall = 235;

using TNvxMemberCallEntry = int16_t (*)(int32_t Handle, int16_t GroupId, uint16_t CommandId, bool ExtMode,
                                        TUserStack& Stack);

class TExternalEasyObjectClass final : public TEasyObjectClass {
public:
  TExternalEasyObjectClass(std::string_view Name, TMemberAttributesList Members, std::string_view ParentName,
                           TNvxMemberCallEntry Entry);
  std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const override;
  TNvxMemberCallEntry Entry() const noexcept { return entry_; }

private:
  TNvxMemberCallEntry entry_;
};

class TExternalEasyObject final : public TEasyObject {
public:
  TExternalEasyObject(int16_t SessionNumber, uint16_t ClassId, TNvxMemberCallEntry Entry)
      : TEasyObject(SessionNumber, ClassId), entry_(Entry) {}
  // Forwards to the entry with the member's record id.
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access) override;

private:
  TNvxMemberCallEntry entry_;
};
