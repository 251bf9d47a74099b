/*
 * Converts column values to the bytes of a record field and back, without keeping any state
 * between calls. Except for Char and Link fields, a reader asks the null flag first and gives the
 * zero value when it says null. Writers other than the Link one store the value bytes, then the
 * flag. The length and capacity functions derive a text field's form from its size alone, so
 * reader and writer agree on it without any marker in the record.
 */
#include "storage/NvxFieldCodec.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxString.h"

namespace {

// Data bytes of a field: its size less the null-flag byte.
int32_t DataBytes(int32_t size, bool hasNullFlag) noexcept { return hasNullFlag ? size - 1 : size; }

// Present unless the field has a null-flag byte and that byte is 0.
bool FlagSaysPresent(const void* record, const TNvxFieldPlace& field) noexcept {
  // The flag is the field's last byte: with Offset 10 and Size 5 the data lies in bytes 10 to 13
  // and the flag in byte 14. A field without a flag is answered before the record is touched.
  return !field.HasNullFlag || ThvMemory::ReadByte(record, field.Offset + field.Size - 1) != 0;
}

void StoreFlag(void* record, const TNvxFieldPlace& field, bool isNull) noexcept {
  // The test is needed because, without a flag byte, this position is the last data byte and the
  // write would damage the value just stored.
  if (field.HasNullFlag) ThvMemory::WriteByte(record, field.Offset + field.Size - 1, isNull ? 0 : 1);
}

// A 16-bit length or count read as signed (32768 and more count as 0), never
// above the field's capacity.
int32_t StoredCount(const void* record, int32_t offset, int32_t capacity) noexcept {
  // The cast makes a stored 0xFFFF read as -1 and so count as 0. Raising a negative capacity to 0
  // keeps the upper bound of the clamp from falling below its lower one, which the standard
  // library does not allow.
  const auto stored = static_cast<int16_t>(ThvMemory::ReadWord(record, offset));
  return std::clamp<int32_t>(stored, 0, std::max(capacity, 0));
}

// The width read comes from T, not from Field.Size, so T must be exactly the type stored in the
// field.
template <typename T>
bool ReadFixed(const void* record, const TNvxFieldPlace& field, T& value) noexcept {
  if (!FlagSaysPresent(record, field)) {
    value = T{};
    return false;
  }
  // Fields have no alignment, so the bytes are copied; reading through a cast pointer could be a
  // misaligned access.
  std::memcpy(&value, static_cast<const uint8_t*>(record) + field.Offset, sizeof value);
  return true;
}

template <typename T>
void WriteFixed(void* record, const TNvxFieldPlace& field, bool isNull, const T& value) noexcept {
  std::memcpy(static_cast<uint8_t*>(record) + field.Offset, &value, sizeof value);
  StoreFlag(record, field, isNull);
}

} // namespace

// ---- field forms

int32_t NvxStringFieldLengthBytes(int32_t Size, bool HasNullFlag) noexcept {
  // The limit of 257 follows from what one length byte can count: 256 data bytes leave 255
  // characters, which it just holds, while 257 would leave 256.
  const int32_t d = DataBytes(Size, HasNullFlag);
  return d <= 1 ? 0 : d >= 257 ? 2 : 1;
}

// Example: Size 21 with a null flag gives 20 data bytes, one of them the length, so 19 characters.
int32_t NvxStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept {
  return std::max(DataBytes(Size, HasNullFlag) - NvxStringFieldLengthBytes(Size, HasNullFlag), 0);
}

// Example: Size 43 with a null flag gives 42 data bytes, 40 after the count, so 20 units. An odd
// byte left over is not used.
int32_t NvxWideStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept {
  return std::max(DataBytes(Size, HasNullFlag) - 2, 0) / 2;
}

// The null flag needs no parameter: it makes 2, 4 and 8 data bytes into sizes 3, 5 and 9, which
// stay below the next limit.
int32_t NvxTimeFieldBytes(int32_t Size) noexcept {
  if (Size >= 8) return 8;
  if (Size >= 4) return 4;
  return 2;
}

// ---- text

