#include "storage/NvxFieldCodec.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "foundation/NvxString.h"

namespace {

// Data bytes of a field: its size less the null-flag byte.
int32_t DataBytes(int32_t size, bool hasNullFlag) noexcept { return hasNullFlag ? size - 1 : size; }

// Present unless the field has a null-flag byte and that byte is 0.
bool FlagSaysPresent(const void* buffer, int32_t offset, int32_t size, bool hasNullFlag) noexcept {
  return !hasNullFlag || ThvMemory::ReadByte(buffer, offset + size - 1) != 0;
}

void StoreFlag(void* buffer, int32_t offset, int32_t size, bool hasNullFlag, bool isNull) noexcept {
  if (hasNullFlag) ThvMemory::WriteByte(buffer, offset + size - 1, isNull ? 0 : 1);
}

// A 16-bit length or count read as signed (32768 and more count as 0), never
// above the field's capacity.
int32_t StoredCount(const void* buffer, int32_t offset, int32_t capacity) noexcept {
  const auto stored = static_cast<int16_t>(ThvMemory::ReadWord(buffer, offset));
  return std::clamp<int32_t>(stored, 0, std::max(capacity, 0));
}

template <typename T>
bool ReadFixed(const void* buffer, int32_t offset, int32_t size, bool hasNullFlag, T& value) noexcept {
  if (!FlagSaysPresent(buffer, offset, size, hasNullFlag)) {
    value = T{};
    return false;
  }
  std::memcpy(&value, static_cast<const uint8_t*>(buffer) + offset, sizeof value);
  return true;
}

template <typename T>
void WriteFixed(void* buffer, int32_t offset, int32_t size, bool hasNullFlag, bool isNull, const T& value) noexcept {
  std::memcpy(static_cast<uint8_t*>(buffer) + offset, &value, sizeof value);
  StoreFlag(buffer, offset, size, hasNullFlag, isNull);
}

} // namespace

// ---- column types

namespace {

using enum TNvxNullFlagRule;
using enum TNvxTextForm;

// By type code, 0 to 21: column, level, data bytes (level 2 on, level 1),
// default size, null-flag rule, zero is empty, flag ignored, text form.
constexpr TNvxTypeFacts kTypeFacts[] = {
    {true, 1, 1, 1, 1, FromLevel4, false, false, Bytes},     // Char
    {true, 1, 1, 1, 512, FromLevel4, false, false, Bytes},   // string
    {true, 1, 2, 2, 2, Always, false, false, None},          // SmallInt
    {true, 1, 8, 6, 8, Always, false, false, None},          // Float
    {true, 1, 1, 1, 1, Always, false, false, None},          // Byte
    {true, 1, 1, 1, 1, Always, false, false, None},          // Boolean
    {true, 1, 4, 4, 4, Always, true, false, None},           // Date
    {true, 1, 4, 4, 4, Always, true, false, None},           // Memo
    {true, 1, 1, 1, 1, Always, true, false, None},           // Enum
    {true, 1, 4, 4, 4, Never, false, false, None},           // RecordId
    {true, 1, 4, 4, 4, Always, true, true, None},            // Link
    {true, 1, 4, 4, 4, Always, true, false, None},           // Blob
    {true, 1, 0, 0, 0, Always, true, false, None},           // Relation
    {true, 1, 2, 2, 4, Always, false, false, None},          // Time (2, 4 or 8 bytes by its size)
    {false, 1, 0, 0, 0, Always, false, false, None},         // "<Direct>"
    {false, 1, 0, 0, 0, Always, false, false, None},         // "<HLine>"
    {true, 3, 4, 4, 4, Always, false, false, None},          // LongInt
    {true, 3, 8, 8, 8, Always, false, false, None},          // TimeStamp
    {true, 3, 2, 2, 512, FromLevel4, false, false, Wide},    // WideString
    {true, 3, 4, 4, 4, Always, true, false, None},           // WideMemo
    {true, 3, 8, 8, 8, Always, false, false, None},          // HugeInt
    {true, 3, 16, 16, 16, Always, false, false, None},       // Guid
};
static_assert(std::size(kTypeFacts) == kNvxLastColumnType + 1);
constexpr TNvxTypeFacts kNoType{false, 1, 0, 0, 0, Never, false, false, None};

} // namespace

const TNvxTypeFacts& NvxTypeFacts(int32_t Type) noexcept {
  return Type >= 0 && Type <= kNvxLastColumnType ? kTypeFacts[Type] : kNoType;
}

// ---- field forms

