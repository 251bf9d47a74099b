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
#include "foundation/NvxPageMan.h"
#include "foundation/hvMemory.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxServices.h"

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

// ---- column flags (the column types and their facts: storage/NvxFieldCodec.h)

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
// The auto-number counter: at 15 at level 5, else the header's last four bytes
// when the table has a RecordId column; -1 when the header keeps none.
int64_t NvxCounterOffset(int16_t Level, bool HasRecordId, int64_t HeaderSize) noexcept;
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

// ---- the data file object

class TNvxClientStorage;
class TNvxStoragePageSite;
class ThvFileSystem;

// How a data file reports an error: the engine error number and the argument
// of its message (a file or column name, code page 1252). The engine table
// hands in the session's TNvxServices::SetError.
using TNvxErrorCallback = std::function<void(int16_t Code, std::string_view Arg)>;

// The engine table's road to its data file. Results are 16-bit: 0 (or a
// record number, a count) for success, minus an engine error number
// otherwise; the error and its argument are passed to the error callback
// first (record-not-found, -19, is only returned). Open raises ENvxEngine.
//
// The definition of a new table is set up before CreateFile: the level, the
// encryption kind and password, the capacity, the collation name, the columns
// (AddColumn), the constraints, the index names and the counter start.
class TNvxDataFile {
public:
  explicit TNvxDataFile(TNvxErrorCallback OnError);
  virtual ~TNvxDataFile();
  TNvxDataFile(const TNvxDataFile&) = delete;
  TNvxDataFile& operator=(const TNvxDataFile&) = delete;

