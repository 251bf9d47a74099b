#pragma once
// dBase field values to and from the engine's display texts (code page
// 1252), and the type maps between engine columns and dBase fields
// (doc/formats/dbase.md). Memos are handled by TDBaseTable.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/external/NvxDBaseHeader.h"

namespace nvx::external {

// The field for an engine column (type, size as the engine gives it; a
// float's size is digits × 16 + decimals). The name is not set.
TNvxDBaseField NvxDBaseFieldFor(int16_t Type, int32_t Size);
// The engine column type for a field.
int16_t NvxDBaseColumnType(const TNvxDBaseField& Field);

// A column name as a field name: transliterated, upper case, letters,
// digits and "_" only, at most 10 characters, and distinct from Taken.
std::string NvxDBaseFieldName(std::string_view ColumnName, const std::vector<std::string>& Taken);

// The field's bytes (exactly its length) for a value. Raises ETable (engine
// error 46, 81 or 137) for a value the field cannot hold. Not for memos.
std::string NvxDBaseEncodeValue(const TNvxDBaseField& Field, std::string_view Text);
// The display text of a field's bytes. Not for memos.
std::string NvxDBaseDecodeValue(const TNvxDBaseField& Field, std::string_view Bytes);

} // namespace nvx::external
