#pragma once
// TNvxRelation: the abstract table, anything the engine reads record by
// record. The engine table, the alias relation and the SQL result set
// implement it; accessors, cursors, the language, the SQL engine and the
// engine interface use relations only through it. Its shape is described in
// doc/design/relation.md.
//
// The base keeps what every relation has: the column definitions
// (storage/NvxRelationColumns.h), the registered listeners, the index-slot
// bookmarks and the relation's own record buffer; it reads and writes column
// values of record buffers (the field codec of storage/NvxFieldCodec.h under
// the conversion rules below); every other operation is virtual.
//
// Results are TNvxResult and its relatives (storage/NvxResult.h). A failing
// operation records its engine error and argument in the session's services
// before it returns, unless it says otherwise. Column numbers count from 1,
// record numbers from 1; a record buffer holds GetRecordSize() bytes.
//
// A relation belongs to one session and is used from that session's thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxCommon.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxVariant.h"
#include "foundation/hvMemory.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TNvxBookmarkList;
class TNvxCheckDef;
class TNvxEncryption;
class TNvxFulltextResult;
class TNvxIndexFile;
class TNvxKeyPlan;
class TNvxKeyCopyPlan;
struct TNvxPartOrder;
struct TNvxPlannedKeyCompare;
class TNvxRelation;
class TNvxRelationLock;
class TNvxServices;
class ThvFileSystem;

namespace nvx::engine {
class TNvxTable;
}

// ---------------------------------------------------------------------------
// Listeners

// What a relation tells the accessors and alias relations that stand on it.
// The relation neither owns nor counts its listeners; each removes itself
// before it goes.
class IRelationListener {
public:
  // A name for messages.
  virtual void GetName(std::string& Name) = 0;
  // Record A was deleted and the record formerly numbered B (the last one)
  // now has number A; B = 0 or B = A: no record moved.
  virtual void RecordMoved(int32_t A, int32_t B) = 0;
  // The record was rewritten.
  virtual void RecordChanged(int32_t RecordNo) = 0;
  // Records were added or the relation was read anew: cached records are stale.
  virtual void Changed() = 0;
  // Every record was deleted.
  virtual void Cleared() = 0;
  // A listener that uses the index in Slot sets Allowed to false.
  virtual void CanRemoveIndex(uint8_t Slot, bool& Allowed) = 0;
  // The index left Slot; the higher slots moved down by one.
  virtual void IndexRemoved(uint8_t Slot) = 0;
  // True vetoes another listener's record lock.
  virtual bool IsRecordInUse(int32_t RecordNo) = 0;
  // The relation is being freed: a listener that keeps it forgets it.
  virtual void RelationFreed() noexcept {}

protected:
  ~IRelationListener() = default;
};

// ---------------------------------------------------------------------------
// Hooks the session installs

// Called for each foreign key before a record is stored.
using TNvxForeignKeyHook =
    std::function<TNvxResult(TNvxRelation& Relation, const TNvxForeignKeyDef& ForeignKey, const uint8_t* Record)>;
// Called before (Before true) and after a record is rewritten.
using TNvxUpdateIntegrityHook = std::function<TNvxResult(TNvxRelation& Relation, const uint8_t* NewRecord,
                                                         bool Before, const uint8_t* OldRecord)>;
// Called before and after a record is deleted.
using TNvxDeleteIntegrityHook =
    std::function<TNvxResult(TNvxRelation& Relation, bool Before, const uint8_t* Record)>;

// ---------------------------------------------------------------------------
// Representations of GetFieldAs and SetFieldFrom (the engine interface's field buffers)

enum TNvxFieldMode : int16_t {
  fmStored = 0,   // the column's stored form (a level-1 Float as an 8-byte double)
  fmInteger = 1,  // signed 32-bit
  fmDouble = 2,   // 8-byte double (dates and time stamps as date-time numbers, times as day fractions)
  fmText = 3,     // zero-terminated code page 1252 text
  fmShortText = 4, // a length byte and at most 255 code page 1252 characters
  fmWideText = 5, // UTF-16: zero-terminated, or counted where a type says so
  fmInt64 = 6,    // signed 64-bit (HugeInt)
};

// OpenFlags
inline constexpr uint16_t kNvxOpenInsert = 0x001;     // also needed to hand out auto-numbers
inline constexpr uint16_t kNvxOpenModify = 0x002;
inline constexpr uint16_t kNvxOpenDelete = 0x004;
inline constexpr uint16_t kNvxOpenIndex = 0x008;      // create and remove indexes other than temporary ones
inline constexpr uint16_t kNvxOpenRights = 0x00F;     // none of them: read-only
inline constexpr uint16_t kNvxOpenExclusive = 0x100;
inline constexpr uint16_t kNvxOpenWriteThrough = 0x200; // every Flush commits the storage
inline constexpr uint16_t kNvxOpenNoLockFile = 0x400;

// An index slot that holds no index.
inline constexpr uint8_t kNvxNoIndexSlot = 255;

// ---------------------------------------------------------------------------
// The relation

class TNvxRelation : public TObject {
public:
  // Empty column list and listener list; HighestIndexSlot -1, index-slot
  // bookmarks 255, everything else 0.
  explicit TNvxRelation(TNvxServices& Services);
  // Frees the column definitions; the listeners are not freed, but hear
  // RelationFreed.
  ~TNvxRelation() override;
  TNvxRelation(const TNvxRelation&) = delete;
  TNvxRelation& operator=(const TNvxRelation&) = delete;

  // ==== lifecycle and identity

  // DoOpen; on failure Close and its result. Then Name := the file name without
  // folder and ".dat" extension, and every link definition's TargetName the same.
  TNvxResult Open(bool Tolerant);
  void SetFlags(uint16_t Flags) noexcept { openFlags_ = Flags; }
  uint16_t OpenFlags() const noexcept { return openFlags_; }
  // The session sets it when it puts the relation into a slot.
  void SetRelationNumber(uint16_t Number) noexcept { relationNumber_ = Number; }
  uint16_t RelationNumber() const noexcept { return relationNumber_; }
  // The relation's number in the process-wide relation list.
  int16_t GetGlobalNumber() const noexcept;
  // Records an engine error (positive number) in the session's services.
  void SetError(int16_t Code, std::string_view Text);
  // Records it as SetError does and returns the failure (TNvxServices::Fail).
  TNvxResult Fail(int16_t Code, std::string_view Text);

  TNvxServices& Services() const noexcept { return services_; }
  // The file name without folder and data-file extension; set by Open and UpdateName.
  const std::string& Name() const noexcept { return name_; }
  // The relation's own record buffer (GetRecordSize bytes while open, none
  // while closed): scratch space for lookups and key building.
  uint8_t* RecordBuffer() const noexcept { return recordBuffer_.get(); }

  // ==== listeners

  void AddListener(IRelationListener* Listener);
  // Removes the first registration; a listener removed while a notification
  // runs is not told any more.
  void RemoveListener(IRelationListener* Listener) noexcept;
  int32_t ListenerCount() const noexcept;
  // 0-based, in registration order; none outside the list.
  IRelationListener* GetListener(int32_t Index) const noexcept;
  // false: holds notifications back (nested); true: ends one hold, and the end
  // of the outermost one tells every listener Changed.
  void SuspendNotifications(bool Resume);
  int32_t UpdateCount() const noexcept { return updateCount_; }
  // Tell every listener in registration order; nothing while notifications
  // are held back. A listener that throws does not stop the others from being
  // told; the first exception is passed on after all were told.
  void NotifyChanged();
  void NotifyCleared();
  void NotifyRecordChanged(int32_t RecordNo);
  void NotifyRecordMoved(int32_t From, int32_t To);