  // ---- the file
  // False: deleting a record means moving the last record into its place.
  virtual bool KeepsDeletedRecords() const = 0;
  virtual ThvFileSystem* GetFileSystem() const = 0;
  virtual bool IsOpen() const = 0;
  // Header size + record size * record count.
  virtual int64_t GetDataSize() const = 0;
  virtual int32_t GetStoredColumnCount() const = 0;
  virtual int32_t GetRecordCount() const = 0;
  // Reads the header of an existing file and fills the definition; fills the
  // two key lists anew. Raises ENvxEngine (37 missing file, 115 no access, 1
  // other open failures, 2 a failed read, and the header's own errors) with
  // the file name, and then leaves the object closed.
  virtual void Open(bool ReadOnly, bool Exclusive, TNvxNamedDefs& ForeignKeys, TNvxNamedDefs& CandidateKeys) = 0;
  // Creates the file from the definition; the file stays open. -117 a kind the
  // level lacks, -72 the file exists, -3 a failed write, or the header's errors.
  virtual int16_t CreateFile(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys) = 0;
  // Frees the encryption object, closes the storage (-3 when its last flush
  // fails), clears the definition and wipes the password.
  virtual int16_t Close() = 0;
  virtual int16_t Truncate() = 0;
  virtual int16_t BeforeUnlockExclusive() = 0;
  // Writes the cached pages of the file and makes them durable (Deferred:
  // leaves the sync to the next durable flush); -3.
  virtual int16_t Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable) = 0;
  // Drops the changes still cached.
  virtual void DiscardCache() = 0;
  // Reads the file anew, the record count included; -2.
  virtual int16_t Refresh() = 0;
  virtual bool CanAppend() const = 0;
  virtual int16_t ReopenShared() = 0;

  // ---- the definition
  virtual bool IsValidName(std::string_view Name) const = 0;
  // Appends a column: Calculation is the calculation, or with kNvxColRange
  // the range "minimum;maximum"; Detail is an Enum's comma list of values or
  // a Link's or Relation's target table; Size the length of string and
  // WideString columns, the digits of Float, the precision of Time, and a
  // RecordId's counter start. A column that fails a check is not added.
  virtual int16_t AddColumn(std::string_view Name, int16_t Type, std::u16string_view Calculation,
                            std::u16string_view Detail, int32_t Flags, int32_t Size) = 0;
  virtual void GetIdDisplayDesc(TNvxIndexFieldList& Desc) const = 0;
  virtual void SetIdDisplayDesc(const TNvxIndexFieldList& Desc) = 0;
  virtual int16_t AddConstraint(std::string_view Name, std::u16string_view Condition) = 0;

  // ---- records, numbered from 1
  virtual int32_t FirstRecord() const = 0;
  virtual int32_t NextRecord(int32_t RecordNo) const = 0;
  virtual int32_t PriorRecord(int32_t RecordNo) const = 0;
  virtual int32_t LastRecord() const = 0;
  // Record n (1 to the record count) into Buffer (record-size bytes), plain; -2.
  virtual int16_t ReadRecord(int32_t RecordNo, void* Buffer) = 0;
  // Record n (1 to the record count) from Buffer, which stays as it is; -3.
  virtual int16_t WriteRecord(int32_t RecordNo, const void* Buffer) = 0;
  // The new record's number, or -3.
  virtual int32_t AppendRecord(const void* Buffer) = 0;
  virtual int16_t RemoveLastRecord() = 0;
  // The RecordId field of a buffer: 4 and the value, or -1 (value INT32_MIN)
  // without RecordId column.
  virtual int16_t GetRecordId(const void* Buffer, int32_t& Value) const = 0;
  virtual int16_t SetRecordId(void* Buffer, int32_t Value) const = 0;

  // ---- auto-number counter and index names
  virtual int32_t GetLastId() = 0;
  virtual int16_t SetLastId(int32_t Value) = 0;
  virtual int16_t SetCounterStart(int32_t Value) = 0;
  virtual int16_t ReadIndexList() = 0;
  virtual int16_t WriteIndexList() = 0;
  // Removes name Index (1-based) from the list in memory.
  virtual void DeleteIndexName(int32_t Index) = 0;

  // The buffer's RecordId becomes max(its value, counter), the counter that
  // value + 1. 0, -1 without RecordId column, -171 at the counter's end.
  int16_t AssignRecordId(void* Buffer);
  // The counter moves past the buffer's RecordId.
  int16_t NoteRecordId(const void* Buffer);
  // The last number issued (counter - 1) is given back.
  int16_t ReleaseRecordId(int32_t Value);

  // ---- settings of the definition
  int16_t Level() const noexcept { return header_.Level; }
  void SetLevel(int16_t Level);
  TNvxEncryptionMethod Kind() const noexcept { return header_.Kind; }
  void SetKind(TNvxEncryptionMethod Kind) noexcept { header_.Kind = Kind; }
  // The session's password of the table; wiped from memory when replaced and
  // when the file closes.
  void SetPassword(std::u16string_view Password);
  const std::string& ProtectionText() const noexcept { return header_.ProtectionText; }
  int32_t Capacity() const noexcept { return header_.Capacity; }
  void SetCapacity(int32_t Capacity) noexcept { header_.Capacity = Capacity; }
  uint16_t RecordSize() const noexcept { return header_.RecordSize; }
  const std::string& CollationName() const noexcept { return header_.CollationName; }
  void SetCollationName(std::string_view Name) { header_.CollationName = Name; }
  std::vector<std::string>& IndexNames() noexcept { return header_.IndexNames; }
  const std::vector<TConstraint>& Constraints() const noexcept { return header_.Constraints; }
  bool HasRecordIdColumn() const noexcept { return hasRecordId_; }
  bool HasMemoColumn() const noexcept { return hasMemo_; }
  bool HasBlobColumn() const noexcept { return hasBlob_; }
  // The encryption of records, memo and blob blocks; null while closed.
  TNvxEncryption* Encryption() const noexcept { return encryption_.get(); }

protected:
  // The counter as the file stores it: 0, or a negative result.
  virtual int16_t ReadLastId(int32_t& Value) = 0;
  // The argument of errors about the whole file: its name.
  virtual std::string ErrorArg() const = 0;
  // Passes an error to the callback and returns its negative number.
  int16_t Fail(int16_t Code, std::string_view Arg) const;
  void WipePassword() noexcept;

  TNvxErrorCallback onError_;
  std::unique_ptr<TNvxEncryption> encryption_;
  std::u16string password_;
  // The table's definition and the header values that change while it is
  // open (record count, header size): what the file's header holds, in one
  // place.
  TNvxTableHeader header_;
  bool hasRecordId_ = false;
  bool hasMemo_ = false;
  bool hasBlob_ = false;
};

// The data file over one storage of the page manager. Records lie at
// HeaderSize + (n - 1) * RecordSize, each encrypted on its own; the header
// fields that change while the table is open (record count, counter, index
// names) are rewritten in place. A record count the file cannot hold is
// lowered in memory when the file opens (the file is not written then) and
// stored by the first change this object writes.
class TNvxDataFile1 final : public TNvxDataFile {
public:
  // Owns the storage from now on; its FileName is the table file's name.
  TNvxDataFile1(std::unique_ptr<TNvxClientStorage> Storage, TNvxErrorCallback OnError);
  // Closes an open file (a failure there is only reported), else clears the
  // definition; frees the storage.
  ~TNvxDataFile1() override;

