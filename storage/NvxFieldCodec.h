#pragma once
// The record field codec: one column value read out of a record buffer or
// written into it. A record buffer is a table row of exactly the table's record
// size; it is also the unit of storage of the data file (see
// doc/formats/table-data-file.md), so this layout is a file format.
//
// Layout. Columns occupy consecutive fields in column order, with no alignment
// and no gaps. A field is the column's data bytes, followed by one null-flag
// byte when the column's definition carries the null-flag attribute (flag 0x08):
// 1 means a value is present, 0 means null; writers store 1 or 0, readers take
// any non-zero byte as present. Fields without that byte have no null state of
// their own; for some types a zero value means empty. Integers are
// little-endian.
//
// Every routine takes the buffer, the field's offset and the field's full size
// (data bytes plus the null-flag byte when present). Readers also take the table
// level and whether the field has the null-flag byte, and return whether a value
// is present; when none is, the output is the type's zero value (0, 0.0, the
// empty text, the all-zero GUID, a zero time stamp), except that the Char reader
// returns the stored character. Writers take the level, the null-flag switch and
// an is-null switch; they always write the value bytes and then, when the field
// has the null-flag byte, store 0 for null and 1 otherwise.
//
// The level matters only for level 1, whose tables keep text in the OEM code
// page (850) and Float values as 6-byte reals; every other level (2 to 5, and
// the 9999 by which callers mean "the newest form") uses code page 1252 and
// doubles.
//
// The routines trust offset and size: they come from validated column
// definitions (the table header reader refuses a field too small for its type).
// Within a field, stored lengths and counts are never trusted: a length or count
// larger than the field's capacity reads as that capacity, a negative one as 0,
// so stale or damaged bytes never take a reader past its field. Text longer than
// a field's capacity is cut without an error. Range checks of values belong to
// the value-conversion layer. Stateless: safe on any thread for buffers that are
// not shared.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxDate.h"
#include "foundation/hvMemory.h"

// ---- column types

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

// Whether a type's field may end with a null-flag byte: never (RecordId), from
// level 4 on (Char, string, WideString), or at every level.
enum class TNvxNullFlagRule : uint8_t { Never, FromLevel4, Always };
// How a field's size gives the characters it holds: not a text, the string
// forms (length byte or word), the WideString form.
enum class TNvxTextForm : uint8_t { None, Bytes, Wide };

// What each column type's field is: the one table of per-type facts that the
// table definition, the codec's users and the tests read.
struct TNvxTypeFacts {
  bool IsColumn;              // a column may have the type (14 and 15 only lay out old forms)
  int8_t MinLevel;            // the lowest table level that has it
  int8_t DataBytes;           // the least data bytes of its field (0: no field)
  int8_t OemDataBytes;        // the same at level 1 (a 6-byte real for Float)
  int16_t DefaultSize;        // the base size that column definitions start from
  TNvxNullFlagRule NullFlag;  // whether the field may end with a null-flag byte
  bool ZeroIsEmpty;           // its zero value is the empty value: no null-flag byte when created
  bool FlagIgnored;           // the codec never reads or writes a null-flag byte (Link)
  TNvxTextForm Text;          // how its capacity follows from its size
};

// The facts of a type code; codes outside 0 to 21 get the facts of no type
// (not a column, no field, no null-flag byte).
const TNvxTypeFacts& NvxTypeFacts(int32_t Type) noexcept;

// ---- field forms

// The level whose tables keep OEM text and 6-byte reals.
inline constexpr int16_t kNvxOemLevel = 1;

