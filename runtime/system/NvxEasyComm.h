#pragma once
// The built-in global class ":Comm": serial lines for every program (open,
// line parameters, read, write, queue counts). Its one object per session
// answers the calls itself; a channel number is the line's descriptor
// (platform/Serial.h) and only channels this object opened are accepted.
//
// CommMode takes the rate whole (0 or less: 9600), Bits 0 or less as 10 (no
// line has that: -1), Parity 1 odd, 2 even, else none; Stopbits 3 two, 2
// one and a half (no line has that: -1), else one; Timeout in milliseconds
// for the first byte of each CommRead (0: what is there); Flags, when not 0,
// bit 0x4 RTS/CTS and bits 0x300 XON/XOFF. The queue sizes of CommOpen and
// line error flags have no counterpart here: CommIn and CommOut count,
// CommState answers status 0 and the last read's error word.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "language/values/Nvx02Classes.h"

inline constexpr std::string_view kNvxCommClassName = ":Comm";

// The 8 members, ids = positions.
TMemberAttributesList NvxCommMembers();

class TCommEasyObjectClass final : public TEasyObjectClass {
public:
  TCommEasyObjectClass();
  std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const override;
};

class TCommEasyObject final : public TEasyObject {
public:
  TCommEasyObject(int16_t SessionNumber, uint16_t ClassId);
  ~TCommEasyObject() override;
  TCommEasyObject(const TCommEasyObject&) = delete;
  TCommEasyObject& operator=(const TCommEasyObject&) = delete;
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access) override;

private:
  struct TChannel {
    int32_t TimeoutMs = 0;
  };

  int64_t Open(const TUserStack& Stack);
  int64_t Close(int64_t Channel);
  int64_t Mode(const TUserStack& Stack);
  std::u16string Read(const TUserStack& Stack);
  int64_t Write(const TUserStack& Stack);
  // The channel's state when this object opened it, else null.
  TChannel* Channel(int64_t Number);

  bool extMode_ = false;
  int32_t flags_ = 0;
  int16_t error_ = 0;
  std::map<int, TChannel> channels_;
};
