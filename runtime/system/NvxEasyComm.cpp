// ":Comm": its member table, the class, and the calls on serial lines.

#include "runtime/system/NvxEasyComm.h"

#include "foundation/NvxCodePage.h"
#include "platform/Serial.h"

namespace {

// One row of the member table. A row's position, counted from 1, is the member's id, so the order
// must match the enum below.
struct TCommMember {
  const char* Name;
  // UTF-8 like Description; NvxCommMembers converts both to ANSI for the record.
  const char* Parameters;
  const char* Result;
  // May be lower than the number of listed parameters: CommMode lists seven and requires three.
  uint16_t Required;
  const char* Description;
};

// clang-format off
const TCommMember kCommMembers[] = {
  {"CommClose", "Kanalnummer: Integer", "Integer", 1, "Schließt den Kommunikationskanal mit der übergebenen Kanalnummer."},
  {"CommIn", "Kanalnummer: Integer", "Integer", 1, "Liefert die Anzahl der Zeichen im Lesepuffer."},
  {"CommMode", "Kanalnummer, Baudrate, Bits, Parity, Stopbits, Timeout, Flags: Integer", "Integer", 3, "Initialisiert die Schnittstelle."},
  {"CommOpen", "Gerät : String; LesePuffer, SchreibPuffer: Integer", "Integer", 1, "Öffnet eine Schnittstelle und liefert eine Kanalnummer für das gewünschte Gerät."},
  {"CommOut", "Kanalnummer: Integer", "Integer", 1, "Liefert die Anzahl der Zeichen im Schreibpuffer."},
  {"CommRead", "Kanalnummer, AnzahlZeichen: Integer", "String", 2, "Liest AnzahlZeichen Zeichen aus dem Kommunikationskanal."},
  {"CommState", "Kanalnummer: Integer", "Integer", 1, "Liefert das Status-Flag des Kommunikationskanals."},
  {"CommWrite", "CommHandle: Integer; Ausgabe: String", "Integer", 2, "Schreibt den übergebenen String in den Kommunikationskanal."},
};
// clang-format on

enum : uint16_t { kCommClose = 1, kCommIn, kCommMode, kCommOpen, kCommOut, kCommRead, kCommState, kCommWrite };

// Cannot be mistaken for a channel, as Open hands out no negative descriptor.
constexpr int64_t kCommFailed = -1;
constexpr size_t kMaxDeviceName = 255;
constexpr int32_t kDefaultBaud = 9600;
// Stands in for a missing data bit count, so that the line refuses the mode instead of running
// with a guessed size.
constexpr int32_t kRefusedByteSize = 10;
constexpr int32_t kFlagHardwareFlow = 0x4;
// Two bits, either of which is enough: 0x100 alone turns software flow control on.
constexpr int32_t kFlagSoftwareFlow = 0x300;

// The mode a CommMode call asks for; nullopt for one no line has.
std::optional<platform::SerialMode> RequestedMode(int64_t Baud, int64_t Bits, int64_t Parity, int64_t StopBits,
                                                  int32_t Flags) {
  platform::SerialMode mode;
  // A rate outside 1 to INT32_MAX falls back to the default rather than failing the call.
  mode.Baud = Baud > 0 && Baud <= INT32_MAX ? static_cast<int32_t>(Baud) : kDefaultBaud;
  // Only the low byte counts, so 264 is taken as 8.
  mode.DataBits = Bits > 0 ? static_cast<int32_t>(Bits & 0xFF) : kRefusedByteSize;
  mode.Parity = Parity == 1 ? platform::SerialParity::Odd
                : Parity == 2 ? platform::SerialParity::Even
                              : platform::SerialParity::None;
  if (StopBits == 2) return std::nullopt; // one and a half
  // The argument is a code, not a count: 3 means two stop bits, and 0, 1 or an unknown code means
  // one.
  mode.StopBits = StopBits == 3 ? 2 : 1;
  mode.HardwareFlow = (Flags & kFlagHardwareFlow) != 0;
  mode.SoftwareFlow = (Flags & kFlagSoftwareFlow) != 0;
  return mode;
}

} // namespace

// Builds the attribute list by way of the binary host record format: the records lie back to back
// in one buffer, which BuildMemberAttributes then reads.
TMemberAttributesList NvxCommMembers() {
  std::vector<uint8_t> bytes(std::size(kCommMembers) * kHostMemberRecordSize);
  uint16_t id = 0;
  for (const TCommMember& m : kCommMembers) {
    THostMemberRecord record;
    // Raised before use, so the first row gets number 1, and number 0 stays free.
    record.Number = ++id;
    record.Name = m.Name;
    record.GermanName = m.Name;
    record.Parameters = NvxUtf8ToAnsi(m.Parameters);
    record.ResultType = m.Result;
    record.RequiredArgCount = m.Required;
    record.Description = NvxUtf8ToAnsi(m.Description);
    // The offset takes off that 1 again: member 3 is written at twice the record size.
    WriteHostMemberRecord(record, std::span<uint8_t, kHostMemberRecordSize>(
                                      bytes.data() + (id - 1) * kHostMemberRecordSize, kHostMemberRecordSize));
  }
  TMemberAttributesList members;
  (void)BuildMemberAttributes(static_cast<int32_t>(std::size(kCommMembers)), bytes, members);
  return members;
}

TCommEasyObjectClass::TCommEasyObjectClass() : TEasyObjectClass(kNvxCommClassName, NvxCommMembers(), "") {}

std::unique_ptr<TEasyObject> TCommEasyObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TCommEasyObject>(SessionNumber, ClassId);
}

TCommEasyObject::TCommEasyObject(int16_t SessionNumber, uint16_t ClassId) : TEasyObject(SessionNumber, ClassId) {}

