#pragma once
// Column definitions of a relation: what each column of a record buffer is
// (name, type, size, position, flags, calculation) and what its type needs
// besides (string length, decimals, time precision, link target, display
// definition, enumeration values); their stream form; and the 568-byte
// column info record that table creation takes and a relation fills when it
// describes a column.
//
// Type codes and their facts are those of storage/NvxColumnTypes.h (ctChar ...
// ctGuid; ctNull, -1, is "no type"); the facts name the definition class of
// each type. Column flags form one table of bits, shared by the table
// file, the column definitions and the column info record:
//   0x01 kNvxColCalculation     the calculation is a formula; clear with a
//                               calculation present, it gives the initial value
//   0x02 kNvxColRange           the column has a value range
//   0x04 kNvxColEvaluateOnPost  with 0x01: evaluated when an accessor posts,
//                               not on every write
//   0x08 kNvxColNullFlag        the field ends with a null-flag byte (Size
//                               includes it)
//   0x10 kNvxColCatalogueKey    the key column of a catalogue table
//   0x20 kNvxColNullable        the column accepts NULL
//   0x40 kNvxColOldBit3         by type: an auto-number's display columns are
//                               shown; Link and RecordId: bit 3 of the old
//                               file form (an unindexed link)
//   0x80 kNvxColCurrentForm     in a level-4 table file only: flags in the
//                               current form
// Only the low byte leaves the engine (the column info record's Attributes).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxShortString.h"
#include "foundation/hvUtils.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxFieldCodec.h"

class TNvxCalculation;

// ---- type codes and flags

inline constexpr int32_t kNvxColEvaluateOnPost = 0x04;
inline constexpr int32_t kNvxColCatalogueKey = 0x10;
// A string of this many characters or more keeps a 16-bit length.
inline constexpr int32_t kNvxLongStringLength = 256;
// The level callers pass when they mean the newest table form.
inline constexpr int16_t kNvxNewestLevel = 9999;

// The type's Name and ConversionName (storage/NvxColumnTypes.h): "NULL" for
// -1, "Char" ... "Guid" for 0 to 21, used in type-mismatch texts; "Char",
// "String", "Int16", "Float", ..., "DateTime", "Int64", "Guid" (none for 14
// and 15), used in conversion-error texts. Empty for other codes.
std::string_view NvxColumnTypeName(int16_t Type) noexcept;
std::string_view NvxColumnConversionName(int16_t Type) noexcept;
// Whether a nullable column of the type gets a null-flag byte: never Date,
// Memo, Enum, RecordId, Link, Blob, Relation or WideMemo; below level 4 never
// Char, string or WideString.
bool NvxTypeHasNullFlag(int16_t Type, int16_t Level) noexcept;

// ---- column definitions

// What kind of calculation a column carries; ComputeColumns takes a mask of
// them (7 a new record, 6 a post through an accessor, 4 a rewrite by the table).
inline constexpr uint8_t kNvxCalcNone = 0;
inline constexpr uint8_t kNvxCalcInitial = 1;   // a default: the initial value of new records
inline constexpr uint8_t kNvxCalcOnPost = 2;    // a formula evaluated when an accessor posts
inline constexpr uint8_t kNvxCalcOnWrite = 4;   // a formula evaluated on every write

// One column. The fields are those a table file and a result set fill in;
// Size always includes the null-flag byte when Flags has kNvxColNullFlag.
//
// The class of a definition follows its type (TNvxTypeFacts::Definition) when
// the factories below make it; DefKind tells it and As<T> gives the
// definition as its class, so that no caller has to guess by type code.
class TNvxColumnDef : public TObject {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::Plain;

  // Size = the type's base size (storage/NvxDataFile.h, newest level), plus 1
  // with kNvxColNullFlag. Name is cut to 255 bytes.
  TNvxColumnDef(std::string_view Name, int32_t Flags, int16_t ColumnType);
  ~TNvxColumnDef() override;