  bool KeepsDeletedRecords() const override { return false; }
  ThvFileSystem* GetFileSystem() const override;
  bool IsOpen() const override;
  int64_t GetDataSize() const override;
  int32_t GetStoredColumnCount() const override { return static_cast<int32_t>(header_.Columns.size()); }
  int32_t GetRecordCount() const override { return header_.RecordCount; }
  void Open(bool ReadOnly, bool Exclusive, TNvxNamedDefs& ForeignKeys, TNvxNamedDefs& CandidateKeys) override;
  int16_t CreateFile(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys) override;
  int16_t Close() override;
  int16_t Truncate() override;
  int16_t BeforeUnlockExclusive() override { return 0; }
  int16_t Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable) override;
  void DiscardCache() override;
  int16_t Refresh() override;
  bool CanAppend() const override { return header_.RecordCount < INT32_MAX; }
  int16_t ReopenShared() override;

  bool IsValidName(std::string_view Name) const override;
  int16_t AddColumn(std::string_view Name, int16_t Type, std::u16string_view Calculation,
                    std::u16string_view Detail, int32_t Flags, int32_t Size) override;
  void GetIdDisplayDesc(TNvxIndexFieldList& Desc) const override;
  void SetIdDisplayDesc(const TNvxIndexFieldList& Desc) override;
  int16_t AddConstraint(std::string_view Name, std::u16string_view Condition) override;

  int32_t FirstRecord() const override;
  int32_t NextRecord(int32_t RecordNo) const override;
  int32_t PriorRecord(int32_t RecordNo) const override;
  int32_t LastRecord() const override;
  int16_t ReadRecord(int32_t RecordNo, void* Buffer) override;
  // Records First to First + Count - 1, one after the other into Buffer, in
  // one pass over their pages; 0, or -3 as ReadRecord fails.
  int16_t ReadRecords(int32_t First, int32_t Count, void* Buffer);
  // Record RecordNo's bytes in its cached page, for a walk that only reads
  // them: valid until the file's next read or write. nullptr where the record
  // must be copied (it spans two pages, the file is encrypted, the page cannot
  // be read): ReadRecord reads it then, and reports a failure.
  const uint8_t* RecordImage(int32_t RecordNo);
  // Copies record RecordNo from the page the record site holds, never reading
  // a page (nor taking a lock for one): false where that page is not held or
  // the record must be read otherwise (it spans two pages, the file is
  // encrypted), and ReadRecord must serve.
  bool CopyHeldRecord(int32_t RecordNo, void* Buffer) const;
  int16_t WriteRecord(int32_t RecordNo, const void* Buffer) override;
  int32_t AppendRecord(const void* Buffer) override;
  int16_t RemoveLastRecord() override;
  int16_t GetRecordId(const void* Buffer, int32_t& Value) const override;
  int16_t SetRecordId(void* Buffer, int32_t Value) const override;

  int32_t GetLastId() override;
  int16_t SetLastId(int32_t Value) override;
  int16_t SetCounterStart(int32_t Value) override;
  int16_t ReadIndexList() override;
  int16_t WriteIndexList() override;
  void DeleteIndexName(int32_t Index) override;

  // ---- the definition as read or built
  const TTableDefinition& Columns() const noexcept { return header_.Columns; }
  const std::vector<TNvxValueRange>& Ranges() const noexcept { return header_.Ranges; }
  const std::vector<int16_t>& FieldOffsets() const noexcept { return header_.FieldOffsets; }
  const TNvxIdDisplayDesc& IdDisplayDesc() const noexcept { return header_.IdDisplayDesc; }
  // 1-based; 0 when the table has none (or it was added with a negative start).
  int32_t RecordIdColumn() const noexcept { return recordIdColumn_; }
  int64_t HeaderSize() const noexcept { return header_.HeaderSize; }
  int32_t CounterStart() const noexcept { return header_.Counter; }
  // The record count the header holds, when it differs from GetRecordCount
  // because the file holds fewer records; written by the next change.
  bool RecordCountPending() const noexcept { return countPending_; }
  TNvxClientStorage& Storage() const noexcept { return *storage_; }

protected:
  int16_t ReadLastId(int32_t& Value) override;
  std::string ErrorArg() const override { return FileName(); }

