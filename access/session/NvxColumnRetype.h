#pragma once
// Carrying one value into a column of another type, as a restructure or a
// record copy does for a column pair whose classes FieldsCompatible accepts:
//
//   into text (Char, string, WideString)   the value's text form (a Float's with all its digits), cut to the column
//   from text into a scalar column         the text read as a value of the column (55 when it is none)
//   integer <-> Float                      the number; a Float with a fraction is rounded
//   TimeStamp -> Date / Time               its date / its time of day
//   Date -> TimeStamp                      the date at midnight
//   the same class (LongInt -> SmallInt)   the value, refused with 81 outside the column's range
//
// A value that does not convert is the error of its column's conversion
// (recorded with its argument); a value that converts but does not keep every
// detail (a text cut to a shorter column, a character the code page cannot
// hold, a rounded Float) is stored and counted as changed.

#include <cstdint>

#include "storage/NvxRelation.h"
#include "storage/NvxResult.h"

// What became of one value.
enum class TNvxRetyped { Same, Changed };

// Copies the value of SourceColumn of From (a record of Source) into
// TargetColumn of To (a record of Target); a null or absent value leaves the
// target column as it is, so the caller starts To empty (every column NULL).
// Long values (Memo, Blob, WideMemo) are not handled here.
TNvxResult NvxCopyRetyped(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                          uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome);
