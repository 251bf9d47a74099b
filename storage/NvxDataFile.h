#pragma once
// The table data file format: the header that describes a table (level, record
// count, record size, columns, index names, keys, constraints, protection) and
// the rules that go with each of the five table levels. The byte layout is in
// doc/formats/table-data-file.md; the constants below are the ones it quotes.
//
// The header reader and writer work on bytes, not on files: the data file
// object that opens, creates and changes table files (records, record count,
// auto-number counter, index list) reads the header through a
// TNvxHeaderSource over its storage and writes the image that
// NvxBuildTableHeader returns. Both raise ENvxEngine:
//   134 a level above 5, or a header that is truncated, implausible or damaged
//       (with the file name as argument);
//   124 a level 1 to 4 memo column of an outdated form;
//    38 a password that does not fit, a failed check text or first record
//       ("wrong password or damaged table");
//   186 a password that cannot be used to write the header;
//   117 a header that the level cannot hold (too many or too long index names,
//       types or keys the level lacks).
// Every byte taken from the file is read through a checked view, so no damage
// leads outside the bytes read.
//
// Reading never writes: a stored record count larger than the file holds is
// lowered in TNvxTableHeader::RecordCount only, and StoredRecordCount keeps
// what the file says, so that a writer of the table can correct the file.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxCommon.h"
#include "foundation/NvxCrypt.h"
#include "foundation/hvMemory.h"

// ---- constants of the format

inline constexpr int32_t kNvxTableMagic = static_cast<int32_t>(0xFF57AA64); // bytes 64 AA 57 FF
inline constexpr int16_t kNvxMaxTableLevel = 5;
inline constexpr int32_t kNvxMaxColumns = 1000;
inline constexpr int32_t kNvxMaxRecordSize = 32767;
inline constexpr int32_t kNvxDefaultCapacity = 10'000'000; // levels 1 to 3, which store none
inline constexpr int32_t kNvxMaxColumnName = 40;

// Level 5: a fixed part, then the encrypted definition block.
inline constexpr int32_t kNvxL5KindOffset = 6;
inline constexpr int32_t kNvxL5CounterOffset = 15;
inline constexpr int32_t kNvxL5BlockLengthOffset = 4525;
inline constexpr int32_t kNvxL5BlockOffset = 4529;
inline constexpr int32_t kNvxL5HeaderUnit = 8192; // the header size is a multiple of it
inline constexpr int32_t kNvxL5HeaderSpare = 16384;
// A definition block beyond this is taken as damage, not read.
inline constexpr int32_t kNvxL5MaxBlockLength = 256 * 1024 * 1024;

// Level-1 index names 6 to 15 live in a companion file of this extension.
inline constexpr std::string_view kNvxCompanionExtension = "cin";
inline constexpr int32_t kNvxCompanionSize = 130;

// Check texts: 40 lower-case letters under the table's encryption. Level 4
// puts the record size at character 8 and the column count at character 32;
// level 5 puts the letters below at their positions (1-based). Tables written
// with other marks cannot be opened.
inline constexpr int32_t kNvxCheckTextLength = 40;
inline constexpr int32_t kNvxL4CheckRecordSizePos = 8;
inline constexpr int32_t kNvxL4CheckColumnCountPos = 32;
struct TNvxCheckTextMark {
  int32_t Position;
  char16_t Letter;
};
inline constexpr std::array<TNvxCheckTextMark, 3> kNvxL5CheckTextMarks{{{5, u'n'}, {19, u'v'}, {34, u'x'}}};

// Method tags of the level 1 to 4 protection field.
inline constexpr std::string_view kNvxTagFast = "_en:qx_";
inline constexpr std::string_view kNvxTagBlowfish = "_en:bf_";
inline constexpr std::string_view kNvxTagRijndael = "_en:rj_";
inline constexpr int32_t kNvxProtectionFieldLength = 10; // level 1 to 4 field (short text 10)
inline constexpr int32_t kNvxL5ProtectionLength = 40;    // level 5 field (fixed wide text 40)

// The argument of error 38 when a check or the first record fails.
inline constexpr std::u16string_view kNvxWrongPasswordOrDamaged = u"wrong password or damaged table";

// ---- column types and flags

