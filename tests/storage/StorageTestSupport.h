#pragma once
// Helpers of the storage tests: columns made as the engine makes them, a value
// of any column type, its trip through the field codec, and the numbers in a
// file's raw bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "foundation/hvMemory.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxFieldCodec.h"

namespace nvxtest {

using Bytes = std::vector<uint8_t>;

// The 32-bit number at an offset of raw bytes, and one written there.
inline int32_t IntAt(const Bytes& bytes, size_t offset) {
  return ThvMemory::ReadInteger(bytes.data(), static_cast<int32_t>(offset));
}
inline void PutInt(Bytes& bytes, size_t offset, int32_t value) {
  ThvMemory::WriteInteger(bytes.data(), static_cast<int32_t>(offset), value);
}

// Column types (no pseudo-columns), in code order.
inline const std::vector<int16_t>& ColumnTypes() {
  static const std::vector<int16_t> types = [] {
    std::vector<int16_t> all;
    for (int16_t type = 0; type <= kNvxLastColumnType; ++type)
      if (NvxTypeFacts(type).IsColumn) all.push_back(type);
    return all;
  }();
  return types;
}

// A column as a table of Level gets it: Length is the character count of
// string and WideString columns, the precision of Time and Float columns.
inline TColumnDefinition MakeColumn(const std::string& name, int16_t type, int16_t level, int32_t length = 20,
                                    bool nullable = false) {
  TColumnDefinition column;
  column.Mark = 1;
  column.Name = name;
  column.TypeCode = static_cast<uint8_t>(type);
  const bool flagByte = nullable && NvxTypeGetsNullFlag(type, level);
  if (nullable && NvxTypeAllowsNullFlag(type, level)) column.Flags |= kNvxColNullable;
  if (flagByte) column.Flags |= kNvxColNullFlag;
  column.Precision = 2;
  if (type == ctString || type == ctWideString) column.Precision = static_cast<int16_t>(std::min(length, 40));
  if (type == ctTime) column.Precision = static_cast<int16_t>(length);
  if (type == ctRecordId) column.Precision = 10;
  if (type == ctLink) column.Precision = 1;
  if (type == ctRelation) column.Precision = 0;
  if (type == ctEnum) {
    column.EnumValues = u"rot\ngr\u00FCn\nblau";
    column.Precision = 3;
  }
  if (type == ctLink || type == ctRelation) column.LinkTarget = "Kunden";
  column.SizeLessOne = NvxNewColumnSizeLessOne(type, level, length, column.Precision, flagByte);
  return column;
}

// A table definition with its record size and offsets.
inline void Lay(TNvxTableHeader& header) {
  int32_t size = 0;
  for (size_t i = 0; i < header.Columns.size(); ++i) {
    header.Columns[i].Ordinal = static_cast<uint8_t>(i + 1);
    size += header.Columns[i].FieldSize();
  }
  header.RecordSize = static_cast<uint16_t>(size);
  header.FieldOffsets = NvxFieldOffsets(header.Columns);
}

struct NoValue {
  bool operator==(const NoValue&) const = default;
};
using FieldValue = std::variant<NoValue, std::string, char, std::u16string, double, int16_t, int32_t, int64_t,
                                uint8_t, ThvGuid, TNvxTimeStampRec>;

inline std::ostream& operator<<(std::ostream& out, const FieldValue& value) {
  return out << "value of kind " << value.index();
}

// A value of the type that survives its field: whole minutes in a 2-byte time,
// whole milliseconds in a 4-byte one, numbers a 6-byte real holds exactly.
inline FieldValue SampleValue(const TColumnDefinition& column) {
  switch (column.TypeCode) {
    case ctChar:
      return '\xC4'; // A with diaeresis: OEM 142 at level 1
    case ctString:
      return std::string("M\xFCller & S\xF6hne").substr(0, static_cast<size_t>(NvxColumnMaxChars(column)));
    case ctSmallInt:
      return int16_t{-12345};
    case ctFloat:
      return -1234.5625;
    case ctByte:
      return uint8_t{200};
    case ctBoolean:
      return uint8_t{1};
    case ctEnum:
      return uint8_t{3};
    case ctDate:
      return int32_t{(2024 << 9) | (2 << 5) | 29};
    case ctMemo:
    case ctBlob:
    case ctWideMemo:
      return int32_t{77};
    case ctRecordId:
      return int32_t{42};
    case ctLink:
      return int32_t{7};
    case ctLongInt:
      return int32_t{-2000000000};
    case ctTime: {
      const int64_t minutes = (13 * 60 + 45) * int64_t{600'000'000};
      return NvxTimeFieldBytes(column.FieldSize()) == 2 ? minutes : minutes + 12'345 * int64_t{10'000};
    }
    case ctTimeStamp:
      return TNvxTimeStampRec{(1999 << 9) | (12 << 5) | 31, 86'399'999};
    case ctWideString:
      return std::u16string(u"Gr\u00FC\u00DFe \u2713 \u65E5").substr(0, static_cast<size_t>(NvxColumnMaxChars(column)));
    case ctHugeInt:
      return int64_t{-9'000'000'000'000'000'000};
    case ctGuid:
      return ThvGuid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    default:
      return NoValue{};
  }
}

