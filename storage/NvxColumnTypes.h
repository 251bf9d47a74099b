#pragma once
// The column types and the one table of what each type is. The table file,
// the record codec, the relation's value conversions, the column definitions,
// the language's value kinds and type names, and restructuring read a type's
// facts here instead of switching over type codes; what stays a switch is
// behaviour of its own (how a Date becomes text, how a Link reads a display
// text).
//
// A type code is a column's type in table files, column definitions, index
// descriptions and the engine interface: 0 Char to 21 Guid, and -1 (ctNull)
// for "no type". 14 and 15 lay out display lines of old table files and are no
// columns. Every code from -1 to kNvxLastColumnType has a row; other codes have
// the facts of no type (kNvxNoTypeFacts).
//
// A new type takes its code, its row here, and its row in the table's test
// (tests/storage/NvxColumnTypesTest.cpp), which walks every row.

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/NvxVariant.h"

// ---- type codes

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

// ---- the kinds of facts

// Whether a type's field may end with a null-flag byte: never (RecordId), from
// level 4 on (Char, string, WideString), or at every level.
enum class TNvxNullFlagRule : uint8_t { Never, FromLevel4, Always };

// How a field's size gives the characters it holds: not a text, the string
// forms (length byte or word), the WideString form.
enum class TNvxTextForm : uint8_t { None, Bytes, Wide };

// The record codec's form of the field (storage/NvxFieldCodec.h): which of its
// routines reads and writes it.
enum class TNvxFieldForm : uint8_t {
  None,       // no field the codec reads (Relation, 14, 15)
  Char,       // one character byte
  String,     // a length and code page 1252 bytes
  WideString, // a 16-bit count and UTF-16 units
  SmallInt,   // signed 16-bit
  Float,      // a double; a 6-byte real at level 1
  Byte,       // unsigned 8-bit
  Enum,       // an ordinal byte; 0 is no value
  Integer,    // signed 32-bit
  Link,       // signed 32-bit; 0 is no link; never a null-flag byte
  Int64,      // signed 64-bit
  Time,       // minutes, milliseconds or ticks by the field's size
  TimeStamp,  // a packed date and milliseconds
  Guid,       // 16 bytes
};

// The integers a column of the type holds, for the types that hold integers.
enum class TNvxIntegerRange : uint8_t { None, UInt8, Int16, Int32, Int64 };

// How a column's values pair with another column's when a table is
// restructured or records are copied by column name: within one class, and
// across classes as NvxTypeClassesPair says.
enum class TNvxTypeClass : uint8_t { None, Integer, Float, Text, Time, Date, TimeStamp, Blob };

// Which column types the columns of a link may pair (NvxColumnTypesCompatible,
// storage/NvxRelation.h): texts with texts, integers and ordinals with both, a
// Float target with itself and integers (not ordinals); a type of its own kind
// only with itself; none with nothing.
enum class TNvxTypeFamily : uint8_t { None, Text, Integer, Ordinal, Float, OwnKind };

// The class of column definition a column of the type gets
// (storage/NvxRelationColumns.h).
enum class TNvxColumnDefKind : uint8_t { Plain, String, Number, Enum, RecordId, Adl, Time };

// ---- the table

struct TNvxTypeFacts {
  // Type-mismatch texts of the engine and the language name the type so
  // ("NULL" for ctNull); conversion-error texts by ConversionName (none for
  // ctNull, 14 and 15).
  std::string_view Name = {};
  std::string_view ConversionName = {};
  bool IsColumn = true;                            // a column may have the type
  int8_t MinLevel = 1;                             // the lowest table level that has it
  int8_t DataBytes = 0;                            // the least data bytes of its field (0: no field)
  int8_t OemDataBytes = 0;                         // the same at level 1
  int16_t DefaultSize = 0;                         // the base size that column definitions start from
  TNvxNullFlagRule NullFlag = TNvxNullFlagRule::Always;
  bool ZeroIsEmpty = false;                        // its zero value is the empty value: no null-flag byte when created
  bool FlagIgnored = false;                        // the codec never reads or writes a null-flag byte
  TNvxTextForm Text = TNvxTextForm::None;          // how its capacity in characters follows from its size
  TNvxFieldForm Form = TNvxFieldForm::None;        // how the codec stores it
  bool IsLong = false;                             // a long value: the field holds the first block in the memo or blob file
  bool IsWide = false;                             // its text is UTF-16
  uint16_t ValueKind = kNvxVarEmpty;               // the value kind (foundation/NvxVariant.h) its values take
  bool IsKindDefault = false;                      // the type that stores values of its value kind (NvxTypeOfKind)
  TNvxIntegerRange Range = TNvxIntegerRange::None; // the integers it holds
  TNvxTypeClass Class = TNvxTypeClass::None;
  TNvxTypeFamily Family = TNvxTypeFamily::None;
  TNvxColumnDefKind Definition = TNvxColumnDefKind::Plain;
};

// The facts of codes outside -1 to kNvxLastColumnType: not a column, no field,
// no null-flag byte, no name, no value kind.
inline constexpr TNvxTypeFacts kNvxNoTypeFacts{.IsColumn = false, .NullFlag = TNvxNullFlagRule::Never};