enum TNvxColumnType : int16_t {
  ctNull = -1, // no column type
  ctChar = 0,
  ctString = 1,
  ctSmallInt = 2,
  ctFloat = 3,
  ctByte = 4,
  ctBoolean = 5,
  ctDate = 6,
  ctMemo = 7,
  ctEnum = 8,
  ctRecordId = 9,
  ctLink = 10,
  ctBlob = 11,
  ctRelation = 12,
  ctTime = 13,
  ctDirect = 14, // display pseudo-columns of old tables, dropped on reading
  ctHLine = 15,
  ctLongInt = 16,
  ctTimeStamp = 17,
  ctWideString = 18,
  ctWideMemo = 19,
  ctHugeInt = 20,
  ctGuid = 21,
};
inline constexpr int16_t kNvxLastColumnType = ctGuid;

// Column flags as a table file stores them (32 bits).
inline constexpr int32_t kNvxColCalculation = 0x01; // the column has a calculation text
inline constexpr int32_t kNvxColRange = 0x02;       // the column has a value range
inline constexpr int32_t kNvxColNullFlag = 0x08;    // the field ends with a null-flag byte
inline constexpr int32_t kNvxColNullable = 0x20;    // the column accepts null
inline constexpr int32_t kNvxColOldBit3 = 0x40;     // RecordId and Link: bit 3 of the old form
inline constexpr int32_t kNvxColCurrentForm = 0x80; // level 4 file entries only: flags in the current form

// ---- level rules

// Level 1 to 5 of a table; level 1 keeps texts in the OEM code page and Float
// values as 6-byte reals.
inline bool NvxIsTableLevel(int32_t Level) noexcept { return Level >= 1 && Level <= kNvxMaxTableLevel; }
// Link and Relation columns name a target table.
inline bool NvxIsLinkType(int16_t Type) noexcept { return Type == ctLink || Type == ctRelation; }
// Types 16 to 21 need level 3.
int16_t NvxTypeMinLevel(int16_t Type) noexcept;
// The base size of a type: 1 Char, Byte, Boolean, Enum; 512 string and
// WideString; 2 SmallInt; 6 Float below level 2, else 8; 8 TimeStamp and
// HugeInt; 4 Date, Memo, RecordId, Link, Blob, Time, LongInt, WideMemo; 16 Guid;
// 0 Relation, the pseudo-columns and anything else.
int32_t NvxTypeDefaultSize(int16_t Type, int16_t Level) noexcept;
// Whether a field of the type may end with a null-flag byte at the level:
// never RecordId; below level 4 never Char, string or WideString.
bool NvxTypeAllowsNullFlag(int16_t Type, int16_t Level) noexcept;
// Whether a nullable column of the type gets one when it is created: as
// allowed, but never Date, Memo, Enum, Link, Blob, Relation or WideMemo (their
// zero value is the empty value).
bool NvxTypeGetsNullFlag(int16_t Type, int16_t Level) noexcept;
// The stored "size less one" of a new column: string length + 1 (+ 2 above 255
// characters); WideString 2 * length + 2; Float 8 (6 at level 1); Time 2 for
// precision 1 and 2, else 4; Relation 0; others their data bytes; then one less
// when the column has no null-flag byte (so -1 for Relation).
int16_t NvxNewColumnSizeLessOne(int16_t Type, int16_t Level, int32_t Length, int16_t Precision,
                                bool HasNullFlag) noexcept;
// Flags of the old form (4 bits: levels 1 to 3, level 4 entries without
// kNvxColCurrentForm) to the current form, and back.
int32_t NvxFlagsFromOldForm(int32_t OldFlags, int16_t Type, int16_t Level) noexcept;
int32_t NvxFlagsToOldForm(int32_t Flags) noexcept;

// Offsets of the header fields that change while a table is open.
int32_t NvxRecordCountOffset(int16_t Level) noexcept; // 0, 6, 10, 10, 7
int32_t NvxIndexBlockOffset(int16_t Level) noexcept;  // 8, 14, 18, 22, 23
int32_t NvxIndexBlockSize(int16_t Level) noexcept;    // 67, 677, 677, 2252, 4502
int32_t NvxIndexNameCapacity(int16_t Level) noexcept; // 15 at levels 1 to 3, 50 at 4 and 5
int32_t NvxIndexNameMaxLength(int16_t Level) noexcept; // 12 at level 1, else 44

// ---- the table definition in memory

// One column.
struct TColumnDefinition {
  uint8_t Mark = 0;    // 1 for a column added by the engine
  uint8_t Ordinal = 0;
  std::string Name;       // at most 40 characters (code page 1252)
  std::string LinkTarget; // Link and Relation: base name of the linked table
  int16_t SizeLessOne = 0; // the field's size less one; -1 for Relation
  int16_t Precision = 0;
  uint8_t TypeCode = 0;
  int32_t Flags = 0;
  std::u16string Calculation;
  std::string TextAttribute;                // string and memo columns; kept unchanged
  std::array<int16_t, 4> LinkAttributes{}; // levels 1 and 2 Link columns; kept unchanged
  std::u16string EnumValues;               // Enum: the values separated by line feed

