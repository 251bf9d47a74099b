#pragma once
// Field values as tagged values (NvxFieldToVariant, storage/NvxRelation.h):
// which column types they read as integers, for readers that take the same
// numbers straight from the record and must agree with it.

#include <cstdint>

#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationValueRules.h"

// The column types whose value NvxFieldToVariant reads as an integer through
// NvxReadIntegerValue, a missing value as null. (A Link reads as an integer
// too, but its zero is no link and never null.)
constexpr bool NvxReadsAsInteger(int16_t ColumnType) noexcept {
  switch (ColumnType) {
    case ctSmallInt:
    case ctByte:
    case ctBoolean:
    case ctEnum:
    case ctRecordId:
    case ctLongInt:
    case ctHugeInt:
    case kNvxLinkedRecordType: return true;
    default: return false;
  }
}