// Writes a value with the codec routine of the column type's field form.
inline void WriteField(void* buffer, int32_t offset, const TColumnDefinition& column, int16_t level, bool isNull,
                       const FieldValue& value) {
  const TNvxFieldPlace place{offset, column.FieldSize(), level, column.HasNullFlag()};
  switch (NvxTypeFacts(column.TypeCode).Form) {
    case TNvxFieldForm::Char:
      return NvxWriteCharField(buffer, place, isNull, std::get<char>(value));
    case TNvxFieldForm::String:
      return NvxWriteStringField(buffer, place, isNull, std::get<std::string>(value));
    case TNvxFieldForm::SmallInt:
      return NvxWriteSmallIntField(buffer, place, isNull, std::get<int16_t>(value));
    case TNvxFieldForm::Float:
      return NvxWriteFloatField(buffer, place, isNull, std::get<double>(value));
    case TNvxFieldForm::Byte:
    case TNvxFieldForm::Enum:
      return NvxWriteByteField(buffer, place, isNull, std::get<uint8_t>(value));
    case TNvxFieldForm::Integer:
      return NvxWriteIntegerField(buffer, place, isNull, std::get<int32_t>(value));
    case TNvxFieldForm::Link:
      return NvxWriteLinkField(buffer, place, isNull, std::get<int32_t>(value));
    case TNvxFieldForm::Time:
      return NvxWriteTimeField(buffer, place, isNull, std::get<int64_t>(value));
    case TNvxFieldForm::TimeStamp:
      return NvxWriteTimeStampField(buffer, place, isNull, std::get<TNvxTimeStampRec>(value));
    case TNvxFieldForm::WideString:
      return NvxWriteWideStringField(buffer, place, isNull, std::get<std::u16string>(value));
    case TNvxFieldForm::Int64:
      return NvxWriteInt64Field(buffer, place, isNull, std::get<int64_t>(value));
    case TNvxFieldForm::Guid:
      return NvxWriteGuidField(buffer, place, isNull, std::get<ThvGuid>(value));
    case TNvxFieldForm::None:
      return;
  }
}

// Reads a value with the codec routine of the column type's field form;
// returns whether one is present. A Link column is read with "zero is no
// link".
inline bool ReadField(const void* buffer, int32_t offset, const TColumnDefinition& column, int16_t level,
                      FieldValue& value) {
  const TNvxFieldPlace place{offset, column.FieldSize(), level, column.HasNullFlag()};
  auto read = [&]<typename T>(bool (*reader)(const void*, const TNvxFieldPlace&, T&), TNvxFieldPlace at) {
    T v{};
    const bool present = reader(buffer, at, v);
    value = v;
    return present;
  };
  switch (NvxTypeFacts(column.TypeCode).Form) {
    case TNvxFieldForm::Char:
      return read(NvxReadCharField, place);
    case TNvxFieldForm::String:
      return read(NvxReadStringField, place);
    case TNvxFieldForm::SmallInt:
      return read(NvxReadSmallIntField, place);
    case TNvxFieldForm::Float:
      return read(NvxReadFloatField, place);
    case TNvxFieldForm::Byte:
      return read(NvxReadByteField, place);
    case TNvxFieldForm::Enum:
      return read(NvxReadEnumField, place);
    case TNvxFieldForm::Integer:
      return read(NvxReadIntegerField, place);
    case TNvxFieldForm::Link:
      return read(NvxReadLinkField, TNvxFieldPlace{offset, place.Size, level, true});
    case TNvxFieldForm::Time:
      return read(NvxReadTimeField, place);
    case TNvxFieldForm::TimeStamp:
      return read(NvxReadTimeStampField, place);
    case TNvxFieldForm::WideString:
      return read(NvxReadWideStringField, place);
    case TNvxFieldForm::Int64:
      return read(NvxReadInt64Field, place);
    case TNvxFieldForm::Guid:
      return read(NvxReadGuidField, place);
    case TNvxFieldForm::None:
      break;
  }
  value = NoValue{};
  return false;
}