  // ==== column metadata (every getter accepts any number: none, -1 or empty outside 1..ColumnCount)

  int16_t ColumnCount() const noexcept { return static_cast<int16_t>(Columns.Count()); }
  TNvxColumnDef* GetColumnDef(int16_t Column) const noexcept;
  // Counts the changes of the column definitions: offsets and types worked
  // out from them hold while the count stays.
  uint64_t ColumnsGeneration() const noexcept { return Columns.Generation(); }
  // The definition of a Link or Relation column; none for any other column.
  TNvxAdlColumnDef* GetAdlColumnDef(int16_t Column) const noexcept;
  int16_t GetColumnType(int16_t Column) const noexcept;
  void GetColumnName(int16_t Column, std::string& Name) const;
  int32_t GetColumnOffset(int16_t Column) const noexcept;
  int16_t GetColumnSize(int16_t Column) const noexcept;
  bool ColumnHasFlag(int16_t Column, uint16_t Mask) const noexcept;
  bool ColumnHasNullFlag(int16_t Column) const noexcept { return ColumnHasFlag(Column, kNvxColNullFlag); }
  bool IsFormulaColumn(int16_t Column) const noexcept { return ColumnHasFlag(Column, kNvxColCalculation); }
  int16_t RecordIdColumn() const noexcept { return recordIdColumn_; }
  bool HasRecordIdColumn() const noexcept { return recordIdColumn_ > 0; }
  uint8_t CalcKinds() const noexcept { return calcKinds_; }
  bool HasCalcKind(uint8_t Mask) const noexcept { return (calcKinds_ & Mask) != 0; }
  // The first column named Name: byte for byte with the services'
  // ExactColumnNames, else by the session collation without case over the
  // first 255 characters; 0 when none.
  int16_t ColumnIndexOfName(std::string_view Name) const;
  // A text of decimal digits only is a column number (0 when above
  // ColumnCount); otherwise ColumnIndexOfName; failing that, with the
  // services' MatchColumnPrefix, the first column whose name begins with Name
  // (byte for byte). 0 when none.
  int16_t ColumnByName(std::string_view Name) const;
  int16_t FindColumn(std::string_view Name) const { return ColumnByName(Name); }
  // The column info record of a column at the relation's level; false (and
  // an empty record) outside 1..ColumnCount.
  bool GetColumnInfo(int16_t Column, TNvxColumnInfoRec& Info);
  // The column info record of a definition at Level. A range column keeps
  // its flag: asking again reports it again.
  static void FillColumnInfo(int16_t Column, const TNvxColumnDef& Def, TNvxColumnInfoRec& Info, int16_t Level);

  // ==== index-slot bookmarks (255: none)

  uint8_t RecordIdIndexSlot() const noexcept { return recordIdIndexSlot_; }
  uint8_t IdDisplayIndexSlot() const noexcept { return idDisplayIndexSlot_; }
  uint8_t PrimaryIndexSlot() const noexcept { return primaryIndexSlot_; }
  int16_t HighestIndexSlot() const noexcept { return highestIndexSlot_; }
  bool Synchronizing() const noexcept { return synchronizing_; }

  // ==== field access: typed (the column must be of the types named; another
  // type or a column outside the relation raises ENvxEngine 162 or 83)

