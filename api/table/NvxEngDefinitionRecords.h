#pragma once
// The fixed-layout records the table functions exchange: key, check and
// foreign-key definitions, table properties, table and index information,
// full-text index descriptions, n:m relation definitions.
// (The column definition, TNvxColumnInfoRec, lives with the relation's
// columns in storage/NvxRelationColumns.h.) All are packed little-endian
// blocks; texts are NUL-terminated in fixed fields, 8-bit (code page 1252)
// unless a field is marked wide (UTF-16). Each record reads and writes its
// block with explicit byte helpers, never by copying a struct.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Records of one kind as one block of their fixed size each, as the table
// functions take lists of them.
template <class TRecord>
std::vector<uint8_t> NvxRecordBlocks(const std::vector<TRecord>& Records) {
  std::vector<uint8_t> bytes(Records.size() * TRecord::kSize);
  for (size_t i = 0; i < Records.size(); ++i)
    Records[i].WriteTo(std::span<uint8_t, TRecord::kSize>(bytes.data() + i * TRecord::kSize, TRecord::kSize));
  return bytes;
}

// A unique or primary key of a new table; 298 bytes.
struct TNvxKeySpec {
  static constexpr size_t kSize = 298;
  static constexpr size_t kPrimaryOffset = 0;
  static constexpr size_t kNameOffset = 1;
  static constexpr size_t kNameField = 41;
  static constexpr size_t kColumnsOffset = 42;
  static constexpr size_t kColumnsField = 256;

  bool Primary = false;
  std::string Name;
  // The key's columns, separated by ",".
  std::string Columns;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxKeySpec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// A check constraint; 556 bytes. Bytes 0 and 1 are not read.
struct TNvxCheckSpec {
  static constexpr size_t kSize = 556;
  static constexpr size_t kNameOffset = 2;
  static constexpr size_t kNameField = 41;
  static constexpr size_t kConditionOffset = 44;
  static constexpr size_t kConditionChars = 256; // wide

  std::string Name;
  std::u16string Condition;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxCheckSpec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// A foreign key; 604 bytes. Actions: 0 reject, 3 cascade.
struct TNvxIntegrityRuleSpec {
  static constexpr size_t kSize = 604;
  static constexpr size_t kNameOffset = 0;
  static constexpr size_t kNameField = 41;
  static constexpr size_t kParentTableOffset = 41;
  static constexpr size_t kParentTableField = 45;
  static constexpr size_t kParentColumnsOffset = 86;
  static constexpr size_t kColumnsField = 256;
  static constexpr size_t kChildColumnsOffset = 342;
  // The update action as read back stands twice; creating reads the second.
  static constexpr size_t kUpdateActionReadOffset = 598;
  static constexpr size_t kUpdateActionOffset = 600;
  static constexpr size_t kDeleteActionOffset = 602;

  std::string Name;
  std::string ParentTable;
  std::string ParentColumns;
  std::string ChildColumns;
  int16_t UpdateAction = 0;
  int16_t DeleteAction = 0;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxIntegrityRuleSpec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// A table's properties; 268 bytes.
struct TNvxTableSpec {
  static constexpr size_t kSize = 268;
  static constexpr size_t kNameOffset = 0;
  static constexpr size_t kNameField = 256;
  static constexpr size_t kLevelOffset = 256;
  static constexpr size_t kLanguageDriverOffset = 258;
  static constexpr size_t kLanguageDriverField = 4;
  static constexpr size_t kEncryptionOffset = 262;
  static constexpr size_t kCapacityOffset = 264;

  // The table's name on creation; the data file's full path as read back.
  std::string Name;
  int16_t Level = 5;
  // Three characters; empty or "*" for the built-in collation.
  std::string LanguageDriver;
  // 0: the database's own password; else the data file's encryption kind.
  uint8_t Encryption = 0;
  int32_t Capacity = 0;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxTableSpec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// A table's sizes; 20 bytes.
struct TNvxTableInfoRec {
  static constexpr size_t kSize = 20;
  static constexpr size_t kRecordCountOffset = 0;
  static constexpr size_t kColumnCountOffset = 4;
  static constexpr size_t kRecordSizeOffset = 6;
  static constexpr size_t kDataKbOffset = 8;
  static constexpr size_t kTotalKbOffset = 12;
  static constexpr size_t kStateOffset = 16;
  static constexpr size_t kBlobIntactOffset = 17;