bool NvxReadStringField(const void* Record, const TNvxFieldPlace& Field, std::string& Value) {
  if (!FlagSaysPresent(Record, Field)) {
    Value.clear();
    return false;
  }
  const auto* bytes = static_cast<const char*>(Record) + Field.Offset;
  const int32_t capacity = NvxStringFieldCapacity(Field.Size, Field.HasNullFlag);
  switch (NvxStringFieldLengthBytes(Field.Size, Field.HasNullFlag)) {
    case 0:
      // No length byte also covers a field without data bytes; its capacity is 0, so no byte is
      // taken as text.
      if (capacity == 1 && bytes[0] != '\0')
        Value.assign(1, bytes[0]);
      else
        Value.clear();
      break;
    case 1:
      // Without the unsigned cast, a length of 128 or more could turn negative where char is
      // signed, and then into a huge size.
      Value.assign(bytes + 1, std::min<size_t>(static_cast<uint8_t>(bytes[0]), static_cast<size_t>(capacity)));
      break;
    default:
      Value.assign(bytes + 2, static_cast<size_t>(StoredCount(Record, Field.Offset, capacity)));
      break;
  }
  if (Field.Level == kNvxOemLevel) NvxOemToAnsi(Value);
  return true;
}

void NvxWriteStringField(void* Record, const TNvxFieldPlace& Field, bool IsNull, std::string_view Value) {
  const int32_t capacity = NvxStringFieldCapacity(Field.Size, Field.HasNullFlag);
  const int32_t lengthBytes = NvxStringFieldLengthBytes(Field.Size, Field.HasNullFlag);
  char* stored = static_cast<char*>(Record) + Field.Offset + lengthBytes;
  // Counts the bytes that really come from Value, so that the OEM loop below leaves the rest of
  // the field alone.
  const size_t count = std::min(Value.size(), static_cast<size_t>(capacity));
  switch (lengthBytes) {
    case 0: // one character byte, 0 for the empty text
      if (capacity == 1) stored[0] = count == 0 ? '\0' : Value[0];
      break;
    case 1:
      ThvMemory::WriteShortString(Record, Field.Offset, capacity, Value);
      break;
    default:
      ThvMemory::WriteString(Record, Field.Offset, capacity, Value);
      break;
  }
  // The conversion works on the stored copy because Value is only a view of the caller's text. It
  // maps one byte to one byte, so the length already written stays right.
  if (Field.Level == kNvxOemLevel)
    for (size_t i = 0; i < count; ++i) stored[i] = NvxAnsiToOemChar(stored[i]);
  StoreFlag(Record, Field, IsNull);
}

bool NvxReadCharField(const void* Record, const TNvxFieldPlace& Field, char& Value) {
  Value = ThvMemory::ReadChar(Record, Field.Offset);
  if (Field.Level == kNvxOemLevel) Value = NvxOemToAnsiChar(Value);
  return FlagSaysPresent(Record, Field);
}

void NvxWriteCharField(void* Record, const TNvxFieldPlace& Field, bool IsNull, char Value) {
  ThvMemory::WriteChar(Record, Field.Offset, Field.Level == kNvxOemLevel ? NvxAnsiToOemChar(Value) : Value);
  StoreFlag(Record, Field, IsNull);
}

bool NvxReadWideStringField(const void* Record, const TNvxFieldPlace& Field, std::u16string& Value) {
  if (!FlagSaysPresent(Record, Field)) {
    Value.clear();
    return false;
  }
  const int32_t count =
      StoredCount(Record, Field.Offset, NvxWideStringFieldCapacity(Field.Size, Field.HasNullFlag));
  Value.resize(static_cast<size_t>(count));
  // The units start after the 16-bit count and may lie at an odd address, hence a byte copy.
  std::memcpy(Value.data(), static_cast<const uint8_t*>(Record) + Field.Offset + 2, 2 * static_cast<size_t>(count));
  return true;
}

void NvxWriteWideStringField(void* Record, const TNvxFieldPlace& Field, bool IsNull, std::u16string_view Value) {
  ThvMemory::WriteWideString(Record, Field.Offset, NvxWideStringFieldCapacity(Field.Size, Field.HasNullFlag), Value);
  StoreFlag(Record, Field, IsNull);
}

// ---- numbers

bool NvxReadFloatField(const void* Record, const TNvxFieldPlace& Field, double& Value) {
  if (!FlagSaysPresent(Record, Field)) {
    Value = 0.0;
    return false;
  }
  Value = Field.Level == kNvxOemLevel ? static_cast<double>(ThvMemory::ReadReal48(Record, Field.Offset))
                                      : ThvMemory::ReadDouble(Record, Field.Offset);
  return true;
}

void NvxWriteFloatField(void* Record, const TNvxFieldPlace& Field, bool IsNull, double Value) {
  // The conversion to a 6-byte real can throw, so it must come before the flag is stored;
  // otherwise a failed write would change the null state.
  if (Field.Level == kNvxOemLevel)
    ThvMemory::WriteReal48(Record, Field.Offset, ThvMemory::DoubleToReal48(Value));
  else
    ThvMemory::WriteDouble(Record, Field.Offset, Value);
  StoreFlag(Record, Field, IsNull);
}

