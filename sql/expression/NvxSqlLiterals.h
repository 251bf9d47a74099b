#pragma once
// The value of an SQL literal: its text converted to a column type.

#include <cstdint>
#include <string_view>

#include "foundation/NvxVariant.h"

class TNvxColumnDef;

// How literals fall back when the engine's own readers refuse them: numbers
// with the session's decimal separator; dates, times and time stamps in the
// fixed forms dd.mm.yyyy and hh:nn:ss (never the process's locale).
struct TNvxSqlLocale {
  bool Fallback = false;
  char16_t DecimalSeparator = u',';
};

// Converts Text to a value of ColumnType. Def is the column the literal was
// compared with, when there is one (an enumeration's value names). Raises
// 46 (no number), 44 (no truth value), 137 (no date), 140 (no time), 158 (no
// time stamp) or 50 (no value of the enumeration) with the text. Types
// without values (14, 15, above 21, untyped) give an empty value; the NULL
// type and Relation give NULL; an empty text of a date, time or time stamp
// type is NULL.
void NvxTextToVariant(std::u16string_view Text, int16_t ColumnType, const TNvxColumnDef* Def,
                      const TNvxSqlLocale& Locale, TNvxVariant& Value);