  int32_t FieldSize() const noexcept { return SizeLessOne + 1; }
  bool HasNullFlag() const noexcept { return (Flags & kNvxColNullFlag) != 0; }
};
using TTableDefinition = std::vector<TColumnDefinition>;

// A check constraint of the table.
struct TConstraint {
  std::string Name;
  std::u16string Condition;
  std::u16string Third; // kept unchanged (level 5)
};

// The value range of a column (flag kNvxColRange).
struct TNvxValueRange {
  int16_t ColumnNo = 0; // 1-based
  double Minimum = 0.0;
  double Maximum = 0.0;
};

// Record-key display description: 10 entries of 5 bytes (int16 column number,
// int16 field size, type byte), unused entries zero; the columns that show a
// record when another table links to it.
inline constexpr int32_t kNvxIdDisplayEntries = 10;
using TNvxIdDisplayDesc = std::array<uint8_t, 5 * kNvxIdDisplayEntries>;

// The text of a value range: the minimum and the maximum separated by ";",
// each in the shortest form that reads back as the same double. Level 5
// keeps a range column's range in its calculation text in this form.
std::u16string NvxRangeText(double Minimum, double Maximum);
// Reads such a text (blanks around the numbers allowed); false unless it is
// two numbers separated by ";".
bool NvxParseRangeText(std::u16string_view Text, double& Minimum, double& Maximum);

// The characters a string or WideString column holds (the field codec's rule).
int32_t NvxColumnMaxChars(const TColumnDefinition& Column) noexcept;
// Whether the column's field holds what the field codec reads for its type
// (null-flag byte included); a header whose fields do not is damaged.
bool NvxColumnFieldFits(const TColumnDefinition& Column, int16_t Level) noexcept;
// Offsets of the fields in the record buffer, in column order.
std::vector<int16_t> NvxFieldOffsets(const TTableDefinition& Columns);
// 1-based number of the first RecordId column, 0 when there is none.
int32_t NvxRecordIdColumn(const TTableDefinition& Columns) noexcept;
// The description from a comma list of names (double quotes bracket a name
// holding a comma): for each name, the first column of that name (compared
// without case) fills the next entry; names of no column are skipped; at most
// 10 entries.
TNvxIdDisplayDesc NvxIdDisplayDescFromNames(const TTableDefinition& Columns, std::u16string_view Names);
// The comma list of the names the description gives.
std::u16string NvxIdDisplayNames(const TTableDefinition& Columns, const TNvxIdDisplayDesc& Desc);

// Everything a header holds.
struct TNvxTableHeader {
  int16_t Level = kNvxMaxTableLevel;
  TNvxEncryptionMethod Kind = temNone; // level 5 stores it; levels 1 to 4 give it by their protection field
  int32_t RecordCount = 0;       // records the file holds
  int32_t StoredRecordCount = 0; // the header's count as read; differs when the file holds fewer
  int32_t Counter = 0;           // auto-number counter (0 for a table without RecordId at levels 1 to 4)
  int32_t Capacity = kNvxDefaultCapacity;
  uint16_t RecordSize = 0;
  std::string CollationName; // levels 3 to 5
  std::vector<std::string> IndexNames;
  TTableDefinition Columns;
  std::vector<TNvxValueRange> Ranges;
  std::vector<TConstraint> Constraints; // levels 4 and 5
  TNvxIdDisplayDesc IdDisplayDesc{};
  std::string ProtectionText; // the password part the header guards with (protection and classic)
  int64_t HeaderSize = 0;     // where record 1 starts
  std::vector<int16_t> FieldOffsets;

  // Position of record n (1-based).
  int64_t RecordOffset(int32_t RecordNo) const noexcept {
    return HeaderSize + int64_t{RecordNo - 1} * RecordSize;
  }
  // The value range of column ColumnNo (1-based); null when it has none.
  const TNvxValueRange* RangeOf(int32_t ColumnNo) const noexcept;
  // Position of the auto-number counter; -1 when the header keeps none (levels
  // 1 to 4 without RecordId column).
  int64_t CounterOffset() const noexcept;
};

// ---- protection field (levels 1 to 4)

