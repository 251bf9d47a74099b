#pragma once
// The column map of an import or export: entry i (0-based) names the
// 1-based external column of cursor column i + 1; 0 or less leaves the
// cursor column out. No map (a null list or a count of 0) maps every
// cursor column to the external column of the same number.

#include <cstdint>
#include <optional>
#include <vector>

namespace nvx::external {

using TNvxColumnList = std::vector<int16_t>;

// The map for a cursor of ColumnCount columns: missing entries are 0.
// Nothing when an external column is named twice.
std::optional<TNvxColumnList> NvxColumnMapOf(const int16_t* Map, int32_t Count, int16_t ColumnCount);
// For an export: the cursor column (1-based) of each external column in
// order. Nothing when the named external columns are not exactly 1..k.
std::optional<std::vector<int16_t>> NvxExportColumnOrder(const TNvxColumnList& Map);

} // namespace nvx::external
