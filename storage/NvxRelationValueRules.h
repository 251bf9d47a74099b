#pragma once
// Rules the relation's field-access files share: the value ranges of column
// types, reading number, date and time texts, and a column's field as the
// record codec takes it. Internal to the relation unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NvxDate.h"
#include "storage/NvxRelationColumns.h"

// Part type of an index key: the record number of a linked record.
inline constexpr int16_t kNvxLinkedRecordType = 25;

// A Boolean column's values as text.
inline constexpr std::string_view kNvxTrueText = "True";
inline constexpr std::string_view kNvxFalseText = "False";

// A field read with one of the record codec's readers: the value (the type's
// zero value when none is present) and whether one is present.
template <class T>
struct TNvxFieldRead {
  T Value{};
  bool Present = false;
};
template <class T>
TNvxFieldRead<T> NvxReadField(bool (*Reader)(const void*, const TNvxFieldPlace&, T&), const uint8_t* Record,
                              const TNvxFieldPlace& Field) {
  TNvxFieldRead<T> read;
  read.Present = Reader(Record, Field, read.Value);
  return read;
}

// Whether an integer lies in the range of an integer column type (its
// TNvxIntegerRange; the linked-record part type holds 32-bit integers). False
// for other types.
bool NvxIntegerFitsType(int16_t ColumnType, int64_t Value) noexcept;
// Reads the integer of a field of an integer column type (see
// NvxIntegerFitsType) with the codec routine of its form. A Link field reads
// 0 as absent.
TNvxFieldRead<int64_t> NvxReadIntegerValue(const uint8_t* Record, int16_t ColumnType, const TNvxFieldPlace& Field);
// Writes an integer into a field of an integer column type (the caller has
// checked the range) with the codec routine of its form.
void NvxWriteIntegerValue(uint8_t* Record, int16_t ColumnType, const TNvxFieldPlace& Field, bool IsNull,
                          int64_t Value);
// Whether a tick count fits a Time field of Size bytes (minutes, milliseconds
// or ticks, by the field's form) and is not negative.
bool NvxTicksFitTimeField(int64_t Ticks, int32_t Size) noexcept;
// The day number range of calendar dates 1 January 1 to 31 December 9999.
bool NvxIsCalendarDay(int64_t DayNumber) noexcept;
// A double rounded half to even; nothing for NaN or a value beyond 64 bits.
std::optional<int64_t> NvxRoundToInt64(double Value) noexcept;

// A decimal number, blanks around it allowed; "." or the session's decimal
// separator before the decimals; an exponent allowed. Nothing when it is none.
std::optional<double> NvxReadNumberText(std::string_view Text, char DecimalSeparator);
// Decimal digits with an optional sign, blanks around them allowed.
std::optional<int64_t> NvxReadIntegerText(std::string_view Text);
// A date, a date and a time, or a time (storage/NvxDate.h's rules); nothing
// when it is none.
std::optional<TNvxTimeStampRec> NvxReadTimeStampText(std::string_view Text);