int32_t NvxStringFieldLengthBytes(int32_t Size, bool HasNullFlag) noexcept {
  const int32_t d = DataBytes(Size, HasNullFlag);
  return d <= 1 ? 0 : d >= 257 ? 2 : 1;
}

int32_t NvxStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept {
  return std::max(DataBytes(Size, HasNullFlag) - NvxStringFieldLengthBytes(Size, HasNullFlag), 0);
}

int32_t NvxWideStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept {
  return std::max(DataBytes(Size, HasNullFlag) - 2, 0) / 2;
}

int32_t NvxTimeFieldBytes(int32_t Size) noexcept {
  if (Size >= 8) return 8;
  if (Size >= 4) return 4;
  return 2;
}

// ---- text

bool NvxReadStringField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                        std::string& Value) {
  if (!FlagSaysPresent(Buffer, Offset, Size, HasNullFlag)) {
    Value.clear();
    return false;
  }
  const auto* bytes = static_cast<const char*>(Buffer) + Offset;
  const int32_t capacity = NvxStringFieldCapacity(Size, HasNullFlag);
  switch (NvxStringFieldLengthBytes(Size, HasNullFlag)) {
    case 0:
      if (capacity == 1 && bytes[0] != '\0')
        Value.assign(1, bytes[0]);
      else
        Value.clear();
      break;
    case 1:
      Value.assign(bytes + 1, std::min<size_t>(static_cast<uint8_t>(bytes[0]), static_cast<size_t>(capacity)));
      break;
    default:
      Value.assign(bytes + 2, static_cast<size_t>(StoredCount(Buffer, Offset, capacity)));
      break;
  }
  if (Level == kNvxOemLevel) NvxOemToAnsi(Value);
  return true;
}

void NvxWriteStringField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                         std::string_view Value) {
  const int32_t capacity = NvxStringFieldCapacity(Size, HasNullFlag);
  const int32_t lengthBytes = NvxStringFieldLengthBytes(Size, HasNullFlag);
  char* stored = static_cast<char*>(Buffer) + Offset + lengthBytes;
  const size_t count = std::min(Value.size(), static_cast<size_t>(capacity));
  switch (lengthBytes) {
    case 0: // one character byte, 0 for the empty text
      if (capacity == 1) stored[0] = count == 0 ? '\0' : Value[0];
      break;
    case 1:
      ThvMemory::WriteShortString(Buffer, Offset, capacity, Value);
      break;
    default:
      ThvMemory::WriteString(Buffer, Offset, capacity, Value);
      break;
  }
  if (Level == kNvxOemLevel)
    for (size_t i = 0; i < count; ++i) stored[i] = NvxAnsiToOemChar(stored[i]);
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}

bool NvxReadCharField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, char& Value) {
  Value = ThvMemory::ReadChar(Buffer, Offset);
  if (Level == kNvxOemLevel) Value = NvxOemToAnsiChar(Value);
  return FlagSaysPresent(Buffer, Offset, Size, HasNullFlag);
}

void NvxWriteCharField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       char Value) {
  ThvMemory::WriteChar(Buffer, Offset, Level == kNvxOemLevel ? NvxAnsiToOemChar(Value) : Value);
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}

bool NvxReadWideStringField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                            std::u16string& Value) {
  if (!FlagSaysPresent(Buffer, Offset, Size, HasNullFlag)) {
    Value.clear();
    return false;
  }
  const int32_t count = StoredCount(Buffer, Offset, NvxWideStringFieldCapacity(Size, HasNullFlag));
  Value.resize(static_cast<size_t>(count));
  std::memcpy(Value.data(), static_cast<const uint8_t*>(Buffer) + Offset + 2, 2 * static_cast<size_t>(count));
  return true;
}

void NvxWriteWideStringField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                             bool IsNull, std::u16string_view Value) {
  ThvMemory::WriteWideString(Buffer, Offset, NvxWideStringFieldCapacity(Size, HasNullFlag), Value);
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}

// ---- numbers

bool NvxReadFloatField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                       double& Value) {
  if (!FlagSaysPresent(Buffer, Offset, Size, HasNullFlag)) {
    Value = 0.0;
    return false;
  }
  Value = Level == kNvxOemLevel ? static_cast<double>(ThvMemory::ReadReal48(Buffer, Offset))
                                : ThvMemory::ReadDouble(Buffer, Offset);
  return true;
}

void NvxWriteFloatField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                        double Value) {
  if (Level == kNvxOemLevel)
    ThvMemory::WriteReal48(Buffer, Offset, ThvMemory::DoubleToReal48(Value));
  else
    ThvMemory::WriteDouble(Buffer, Offset, Value);
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}

