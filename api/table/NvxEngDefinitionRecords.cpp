/*
 * Converts definition and information records to fixed-size byte blocks and back. Each record type
 * has a WriteTo that clears the block and places its fields at constant offsets, and a ReadFrom
 * that fills a new record from such a block. Texts and name lists go through the shared field
 * helpers, multi-byte numbers through ThvMemory, and single bytes directly. The offsets and field
 * widths are the contract between the two directions, so both must change together, along with
 * whatever else exchanges these blocks.
 */
#include "api/table/NvxEngDefinitionRecords.h"

#include <algorithm>

#include "api/frame/NvxEngFields.h"
#include "foundation/hvMemory.h"


using nvx::api::GetText;
using nvx::api::GetWideNameList;
using nvx::api::GetWideText;
using nvx::api::PutText;
using nvx::api::PutWideNameList;
using nvx::api::PutWideText;

void TNvxKeySpec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  // Clearing first gives bytes that no field covers a defined value, instead of what the caller's
  // buffer held before. It has to precede the field writes, which it would otherwise erase. The
  // other WriteTo methods follow the same order.
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  Bytes[kPrimaryOffset] = Primary ? 1 : 0;
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  PutText(Bytes.subspan(kColumnsOffset, kColumnsField), Columns);
}

TNvxKeySpec TNvxKeySpec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxKeySpec spec;
  // Any value other than 0 reads as true, while WriteTo stores exactly 1: a block holding 255 here
  // comes back as 1 after a round trip.
  spec.Primary = Bytes[kPrimaryOffset] != 0;
  spec.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  spec.Columns = GetText(Bytes.subspan(kColumnsOffset, kColumnsField));
  return spec;
}

void TNvxCheckSpec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  // kConditionChars counts UTF-16 units and subspan counts bytes, hence the factor 2; the name
  // field's width is already in bytes. ReadFrom must use the same doubled width.
  PutWideText(Bytes.subspan(kConditionOffset, 2 * kConditionChars), Condition);
}

TNvxCheckSpec TNvxCheckSpec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxCheckSpec spec;
  spec.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  spec.Condition = GetWideText(Bytes.subspan(kConditionOffset, 2 * kConditionChars));
  return spec;
}

void TNvxIntegrityRuleSpec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  PutText(Bytes.subspan(kParentTableOffset, kParentTableField), ParentTable);
  // Parent and child columns have separate offsets but share one width, so changing kColumnsField
  // resizes both fields, and the offsets have to leave room for that.
  PutText(Bytes.subspan(kParentColumnsOffset, kColumnsField), ParentColumns);
  PutText(Bytes.subspan(kChildColumnsOffset, kColumnsField), ChildColumns);
  // The update action is stored at two offsets with the same value. ReadFrom looks only at this
  // one, so in a block where the two differ, the word at kUpdateActionOffset has no effect on the
  // record.
  ThvMemory::WriteWord(Bytes.data(), kUpdateActionReadOffset, static_cast<uint16_t>(UpdateAction));
  ThvMemory::WriteWord(Bytes.data(), kUpdateActionOffset, static_cast<uint16_t>(UpdateAction));
  ThvMemory::WriteWord(Bytes.data(), kDeleteActionOffset, static_cast<uint16_t>(DeleteAction));
}

TNvxIntegrityRuleSpec TNvxIntegrityRuleSpec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxIntegrityRuleSpec spec;
  spec.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  spec.ParentTable = GetText(Bytes.subspan(kParentTableOffset, kParentTableField));
  spec.ParentColumns = GetText(Bytes.subspan(kParentColumnsOffset, kColumnsField));
  spec.ChildColumns = GetText(Bytes.subspan(kChildColumnsOffset, kColumnsField));
  spec.UpdateAction = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kUpdateActionOffset));
  // The word is unsigned in the block and signed in the record; the casts keep the bits. An action
  // of -1 is written as 65535 and read back as -1.
  spec.DeleteAction = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kDeleteActionOffset));
  return spec;
}

