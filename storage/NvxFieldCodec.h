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
// Every routine takes the record buffer and the field's place in it
// (TNvxFieldPlace: offset, full size, table level, whether the field has the
// null-flag byte). Readers return whether a value is present; when none is,
// the output is the type's zero value (0, 0.0, the empty text, the all-zero
// GUID, a zero time stamp), except that the Char reader returns the stored
// character. Writers take an is-null switch; they always write the value bytes
// and then, when the field has the null-flag byte, store 0 for null and 1
// otherwise.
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
#include "storage/NvxColumnTypes.h"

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

// ---- the place of a field

// Where a field lies in a record buffer and the level the codec reads it at.
struct TNvxFieldPlace {
  int32_t Offset;   // 0-based, in the record buffer
  int32_t Size;     // data bytes plus the null-flag byte when present
  int16_t Level;    // the table level (1 to 5, or 9999 for the newest form)
  bool HasNullFlag; // the field ends with a null-flag byte

  int32_t DataBytes() const noexcept { return HasNullFlag ? Size - 1 : Size; }
};

// ---- text

// string fields (also any text written through the string routines). Level 1
// converts from OEM after reading and to OEM before writing.
bool NvxReadStringField(const void* Record, const TNvxFieldPlace& Field, std::string& Value);
void NvxWriteStringField(void* Record, const TNvxFieldPlace& Field, bool IsNull, std::string_view Value);

// Char fields: one character byte, at level 1 through the OEM tables.
bool NvxReadCharField(const void* Record, const TNvxFieldPlace& Field, char& Value);
void NvxWriteCharField(void* Record, const TNvxFieldPlace& Field, bool IsNull, char Value);

// WideString fields.
bool NvxReadWideStringField(const void* Record, const TNvxFieldPlace& Field, std::u16string& Value);
void NvxWriteWideStringField(void* Record, const TNvxFieldPlace& Field, bool IsNull, std::u16string_view Value);

// ---- numbers

// Float: a double, at level 1 a 6-byte real. Writing a value that a 6-byte real
// cannot hold (magnitude above about 1.7e38, NaN, infinity) raises
// platform::EConvertError and leaves the field unchanged; magnitudes below
// about 2.9e-39 are stored as 0.
bool NvxReadFloatField(const void* Record, const TNvxFieldPlace& Field, double& Value);
void NvxWriteFloatField(void* Record, const TNvxFieldPlace& Field, bool IsNull, double Value);

// SmallInt: signed 16-bit.
bool NvxReadSmallIntField(const void* Record, const TNvxFieldPlace& Field, int16_t& Value);
void NvxWriteSmallIntField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int16_t Value);

// Signed 32-bit: Date (packed, 0 no date), RecordId, LongInt, and the first
// block numbers of Memo, Blob and WideMemo (0 empty).
bool NvxReadIntegerField(const void* Record, const TNvxFieldPlace& Field, int32_t& Value);
void NvxWriteIntegerField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int32_t Value);

// HugeInt: signed 64-bit.
bool NvxReadInt64Field(const void* Record, const TNvxFieldPlace& Field, int64_t& Value);
void NvxWriteInt64Field(void* Record, const TNvxFieldPlace& Field, bool IsNull, int64_t Value);

// Byte and Boolean (0 false); the writer also serves Enum.
bool NvxReadByteField(const void* Record, const TNvxFieldPlace& Field, uint8_t& Value);
void NvxWriteByteField(void* Record, const TNvxFieldPlace& Field, bool IsNull, uint8_t Value);

// Enum: the value number 1 to 15; a byte of 0 is no value, whatever the
// null-flag byte says.
bool NvxReadEnumField(const void* Record, const TNvxFieldPlace& Field, uint8_t& Value);

// Link: the signed 32-bit key of the linked record. Link fields carry no
// null-flag byte: the reader takes the place's HasNullFlag as "zero is no
// link" and then reports 0 as absent; the writer ignores it and stores 0 for
// null.
bool NvxReadLinkField(const void* Record, const TNvxFieldPlace& Field, int32_t& Value);
void NvxWriteLinkField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int32_t Value);

// Guid: the 16 bytes in memory order (32-bit, 16-bit, 16-bit fields
// little-endian, then 8 bytes).
bool NvxReadGuidField(const void* Record, const TNvxFieldPlace& Field, ThvGuid& Value);
void NvxWriteGuidField(void* Record, const TNvxFieldPlace& Field, bool IsNull, const ThvGuid& Value);

// ---- times

// Time: the value is a count of 100-ns ticks since midnight, stored in the
// form NvxTimeFieldBytes gives: whole minutes (written rounded down), whole
// milliseconds (written rounded down), or the ticks themselves.
bool NvxReadTimeField(const void* Record, const TNvxFieldPlace& Field, int64_t& Ticks);
void NvxWriteTimeField(void* Record, const TNvxFieldPlace& Field, bool IsNull, int64_t Ticks);

// TimeStamp: signed 32-bit packed date, then signed 32-bit milliseconds since
// midnight. Without a null-flag byte a value is present when either half is
// non-zero.
bool NvxReadTimeStampField(const void* Record, const TNvxFieldPlace& Field, TNvxTimeStampRec& Value);
void NvxWriteTimeStampField(void* Record, const TNvxFieldPlace& Field, bool IsNull, const TNvxTimeStampRec& Value);
