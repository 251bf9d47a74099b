/*
 * Translates between the bytes of a .dbf head and TNvxDBaseHeader. To write, Fields is filled,
 * Layout derives sizes and offsets from it, and Encode then relies on those. Reading takes two
 * steps: NvxDBaseReadHeader gets the head size from the first 32 bytes, and with that many bytes
 * at hand NvxDBaseReadFields adds the descriptors. Input that cannot be accepted raises ETable.
 */
#include "api/external/NvxDBaseHeader.h"

#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"

namespace nvx::external {
namespace {

// Starts at the highest byte: 41 01 (hex) gives 0x0141, or 321. The cast to uint8_t keeps a byte
// of 0x80 or more from being sign-extended over the others. The caller checks the length first.
uint32_t ReadLE(std::string_view Bytes, size_t At, int Count) {
  uint32_t value = 0;
  for (int i = Count - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(Bytes[At + i]);
  return value;
}

// Overwrites bytes in place, so the string must already reach At + Count.
void WriteLE(std::string& Bytes, size_t At, uint32_t Value, int Count) {
  for (int i = 0; i < Count; ++i) Bytes[At + i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
}

[[noreturn]] void Damaged(const std::string& What) {
  throw ETable("The dBase file is damaged: " + What, NvxErr::ErrorReadingFile);
}

bool KnownType(char Type) noexcept {
  return Type == 'C' || Type == 'D' || Type == 'F' || Type == 'L' || Type == 'M' || Type == 'N';
}

} // namespace

// Lengths 10, 8 and 5 get offsets 1, 11 and 19, a record size of 24 and a head size of 32 + 96 + 1
// = 129. Call it again after any change to Fields, before Encode.
void TNvxDBaseHeader::Layout() {
  int32_t offset = 1;
  for (auto& field : Fields) {
    field.Offset = offset;
    offset += field.Length;
  }
  HeadSize = static_cast<uint16_t>(kNvxDBaseHeaderSize + kNvxDBaseDescriptorSize * Fields.size() + 1);
  RecordSize = static_cast<uint16_t>(offset);
}

std::string TNvxDBaseHeader::Encode() const {
  std::string head(HeadSize, '\0');
  head[0] = static_cast<char>(Version);
  head[1] = 90; // date of the last change: fixed
  head[2] = 6;
  head[3] = 26;
  WriteLE(head, 4, RecordCount, 4);
  WriteLE(head, 8, HeadSize, 2);
  WriteLE(head, 10, RecordSize, 2);
  for (size_t n = 0; n < Fields.size(); ++n) {
    const auto& field = Fields[n];
    const size_t at = kNvxDBaseHeaderSize + kNvxDBaseDescriptorSize * n;
    // Cutting at 10 leaves the eleventh byte NUL as terminator, and replacing as many bytes as are
    // inserted keeps the later ones in position.
    head.replace(at, std::min<size_t>(field.Name.size(), 10), field.Name.substr(0, 10));
    head[at + 11] = field.Type;
    WriteLE(head, at + 12, static_cast<uint32_t>(field.Offset), 4);
    head[at + 16] = static_cast<char>(field.Length);
    head[at + 17] = static_cast<char>(field.Decimals);
  }
  head[HeadSize - 1] = kNvxDBaseEndOfHead;
  return head;
}

TNvxDBaseHeader NvxDBaseReadHeader(std::string_view FirstBytes) {
  if (FirstBytes.size() < static_cast<size_t>(kNvxDBaseHeaderSize)) Damaged("no header");
  TNvxDBaseHeader header;
  header.Version = static_cast<uint8_t>(FirstBytes[0]);
  if (header.Version != kNvxDBase3 && !header.HasMemoFile())
    throw ETable("Unknown dBase version " + std::to_string(header.Version), NvxErr::UnknownDbaseVersion);
  header.RecordCount = ReadLE(FirstBytes, 4, 4);
  header.HeadSize = static_cast<uint16_t>(ReadLE(FirstBytes, 8, 2));
  header.RecordSize = static_cast<uint16_t>(ReadLE(FirstBytes, 10, 2));
  // The smallest head is the header and its end byte, 33 bytes, with no fields.
  if (header.HeadSize < kNvxDBaseHeaderSize + 1) Damaged("head size " + std::to_string(header.HeadSize));
  if (header.RecordSize < 1) Damaged("record size 0");
  return header;
}

void NvxDBaseReadFields(std::string_view Head, TNvxDBaseHeader& Header) {
  if (Head.size() < Header.HeadSize) Damaged("the head ends early");
  int32_t offset = 1;
  // A head size of 97 has room for descriptors at 32 and 64; at 96 a whole one no longer fits, so
  // the loop ends even without an end byte.
  for (size_t at = kNvxDBaseHeaderSize; at + kNvxDBaseDescriptorSize <= Header.HeadSize; at += kNvxDBaseDescriptorSize) {
    if (Head[at] == kNvxDBaseEndOfHead) break;
    TNvxDBaseField field;
    const std::string_view name = Head.substr(at, 11);
    field.Name = std::string(name.substr(0, name.find('\0')));
    field.Type = Head[at + 11];
    field.Length = static_cast<uint8_t>(Head[at + 16]);
    field.Decimals = static_cast<uint8_t>(Head[at + 17]);
    field.Offset = offset;
    if (!KnownType(field.Type))
      throw ETable("Unknown field type in table: " + std::string(1, field.Type), NvxErr::UnknownFieldType);
    offset += field.Length;
    // With a record size of 24, lengths 10, 8 and 5 end exactly at 24 and pass; a last length of 6
    // reaches 25 and is refused before the field is added.
    if (offset > Header.RecordSize) Damaged("the fields do not fit the record size");
    Header.Fields.push_back(std::move(field));
  }
}

} // namespace nvx::external