  // Getters return whether a value is present, and a neutral value when not.
  // Char and string; a Char column gives one character.
  bool GetStringField(const uint8_t* Record, int16_t Column, std::string& Text);
  // An empty text stores a blank in a Char column.
  void SetStringField(uint8_t* Record, int16_t Column, bool IsNull, std::string_view Text);
  bool GetFloatField(const uint8_t* Record, int16_t Column, double& Value);
  // Level 1 keeps a 6-byte real: a value it cannot hold raises platform::EConvertError.
  void SetFloatField(uint8_t* Record, int16_t Column, bool IsNull, double Value);
  bool GetSmallIntField(const uint8_t* Record, int16_t Column, int16_t& Value);
  void SetSmallIntField(uint8_t* Record, int16_t Column, bool IsNull, int16_t Value);
  // Date (packed), RecordId and LongInt.
  bool GetIntegerField(const uint8_t* Record, int16_t Column, int32_t& Value);
  void SetIntegerField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value);
  bool GetInt64Field(const uint8_t* Record, int16_t Column, int64_t& Value);
  void SetInt64Field(uint8_t* Record, int16_t Column, bool IsNull, int64_t Value);
  // The auto-number of the linked record; 0 (not present) for none.
  bool GetLinkField(const uint8_t* Record, int16_t Column, int32_t& Value);
  void SetLinkField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value);
  // 100-ns ticks since midnight.
  bool GetTimeField(const uint8_t* Record, int16_t Column, int64_t& Ticks);
  void SetTimeField(uint8_t* Record, int16_t Column, bool IsNull, int64_t Ticks);
  bool GetTimeStampField(const uint8_t* Record, int16_t Column, TNvxTimeStampRec& Value);
  void SetTimeStampField(uint8_t* Record, int16_t Column, bool IsNull, const TNvxTimeStampRec& Value);
  // Byte, Boolean and Enum (an Enum ordinal 0 is no value).
  bool GetByteField(const uint8_t* Record, int16_t Column, uint8_t& Value);
  void SetByteField(uint8_t* Record, int16_t Column, bool IsNull, uint8_t Value);
  bool GetWideStringField(const uint8_t* Record, int16_t Column, std::u16string& Text);
  void SetWideStringField(uint8_t* Record, int16_t Column, bool IsNull, std::u16string_view Text);
  bool GetGuidField(const uint8_t* Record, int16_t Column, TGUID& Value);
  void SetGuidField(uint8_t* Record, int16_t Column, bool IsNull, const TGUID& Value);
  // Memo, Blob and WideMemo: the first block of the chain, unchanged (0 none).
  int32_t GetBlockRef(const uint8_t* Record, int16_t Column);
  void SetBlockRef(uint8_t* Record, int16_t Column, int32_t Block);

  // The value text of an Enum ordinal; empty for 0, negative or unknown ordinals.
  void GetEnumValue(int16_t Column, int32_t Ordinal, std::string& Text);
  // The ordinal of a value text (TNvxEnumColumnDef::ValueOrdinal); 0 when none.
  int16_t GetEnumOrdinal(int16_t Column, std::string_view Text);

  // ==== field access: text

  // The column's value as text: the stored text of Char and string columns
  // (present even when empty); decimal digits; Float with the column's
  // decimals; "False"/"True"; "dd.mm.yyyy"; "hh:nn:ss.zzz"; date "_" time;
  // "Memo"/"Blob" when a chain is there; the Enum value text; the brace form
  // of a GUID. True when the column was present (Char, string, WideString) or
  // the text is not empty (all other types).
  bool GetFieldAsString(const uint8_t* Record, int16_t Column, std::string& Text);
  bool GetFieldAsWideString(const uint8_t* Record, int16_t Column, std::u16string& Text);
  // Stores a text: IsNull or an empty text stores NULL. A text that is no
  // number, date, time, GUID or value of the Enum records error 55 with
  // "<text> -> <conversion name>"; a number outside the column's range records
  // error 81 likewise. On failure the column keeps its contents. Memo, Blob,
  // Relation and WideMemo columns take nothing (Success).
  TNvxResult SetFieldFromText(uint8_t* Record, int16_t Column, bool IsNull, std::string_view Text);
  // As SetFieldFromText; WideString columns take the text directly, other
  // types through code page 1252.
  TNvxResult SetFieldFromWideText(uint8_t* Record, int16_t Column, bool IsNull, std::u16string_view Text);

  // ==== field access: tagged values

  // Value becomes null when the column is not present; Memo, Blob and
  // WideMemo leave it unchanged.
  void GetFieldAsVariant(const uint8_t* Record, int16_t Column, TNvxVariant& Value);
  // Stores a value, converting it to the column's value kind through the
  // evaluator. -47 (recorded) for null into a column without NULL; -50 (not
  // recorded) for an Enum text that is no value; an Enum text that is a value
  // gives its ordinal as the result's value; -81 (not recorded) for a number
  // outside the column's range; -55 (recorded) for a text that is no GUID; the
  // evaluator's result when it cannot convert. On failure the column is unchanged.
  TNvxResult SetFieldFromVariant(uint8_t* Record, int16_t Column, const TNvxVariant& Value);

  // ==== field access: the engine interface's buffers

  // Writes the value into Dest (MaxLength bytes) in representation Mode and
  // says whether it is present. -14 (not recorded) for a mode the type does
  // not offer or a buffer too small for it; texts of text columns are cut to
  // the buffer, other texts must fit whole. Nothing is written past MaxLength.
  TNvxResult GetFieldAs(const uint8_t* Record, int16_t Column, bool& Present, int32_t MaxLength, void* Dest,
                        TNvxFieldMode Mode);
  // Stores the value in Source (representation Mode). -14 (not recorded) for a
  // mode the type does not take or a text that is no value of the type; -81
  // (not recorded) for a number outside the column's range. The null-flag byte
  // is written only with a stored value; on failure the column is unchanged.
  // Texts are read no further than their terminator or what the column holds.
  TNvxResult SetFieldFrom(uint8_t* Record, int16_t Column, bool IsNull, const void* Source, TNvxFieldMode Mode);

  // Copies one value from a record of another layout: byte for byte when type,
  // data size and text form agree, else through a tagged value.
  TNvxResult CopyColumnValue(const uint8_t* SourceRecord, const TNvxColumnDef& SourceDef, int16_t TargetColumn,
                             uint8_t* TargetRecord, int16_t SourceLevel);
  // Memo, Blob, Relation and WideMemo are not scalar.
  static bool IsScalarType(int16_t ColumnType) noexcept;
  // The evaluator's IsAssignable for the column type's value kind under its
  // strict-typing setting; Enum, Link and Relation columns also take strings.
  bool IsTypeCompatible(int16_t ColumnType, uint16_t ValueKind) const;

  // ==== record identity: auto-numbers (storage/NvxRelationLinks.cpp)

  // True when the relation has an auto-number column; Id := its stored value
  // (else INT32_MIN).
  bool GetRecordId(const uint8_t* Record, int32_t& Id);
  // Stores Id in the auto-number column (below 1: none); false without one.
  bool SetRecordId(uint8_t* Record, int32_t Id);
  // The record number of the record with auto-number Id, through the
  // record-ID index; 0 for an Id below 1, without that index, or when no
  // record has it. Takes no lock: the caller holds the read lock.
  TNvxNumberResult RecordNoOfId(int32_t Id);
  // The auto-number of a record, read under a read lock into RecordBuffer;
  // -64 without auto-number column.
  TNvxNumberResult RecordIdOfRecordNo(int32_t RecordNo);

  // ==== link and relation columns (storage/NvxRelationLinks.cpp)

  // The display text of the record with auto-number Id in the table a Link
  // column points to (a Relation column: its partner table). A missing record
  // shows as an empty text. -162 for another column type, -88 when that table
  // is not open, -64 when it has no auto-number column.
  TNvxResult GetLinkDisplayText(int16_t Column, int32_t Id, std::u16string& Text);
  // Positions the display index on the first key not below Text ("," between
  // parts) and reads that record into RecordBuffer: its auto-number. Found: 2
  // the key equals Text, 1 the next record in display order, 0 none at or
  // after Text (result 0). -64 without display index, -19 for a text that is
  // no key of it.
  TNvxNumberResult FindByIdDisplayText(std::u16string_view Text, int16_t& Found);
  // The auto-number of the linked record whose display text equals Text; a
  // text no record shows is appended to the linked table as a new record and
  // its auto-number returned. 0 for an empty text or an unresolved column.
  TNvxNumberResult LinkIdOfText(int16_t Column, std::u16string_view Text);
  // Adds the relation-table rows that pair the record in RecordBuffer with
  // each partner of a "/"-separated list of display texts; partners no record
  // shows are created. Existing pairs stay, missing ones are added.
  TNvxResult SetRelationFromText(int16_t Column, std::u16string_view Text);
  // The file name of a Relation column's relation table: the column name
  // (its first 8 characters at level 1) and ".rel".
  std::string GetRelationTableName(std::string_view ColumnName);

  // ==== memos and blobs through a record's column (storage/NvxRelationLinks.cpp)

  // The first block is read from the column; block 0 is an empty value and
  // reaches no file (except GetMemoSizeOf, which asks for block 0 as well).
  TNvxNumberResult GetBlobSizeOf(const uint8_t* Record, int16_t Column);
  int32_t GetBlobTagOf(const uint8_t* Record, int16_t Column);
  TNvxNumberResult GetMemoSizeOf(const uint8_t* Record, int16_t Column);
  TNvxResult GetBlobData(const uint8_t* Record, int16_t Column, std::string& Data);
  TNvxResult GetBlobWideText(const uint8_t* Record, int16_t Column, std::u16string& Text);
  TNvxResult GetMemoText(const uint8_t* Record, int16_t Column, bool SingleLine, int32_t MaxLength,
                         std::string& Text);

  // ==== index limits and descriptions (storage/NvxRelationIndexDesc.cpp)

  static int16_t MaxKeyParts(int16_t Level) noexcept { return Level >= 4 ? 256 : 10; }
  static int32_t MaxKeyLength(int16_t Level) noexcept { return Level >= 4 ? 32767 : 512; }
  static int16_t MaxIndexNameLength(int16_t Level) noexcept { return Level >= 4 ? 255 : 40; }
  // The longest expression text of an index.
  static int16_t MaxKeyExpressionLength(int16_t Level) noexcept { return Level >= 4 ? 255 : 40; }
  // Index slots 0 to IndexSlotCount - 1.
  static int16_t IndexSlotCount(int16_t Level) noexcept { return Level >= 4 ? 50 : 15; }
  // Every part names a scalar column of its type (string parts may be
  // shorter than the column), and the key length is that of the parts.
  bool IsValidIndexDesc(std::span<const uint8_t> Desc);
  // The text form of a description: "(" expression ")" for an expression
  // index; else the parts joined by ", ", "-" before a descending one, then
  // the column number ("$n", or "n" with Names) with Numbers, else the name
  // (Names) or "${name}"; ":length" with LengthMode 2, or with LengthMode 1
  // where the length differs from the column's size (string and WideString
  // lengths in characters).
  void FormatIndexDesc(std::span<const uint8_t> Desc, bool Names, std::string& Text, int16_t LengthMode,
                       bool Numbers) const;
  void IndexDescText(std::span<const uint8_t> Desc, bool Names, std::string& Text, int16_t LengthMode,
                     bool Numbers) const {
    FormatIndexDesc(Desc, Names, Text, LengthMode, Numbers);
  }
  // The text of the description of the index in Slot; empty when it cannot be opened.
  void GetIndexDescText(uint8_t Slot, bool Names, std::string& Text, int16_t LengthMode, bool Numbers);
  // Among the first 10 parts of the index in Slot, the number of the part on
  // Column when its length is the column's size; Offset := the bytes of the
  // parts before it. -1 when none (an expression index: Offset -1 too).
  int16_t FindKeyPart(int16_t Column, uint8_t Slot, int32_t& Offset);

  // ==== index names and kinds (storage/NvxRelationIndexes.cpp)

  // Kinds of index names: none (an extension at levels 4 and 5), user,
  // temporary, system (record ID, ID display, links), other system (primary
  // key and the like).
  static constexpr uint8_t kIndexKindNone = 0;
  static constexpr uint8_t kIndexKindUser = 1;
  static constexpr uint8_t kIndexKindTemporary = 2;
  static constexpr uint8_t kIndexKindSystem = 3;
  static constexpr uint8_t kIndexKindOtherSystem = 4;
  // System index numbers: -1 record ID, -2 ID display, -3 primary key, 1 to 9 links.
  static constexpr int16_t kNoSystemIndex = -9999;

  uint8_t GetIndexKind(std::string_view Name);
  static bool IsSystemIndexKind(uint8_t Kind) noexcept {
    return Kind == kIndexKindSystem || Kind == kIndexKindOtherSystem;
  }
  // "sys_In1" .. "sys_In9", "sys_Inr", "sys_Id", "sys_Primary"; below level 4
  // the table's base name (8 characters at level 1) with ".in1" .. ".in9",
  // ".inr", ".id", or alone.
  std::string GetSystemIndexName(int16_t Number);
  // The inverse of GetSystemIndexName; kNoSystemIndex for any other name.
  int16_t SystemIndexNumber(std::string_view Name);
  // "tmp001" ..; below level 4 the relation's name with ".$01" ...
  std::string GetTempIndexName(int32_t N);
  // The number of a temporary index name; -1 when it holds no number there.
  int32_t TempIndexNumber(std::string_view Name);

  // ==== index slots (storage/NvxRelationIndexes.cpp)

  // The lowest empty slot; 255 when all are taken.
  uint8_t FreeIndexSlot();
  // True when Slot holds an index that is open; a closed one is opened first
  // (OpenIndexFile) unless MayOpen is false.
  bool EnsureIndexOpen(uint8_t Slot, bool MayOpen = true);
  // Opens the index in Slot under a read lock. A system index whose file is
  // missing or unreadable is rebuilt; a description that does not fit the
  // columns marks it damaged (-28); a damaged index gives -95.
  TNvxResult OpenIndexFile(uint8_t Slot);
  // The first slot whose index has that name (collation, without case; below
  // level 4 ".ind" is added to a name without extension); -6 (not recorded)
  // when none has.
  TNvxResult FindIndex(std::string_view Name);
  // The slot of an index number: 0 gives -1; -3, -2, -1 the primary-key,
  // ID-display and record-ID slots; N the highest of those three (255 counting
  // as -1) plus N.
  int16_t IndexSlotOfNumber(int16_t N);

  // ==== creating, filling and removing indexes (storage/NvxRelationIndexes.cpp)

  // Called with (done, total) while an index is filled; total is twice the
  // record count.
  using TNvxIndexProgress = std::function<void(int32_t Done, int32_t Total)>;

  // Compiles a definition text ("Name, -Datum:10" or "(expression)") and
  // creates the index: its slot.
  TNvxResult CreateIndexFromText(std::string_view Name, std::string_view Definition, const TNvxIndexProgress& Progress,
                                 int32_t Capacity, bool Unique);
  // Creates the index file of a new index under the write lock, fills it from
  // every record and stores the index list: its slot. A failure leaves no
  // index and no file behind.
  TNvxResult CreateIndex(std::string_view Name, const TNvxIndexFieldList& Desc, const TNvxIndexProgress& Progress,
                         int32_t Capacity, bool Unique);
  // A temporary index under the first free name tmp001 .. tmp099: its slot.
  TNvxResult CreateTempIndex(const TNvxIndexFieldList& Desc, bool Unique);
  // Fills the index in Slot from every record, in sorted batches: Refill
  // empties the open index in place under the write lock, else its file is
  // made anew (under the read lock). A unique index over records with equal
  // keys fails with -30. Capacity below 1 means GetCapacity.
  TNvxResult RebuildIndex(uint8_t Slot, int32_t Capacity, const TNvxIndexProgress& Progress, bool Refill);
  // Tells the engine log that the index was made anew from the records
  // because its file did not open (missing, damaged, or left by a crash in
  // the middle of its flush).
  void LogIndexRebuilt(const TNvxIndexFile& Index);
  // Closes the index without writing, detaches it and deletes its file.
  void RemoveIndex(uint8_t Slot);
  // -34 for a system index, or for any but a temporary one without the index
  // right; -116 when a listener uses it; Success otherwise.
  TNvxResult CanRemoveIndex(uint8_t Slot);
  // Removes, under the exclusive lock, every temporary index that may go and
  // every damaged system index; true when one went.
  bool DropUnusedIndexes();

  // ==== finding an index for columns (storage/NvxRelationIndexes.cpp)

  // The first open index whose columns and directions are those of a field
  // list (a leading part of them unless Exact); -1 when none.
  int16_t FindIndexForFields(std::string_view FieldsText, bool Exact);
  // The first open index whose parts match Desc (lengths equal, or shorter in
  // the index's last part unless Exact; expressions the same); with Create a
  // temporary index when none does. -1 when none.
  int16_t FindOrCreateIndex(const TNvxIndexFieldList& Desc, bool Exact, bool Create);
  int16_t FindIndexForDesc(const TNvxShortIndexFieldList& ShortDesc, bool Exact, bool Create);

  // ==== the index files' callbacks

  // A write lock for Write, else a read lock (none while a step under a
  // walk's held lock runs: IndexStepHeld).
  TNvxResult LockForIndex(bool Write);
  void UnlockForIndex(bool Write);

  // ==== keeping the indexes in step with a record (storage/NvxRelationKeyUpkeep.cpp)
  //
  // Each works on every index slot whose index can be opened, under the lock
  // the caller holds. A key that cannot be inserted or deleted is an error
  // to the caller (4 or 5 with the index name); the slots whose index no
  // longer matches the records are added to FailedSlots, when given, so
  // that the caller can have them rebuilt.

  // Inserts the keys of record RecordNo; when one fails, the keys inserted
  // before it are deleted again.
  TNvxResult InsertKeys(const uint8_t* Record, int32_t RecordNo, std::vector<uint8_t>* FailedSlots = nullptr);
  // Deletes the keys of record RecordNo; stops at the first failure.
  TNvxResult DeleteKeys(const uint8_t* Record, int32_t RecordNo, std::vector<uint8_t>* FailedSlots = nullptr);
  // Replaces the keys of OldRecord by those of NewRecord where their parts
  // differ. Goes on after a failure: -4 when an insertion failed, else -5
  // when a deletion failed.
  TNvxResult UpdateKeys(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                        std::vector<uint8_t>* FailedSlots = nullptr);
  // Gives the keys of Record the record number To instead of From (the last
  // record moving into a deleted one's place). Goes on after a failure and
  // returns the first.
  TNvxResult MoveKeys(const uint8_t* Record, int32_t From, int32_t To, std::vector<uint8_t>* FailedSlots = nullptr);
  // -30 (with the index's description text) when a unique index holds the
  // parts of Record for another record than RecordNo; -95 for an index that
  // cannot be opened.
  TNvxResult CheckUniqueKeys(const uint8_t* Record, int32_t RecordNo);

  // ==== keys (storage/NvxRelationKeys.cpp, NvxRelationKeyTexts.cpp)
  //
  // A key is the record number (signed 32-bit) and each part of the
  // description in order, a part exactly its length. Slot is an index slot,
  // Key a buffer of at least the description's key length.

  // Builds Key from Record. A part that cannot be built (an expression that
  // does not compile or run, a value the part cannot hold) records its error
  // and fails; the key is then not to be stored.
  TNvxResult BuildKey(const uint8_t* Record, std::span<const uint8_t> Desc, uint8_t* Key, int32_t RecordNo);
  TNvxResult BuildKeyCallback(const uint8_t* Record, std::span<const uint8_t> Desc, uint8_t* Key, int32_t RecordNo) {
    return BuildKey(Record, Desc, Key, RecordNo);
  }
  // BuildKey with Index's description; by copies of the record's bytes where
  // its parts are columns stored in their parts' form (the index's copy plan).
  TNvxResult BuildIndexKey(TNvxIndexFile& Index, const uint8_t* Record, uint8_t* Key, int32_t RecordNo);
  // Index's copy plan for this relation's columns, made when missing or stale.
  const TNvxKeyCopyPlan& KeyCopyPlanOf(TNvxIndexFile& Index);
  // True when KeyA orders before KeyB: part by part (descending parts
  // reversed, nulls first at levels 4 and 5), then by record number. Distinct
  // := 0 when all parts are equal. The order of every index.
  bool CompareKeys(const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& Distinct, std::span<const uint8_t> Desc);
  // CompareKeys for keys of Index, by its comparison plan.
  bool CompareKeysOf(TNvxIndexFile& Index, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& Distinct);
  // The order of two part values: below 0, 0, above 0.
  int CompareValues(const uint8_t* A, const uint8_t* B, bool HasNullFlag, int16_t Size, int16_t PartLength,
                    uint8_t PartType);
  // All parts equal under the session's filter comparison (strings without
  // case; a trailing "*" in KeyB's text matches a prefix while the services'
  // CompareFlags hold Prefix).
  bool KeysEqual(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc);
  // 0 when two part values are equal for KeysEqual.
  int CompareParts(const uint8_t* A, const uint8_t* B, bool HasNullFlag, uint8_t PartType, int16_t Count);
  // KeysEqual, and KeyB names a record.
  bool KeyFound(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc);
  // The record number of the first key of the index whose parts equal those
  // built from Record; 0 when none.
  TNvxNumberResult FindRecordByKey(const uint8_t* Record, uint8_t Slot);
  // The number of another record than RecordNo whose key in the index in Slot
  // has the parts Record gives: the keys on both sides of Record's key are
  // looked at. 0 when none. The duplicate check of unique indexes.
  TNvxNumberResult FindKeyConflict(const uint8_t* Record, uint8_t Slot, int32_t RecordNo);
  // The index in Slot is open and Key orders after High or before Low (either
  // may be none).
  bool KeyOutsideRange(uint8_t Slot, const uint8_t* Low, const uint8_t* Key, const uint8_t* High);
  // Keeps the first FixedParts parts of Key and makes the others the highest
  // (Upper on an ascending part, else the lowest) value a part can hold; a
  // bound that takes in every record whose fixed parts are equal.
  TNvxResult BuildRangeKey(uint8_t Slot, uint8_t* Key, bool Upper, int16_t FixedParts);
  // The highest and lowest value of a part type (Length: a text's characters).
  // The lowest of a nullable part at levels 4 and 5 is null.
  void TypeMaxValue(int16_t PartType, int32_t Length, TNvxVariant& Value);
  void TypeMinValue(int16_t PartType, int32_t Length, TNvxVariant& Value, bool HasNullFlag);
  // Mode 2: TextToKey (record number 1 for a lower bound, INT32_MAX for an
  // upper one); other modes: Key's record number from Text, -46 (not
  // recorded) when Text is no integer.
  TNvxResult ParseKeyValue(int16_t Mode, uint8_t Slot, bool LowBound, char16_t Separator, uint8_t* Key,
                           std::u16string_view Text);
  // A search text into a key: parts separated by Separator, a part in
  // brackets taken whole. A part left empty (or beyond the text) is the
  // lowest value, or the highest on an ascending part with RecordNo INT32_MAX
  // and on a descending part with RecordNo 1. -28 (not recorded) when the
  // index cannot be opened; a part text the column cannot take fails with its
  // error (the key is built all the same).
  TNvxResult TextToKey(uint8_t Slot, std::u16string_view Text, uint8_t* Key, char16_t Separator, int32_t RecordNo);
  // A key from one value per part.
  TNvxResult BuildKeyFromValues(uint8_t Slot, std::span<const TNvxVariant> Values, uint8_t* Key, int32_t RecordNo);
  // Writes the parts of Key into their columns of Record.
  void KeyToRecord(uint8_t Slot, const uint8_t* Key, uint8_t* Record);
  // Mode 2: the value of Column taken from Key, when a part holds it.
  bool GetKeyFieldValue(const uint8_t* Key, uint8_t Slot, TNvxVariant& Value, int16_t Column, int16_t Mode);
  // The key of Record in the index as display text: the part values joined
  // by ", ".
  void GetIndexKeyText(const uint8_t* Record, uint8_t Slot, std::u16string& Text);
  // Sorts the record numbers of List by a key definition under a read lock.
  // A failure before the sort leaves List as it was; once sorted, List holds
  // every record number again.
  TNvxResult SortBookmarks(std::string_view Definition, TNvxBookmarkList& List);
  // Inserts RecordNo into List, which is in the order of the index in Slot.
  void SortedInsert(int32_t RecordNo, TNvxBookmarkList& List, uint8_t Slot);
  // Copies the column's bytes without its null-flag byte; true when the
  // column has a value (or no null-flag byte).
  bool GetColumnBytes(const uint8_t* Record, int16_t Column, uint8_t* Dest);

  // ==== virtual operations: what the relation is

  // The engine table this relation is: its files, journal, foreign keys and
  // lock-file locks are its own. None for every other relation: an alias
  // (whose files and locks are those of the relation it stands for) and a
  // result set.
  virtual nvx::engine::TNvxTable* EngineTable() noexcept { return nullptr; }
  virtual const nvx::engine::TNvxTable* EngineTable() const noexcept { return nullptr; }

  // ==== virtual operations: definitions

  // Frees every column definition.
  virtual void ClearColumnDefs();
  // CalcKinds, RecordIdColumn and the auto-number's display definition.
  virtual void PrepareColumns();
  // The folder (ending in a delimiter) of the files of an index kind; empty.
  virtual void GetDirectory(uint8_t Kind, std::string& Dir);
  // The cipher of the relation's files; none.
  virtual TNvxEncryption* GetEncryption();
  // The column name; result sets give source table "." source column.
  virtual void GetQualifiedColumnName(int16_t Column, std::string& Name);
  // Name := the file name without data-file extension; Success.
  virtual TNvxResult UpdateName();
  // 0 when absent; one leading "$" is ignored.
  virtual int16_t ColumnNumberOf(std::string_view Name) = 0;
  virtual TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) = 0;
  virtual TNvxResult GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) = 0;

  // ==== virtual operations: state and files

  // CloseStorage; when that fails its result, the definitions kept. Else the
  // definitions and the record buffer go: Success.
  virtual TNvxResult Close();
  // Closes files and releases every lock; Success.
  virtual TNvxResult CloseStorage();
  // Called by the session right after it created a table file; Success.
  virtual TNvxResult AfterCreate();
  // The file system of the files of an index kind; the services' side file system.
  virtual ThvFileSystem* GetFileSystem(uint8_t Kind);
  virtual bool IsOpen() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsExclusive() = 0;
  // Without folder, with extension.
  virtual void GetFileName(std::string& Name) = 0;
  // Without folder and extension.
  virtual void GetName(std::string& Name) = 0;
  // 1 to 5; 5 for result sets and for a table whose file is not open.
  virtual int16_t GetLevel() = 0;
  virtual int32_t GetRecordSize() = 0;
  virtual int32_t GetRecordCount() = 0;
  // The expected number of records (a size hint for new indexes).
  virtual int32_t GetCapacity() = 0;
  // The database folder ending in a delimiter.
  virtual void GetDatabasePath(std::string& Path) = 0;
  // Opens storage and definitions, builds the column definitions, calls
  // PrepareColumns and allocates the record buffer. Tolerant: damaged memo,
  // blob or index parts and a missing collation driver do not fail it.
  virtual TNvxResult DoOpen(bool Tolerant) = 0;
  // Writes header, memo, blob, index and full-text files.
  virtual TNvxResult Flush(bool Force) = 0;
  // Bracket a change of an index file's state (opening, closing, clearing,
  // filling) against another thread of the session that flushes the files.
  virtual void EnterFileChange() {}
  virtual void LeaveFileChange() noexcept {}
  // Drops cached pages of all files after outside changes.
  virtual void InvalidateBuffers() = 0;
  virtual bool IsQueryResult() = 0;

  // ==== virtual operations: constraints (0-based)

  virtual int32_t GetCheckCount() = 0;
  virtual TNvxCheckDef* GetCheck(int32_t Index) = 0;
  virtual int32_t GetForeignKeyCount() = 0;
  virtual TNvxForeignKeyDef* GetForeignKey(int32_t Index) = 0;

  // ==== virtual operations: index slots

  // 0.
  virtual int16_t FirstIndexSlot();
  // HighestIndexSlot.
  virtual int16_t LastIndexSlot();
  // An index left Slot; nothing.
  virtual void IndexRemoved(uint8_t Slot);
  // Writes the list of index names and publishes its count; nothing.
  virtual void StoreIndexList();
  virtual TNvxIndexFile* GetIndex(uint8_t Slot) = 0;
  // Creates the index object for Name in Slot, not yet opened, with the
  // relation's key comparison, lock, unlock and error routines.
  virtual void AttachIndex(uint8_t Slot, std::string_view Name) = 0;
  // Frees the index in Slot, moves the higher ones down by one and returns
  // the former highest slot.
  virtual int16_t DetachIndex(uint8_t Slot) = 0;
  // Attaches Name in the first free slot: the slot, or a failure.
  virtual TNvxResult OpenIndex(std::string_view Name);
  // The path of an index file: GetDirectory of its kind, then at levels 4 and
  // 5 the relation's name, "!", Name and ".ind"; below, Name, with ".ind" when
  // it has no extension.
  virtual void GetIndexFileName(std::string_view Name, std::string& Path);
  // Under a read lock: the index's first, next, last or prior key into Key.
  // -95 when the index cannot be opened.
  virtual TNvxKeyResult IndexFirst(uint8_t Slot, uint8_t* Key);
  virtual TNvxKeyResult IndexNext(uint8_t Slot, uint8_t* Key);
  virtual TNvxKeyResult IndexLast(uint8_t Slot, uint8_t* Key);
  virtual TNvxKeyResult IndexPrior(uint8_t Slot, uint8_t* Key);
  // IndexNext (Forward) or IndexPrior for a walk that holds Held on this
  // relation throughout: the step takes no read lock of its own, neither the
  // relation's nor its index file's. A lock of another relation, or one the
  // relation no longer counts, stands for nothing: the step then locks as
  // IndexNext does, and a refused lock is its failure.
  TNvxKeyResult IndexStepHeld(uint8_t Slot, uint8_t* Key, bool Forward, const TNvxRelationLock& Held);
  // Held is a lock on this relation that the relation still counts (a close
  // gives every level up): it covers reads for its holder.
  bool HeldLockStands(const TNvxRelationLock& Held);
  // Checks every index against the records; one record per finding into Report.
  virtual TNvxResult VerifyIndexes(TNvxRelation& Report) = 0;

  // ==== virtual operations: records

  // Record numbers in physical order; -19 past either end or for none.
  virtual TNvxNumberResult FirstRecord() = 0;
  virtual TNvxNumberResult NextRecord(int32_t RecordNo) = 0;
  virtual TNvxNumberResult PriorRecord(int32_t RecordNo) = 0;
  virtual TNvxNumberResult LastRecord() = 0;
  // RecordNo 0 (or reading switched off in the services) gives a zero-filled buffer.
  virtual TNvxResult ReadRecord(int32_t RecordNo, uint8_t* Record) = 0;
  // As ReadRecord, for a walk that holds Held on this relation throughout:
  // a relation whose reads lock per record may leave that lock out.
  virtual TNvxResult ReadRecordHeld(int32_t RecordNo, uint8_t* Record, const TNvxRelationLock& Held);
  // As ReadRecord, for a read of one record that no walk's lock covers (a
  // record reached by number or by a step): a relation may take its read
  // level more cheaply than ReadRecord's own lock does.
  virtual TNvxResult ReadSingleRecord(int32_t RecordNo, uint8_t* Record);
  // For such a walk in physical order: records First, First + 1, ... (at most
  // Count, up to the last record) one after the other into Records, each
  // RecordSize bytes, as ReadRecordHeld reads them one by one. The number
  // read; 0 where the relation reads no runs (the walk then steps) or a read
  // fails (the walk steps on, and meets the failure as it always does).
  virtual int32_t ReadRecordRunHeld(int32_t First, int32_t Count, uint8_t* Records, const TNvxRelationLock& Held);
  // For such a walk that only looks at records: record RecordNo's stored
  // bytes in place, valid until the relation's next read or change; nullptr
  // where the relation has no such image (ReadRecordHeld then copies it).
  virtual const uint8_t* RecordImageHeld(int32_t RecordNo, const TNvxRelationLock& Held);
  // Fills the defaults of a new record and assigns its auto-number.
  virtual TNvxResult InitNewRecord(uint8_t* Record) = 0;
  // Validates, computes, indexes and appends a record: its record number.
  virtual TNvxNumberResult AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) = 0;
  // Rewrites record RecordNo with checks, keys and notifications.
  virtual TNvxResult ModifyRecord(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                                  const TNvxBlobDataList& BlobData) = 0;
  // Deletes a record; the last record moves into its place.
  virtual TNvxResult DeleteRecord(const uint8_t* Record, int32_t RecordNo) = 0;
  // Deletes every record: how many there were. Listeners hear Cleared.
  virtual TNvxNumberResult DeleteAll() = 0;
  // A run of DeleteRecord calls under one write lock (a cursor's deletion of
  // its marked records): the relation may leave the index changes of the
  // run's deletions until EndDeleteRun, which makes them (the first failure).
  // The run may take what decides its deletions (whether delete rules
  // apply) once at its start; ResumeDeleteRun asks again, after the caller's
  // own code (a progress routine) ran and may have opened or changed a table.
  virtual void BeginDeleteRun() {}
  virtual void ResumeDeleteRun() {}
  virtual TNvxResult EndDeleteRun() { return TNvxResult::Success(); }
  // Evaluates the calculated columns whose CalcKind is in KindMask until the
  // record stops changing (see ComputeUntilStable).
  virtual TNvxResult ComputeColumns(uint8_t* Record, uint8_t KindMask) = 0;

  // ==== virtual operations: auto-numbers

  // -64 without auto-number column, -160 without insert right.
  virtual TNvxResult AssignRecordId(uint8_t* Record) = 0;
  // Raises the counter past the record's auto-number.
  virtual TNvxResult NoteRecordId(const uint8_t* Record) = 0;
  // Lowers the counter again when Id was the last number handed out.
  virtual void ReleaseRecordId(int32_t Id) = 0;
  virtual int32_t GetLastRecordId() = 0;
  // The display text of the record with that auto-number; -98 when none has it.
  virtual TNvxResult GetIdDisplayText(int32_t Id, std::u16string& Text) = 0;

  // ==== virtual operations: memos and blobs

  virtual TNvxNumberResult GetBlobSize(int16_t Column, int32_t FirstBlock) = 0;
  virtual TNvxNumberResult GetMemoSize(int16_t Column, int32_t FirstBlock) = 0;
  // SingleLine: line ends become blanks. A negative MaxLength reads all.
  virtual TNvxResult ReadMemo(int16_t Column, int32_t FirstBlock, std::string& Text, bool SingleLine,
                              int32_t MaxLength) = 0;
  // The first two bytes of a blob (0 when shorter).
  virtual int32_t GetBlobTag(int16_t Column, int32_t FirstBlock) = 0;
  virtual TNvxResult ReadBlob(int16_t Column, int32_t FirstBlock, std::string& Data) = 0;
  // The blob's bytes taken as UTF-16 (wide memos).
  virtual TNvxResult ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) = 0;
  // Stores a value as a new chain and puts its first block into the column.
  virtual TNvxResult WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) = 0;
  virtual TNvxResult WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) = 0;
  virtual TNvxResult WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) = 0;

  // ==== virtual operations: full text

  // 1-based number of a full-text index; 0 when absent.
  virtual int16_t FulltextIndexOf(std::string_view Name) = 0;
  // Mode 1: Result takes the matches; 6: Result keeps only matches.
  virtual TNvxResult FulltextSearch(std::string_view IndexName, std::u16string_view SearchText, int16_t Mode,
                                    TNvxFulltextResult& Result) = 0;

  // ==== virtual operations: sharing with other sessions

  virtual int16_t GetSessionCount() = 0;
  virtual int16_t ReadLockCount() = 0;
  virtual int16_t WriteLockCount() = 0;
  // True when other sessions changed the table and the relation synchronised.
  virtual bool CheckForChanges() = 0;
  virtual TNvxResult TryReadLock() = 0;
  virtual TNvxResult TryWriteLock() = 0;
  virtual TNvxResult LockExclusive() = 0;
  virtual TNvxResult ReadLock() = 0;
  virtual TNvxResult WriteLock() = 0;
  virtual TNvxResult ReadUnlock() = 0;
  virtual TNvxResult WriteUnlock() = 0;
  virtual TNvxResult UnlockExclusive() = 0;
  // -105 when another listener answers IsRecordInUse, or another session
  // holds the record past the services' LockingTimeout.
  virtual TNvxResult LockRecord(int32_t RecordNo, IRelationListener* Requester) = 0;
  // Records a record move for other sessions.
  virtual TNvxResult RecordMoved(int32_t From, int32_t To) = 0;
  virtual TNvxResult UnlockRecord(int32_t RecordNo) = 0;
  // Re-reads header, index list, indexes and memo and blob state and replays
  // other sessions' changes as RecordMoved notifications.
  virtual void Synchronize(int16_t IndexCount, int64_t ChangeCounter) = 0;

  // ==== fields the session sets

  TNvxForeignKeyHook ForeignKeyHook;
  TNvxUpdateIntegrityHook UpdateIntegrityHook;
  TNvxDeleteIntegrityHook DeleteIntegrityHook;
  // The relation's own slot; result sets add the slots they read.
  TNvxRltnSet OwnSlots;
  // The slots of the tables this relation's link columns point to.
  TNvxRltnSet LinkedSlots;
  bool IsRelationTable = false; // the file has the relation-table extension
  bool IdDisplayUnique = false; // the display index must be unique
  bool HasLinks = false;        // the session resolved link or relation columns
  bool IsTemporary = false;     // no redo log; deleted when closed