bool NvxReadSmallIntField(const void* Record, const TNvxFieldPlace& Field, int16_t& Value) {
  return ReadFixed(Record, Field, Value);
}

void NvxWriteSmallIntField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int16_t Value) {
  WriteFixed(Record, Field, IsNull, Value);
}

bool NvxReadIntegerField(const void* Record, const TNvxFieldPlace& Field, int32_t& Value) {
  return ReadFixed(Record, Field, Value);
}

void NvxWriteIntegerField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int32_t Value) {
  WriteFixed(Record, Field, IsNull, Value);
}

bool NvxReadInt64Field(const void* Record, const TNvxFieldPlace& Field, int64_t& Value) {
  return ReadFixed(Record, Field, Value);
}

void NvxWriteInt64Field(void* Record, const TNvxFieldPlace& Field, bool IsNull, int64_t Value) {
  WriteFixed(Record, Field, IsNull, Value);
}

bool NvxReadByteField(const void* Record, const TNvxFieldPlace& Field, uint8_t& Value) {
  return ReadFixed(Record, Field, Value);
}

void NvxWriteByteField(void* Record, const TNvxFieldPlace& Field, bool IsNull, uint8_t Value) {
  WriteFixed(Record, Field, IsNull, Value);
}

bool NvxReadEnumField(const void* Record, const TNvxFieldPlace& Field, uint8_t& Value) {
  // The byte must be read first, since the second test looks at the value just delivered.
  return NvxReadByteField(Record, Field, Value) && Value != 0;
}

bool NvxReadLinkField(const void* Record, const TNvxFieldPlace& Field, int32_t& Value) {
  Value = ThvMemory::ReadInteger(Record, Field.Offset);
  return !Field.HasNullFlag || Value != 0;
}

void NvxWriteLinkField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int32_t Value) {
  ThvMemory::WriteInteger(Record, Field.Offset, IsNull ? 0 : Value);
}

bool NvxReadGuidField(const void* Record, const TNvxFieldPlace& Field, ThvGuid& Value) {
  return ReadFixed(Record, Field, Value);
}

void NvxWriteGuidField(void* Record, const TNvxFieldPlace& Field, bool IsNull, const ThvGuid& Value) {
  WriteFixed(Record, Field, IsNull, Value);
}

// ---- times

bool NvxReadTimeField(const void* Record, const TNvxFieldPlace& Field, int64_t& Ticks) {
  if (!FlagSaysPresent(Record, Field)) {
    Ticks = 0;
    return false;
  }
  switch (NvxTimeFieldBytes(Field.Size)) {
    case 2:
      // The word is made signed before it is scaled: 0xFFFF means -1 minute, not 65535.
      Ticks = NvxMinutesToTicks(static_cast<int16_t>(ThvMemory::ReadWord(Record, Field.Offset)));
      break;
    case 4:
      Ticks = NvxMsToTicks(ThvMemory::ReadInteger(Record, Field.Offset));
      break;
    default:
      Ticks = ThvMemory::ReadInt64(Record, Field.Offset);
      break;
  }
  return true;
}

void NvxWriteTimeField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int64_t Ticks) {
  switch (NvxTimeFieldBytes(Field.Size)) {
    case 2:
      // A whole day fits the signed 16 bits: 23:59 is minute 1439, and 12:30:59 is stored as 750.
      ThvMemory::WriteWord(Record, Field.Offset, static_cast<uint16_t>(NvxTicksToMinutesInt(Ticks)));
      break;
    case 4:
      ThvMemory::WriteInteger(Record, Field.Offset, static_cast<int32_t>(NvxTicksToMs(Ticks)));
      break;
    default:
      ThvMemory::WriteInt64(Record, Field.Offset, Ticks);
      break;
  }
  StoreFlag(Record, Field, IsNull);
}

bool NvxReadTimeStampField(const void* Record, const TNvxFieldPlace& Field, TNvxTimeStampRec& Value) {
  if (!FlagSaysPresent(Record, Field)) {
    Value = TNvxTimeStampRec{};
    return false;
  }
  Value.Date = ThvMemory::ReadInteger(Record, Field.Offset);
  Value.Time = ThvMemory::ReadInteger(Record, Field.Offset + 4);
  // With a flag byte, an all-zero time stamp is a present value, as the flag has already decided.
  return Field.HasNullFlag || Value.Date != 0 || Value.Time != 0;
}

void NvxWriteTimeStampField(void* Record, const TNvxFieldPlace& Field, bool IsNull, const TNvxTimeStampRec& Value) {
  ThvMemory::WriteInteger(Record, Field.Offset, Value.Date);
  ThvMemory::WriteInteger(Record, Field.Offset + 4, Value.Time);
  StoreFlag(Record, Field, IsNull);
}