private:
  class StorageSource;

  std::string FileName() const;
  // Plain bytes of the file through a site, split at page boundaries; raise
  // the page manager's exceptions.
  void ReadBytes(int64_t Position, int32_t Count, void* Buffer) { ReadBytes(site_, Position, Count, Buffer); }
  void WriteBytes(int64_t Position, int32_t Count, const void* Buffer) { WriteBytes(site_, Position, Count, Buffer); }
  void ReadBytes(TNvxStoragePageSite* Site, int64_t Position, int32_t Count, void* Buffer);
  void WriteBytes(TNvxStoragePageSite* Site, int64_t Position, int32_t Count, const void* Buffer);
  // The header fields that change (record count, counter, index names) go
  // through a site of their own, so that the record site stays on its page.
  void ReadHeader(int64_t Position, int32_t Count, void* Buffer) { ReadBytes(headerSite_.get(), Position, Count, Buffer); }
  void WriteHeader(int64_t Position, int32_t Count, const void* Buffer) {
    WriteBytes(headerSite_.get(), Position, Count, Buffer);
  }
  int32_t ReadHeaderInteger(int64_t Position) {
    uint8_t bytes[4];
    ReadHeader(Position, 4, bytes);
    return ThvMemory::ReadInteger(bytes, 0);
  }
  void WriteHeaderInteger(int64_t Position, int32_t Value) {
    uint8_t bytes[4];
    ThvMemory::WriteInteger(bytes, 0, Value);
    WriteHeader(Position, 4, bytes);
  }
  // Tells the storage how long the header is that counts the records, and
  // that appended pages leave the cache once written.
  void CountHeader();
  // Makes the sites of a storage just opened or created.
  void AttachSites(TNvxStoragePageSite* OwnSite);
  void DetachSites() noexcept;
  // A record through the table's encryption (the caller's buffer is never
  // encrypted in place); 0 or -3.
  int16_t WriteRecordAt(int32_t RecordNo, const void* Buffer);
  // Writing needs an open, writable file: 0 or -3.
  int16_t CheckWritable();
  // Records the file holds after the header.
  int64_t RecordsHeld() const;
  int64_t RecordOffset(int32_t RecordNo) const noexcept { return header_.RecordOffset(RecordNo); }
  // Where record RecordNo lies whole inside one page of a plain file: its
  // page and its offset there; nothing when it must be read otherwise.
  struct TPagePlace {
    int32_t PageNo;
    int32_t Offset;
  };
  std::optional<TPagePlace> WholeInPage(int32_t RecordNo) const;
  // Where Count bytes at Position lie inside one page; nothing when they
  // cross a page's end (or the place is not one of the file).
  std::optional<TPagePlace> PlaceInPage(int64_t Position, int32_t Count) const;
  // Takes the header's record count, lowered to what the file holds.
  void TakeStoredCount(int32_t Stored);
  // At levels 1 to 4, one past the RecordId of the last record: the least
  // the counter can be (nothing when there is no such record).
  std::optional<int32_t> CounterFloor();
  // The record count and the page count of the file: 0 or -3.
  int16_t StoreRecordCount();
  // Sets the record count and stores it: 0, or -3 with the count in memory as
  // it was (the header may then hold either).
  int16_t ChangeRecordCount(int32_t Count);
  // Stores a lowered record count before the first change; 0 or -3.
  int16_t StorePendingCount();
  int64_t CounterOffset() const noexcept { return NvxCounterOffset(header_.Level, hasRecordId_, header_.HeaderSize); }
  std::string CompanionName() const;
  std::optional<std::vector<uint8_t>> ReadCompanion();
  bool WriteCompanion(std::string_view Name, const std::vector<uint8_t>& Bytes);
  void ClearDefinition() noexcept;
  void AdoptHeader(TNvxTableHeader& Header, std::unique_ptr<TNvxEncryption> Encryption);
  TNvxTableHeader HeaderForCreate() const;
  int16_t CreateFiles(const TNvxHeaderImage& Image);

  std::unique_ptr<TNvxClientStorage> storage_;
  TNvxStoragePageSite* site_ = nullptr; // the storage's own site while open: records
  std::unique_ptr<TNvxStoragePageSite> headerSite_;
  // The header's record count, lowered to what the file holds, is to be
  // stored by the next change.
  bool countPending_ = false;
  // Read as the counter's least value until the first change stores it.
  std::optional<int32_t> counterFloor_;
  int32_t recordIdColumn_ = 0;
  bool encrypts_ = false;        // records go through the encryption object
  std::vector<uint8_t> scratch_; // the encrypted copy of a record being written
};

// The error callback that records errors in a session's services.
TNvxErrorCallback NvxServicesErrorCallback(TNvxServices& Services);