protected:
  // A new zero-filled record buffer of GetRecordSize bytes (DoOpen).
  void AllocateRecordBuffer();
  // Makes a new index object in Slot ready for Name (AttachIndex): level,
  // names, kind, open mode, and the relation's key comparison, lock, unlock
  // and error routines.
  void ConnectIndexFile(TNvxIndexFile& Index, std::string_view Name);
  // Runs Pass over the calculated columns until a pass reports no change. A
  // record still changing after NvxMaxComputePasses(number of calculated
  // columns) passes fails: error 60 with the relation's name. A failing pass
  // ends the run with its result.
  TNvxResult ComputeUntilStable(const std::function<TNvxResult(bool& Changed)>& Pass);

  TNvxColumnDefs Columns;
  int16_t recordIdColumn_ = 0;
  uint8_t calcKinds_ = 0;
  uint8_t recordIdIndexSlot_ = kNvxNoIndexSlot;
  uint8_t idDisplayIndexSlot_ = kNvxNoIndexSlot;
  uint8_t primaryIndexSlot_ = kNvxNoIndexSlot;
  int16_t highestIndexSlot_ = -1;
  bool synchronizing_ = false;
  // True while a lock the caller holds covers the index files' read levels
  // (TIndexReadCover): their look-ups and insertions take no read lock.
  bool indexReadCovered_ = false;
  // Sets indexReadCovered_ for its life when Held holds a counted lock on the
  // relation; a nested scope leaves the flag as it found it.
  class TIndexReadCover {
  public:
    TIndexReadCover(TNvxRelation& Relation, const TNvxRelationLock& Held);
    ~TIndexReadCover() { flag_ = was_; }
    TIndexReadCover(const TIndexReadCover&) = delete;
    TIndexReadCover& operator=(const TIndexReadCover&) = delete;

  private:
    bool& flag_;
    bool was_;
  };
  std::string name_;