// Row n is type code n - 1.
inline constexpr std::array<TNvxTypeFacts, kNvxLastColumnType + 2> kNvxTypeFacts{{
    {.Name = "NULL", .IsColumn = false, .NullFlag = TNvxNullFlagRule::Never, .ValueKind = kNvxVarNull},
    {.Name = "Char", .ConversionName = "Char", .DataBytes = 1, .OemDataBytes = 1, .DefaultSize = 1,
     .NullFlag = TNvxNullFlagRule::FromLevel4, .Text = TNvxTextForm::Bytes, .Form = TNvxFieldForm::Char,
     .ValueKind = kNvxVarString, .Class = TNvxTypeClass::Text, .Family = TNvxTypeFamily::Text,
     .Definition = TNvxColumnDefKind::String},
    {.Name = "string", .ConversionName = "String", .DataBytes = 1, .OemDataBytes = 1, .DefaultSize = 512,
     .NullFlag = TNvxNullFlagRule::FromLevel4, .Text = TNvxTextForm::Bytes, .Form = TNvxFieldForm::String,
     .ValueKind = kNvxVarString, .Class = TNvxTypeClass::Text, .Family = TNvxTypeFamily::Text,
     .Definition = TNvxColumnDefKind::String},
    {.Name = "SmallInt", .ConversionName = "Int16", .DataBytes = 2, .OemDataBytes = 2, .DefaultSize = 2,
     .Form = TNvxFieldForm::SmallInt, .ValueKind = kNvxVarInteger, .Range = TNvxIntegerRange::Int16,
     .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer},
    {.Name = "Float", .ConversionName = "Float", .DataBytes = 8, .OemDataBytes = 6, .DefaultSize = 8,
     .Form = TNvxFieldForm::Float, .ValueKind = kNvxVarReal, .IsKindDefault = true, .Class = TNvxTypeClass::Float,
     .Family = TNvxTypeFamily::Float, .Definition = TNvxColumnDefKind::Number},
    {.Name = "Byte", .ConversionName = "Byte", .DataBytes = 1, .OemDataBytes = 1, .DefaultSize = 1,
     .Form = TNvxFieldForm::Byte, .ValueKind = kNvxVarInteger, .Range = TNvxIntegerRange::UInt8,
     .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer},
    {.Name = "Boolean", .ConversionName = "Boolean", .DataBytes = 1, .OemDataBytes = 1, .DefaultSize = 1,
     .Form = TNvxFieldForm::Byte, .ValueKind = kNvxVarInteger, .Range = TNvxIntegerRange::UInt8,
     .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::OwnKind},
    {.Name = "Date", .ConversionName = "Date", .DataBytes = 4, .OemDataBytes = 4, .DefaultSize = 4,
     .ZeroIsEmpty = true, .Form = TNvxFieldForm::Integer, .ValueKind = kNvxVarDate, .IsKindDefault = true,
     .Class = TNvxTypeClass::Date, .Family = TNvxTypeFamily::OwnKind},
    {.Name = "Memo", .ConversionName = "Memo", .DataBytes = 4, .OemDataBytes = 4, .DefaultSize = 4,
     .ZeroIsEmpty = true, .Form = TNvxFieldForm::Integer, .IsLong = true, .ValueKind = kNvxVarString,
     .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Text, .Family = TNvxTypeFamily::Text},
    {.Name = "Enum", .ConversionName = "Enum", .DataBytes = 1, .OemDataBytes = 1, .DefaultSize = 1,
     .ZeroIsEmpty = true, .Form = TNvxFieldForm::Enum, .ValueKind = kNvxVarInteger,
     .Range = TNvxIntegerRange::UInt8, .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Ordinal,
     .Definition = TNvxColumnDefKind::Enum},
    {.Name = "RecordId", .ConversionName = "RecordId", .DataBytes = 4, .OemDataBytes = 4, .DefaultSize = 4,
     .NullFlag = TNvxNullFlagRule::Never, .Form = TNvxFieldForm::Integer, .ValueKind = kNvxVarInteger,
     .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer,
     .Definition = TNvxColumnDefKind::RecordId},
    {.Name = "Link", .ConversionName = "Link", .DataBytes = 4, .OemDataBytes = 4, .DefaultSize = 4,
     .ZeroIsEmpty = true, .FlagIgnored = true, .Form = TNvxFieldForm::Link, .ValueKind = kNvxVarInteger,
     .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer,
     .Definition = TNvxColumnDefKind::Adl},
    {.Name = "Blob", .ConversionName = "Blob", .DataBytes = 4, .OemDataBytes = 4, .DefaultSize = 4,
     .ZeroIsEmpty = true, .Form = TNvxFieldForm::Integer, .IsLong = true, .ValueKind = kNvxVarBytes,
     .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Blob, .Family = TNvxTypeFamily::OwnKind},
    {.Name = "Relation", .ConversionName = "Relation", .ZeroIsEmpty = true, .Definition = TNvxColumnDefKind::Adl},
    {.Name = "Time", .ConversionName = "Time", .DataBytes = 2, .OemDataBytes = 2, .DefaultSize = 4,
     .Form = TNvxFieldForm::Time, .ValueKind = kNvxVarTime, .IsKindDefault = true, .Class = TNvxTypeClass::Time,
     .Family = TNvxTypeFamily::OwnKind, .Definition = TNvxColumnDefKind::Time},
    {.Name = "<Direct>", .IsColumn = false, .ValueKind = kNvxVarInteger, .Class = TNvxTypeClass::Integer},
    {.Name = "<HLine>", .IsColumn = false},
    {.Name = "LongInt", .ConversionName = "LongInt", .MinLevel = 3, .DataBytes = 4, .OemDataBytes = 4,
     .DefaultSize = 4, .Form = TNvxFieldForm::Integer, .ValueKind = kNvxVarInteger,
     .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer},
    {.Name = "TimeStamp", .ConversionName = "DateTime", .MinLevel = 3, .DataBytes = 8, .OemDataBytes = 8,
     .DefaultSize = 8, .Form = TNvxFieldForm::TimeStamp, .ValueKind = kNvxVarTimeStamp, .IsKindDefault = true,
     .Class = TNvxTypeClass::TimeStamp, .Family = TNvxTypeFamily::OwnKind},
    {.Name = "WideString", .ConversionName = "WideString", .MinLevel = 3, .DataBytes = 2, .OemDataBytes = 2,
     .DefaultSize = 512, .NullFlag = TNvxNullFlagRule::FromLevel4, .Text = TNvxTextForm::Wide,
     .Form = TNvxFieldForm::WideString, .IsWide = true, .ValueKind = kNvxVarString, .IsKindDefault = true,
     .Class = TNvxTypeClass::Text, .Family = TNvxTypeFamily::Text, .Definition = TNvxColumnDefKind::String},
    {.Name = "WideMemo", .ConversionName = "WideMemo", .MinLevel = 3, .DataBytes = 4, .OemDataBytes = 4,
     .DefaultSize = 4, .ZeroIsEmpty = true, .Form = TNvxFieldForm::Integer, .IsLong = true, .IsWide = true,
     .ValueKind = kNvxVarString, .Range = TNvxIntegerRange::Int32, .Class = TNvxTypeClass::Text,
     .Family = TNvxTypeFamily::Text},
    {.Name = "HugeInt", .ConversionName = "Int64", .MinLevel = 3, .DataBytes = 8, .OemDataBytes = 8,
     .DefaultSize = 8, .Form = TNvxFieldForm::Int64, .ValueKind = kNvxVarInteger, .IsKindDefault = true,
     .Range = TNvxIntegerRange::Int64, .Class = TNvxTypeClass::Integer, .Family = TNvxTypeFamily::Integer},
    {.Name = "Guid", .ConversionName = "Guid", .MinLevel = 3, .DataBytes = 16, .OemDataBytes = 16,
     .DefaultSize = 16, .Form = TNvxFieldForm::Guid, .ValueKind = kNvxVarString, .Class = TNvxTypeClass::Text,
     .Family = TNvxTypeFamily::OwnKind},
}};