  // The definition for a type code: adds kNvxColNullFlag to a nullable column
  // whose type gets one (newest level); Char a string definition of length 1,
  // string and WideString of length 80, Float a number definition with 2
  // decimals, Enum without values, RecordId without display definition,
  // Link and Relation without target, Time of precision 4, any other code up
  // to 21 a plain definition. Codes 14, 15, below 0 and above 21: none.
  static std::unique_ptr<TNvxColumnDef> CreateOfType(int16_t ColumnType, std::string_view Name, int32_t Flags);
  // The definition of a table file's column at Offset in the record buffer:
  // its name, flags, type and field size; a text's characters (at least 1),
  // a Float's decimals (the low 4 bits of the precision), a Time's precision,
  // an Enum's values (one per line, as identifiers: NvxEnumValueName), a Link
  // or Relation column's target. Every type code gets a definition (the
  // display pseudo-columns of old files too), so that column numbers stay
  // those of the file; its calculation is the caller's.
  static std::unique_ptr<TNvxColumnDef> CreateOfColumn(const TColumnDefinition& Column, int32_t Offset);
  // Reads a definition written by SaveToStream: the type code, CreateOfType,
  // then LoadFromStream. platform::EReadError when the stream ends early or
  // names a type that has no definition.
  static std::unique_ptr<TNvxColumnDef> ReadFromStream(platform::Stream& Stream);

  // A copy of the right class: Name, ColumnType, Flags, Size, Offset and the
  // class's own fields; not the calculation, not SourceSlot and SourceColumn.
  virtual std::unique_ptr<TNvxColumnDef> Clone() const;
  // Type code, name, flags, size, then the class's own fields (little-endian;
  // texts as a 32-bit count and UTF-16 units).
  virtual void SaveToStream(platform::Stream& Stream) const;
  // Everything SaveToStream writes after the type code. platform::EReadError
  // when the stream ends early.
  virtual void LoadFromStream(platform::Stream& Stream);

  // The class of the definition, and the definition as class T (one of the
  // classes below); nullptr when it is of another class.
  virtual TNvxColumnDefKind DefKind() const noexcept { return kKind; }
  template <class T>
  const T* As() const noexcept {
    return DefKind() == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
  template <class T>
  T* As() noexcept {
    return DefKind() == T::kKind ? static_cast<T*>(this) : nullptr;
  }

  // kNvxCalcNone, kNvxCalcInitial, kNvxCalcOnPost or kNvxCalcOnWrite.
  uint8_t CalcKind() const noexcept;
  bool HasNullFlag() const noexcept { return (Flags & kNvxColNullFlag) != 0; }
  bool IsNullable() const noexcept { return (Flags & kNvxColNullable) != 0; }
  // Size less the null-flag byte.
  int32_t DataSize() const noexcept { return Size - (HasNullFlag() ? 1 : 0); }
  // The column's field in a record buffer of a table of Level.
  TNvxFieldPlace PlaceAt(int16_t Level) const noexcept { return {Offset, Size, Level, HasNullFlag()}; }
  // Frees the present calculation and takes the new one (may be none).
  void SetCalculation(std::unique_ptr<TNvxCalculation> Value);
  // Sets or clears kNvxColNullable, and the null-flag byte with its byte of
  // Size where the type has one at Level; returns whether it has one.
  bool SetNullable(bool On, int16_t Level);

  std::unique_ptr<TNvxCalculation> Calculation;
  std::string Name;          // code page 1252
  int16_t ColumnType;        // a type code
  int16_t Size;              // bytes in the record buffer, null-flag byte included
  int32_t Flags;             // the flag table above
  int32_t Offset = 0;        // 0-based position in the record buffer; set by the owner
  uint16_t SourceSlot = 0;   // result sets: the slot and column a column is read from
  uint16_t SourceColumn = 0;

protected:
  // CreateCopy: the fields Clone copies.
  TNvxColumnDef(const TNvxColumnDef& Source);
};

// Char, string and WideString columns; their length fixes Size.
class TNvxStringColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::String;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  // Size: Char 1; string Length + 1 below 256 characters, else Length + 2;
  // WideString Length * 2 + 2; plus 1 with kNvxColNullFlag.
  TNvxStringColumnDef(std::string_view Name, int32_t Length, int32_t Flags, int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxStringColumnDef(*this));
  }

  // The characters the field holds (the record codec's rule): Char 1, string
  // and WideString by their size, other types 0.
  int32_t MaxLength() const noexcept;