private:
  // The B-tree's comparison: Data is the relation, Extra the index file.
  static bool CompareIndexKeys(void* Data, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& State, void* Extra);
  // The same comparison resolved once for a tree operation: Index's plan
  // under this relation's services (a TNvxIndexPlanProc; Data is the relation).
  static bool PlanIndexCompare(void* Data, TNvxIndexFile& Index, TNvxPlannedKeyCompare& Planned);
  // The order of two keys by their parts alone (record numbers aside).
  int CompareKeyParts(const uint8_t* KeyA, const uint8_t* KeyB, std::span<const uint8_t> Desc);
  // CompareKeyParts for keys of Index, by its comparison plan.
  int CompareKeyPartsOf(TNvxIndexFile& Index, const uint8_t* KeyA, const uint8_t* KeyB);
  // The comparison plan of Index's keys, made anew when the description, the
  // level or the column definitions changed since it was made.
  const TNvxKeyPlan& KeyPlanOf(TNvxIndexFile& Index);
  // The parts of Desc with their offsets and forms, for the comparison.
  std::vector<TNvxPartOrder> PartOrders(std::span<const uint8_t> Desc, int16_t Level);
  // Building one part of a key (storage/NvxRelationKeys.cpp).
  TNvxResult BuildExpressionPart(const uint8_t* Record, std::span<const uint8_t> Desc, uint8_t* Part);
  TNvxResult BuildVariablePart(uint16_t Variable, uint8_t Type, int16_t Length, uint8_t* Part);
  TNvxResult BuildColumnPart(const uint8_t* Record, const TNvxColumnDef& Def, uint8_t Type, int16_t Length,
                             uint8_t* Part);
  void BuildLinkedRecordPart(const uint8_t* Record, int16_t Column, uint8_t* Part);
  // SetFieldFromText for a column definition of this relation's level.
  TNvxResult StoreTextValue(uint8_t* Record, const TNvxColumnDef& Def, bool IsNull, std::string_view Text);
  // A value converted to the value kind of a part type (null stays null);
  // NullAllowed tells the evaluator whether the part keeps nulls.
  TNvxResult ConvertToPart(TNvxVariant& Value, uint8_t PartType, bool NullAllowed);
  // The compiled code of an index expression (the last one is kept).
  TNvxResult CompileKeyExpression(std::u16string_view Text, const std::string*& Code);
  // The auto-number, as text, of the first record of a Link column's table at
  // or after a display text; the text itself when there is none.
  std::u16string LinkedIdText(int16_t Column, const std::u16string& Text, char16_t Separator);
  // Writes a search text into the part of an expression index.
  TNvxResult ExpressionTextToKey(const TNvxIndexFile& Index, std::u16string_view Text, uint8_t* Key);
  // The rows a rebuild inserts for one sorted batch (storage/NvxRelationIndexes.cpp).
  TNvxResult InsertSortedBatch(TNvxIndexFile& Index, bool Refill, const std::function<void()>& Counted);
  // -30 when two neighbouring keys of a unique index have equal parts.
  TNvxResult CheckNeighboursDiffer(TNvxIndexFile& Index);
  // The key of Record for the index in Slot, with RecordNo, into the index's
  // key buffer Buffer.
  TNvxResult BuildIndexKey(uint8_t Slot, const uint8_t* Record, int32_t RecordNo, int32_t Buffer, uint8_t*& Key);
  // Appends a new record to a linked table from a display text: its auto-number.
  static TNvxNumberResult AppendDisplayRecord(TNvxRelation& Target, std::u16string_view Text);

  template <class TCall>
  void Notify(TCall&& Call);
  // The definition of Column when it is of one of Types; raises ENvxEngine 83
  // for a column outside the relation, 162 for another type.
  const TNvxColumnDef& FieldDef(int16_t Column, std::initializer_list<int16_t> Types) const;

  TNvxServices& services_;
  uint16_t openFlags_ = 0;
  uint16_t relationNumber_ = 0;
  int32_t updateCount_ = 0;
  // Registration order; an entry removed during a notification is emptied
  // and the list compacted once the notification ends.
  std::vector<IRelationListener*> listeners_;
  int32_t notifying_ = 0;
  ThvMemoryBlock recordBuffer_;
  // The last index expression compiled, and its code.
  std::u16string keyExpressionText_;
  std::string keyExpressionCode_;
  int16_t keyExpressionLevel_ = 0;
  uint16_t keyExpressionSlot_ = 0;
};