// A string field (type string) of d data bytes (Size less the null-flag byte):
// d = 1 one character byte (byte 0 is the empty text); d of 257 or more a
// 16-bit length and up to d - 2 bytes; otherwise a length byte and up to d - 1
// bytes. NvxStringFieldLengthBytes gives the length's bytes (0, 1 or 2),
// NvxStringFieldCapacity the characters.
int32_t NvxStringFieldLengthBytes(int32_t Size, bool HasNullFlag) noexcept;
int32_t NvxStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept;
// Characters a WideString field holds: a 16-bit count, then up to (d - 2) div 2
// UTF-16 units.
int32_t NvxWideStringFieldCapacity(int32_t Size, bool HasNullFlag) noexcept;
// Bytes of a Time field's stored value by the field's full size: 2 and 3 signed
// 16-bit minutes, 4 and 5 signed 32-bit milliseconds, 8 and 9 signed 64-bit
// ticks. Sizes the engine never makes fall to the largest form that fits
// (at least 2).
int32_t NvxTimeFieldBytes(int32_t Size) noexcept;
// Data bytes of a Float field: 6 at level 1, else 8.
inline int32_t NvxFloatFieldBytes(int16_t Level) noexcept { return Level == kNvxOemLevel ? 6 : 8; }

// ---- text

// string fields (also any text written through the string routines). Level 1
// converts from OEM after reading and to OEM before writing.
bool NvxReadStringField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                        std::string& Value);
void NvxWriteStringField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                         std::string_view Value);

// Char fields: one character byte, at level 1 through the OEM tables.
bool NvxReadCharField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, char& Value);
void NvxWriteCharField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       char Value);

// WideString fields.
bool NvxReadWideStringField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                            std::u16string& Value);
void NvxWriteWideStringField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                             bool IsNull, std::u16string_view Value);

// ---- numbers

// Float: a double, at level 1 a 6-byte real. Writing a value that a 6-byte real
// cannot hold (magnitude above about 1.7e38, NaN, infinity) raises
// platform::EConvertError and leaves the field unchanged; magnitudes below
// about 2.9e-39 are stored as 0.
bool NvxReadFloatField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                       double& Value);
void NvxWriteFloatField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                        double Value);

// SmallInt: signed 16-bit.
bool NvxReadSmallIntField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                          int16_t& Value);
void NvxWriteSmallIntField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                           int16_t Value);

// Signed 32-bit: Date (packed, 0 no date), RecordId, LongInt, and the first
// block numbers of Memo, Blob and WideMemo (0 empty).
bool NvxReadIntegerField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                         int32_t& Value);
void NvxWriteIntegerField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                          int32_t Value);

// HugeInt: signed 64-bit.
bool NvxReadInt64Field(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                       int64_t& Value);
void NvxWriteInt64Field(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                        int64_t Value);

// Byte and Boolean (0 false); the writer also serves Enum.
bool NvxReadByteField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      uint8_t& Value);
void NvxWriteByteField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       uint8_t Value);

// Enum: the value number 1 to 15; a byte of 0 is no value, whatever the
// null-flag byte says.
bool NvxReadEnumField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      uint8_t& Value);

// Link: the signed 32-bit key of the linked record. Link fields carry no
// null-flag byte: the reader's HasNullFlag means "zero is no link" and then
// reports 0 as absent; the writer ignores HasNullFlag and stores 0 for null.
bool NvxReadLinkField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      int32_t& Value);
void NvxWriteLinkField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       int32_t Value);

// Guid: the 16 bytes in memory order (32-bit, 16-bit, 16-bit fields
// little-endian, then 8 bytes).
bool NvxReadGuidField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      ThvGuid& Value);
void NvxWriteGuidField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       const ThvGuid& Value);

// ---- times

// Time: the value is a count of 100-ns ticks since midnight, stored in the
// form NvxTimeFieldBytes gives: whole minutes (written rounded down), whole
// milliseconds (written rounded down), or the ticks themselves.
bool NvxReadTimeField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                      int64_t& Ticks);
void NvxWriteTimeField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag, bool IsNull,
                       int64_t Ticks);

// TimeStamp: signed 32-bit packed date, then signed 32-bit milliseconds since
// midnight. Without a null-flag byte a value is present when either half is
// non-zero.
bool NvxReadTimeStampField(const void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                           TNvxTimeStampRec& Value);
void NvxWriteTimeStampField(void* Buffer, int32_t Offset, int32_t Size, int16_t Level, bool HasNullFlag,
                            bool IsNull, const TNvxTimeStampRec& Value);
