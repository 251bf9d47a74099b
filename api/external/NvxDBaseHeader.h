#pragma once
// The head of a .dbf file: the 32-byte header, one 32-byte descriptor per
// field and the 0x0D that ends them (doc/formats/dbase.md). All integers
// little-endian.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvx::external {

// Version bytes.
inline constexpr uint8_t kNvxDBase3 = 0x03;
inline constexpr uint8_t kNvxDBase3Memo = 0x83;
inline constexpr uint8_t kNvxDBase4Memo = 0x8B;
inline constexpr uint8_t kNvxFoxProMemo = 0xF5;

inline constexpr int32_t kNvxDBaseHeaderSize = 32;
inline constexpr int32_t kNvxDBaseDescriptorSize = 32;
inline constexpr char kNvxDBaseEndOfHead = 0x0D;
inline constexpr char kNvxDBaseEndOfFile = 0x1A;

struct TNvxDBaseField {
  std::string Name;   // up to 10 characters, without the NUL padding
  char Type = 'C';    // C D F L M N
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  int32_t Offset = 0; // in the record, after the deletion flag (so from 1)
};

struct TNvxDBaseHeader {
  uint8_t Version = kNvxDBase3;
  uint32_t RecordCount = 0;
  uint16_t HeadSize = 0;   // header, descriptors and 0x0D
  uint16_t RecordSize = 0; // deletion flag and fields
  std::vector<TNvxDBaseField> Fields;

  bool HasMemoFile() const noexcept { return Version == kNvxDBase3Memo || Version == kNvxDBase4Memo || Version == kNvxFoxProMemo; }
  // Head and record sizes and the field offsets from the fields.
  void Layout();
  // The head as written: header, descriptors, 0x0D.
  std::string Encode() const;
};

// The version byte and head size of a file's first bytes; raises ETable
// (engine error 129) for a version we cannot read and engine error 2 for a
// file too short to hold a header.
TNvxDBaseHeader NvxDBaseReadHeader(std::string_view FirstBytes);
// The descriptors of a head read whole (Head holds HeadSize bytes): each
// field's offset comes from the lengths before it, so a field of length 0
// takes no room and the fields after it stay where they are. Raises ETable
// (engine error 2) when the fields do not fit the record size, and for a
// field type it does not know (engine error 144).
void NvxDBaseReadFields(std::string_view Head, TNvxDBaseHeader& Header);

} // namespace nvx::external
