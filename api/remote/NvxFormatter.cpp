/*
 * Encodes and decodes the fields of a remote message on one stream. Integers travel low byte
 * first; strings and blocks carry a 32-bit count in front, C strings end with a zero byte, and raw
 * bytes have no length at all. Nothing in the stream names a field, so reads must follow the order
 * and kinds of the writes. Writes pass through Put and reads through Take, which throws
 * ENvxRemoteMalformed before it would run past the end.
 */
#include "api/remote/NvxFormatter.h"

#include <algorithm>

#include "api/remote/NvxRemoteFailures.h"

namespace {

int32_t CountOf(size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) throw ENvxRemoteMalformed("Field too long for a message");
  return static_cast<int32_t>(Size);
}

} // namespace

void TNvxFormatter::Put(const void* Bytes, int32_t Count) {
  if (Count > 0) stream_.WriteBuffer(Bytes, Count);
}

void TNvxFormatter::WriteInt16(int16_t Value) { WriteWord(static_cast<uint16_t>(Value)); }

void TNvxFormatter::WriteWord(uint16_t Value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Put(bytes, 2);
}

void TNvxFormatter::WriteInt32(int32_t Value) {
  const auto value = static_cast<uint32_t>(Value);
  // Shifting the value makes the layout independent of the host's byte order: 0x01020304 goes out
  // as 04 03 02 01.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Put(bytes, 4);
}

void TNvxFormatter::WriteString(std::string_view Text) {
  WriteInt32(CountOf(Text.size()));
  Put(Text.data(), static_cast<int32_t>(Text.size()));
}

void TNvxFormatter::WriteWideString(std::u16string_view Text) {
  // The count is in UTF-16 units, not bytes: "ab" is written as 2 followed by four bytes.
  WriteInt32(CountOf(Text.size()));
  for (const char16_t unit : Text) WriteWord(unit);
}

void TNvxFormatter::WriteBlock(const void* Buffer, int32_t Length) {
  // A null buffer or negative length still writes a count of 0, so the reader finds the field.
  const int32_t length = Buffer != nullptr ? std::max(Length, 0) : 0;
  WriteInt32(length);
  Put(Buffer, length);
}

void TNvxFormatter::WriteCString(std::string_view Text) {
  // A zero byte inside Text would end the field early for ReadCText.
  Put(Text.data(), CountOf(Text.size()));
  const uint8_t zero = 0;
  Put(&zero, 1);
}

void TNvxFormatter::WriteBytes(const void* Buffer, int32_t Length) {
  if (Buffer != nullptr) Put(Buffer, Length);
}

int64_t TNvxFormatter::Remaining() {
  const int64_t position = stream_.Position();
  // A position past the end yields 0 and not a negative rest.
  return std::max<int64_t>(stream_.GetSize() - std::max<int64_t>(position, 0), 0);
}

void TNvxFormatter::Take(void* Bytes, int64_t Count) {
  if (Count <= 0) return;
  if (Count > Remaining()) throw ENvxRemoteMalformed(kNvxCannotRead);
  // A null target means skip: the position moves on as if the bytes had been read.
  if (Bytes == nullptr) {
    stream_.Seek(Count, platform::SeekOrigin::Current);
    return;
  }
  stream_.ReadBuffer(Bytes, static_cast<int32_t>(Count));
}

int16_t TNvxFormatter::ReadInt16() { return static_cast<int16_t>(ReadWord()); }

uint16_t TNvxFormatter::ReadWord() {
  uint8_t bytes[2];
  Take(bytes, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

int32_t TNvxFormatter::ReadInt32() {
  uint8_t bytes[4];
  Take(bytes, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

int32_t TNvxFormatter::ReadCount(int32_t UnitBytes) {
  const int32_t count = ReadInt32();
  if (count <= 0) return 0;
  // The count is checked before callers allocate or loop by it. The 64-bit product matters,
  // because a count of INT32_MAX times 2 would overflow 32 bits.
  if (static_cast<int64_t>(count) * UnitBytes > Remaining()) throw ENvxRemoteMalformed(kNvxCannotRead);
  return count;
}

int32_t TNvxFormatter::ReadString(char* Buffer, int32_t Capacity) {
  const int32_t count = ReadCount(1);
  const int32_t placed = Buffer != nullptr ? std::clamp(count, 0, std::max(Capacity, 0)) : 0;
  Take(Buffer, placed);
  // The part that does not fit is skipped so that the next field starts in the right place. With
  // count 10 and Capacity 4, four bytes are placed, six skipped and the zero goes to Buffer[4];
  // Buffer therefore needs room for Capacity + 1 characters.
  Take(nullptr, count - placed);
  if (Buffer != nullptr && Capacity >= 0) Buffer[placed] = '\0';
  return placed;
}

char16_t* TNvxFormatter::ReadWideString(char16_t* Buffer, int32_t Capacity) {
  const int32_t count = ReadCount(2);
  const int32_t placed = Buffer != nullptr ? std::clamp(count, 0, std::max(Capacity, 0)) : 0;
  for (int32_t i = 0; i < placed; ++i) Buffer[i] = static_cast<char16_t>(ReadWord());
  Take(nullptr, static_cast<int64_t>(count - placed) * 2);
  if (Buffer == nullptr || Capacity < 0) return Buffer;
  Buffer[placed] = u'\0';
  // The result points at the terminator, so a caller can append there.
  return Buffer + placed;
}

int32_t TNvxFormatter::ReadBlock(void* Buffer, int32_t Capacity) {
  const int32_t count = ReadCount(1);
  const int32_t placed = Buffer != nullptr ? std::clamp(count, 0, std::max(Capacity, 0)) : 0;
  Take(Buffer, placed);
  Take(nullptr, count - placed);
  return placed;
}

void TNvxFormatter::ReadBytes(void* Buffer, int32_t Count) { Take(Buffer, Count); }

std::string TNvxFormatter::ReadText() {
  std::string text(static_cast<size_t>(ReadCount(1)), '\0');
  Take(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

std::u16string TNvxFormatter::ReadWideText() {
  std::u16string text(static_cast<size_t>(ReadCount(2)), u'\0');
  for (char16_t& unit : text) unit = static_cast<char16_t>(ReadWord());
  return text;
}

std::vector<uint8_t> TNvxFormatter::ReadBlockBytes() {
  std::vector<uint8_t> bytes(static_cast<size_t>(ReadCount(1)));
  Take(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

std::string TNvxFormatter::ReadCText() {
  std::string text;
  for (;;) {
    uint8_t byte = 0;
    // Without a closing zero, Take throws at the end of the message, which also ends this loop.
    Take(&byte, 1);
    if (byte == 0) return text;
    text.push_back(static_cast<char>(byte));
  }
}