bool NvxReadSmallIntField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                          int16_t& Value) {
  return ReadFixed(Buffer, Offset, Size, HasNullFlag, Value);
}

void NvxWriteSmallIntField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                           bool IsNull, int16_t Value) {
  WriteFixed(Buffer, Offset, Size, HasNullFlag, IsNull, Value);
}

bool NvxReadIntegerField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                         int32_t& Value) {
  return ReadFixed(Buffer, Offset, Size, HasNullFlag, Value);
}

void NvxWriteIntegerField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                          bool IsNull, int32_t Value) {
  WriteFixed(Buffer, Offset, Size, HasNullFlag, IsNull, Value);
}

bool NvxReadInt64Field(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                       int64_t& Value) {
  return ReadFixed(Buffer, Offset, Size, HasNullFlag, Value);
}

void NvxWriteInt64Field(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag, bool IsNull,
                        int64_t Value) {
  WriteFixed(Buffer, Offset, Size, HasNullFlag, IsNull, Value);
}

bool NvxReadByteField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                      uint8_t& Value) {
  return ReadFixed(Buffer, Offset, Size, HasNullFlag, Value);
}

void NvxWriteByteField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag, bool IsNull,
                       uint8_t Value) {
  WriteFixed(Buffer, Offset, Size, HasNullFlag, IsNull, Value);
}

bool NvxReadEnumField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      uint8_t& Value) {
  return NvxReadByteField(Buffer, Offset, Size, Level, HasNullFlag, Value) && Value != 0;
}

bool NvxReadLinkField(const void* Buffer, int32_t Offset, int32_t /*Size*/, int16_t /*Level*/, bool HasNullFlag,
                      int32_t& Value) {
  Value = ThvMemory::ReadInteger(Buffer, Offset);
  return !HasNullFlag || Value != 0;
}

void NvxWriteLinkField(void* Buffer, int32_t Offset, int32_t /*Size*/, int16_t /*Level*/, bool /*HasNullFlag*/,
                       bool IsNull, int32_t Value) {
  ThvMemory::WriteInteger(Buffer, Offset, IsNull ? 0 : Value);
}

bool NvxReadGuidField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                      ThvGuid& Value) {
  return ReadFixed(Buffer, Offset, Size, HasNullFlag, Value);
}

void NvxWriteGuidField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag, bool IsNull,
                       const ThvGuid& Value) {
  WriteFixed(Buffer, Offset, Size, HasNullFlag, IsNull, Value);
}

// ---- times

bool NvxReadTimeField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                      int64_t& Ticks) {
  if (!FlagSaysPresent(Buffer, Offset, Size, HasNullFlag)) {
    Ticks = 0;
    return false;
  }
  switch (NvxTimeFieldBytes(Size)) {
    case 2:
      Ticks = NvxMinutesToTicks(static_cast<int16_t>(ThvMemory::ReadWord(Buffer, Offset)));
      break;
    case 4:
      Ticks = NvxMsToTicks(ThvMemory::ReadInteger(Buffer, Offset));
      break;
    default:
      Ticks = ThvMemory::ReadInt64(Buffer, Offset);
      break;
  }
  return true;
}

void NvxWriteTimeField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag, bool IsNull,
                       int64_t Ticks) {
  switch (NvxTimeFieldBytes(Size)) {
    case 2:
      ThvMemory::WriteWord(Buffer, Offset, static_cast<uint16_t>(NvxTicksToMinutesInt(Ticks)));
      break;
    case 4:
      ThvMemory::WriteInteger(Buffer, Offset, static_cast<int32_t>(NvxTicksToMs(Ticks)));
      break;
    default:
      ThvMemory::WriteInt64(Buffer, Offset, Ticks);
      break;
  }
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}

bool NvxReadTimeStampField(const void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                           TNvxTimeStampRec& Value) {
  if (!FlagSaysPresent(Buffer, Offset, Size, HasNullFlag)) {
    Value = TNvxTimeStampRec{};
    return false;
  }
  Value.Date = ThvMemory::ReadInteger(Buffer, Offset);
  Value.Time = ThvMemory::ReadInteger(Buffer, Offset + 4);
  return HasNullFlag || Value.Date != 0 || Value.Time != 0;
}

void NvxWriteTimeStampField(void* Buffer, int32_t Offset, int32_t Size, int16_t /*Level*/, bool HasNullFlag,
                            bool IsNull, const TNvxTimeStampRec& Value) {
  ThvMemory::WriteInteger(Buffer, Offset, Value.Date);
  ThvMemory::WriteInteger(Buffer, Offset + 4, Value.Time);
  StoreFlag(Buffer, Offset, Size, HasNullFlag, IsNull);
}