protected:
  TNvxStringColumnDef(const TNvxStringColumnDef&) = default;
};

// Float columns.
class TNvxNumberColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::Number;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  TNvxNumberColumnDef(std::string_view Name, int16_t Decimals, int32_t Flags, int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxNumberColumnDef(*this));
  }
  void SaveToStream(platform::Stream& Stream) const override;
  void LoadFromStream(platform::Stream& Stream) override;

  int16_t Digits = 15;
  int16_t Decimals; // decimals shown; a negative count shows the shortest form

protected:
  TNvxNumberColumnDef(const TNvxNumberColumnDef&) = default;
};

// Time columns: precision 1 hours, 2 minutes, 3 seconds, 4 milliseconds.
class TNvxTimeColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::Time;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  // A precision outside 1 to 4 becomes 2. Size 2 for precision 1 and 2, else
  // 4; plus 1 with kNvxColNullFlag.
  TNvxTimeColumnDef(std::string_view Name, int16_t Precision, int32_t Flags, int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxTimeColumnDef(*this));
  }
  void SaveToStream(platform::Stream& Stream) const override;
  void LoadFromStream(platform::Stream& Stream) override;

  int16_t Precision;

protected:
  TNvxTimeColumnDef(const TNvxTimeColumnDef&) = default;
};

// Link and Relation columns. The session fills the slots whenever it resolves
// the links of its tables.
class TNvxAdlColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::Adl;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  // TargetName is cut to 255 bytes.
  TNvxAdlColumnDef(std::string_view Name, std::string_view TargetName, int32_t Flags, int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxAdlColumnDef(*this));
  }
  void SaveToStream(platform::Stream& Stream) const override;
  void LoadFromStream(platform::Stream& Stream) override;

  std::string TargetName;     // the linked table, or a relation column's partner table
  uint16_t TargetSlot = 0;    // the linked table's slot, or the relation table's
  int16_t PartnerSlot = 0;    // a relation column's partner table; 0 for links
  uint8_t LinkIndexSlot = 255; // the target's index that resolves the link; 255 none

protected:
  TNvxAdlColumnDef(const TNvxAdlColumnDef&) = default;
};

// The auto-number column.
class TNvxRecordIdColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::RecordId;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  // DisplaySpec is cut to 255 bytes.
  TNvxRecordIdColumnDef(std::string_view Name, std::string_view DisplaySpec, int32_t Flags, int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxRecordIdColumnDef(*this));
  }
  void SaveToStream(platform::Stream& Stream) const override;
  void LoadFromStream(platform::Stream& Stream) override;

  // The text form of the index description of the columns that show a record
  // when another table links to it; filled when the relation prepares its columns.
  std::string DisplaySpec;

protected:
  TNvxRecordIdColumnDef(const TNvxRecordIdColumnDef&) = default;
};

// Enum columns: value n (1-based) is stored as ordinal n, 0 meaning none.
class TNvxEnumColumnDef : public TNvxColumnDef {
public:
  static constexpr TNvxColumnDefKind kKind = TNvxColumnDefKind::Enum;
  TNvxColumnDefKind DefKind() const noexcept override { return kKind; }
  // Each value is cut to 255 bytes.
  TNvxEnumColumnDef(std::string_view Name, const std::vector<std::string>& Values, int32_t Flags,
                    int16_t ColumnType);
  std::unique_ptr<TNvxColumnDef> Clone() const override {
    return std::unique_ptr<TNvxColumnDef>(new TNvxEnumColumnDef(*this));
  }
  void SaveToStream(platform::Stream& Stream) const override;
  void LoadFromStream(platform::Stream& Stream) override;

  std::string JoinValues(char Separator) const;
  // A text of exactly one character of code 1 to 15 is that ordinal itself;
  // otherwise the 1-based position of the first value equal to Text (byte by
  // byte, with case); 0 when none is.
  int16_t ValueOrdinal(std::string_view Text) const;