  uint32_t RecordCount = 0;
  int16_t ColumnCount = 0;
  int16_t RecordSize = 0;
  int32_t DataKb = 0;
  int32_t TotalKb = 0;
  uint8_t State = 0;
  uint8_t BlobIntact = 1;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxTableInfoRec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// One index; 162 bytes, all zero when the index does not exist.
struct TNvxIndexInfoRec {
  static constexpr size_t kSize = 162;
  static constexpr size_t kNameOffset = 0;
  static constexpr size_t kNameField = 144;
  static constexpr size_t kKeyLengthOffset = 144;
  static constexpr size_t kFigure1Offset = 146;
  static constexpr size_t kFigure2Offset = 148;
  static constexpr size_t kCapacityOffset = 150;
  static constexpr size_t kFigure3Offset = 158;

  std::string Name;
  int16_t KeyLength = 0;
  int16_t Figure1 = 0;
  int16_t Figure2 = 0;
  int64_t Capacity = 0;
  int32_t Figure3 = 0;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxIndexInfoRec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// A full-text index as described back; 1106 bytes.
struct TNvxFulltextIndexRec {
  static constexpr size_t kSize = 1106;
  static constexpr size_t kNameOffset = 0;
  static constexpr size_t kNameField = 41;
  static constexpr size_t kDefinitionOffset = 41;
  static constexpr size_t kDefinitionField = 1024;
  static constexpr size_t kDictionaryOffset = 1065;
  static constexpr size_t kDictionaryField = 41;

  std::string Name;
  // The indexed columns, separated by ",".
  std::string Definition;
  // The table holding the index's keywords.
  std::string Dictionary;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxFulltextIndexRec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};

// An n:m relation over a keyword table (below level 4: the word index of a
// relation column); 1820 bytes, texts wide. The engine fills the three
// results.
struct TNvxRelationSpec {
  static constexpr size_t kSize = 1820;
  static constexpr size_t kPartnerOffset = 0;
  static constexpr size_t kPartnerField = 90;
  static constexpr size_t kColumnOffset = 90;
  static constexpr size_t kColumnField = 82;
  static constexpr size_t kColumnListOffset = 172;
  static constexpr size_t kColumnListField = 512;
  static constexpr size_t kFirstTextOffset = 684;
  static constexpr size_t kSecondTextOffset = 1196;
  static constexpr size_t kTextField = 512;
  static constexpr size_t kFlagOffset = 1708;
  static constexpr size_t kExtraColumnOffset = 1710;
  static constexpr size_t kExtraColumnField = 82;
  static constexpr size_t kFirstNumberOffset = 1792;
  static constexpr size_t kSecondNumberOffset = 1796;
  static constexpr size_t kOptionsOffset = 1800;
  static constexpr size_t kOptionCount = 5;
  static constexpr size_t kResultsOffset = 1808;
  static constexpr size_t kResultCount = 3;

  // The keyword table.
  std::u16string Partner;
  // The relation column of the table whose relation table links the two.
  std::u16string Column;
  // The indexed columns as the language writes them ("$Titel").
  std::vector<std::u16string> Columns;
  // The characters that count as word characters besides letters.
  std::u16string FirstText;
  // The stop-word file.
  std::u16string SecondText;
  uint8_t Flag = 0;
  std::u16string ExtraColumn;
  // The frequency limit (a word held by that many records or more is left
  // out; 0 none), and a second number kept for a server.
  int32_t FirstNumber = 0;
  int32_t SecondNumber = 0;
  std::array<uint8_t, kOptionCount> Options{};
  // The build's result, the table's and the keyword table's record counts.
  std::array<int32_t, kResultCount> Results{};

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxRelationSpec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};