// Closes the lines that the program left open; the map's keys are the descriptors themselves.
TCommEasyObject::~TCommEasyObject() {
  for (const auto& [fd, channel] : channels_) platform::CloseSerial(fd);
}

// Every call that takes a channel number goes through this lookup, so a descriptor opened
// elsewhere in the process is refused. The range is checked before the cast, because 4294967299
// would otherwise shrink to 3 and could hit an open channel.
TCommEasyObject::TChannel* TCommEasyObject::Channel(int64_t Number) {
  const auto found = Number >= 0 && Number <= INT32_MAX ? channels_.find(static_cast<int>(Number)) : channels_.end();
  return found == channels_.end() ? nullptr : &found->second;
}

// The program's result goes into Stack[0] and the arguments start at Stack[2]; the return value is
// a separate error word. A refused channel is therefore an ordinary result of -1 with error word
// 0.
int16_t TCommEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode,
                                    TEasyMemberAccess /*Access*/) {
  extMode_ = ExtendedMode;
  TUserStackCell& result = Stack[0];
  const auto channelArgument = [&Stack] { return Stack[2].Int64(); };
  switch (MemberNumber) {
  case kCommClose: result.SetInt64(Close(channelArgument())); return 0;
  case kCommIn:
  case kCommOut: {
    const int64_t channel = channelArgument();
    if (Channel(channel) == nullptr) {
      result.SetInt64(kCommFailed);
      return 0;
    }
    const int fd = static_cast<int>(channel);
    result.SetInt64(MemberNumber == kCommIn ? platform::SerialInputCount(fd) : platform::SerialOutputCount(fd));
    return 0;
  }
  case kCommMode: result.SetInt64(Mode(Stack)); return 0;
  case kCommOpen: result.SetInt64(Open(Stack)); return 0;
  case kCommRead: {
    // A failed read gives an empty text here; the program learns of the failure through CommState.
    const std::u16string text = Read(Stack);
    char16_t* buffer = result.TextBuffer();
    (void)SetWideResult(buffer, text, 0);
    result.SetPointer(buffer);
    return 0;
  }
  case kCommState:
    result.SetInt64(Channel(channelArgument()) != nullptr ? 0 : kCommFailed);
    // The error word belongs to the object, not to the channel asked about: it tells how the last
    // CommRead on any channel went, unless a successful CommOpen has cleared it since.
    return error_;
  case kCommWrite: result.SetInt64(Write(Stack)); return 0;
  default: return 0;
  }
}

int64_t TCommEasyObject::Open(const TUserStack& Stack) {
  // The cut is made after the conversion, so it counts ANSI bytes, not UTF-16 units.
  const std::string device = NvxWideToAnsi(Stack.Text(2)).substr(0, kMaxDeviceName);
  const int fd = platform::OpenSerial(device);
  if (fd < 0) return kCommFailed;
  // A new channel starts with timeout 0 until CommMode sets one.
  channels_[fd] = TChannel{};
  error_ = 0;
  return fd;
}

int64_t TCommEasyObject::Close(int64_t Number) {
  if (Channel(Number) == nullptr) return kCommFailed;
  platform::CloseSerial(static_cast<int>(Number));
  // The entry must go with the line: the system may give the same descriptor to something else,
  // which a later call or the destructor would then use or close.
  channels_.erase(static_cast<int>(Number));
  return 0;
}

int64_t TCommEasyObject::Mode(const TUserStack& Stack) {
  TChannel* channel = Channel(Stack[2].Int64());
  if (channel == nullptr) return kCommFailed;
  const int32_t flags = static_cast<int32_t>(Stack[8].Int64());
  // Flags of 0 keep those of an earlier call, and flags_ is shared by all channels of the object.
  // To turn both kinds of flow control off, a nonzero value without their bits is needed, such as
  // 1.
  if (flags != 0) flags_ = flags;
  const std::optional<platform::SerialMode> mode =
      RequestedMode(Stack[3].Int64(), Stack[4].Int64(), Stack[5].Int64(), Stack[6].Int64(), flags_);
  // A refused mode returns before the timeout is stored, so the channel keeps its old one.
  if (!mode || !platform::SetSerialMode(static_cast<int>(Stack[2].Int64()), *mode)) return kCommFailed;
  const int64_t timeout = Stack[7].Int64();
  // Negative or oversized timeouts count as 0.
  channel->TimeoutMs = timeout > 0 && timeout <= INT32_MAX ? static_cast<int32_t>(timeout) : 0;
  return 0;
}

std::u16string TCommEasyObject::Read(const TUserStack& Stack) {
  const TChannel* channel = Channel(Stack[2].Int64());
  // The count is narrowed to 16 bits: 65546 asks for 10 characters.
  const int16_t count = static_cast<int16_t>(Stack[3].Int64());
  // An empty optional covers both an unknown channel and a failed read; channel is dereferenced
  // only when it was found.
  const std::optional<std::string> bytes =
      channel == nullptr ? std::nullopt
                         : platform::SerialRead(static_cast<int>(Stack[2].Int64()), count, channel->TimeoutMs);
  // Kept for CommState; a successful read clears the error of an earlier one.
  error_ = bytes ? 0 : -1;
  return bytes ? NvxAnsiToWide(*bytes) : std::u16string();
}

int64_t TCommEasyObject::Write(const TUserStack& Stack) {
  if (Channel(Stack[2].Int64()) == nullptr) return kCommFailed;
  const int64_t written = platform::SerialWrite(static_cast<int>(Stack[2].Int64()), NvxWideToAnsi(Stack.Text(3)));
  // The count passes through a signed 16-bit value: up to 32767 it comes back unchanged, while
  // 40000 is reported as -25536.
  return written < 0 ? kCommFailed : static_cast<int16_t>(written & 0xFFFF);
}