// ---- reading the table

// The facts of a type code.
constexpr const TNvxTypeFacts& NvxTypeFacts(int32_t Type) noexcept {
  return Type >= ctNull && Type <= kNvxLastColumnType ? kNvxTypeFacts[static_cast<size_t>(Type + 1)]
                                                       : kNvxNoTypeFacts;
}

// The type that stores values of a value kind (Integer HugeInt, Real Float,
// String WideString, Time, Date, DateTime TimeStamp); ctNull for other kinds.
constexpr int16_t NvxTypeOfKind(uint16_t ValueKind) noexcept {
  for (int16_t type = 0; type <= kNvxLastColumnType; ++type)
    if (NvxTypeFacts(type).IsKindDefault && NvxTypeFacts(type).ValueKind == ValueKind) return type;
  return ctNull;
}

// Whether values of a column of class Source pair with a column of class
// Target: within a class; text with anything but Blob and None (text is read
// as a value, values become text); a time stamp with a time or a date; and
// integers with Float.
constexpr bool NvxTypeClassesPair(TNvxTypeClass Source, TNvxTypeClass Target) noexcept {
  using enum TNvxTypeClass;
  if (Source == Target) return true;
  if (Source == None || Target == None || Source == Blob || Target == Blob) return false;
  if (Source == Text || Target == Text) return true;
  if (Source == TimeStamp) return Target == Time || Target == Date;
  if (Target == TimeStamp) return Source == Time || Source == Date;
  return (Source == Integer && Target == Float) || (Source == Float && Target == Integer);
}

// Whether level 1 stores the type in a form of its own (OEM text, a 6-byte
// real), so that a field does not copy byte for byte across level 1 and the
// others.
constexpr bool NvxTypeFormFollowsLevel(int32_t Type) noexcept {
  const TNvxTypeFacts& facts = NvxTypeFacts(Type);
  return facts.Text == TNvxTextForm::Bytes || facts.OemDataBytes != facts.DataBytes;
}