  std::vector<std::string> Values;

protected:
  TNvxEnumColumnDef(const TNvxEnumColumnDef&) = default;
};

// The values of an Enum definition joined by ",".
std::string NvxEnumValuesText(const TNvxEnumColumnDef& Def);
// An Enum value text as an identifier: blanks become "_", "^" go, trailing "_" go.
std::string NvxEnumValueName(std::string_view Value);

// The column definitions of a relation in column order; owns them.
class TNvxColumnDefs {
public:
  TNvxColumnDefs() = default;
  TNvxColumnDefs(const TNvxColumnDefs&) = delete;
  TNvxColumnDefs& operator=(const TNvxColumnDefs&) = delete;

  // Appends a definition; its 0-based index.
  int32_t Add(std::unique_ptr<TNvxColumnDef> Def);
  void Clear() noexcept {
    items_.clear();
    ++generation_;
  }
  // Index 0-based; outside the list platform::EListError.
  TNvxColumnDef& GetItem(int32_t Index) const;
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // Counts the changes of the list: what was worked out from its definitions
  // holds while the count stays.
  uint64_t Generation() const noexcept { return generation_; }

private:
  std::vector<std::unique_ptr<TNvxColumnDef>> items_;
  uint64_t generation_ = 0;
};

// ---- the column info record

// One column as table creation and restructuring take it and as a relation
// describes it; 568 bytes in the engine interface's blocks. Texts are code
// page 1252, zero-terminated in their fields.
struct TNvxColumnInfoRec {
  static constexpr size_t kSize = 568;
  static constexpr size_t kSourceColumnOffset = 0;
  static constexpr size_t kNameOffset = 2;
  static constexpr size_t kNameField = 41; // at most 40 characters and the zero
  static constexpr size_t kAttributesOffset = 43;
  static constexpr size_t kFormulaOffset = 44;
  static constexpr size_t kTextField = 256; // Formula and Detail: at most 255 characters and the zero
  static constexpr size_t kNameLength = kNameField - 1;
  static constexpr size_t kTextLength = kTextField - 1;
  static constexpr size_t kDetailOffset = 300;
  static constexpr size_t kTypeOffset = 556;
  static constexpr size_t kReservedOffset = 558;
  static constexpr size_t kSizeOffset = 560;
  static constexpr size_t kOffsetOffset = 564;
  static constexpr size_t kFieldSizeOffset = 566;

  // Restructuring: the old column whose values fill this one (0: a new column).
  int16_t SourceColumn = 0;
  std::string Name;
  // The low byte of the column flags.
  uint8_t Attributes = 0;
  // A calculation or default text.
  std::string Formula;
  // Enum values, a Link's target, a Relation column's partner table, an
  // auto-number's display definition.
  std::string Detail;
  int16_t Type = ctNull;
  // Length of string and WideString, decimals of Float, precision of Time, an
  // auto-number's parameter.
  int32_t Size = 0;
  // Filled when a relation describes a column.
  int16_t Offset = 0;
  int16_t FieldSize = 0;

  // The 568 bytes; texts longer than their field are cut.
  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  // Texts end at their first zero, or at the end of their field.
  static TNvxColumnInfoRec ReadFrom(std::span<const uint8_t, kSize> Bytes);

  friend bool operator==(const TNvxColumnInfoRec&, const TNvxColumnInfoRec&) = default;
};
static_assert(TNvxColumnInfoRec::kNameOffset + TNvxColumnInfoRec::kNameField == TNvxColumnInfoRec::kAttributesOffset);
static_assert(TNvxColumnInfoRec::kFormulaOffset + TNvxColumnInfoRec::kTextField == TNvxColumnInfoRec::kDetailOffset);
static_assert(TNvxColumnInfoRec::kDetailOffset + TNvxColumnInfoRec::kTextField == TNvxColumnInfoRec::kTypeOffset);
static_assert(TNvxColumnInfoRec::kFieldSizeOffset + 2 == TNvxColumnInfoRec::kSize);

using TNvxFieldSpecList = std::vector<TNvxColumnInfoRec>;
