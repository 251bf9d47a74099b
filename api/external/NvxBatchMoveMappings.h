#pragma once
// The column assignments of a batch move, one per line: target, "=",
// source. A side is a column name or "$n", the 1-based column number.
//
// A file import takes the target by name or "$n" among the engine data
// set's columns and the source only as "$n", the file's column; it builds
// the engine's column map from them. A data-set move takes both sides by
// name or "$n"; a line without "=" takes the field of the target's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvx::external {

struct TNvxBatchMapping {
  std::string Target;
  std::string Source; // empty when the line has no "="
  bool HasSource = false;
};

// Splits one line at its first "="; blanks around both sides are dropped.
TNvxBatchMapping NvxParseBatchMapping(std::string_view Line);
// The number n of "$n" (n >= 1); nothing for any other text.
std::optional<int32_t> NvxColumnNumberOf(std::string_view Text);

// What a file import knows of one column of the engine data set.
struct TNvxImportColumn {
  std::string Name;
  bool AutoInc = false;
};

// Why an import map could not be built: the message's kind and its argument.
struct TNvxImportMapError {
  enum class TKind : uint8_t { WrongTarget, WrongSource, AutoIncTarget } Kind;
  std::string Argument;
};

// The engine column map of a file import: entry i is the file column of
// engine column i + 1, 0 for none. Without mappings every column takes the
// file column of its own number, auto-number columns none; with mappings
// only the named targets are filled, and an auto-number target is refused
// when RecalcAutoInc is set. A line that fails leaves Error set and the
// result empty.
std::vector<int16_t> NvxBuildImportColumnMap(const std::vector<TNvxImportColumn>& Columns,
                                             const std::vector<std::string>& Mappings, bool RecalcAutoInc,
                                             std::optional<TNvxImportMapError>& Error);

} // namespace nvx::external
