#pragma once
// TNvxFormatter: the typed writer and reader of the fields of a message
// (doc/formats/remote-messages.md), over a memory stream it does not own, at
// the stream's position.
//
// Every read checks its bytes against the stream's end first: a field that
// reaches past it raises ENvxRemoteMalformed ("Cannot read") before anything is
// placed or allocated. A text, wide text or block read with a capacity places
// at most that much and skips the rest of the field, so the next field is
// read where it begins.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvUtils.h"

class TNvxFormatter {
public:
  explicit TNvxFormatter(ThvMemoryStream& Stream) noexcept : stream_(Stream) {}

  // ---- writing (appends at the position)
  void WriteInt16(int16_t Value);
  void WriteWord(uint16_t Value);
  void WriteInt32(int32_t Value);
  // A flag or byte field: an int16 of 1/0, or of the value's low 8 bits.
  void WriteFlag(bool Value) { WriteInt16(Value ? 1 : 0); }
  void WriteByte(uint8_t Value) { WriteInt16(Value); }
  // A text field: the count and the bytes, no terminator.
  void WriteString(std::string_view Text);
  // A wide-text field: the count of UTF-16 units and the units.
  void WriteWideString(std::u16string_view Text);
  void WriteBlock(const void* Buffer, int32_t Length);
  // A C-text field: the bytes and one zero byte.
  void WriteCString(std::string_view Text);
  void WriteBytes(const void* Buffer, int32_t Length);

  // ---- reading (consumes from the position)
  int16_t ReadInt16();
  uint16_t ReadWord();
  int32_t ReadInt32();
  bool ReadFlag() { return ReadInt16() != 0; }
  // min(n, Capacity) bytes and a zero (Capacity + 1 bytes at most): the count placed.
  int32_t ReadString(char* Buffer, int32_t Capacity);
  // min(n, Capacity) units and a zero unit: the position of the zero.
  char16_t* ReadWideString(char16_t* Buffer, int32_t Capacity);
  // min(n, Capacity) bytes, no terminator: the count placed.
  int32_t ReadBlock(void* Buffer, int32_t Capacity);
  // Exactly Count bytes; Count <= 0 reads nothing.
  void ReadBytes(void* Buffer, int32_t Count);

  // Whole fields, for the server side: bounded by the message itself.
  std::string ReadText();
  std::u16string ReadWideText();
  std::vector<uint8_t> ReadBlockBytes();
  // A C-text field: the bytes up to its zero; "Cannot read" when the
  // message ends before one.
  std::string ReadCText();

  // The bytes between the position and the end.
  int64_t Remaining();

private:
  void Put(const void* Bytes, int32_t Count);
  // Consumes Count bytes into Bytes (null: skips them); "Cannot read" past the end.
  void Take(void* Bytes, int64_t Count);
  // A field's count; a negative one is an empty field. "Cannot read" when
  // UnitBytes * count reaches past the end.
  int32_t ReadCount(int32_t UnitBytes);

  ThvMemoryStream& stream_;
};