// A table lock of a relation held for one scope: taken by the constructor,
// released by the destructor when it was taken.
class TNvxRelationLock {
public:
  enum class TKind : uint8_t { Read, Write, Exclusive };

  TNvxRelationLock(TNvxRelation& Relation, TKind Kind);
  ~TNvxRelationLock();
  TNvxRelationLock(const TNvxRelationLock&) = delete;
  TNvxRelationLock& operator=(const TNvxRelationLock&) = delete;

  // The lock's result: Success while it is held.
  TNvxResult Result() const noexcept { return result_; }
  bool Held() const noexcept { return result_.Ok(); }
  // Whether it holds at least a read lock on Relation.
  bool HoldsReadOn(const TNvxRelation& Relation) const noexcept { return Held() && &relation_ == &Relation; }
  TNvxRelation& LockedRelation() const noexcept { return relation_; }

private:
  TNvxRelation& relation_;
  TKind kind_;
  TNvxResult result_;
};

// ---------------------------------------------------------------------------
// Value rules that need no relation

// The file name without folder and, when its extension is ".dat" in any
// letter case, without extension.
std::string NvxTableNameOfFile(std::string_view FileName);
// Both name the same table: their NvxTableNameOfFile are equal byte for byte.
bool NvxSameTableName(std::string_view Name, std::string_view TableName);
// The value kind of a column type (the language's map from column types to
// value types, which the relation needs below the language): 255 (null) for
// -1, 0 for codes without an entry.
uint16_t NvxColumnValueKind(int16_t ColumnType) noexcept;
// Whether values of SourceType can be moved into TargetType when a table is
// restructured.
bool NvxColumnTypesCompatible(int16_t TargetType, int16_t SourceType) noexcept;
// Whether a tagged value can be stored in the column without loss.
bool NvxValueFitsColumn(const TNvxColumnDef& Def, const TNvxVariant& Value);
// A column's value as a tagged value, from a raw record buffer (keys, result
// rows). Value becomes null when the field is not present; Memo, Blob,
// WideMemo, 14 and 15 leave it unchanged.
void NvxFieldToVariant(const uint8_t* Record, int16_t ColumnType, int32_t Offset, TNvxVariant& Value,
                       int16_t Level, bool HasNullFlag, int16_t Size);
// Stores a tagged value of the column type's value kind (a Float column also
// takes an integer) into a raw record buffer; a null value stores NULL.
// -81 for a number outside the column's range, -44 for a value of another
// kind; nothing is written then and nothing is recorded. A Guid text that is
// no GUID raises platform::EConvertError.
TNvxResult NvxFieldFromVariant(uint8_t* Record, int16_t ColumnType, int32_t Offset, const TNvxVariant& Value,
                               int16_t Level, bool HasNullFlag, int16_t Size);

// The brace form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in
// capitals, and its reading (either case; blanks around it allowed).
std::string NvxGuidToText(const TGUID& Value);
bool NvxTextToGuid(std::string_view Text, TGUID& Value);