// A table of every column type the level allows, with the things a header
// keeps beside the columns: nullable columns, a calculation, a value range,
// enumeration values, link targets and attributes, index names, keys,
// constraints, a record-key display description and a counter.
inline TNvxTableHeader FullHeader(int16_t level, TNvxEncryptionMethod kind = temNone) {
  TNvxTableHeader header;
  header.Level = level;
  header.Kind = kind;
  header.Counter = 1234;
  header.Capacity = level >= 4 ? 5'000'000 : kNvxDefaultCapacity;
  if (level >= 3) header.CollationName = "DEU";
  header.IndexNames = {"KUNDEN.IND", "KUNDEN.IN1", "KUNDEN.IN2"};
  for (int16_t type : ColumnTypes()) {
    if (NvxTypeMinLevel(type) > level) continue;
    TColumnDefinition column = MakeColumn("Col" + std::to_string(type), type, level, type == ctTime ? 3 : 30,
                                          type % 3 == 0);
    if (type == ctString || type == ctMemo) column.TextAttribute = "Attr" + std::to_string(type);
    if (type == ctLink && level <= 2) column.LinkAttributes = {1, 2, 3, 1000};
    header.Columns.push_back(std::move(column));
  }
  for (TColumnDefinition& column : header.Columns) {
    if (column.TypeCode == ctSmallInt) {
      column.Calculation = u"Col16 + 1";
      column.Flags |= kNvxColCalculation;
    }
    if (column.TypeCode == ctFloat) {
      column.Flags |= kNvxColRange;
      header.Ranges.push_back({static_cast<int16_t>(&column - header.Columns.data() + 1), -2.5, 1024.0});
    }
  }
  Lay(header);
  header.IdDisplayDesc = NvxIdDisplayDescFromNames(header.Columns, u"Col1,Col6");
  if (level >= 4) {
    header.Constraints.push_back({"Positiv", u"Col2 > 0", level == 5 ? u"dritter" : u""});
    header.IndexNames.push_back("KUNDEN.IN3");
  }
  return header;
}

// The key lists a FullHeader of level 4 or 5 goes with.
inline void FullKeys(int16_t level, TNvxNamedDefs& candidateKeys, TNvxNamedDefs& foreignKeys) {
  if (level < 4) return;
  candidateKeys.Add(std::make_unique<TNvxCandidateKeyDef>("PK", true, "Col2,Col4"));
  candidateKeys.Add(std::make_unique<TNvxCandidateKeyDef>("UQ", false, "Col6"));
  foreignKeys.Add(std::make_unique<TNvxForeignKeyDef>("FK", "Col10", "Kunden", "Nr", kNvxActionCascade, kNvxActionNone));
}

// A header written and read back through a buffer holding it and Records.
struct ReadBack {
  TNvxTableHeader Header;
  TNvxNamedDefs CandidateKeys;
  TNvxNamedDefs ForeignKeys;
  std::unique_ptr<TNvxEncryption> Encryption;
};

inline std::vector<uint8_t> BuildBytes(const TNvxTableHeader& header, const std::u16string& password,
                                       std::vector<uint8_t>* companion = nullptr) {
  TNvxNamedDefs candidateKeys, foreignKeys;
  FullKeys(header.Level, candidateKeys, foreignKeys);
  TNvxHeaderWriteOptions options;
  options.FileName = "Kunden.dat";
  options.Password = password;
  TNvxHeaderImage image = NvxBuildTableHeader(header, options, candidateKeys, foreignKeys);
  if (companion) *companion = image.Companion;
  return std::move(image.Bytes);
}

inline void ReadBytes(const std::vector<uint8_t>& bytes, const std::u16string& password, ReadBack& out,
                      const std::string& fileName = "Kunden.dat",
                      std::optional<std::vector<uint8_t>> companion = std::nullopt) {
  TNvxBufferHeaderSource source(bytes.data(), bytes.size());
  TNvxHeaderReadOptions options;
  options.FileName = fileName;
  options.Password = password;
  options.ReadCompanion = [companion]() { return companion; };
  out.Encryption = NvxReadTableHeader(source, options, out.Header, out.CandidateKeys, out.ForeignKeys);
}

// The engine error a read raises, 0 when it succeeds.
inline int32_t ReadError(const std::vector<uint8_t>& bytes, const std::u16string& password = u"",
                         std::u16string* description = nullptr) {
  ReadBack out;
  try {
    ReadBytes(bytes, password, out);
    return 0;
  } catch (const ENvxEngine& e) {
    if (description) *description = e.Description();
    return e.Code();
  }
}

} // namespace nvxtest
