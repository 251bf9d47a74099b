/*
 * Normalizes a caller's column map to one entry per cursor column, then inverts it for exports so
 * that fields can be declared in external order.
 */
#include "api/external/NvxExtColumnMap.h"

#include <algorithm>

namespace nvx::external {

std::optional<TNvxColumnList> NvxColumnMapOf(const int16_t* Map, int32_t Count, int16_t ColumnCount) {
  TNvxColumnList map(static_cast<size_t>(std::max<int16_t>(ColumnCount, 0)), 0);
  for (int16_t i = 0; i < ColumnCount; ++i) {
    if (Map == nullptr || Count <= 0) map[i] = static_cast<int16_t>(i + 1);
    else if (i < Count) map[i] = std::max<int16_t>(Map[i], 0);
  }
  std::vector<int16_t> named;
  for (const int16_t entry : map)
    if (entry > 0) named.push_back(entry);
  // Sorting brings equal numbers together, so one pass over neighbours finds a duplicate.
  std::sort(named.begin(), named.end());
  if (std::adjacent_find(named.begin(), named.end()) != named.end()) return std::nullopt;
  return map;
}

std::optional<std::vector<int16_t>> NvxExportColumnOrder(const TNvxColumnList& Map) {
  std::vector<int16_t> order;
  for (const int16_t entry : Map)
    if (entry > 0) order.push_back(0);
  for (size_t i = 0; i < Map.size(); ++i) {
    const int16_t entry = Map[i];
    if (entry <= 0) continue;
    // A number beyond the count means a gap, and a filled place means a duplicate. {2, 0, 1} gives
    // {3, 1}, while {1, 3} is refused.
    if (static_cast<size_t>(entry) > order.size() || order[entry - 1] != 0) return std::nullopt;
    order[entry - 1] = static_cast<int16_t>(i + 1);
  }
  return order;
}

} // namespace nvx::external