void TNvxTableSpec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  // Level goes through the same signed-to-word cast as the actions of an integrity rule, so a
  // negative level survives the round trip too.
  ThvMemory::WriteWord(Bytes.data(), kLevelOffset, static_cast<uint16_t>(Level));
  PutText(Bytes.subspan(kLanguageDriverOffset, kLanguageDriverField), LanguageDriver);
  Bytes[kEncryptionOffset] = Encryption;
  ThvMemory::WriteInteger(Bytes.data(), kCapacityOffset, Capacity);
}

TNvxTableSpec TNvxTableSpec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxTableSpec spec;
  spec.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  spec.Level = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kLevelOffset));
  spec.LanguageDriver = GetText(Bytes.subspan(kLanguageDriverOffset, kLanguageDriverField));
  // Taken over as a raw byte, not reduced to 0 or 1 as the primary flag of a key is, so different
  // values stay distinct.
  spec.Encryption = Bytes[kEncryptionOffset];
  spec.Capacity = ThvMemory::ReadInteger(Bytes.data(), kCapacityOffset);
  return spec;
}

void TNvxTableInfoRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  // The count is unsigned in the record but passes through a signed 32-bit write. The bits are
  // kept: 3000000000 is handed over as -1294967296, and the cast in ReadFrom turns it back into
  // 3000000000.
  ThvMemory::WriteInteger(Bytes.data(), kRecordCountOffset, static_cast<int32_t>(RecordCount));
  ThvMemory::WriteWord(Bytes.data(), kColumnCountOffset, static_cast<uint16_t>(ColumnCount));
  ThvMemory::WriteWord(Bytes.data(), kRecordSizeOffset, static_cast<uint16_t>(RecordSize));
  ThvMemory::WriteInteger(Bytes.data(), kDataKbOffset, DataKb);
  ThvMemory::WriteInteger(Bytes.data(), kTotalKbOffset, TotalKb);
  // State and BlobIntact are copied as plain bytes in both directions; values other than 0 and 1
  // pass unchanged.
  Bytes[kStateOffset] = State;
  Bytes[kBlobIntactOffset] = BlobIntact;
}

TNvxTableInfoRec TNvxTableInfoRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxTableInfoRec info;
  info.RecordCount = static_cast<uint32_t>(ThvMemory::ReadInteger(Bytes.data(), kRecordCountOffset));
  // Both 16-bit figures come back signed, so a stored word above 32767 appears negative: 40000
  // reads as -25536.
  info.ColumnCount = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kColumnCountOffset));
  info.RecordSize = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kRecordSizeOffset));
  info.DataKb = ThvMemory::ReadInteger(Bytes.data(), kDataKbOffset);
  info.TotalKb = ThvMemory::ReadInteger(Bytes.data(), kTotalKbOffset);
  info.State = Bytes[kStateOffset];
  info.BlobIntact = Bytes[kBlobIntactOffset];
  return info;
}

void TNvxIndexInfoRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  ThvMemory::WriteWord(Bytes.data(), kKeyLengthOffset, static_cast<uint16_t>(KeyLength));
  ThvMemory::WriteWord(Bytes.data(), kFigure1Offset, static_cast<uint16_t>(Figure1));
  ThvMemory::WriteWord(Bytes.data(), kFigure2Offset, static_cast<uint16_t>(Figure2));
  // This capacity takes 8 bytes, unlike the 4-byte Capacity of TNvxTableSpec. The read must stay
  // 64-bit as well, or the upper half would be lost.
  ThvMemory::WriteInt64(Bytes.data(), kCapacityOffset, Capacity);
  ThvMemory::WriteInteger(Bytes.data(), kFigure3Offset, Figure3);
}

TNvxIndexInfoRec TNvxIndexInfoRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxIndexInfoRec info;
  info.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  info.KeyLength = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kKeyLengthOffset));
  info.Figure1 = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kFigure1Offset));
  info.Figure2 = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kFigure2Offset));
  info.Capacity = ThvMemory::ReadInt64(Bytes.data(), kCapacityOffset);
  // A 32-bit figure, while Figure1 and Figure2 are 16-bit words; the widths must match those in
  // WriteTo.
  info.Figure3 = ThvMemory::ReadInteger(Bytes.data(), kFigure3Offset);
  return info;
}

void TNvxFulltextIndexRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  PutText(Bytes.subspan(kDefinitionOffset, kDefinitionField), Definition);
  // The three texts have a width constant each, so one field can grow without resizing the others,
  // as long as the offsets after it move along.
  PutText(Bytes.subspan(kDictionaryOffset, kDictionaryField), Dictionary);
}

TNvxFulltextIndexRec TNvxFulltextIndexRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxFulltextIndexRec record;
  record.Name = GetText(Bytes.subspan(kNameOffset, kNameField));
  record.Definition = GetText(Bytes.subspan(kDefinitionOffset, kDefinitionField));
  record.Dictionary = GetText(Bytes.subspan(kDictionaryOffset, kDictionaryField));
  return record;
}

void TNvxRelationSpec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  // The widths in this record are byte counts passed to subspan unchanged, so a wide text has room
  // for half as many UTF-16 units: a width of 64 would hold at most 32.
  PutWideText(Bytes.subspan(kPartnerOffset, kPartnerField), Partner);
  PutWideText(Bytes.subspan(kColumnOffset, kColumnField), Column);
  // Several names share this one field, so it needs the list form of the helper; ReadFrom has to
  // use the matching list reader, not GetWideText.
  PutWideNameList(Bytes.subspan(kColumnListOffset, kColumnListField), Columns);
  PutWideText(Bytes.subspan(kFirstTextOffset, kTextField), FirstText);
  PutWideText(Bytes.subspan(kSecondTextOffset, kTextField), SecondText);
  Bytes[kFlagOffset] = Flag;
  PutWideText(Bytes.subspan(kExtraColumnOffset, kExtraColumnField), ExtraColumn);
  ThvMemory::WriteInteger(Bytes.data(), static_cast<int32_t>(kFirstNumberOffset), FirstNumber);
  ThvMemory::WriteInteger(Bytes.data(), static_cast<int32_t>(kSecondNumberOffset), SecondNumber);
  // Copies as many bytes as Options has elements, while ReadFrom copies kOptionCount. The two
  // counts must be equal, or the write would run into the neighbouring field or leave options out.
  std::copy(Options.begin(), Options.end(), Bytes.begin() + kOptionsOffset);
  // Results lie one after another, 4 bytes each: the one with index 2 starts at kResultsOffset +
  // 8. Raising kResultCount therefore needs 4 more bytes in the block for each added result.
  for (size_t i = 0; i < kResultCount; ++i)
    ThvMemory::WriteInteger(Bytes.data(), static_cast<int32_t>(kResultsOffset + 4 * i), Results[i]);
}

TNvxRelationSpec TNvxRelationSpec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxRelationSpec spec;
  spec.Partner = GetWideText(Bytes.subspan(kPartnerOffset, kPartnerField));
  spec.Column = GetWideText(Bytes.subspan(kColumnOffset, kColumnField));
  spec.Columns = GetWideNameList(Bytes.subspan(kColumnListOffset, kColumnListField));
  spec.FirstText = GetWideText(Bytes.subspan(kFirstTextOffset, kTextField));
  spec.SecondText = GetWideText(Bytes.subspan(kSecondTextOffset, kTextField));
  spec.Flag = Bytes[kFlagOffset];
  spec.ExtraColumn = GetWideText(Bytes.subspan(kExtraColumnOffset, kExtraColumnField));
  spec.FirstNumber = ThvMemory::ReadInteger(Bytes.data(), static_cast<int32_t>(kFirstNumberOffset));
  spec.SecondNumber = ThvMemory::ReadInteger(Bytes.data(), static_cast<int32_t>(kSecondNumberOffset));
  // Reads exactly kOptionCount bytes into the array of the new record, which must have at least
  // that many elements.
  std::copy_n(Bytes.begin() + kOptionsOffset, kOptionCount, spec.Options.begin());
  for (size_t i = 0; i < kResultCount; ++i)
    spec.Results[i] = ThvMemory::ReadInteger(Bytes.data(), static_cast<int32_t>(kResultsOffset + 4 * i));
  return spec;
}