// The encryption that a protection field (plain, unscrambled) and a password
// select, as a reader does: empty is None; a method tag gives its method (a
// password is needed); any other text is Protection guarded by the text (below
// level 4 the whole password upper-cased, at level 4 its first 10 characters)
// or, below level 4 for a password with ";", Classic guarded by the upper-cased
// part before the last ";" and keyed by the number after it. A password that
// does not fit raises ENvxEngine 38 (Use OpenTable) or 186 (CreateTable).
struct TNvxProtection {
  TNvxEncryptionMethod Kind = temNone;
  std::unique_ptr<TNvxEncryption> Encryption;
  std::string ProtectionText; // Protection and Classic: the guarding text
};
TNvxProtection NvxSelectProtection(std::string_view Field, std::u16string_view Password, int16_t Level,
                                   TNvxEncryptionUse Use, const TNvxKeyMaterial& Material);
// The plain field a writer stores for a method: None empty; Protection the
// password; Classic below level 4 the part before the last ";" (none: 186), at
// level 4 the fast tag; the other methods their tags; upper-cased below level
// 4 and cut to 10 characters.
std::string NvxProtectionField(TNvxEncryptionMethod Kind, std::u16string_view Password, int16_t Level);

// ---- reading

// Where header bytes come from: the data file's storage, or a buffer.
class TNvxHeaderSource {
public:
  virtual ~TNvxHeaderSource() = default;
  // The file's length in bytes.
  virtual int64_t Size() = 0;
  // Copies Count bytes from Position, which lie inside Size(), into Dest.
  virtual void ReadAt(int64_t Position, int32_t Count, void* Dest) = 0;
};

// A source over bytes the caller keeps.
class TNvxBufferHeaderSource final : public TNvxHeaderSource {
public:
  TNvxBufferHeaderSource(const void* Data, size_t Size) : view_(Data, Size) {}
  int64_t Size() override { return static_cast<int64_t>(view_.Size()); }
  void ReadAt(int64_t Position, int32_t Count, void* Dest) override;

private:
  ThvConstMemoryView view_;
};

struct TNvxHeaderReadOptions {
  // The table file's path: the argument of error messages, and the table's own
  // name for Link targets stored as "@".
  std::string FileName;
  // The session's password.
  std::u16string Password;
  // Level 1 with more than 5 index names: the companion file's bytes, or
  // nothing when it does not exist (the list then stops after 5 names).
  std::function<std::optional<std::vector<uint8_t>>()> ReadCompanion;
  const TNvxKeyMaterial* KeyMaterial = nullptr; // the installation's when null
};

// Reads the header of any level and returns the table's encryption object.
// Header is filled anew; CandidateKeys and ForeignKeys are cleared and filled.
std::unique_ptr<TNvxEncryption> NvxReadTableHeader(TNvxHeaderSource& Source, const TNvxHeaderReadOptions& Options,
                                                   TNvxTableHeader& Header, TNvxNamedDefs& CandidateKeys,
                                                   TNvxNamedDefs& ForeignKeys);

// The index names of an index-name block (NvxIndexBlockSize bytes); level 1
// takes names 6 to 15 from ReadCompanion. A damaged block or companion raises
// platform::EReadError (which NvxReadTableHeader reports as error 134).
std::vector<std::string> NvxDecodeIndexBlock(
    int16_t Level, const ThvConstMemoryView& Block,
    const std::function<std::optional<std::vector<uint8_t>>()>& ReadCompanion);

// ---- writing

struct TNvxHeaderImage {
  std::vector<uint8_t> Bytes;     // the header, from file position 0
  std::vector<uint8_t> Companion; // level 1 with more than 5 index names: the companion file, else empty
  std::unique_ptr<TNvxEncryption> Encryption;
  std::string ProtectionText;
};

struct TNvxHeaderWriteOptions {
  std::string FileName;    // the argument of error messages
  std::u16string Password; // the session's password
  const TNvxKeyMaterial* KeyMaterial = nullptr; // the installation's when null
};

// The header bytes of Header's level, with Header's Kind, Columns, Ranges,
// Constraints, index names, RecordSize, RecordCount, Counter, Capacity,
// CollationName and IdDisplayDesc as they stand, and the two key lists.
// Refuses what the level cannot hold before anything is built; a text too long
// for its field raises ENvxEngine 3.
TNvxHeaderImage NvxBuildTableHeader(const TNvxTableHeader& Header, const TNvxHeaderWriteOptions& Options,
                                    const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys);

// The index-name block of the level (NvxIndexBlockSize bytes) and, at level 1
// with more than 5 names, the companion file. Too many names, or a name longer
// than its slot, raise ENvxEngine 117 before anything is built.
void NvxEncodeIndexBlock(int16_t Level, const std::vector<std::string>& Names, std::vector<uint8_t>& Block,
                         std::vector<uint8_t>& Companion);
