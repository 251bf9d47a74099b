/*
 * Reads the "target=source" lines of a batch move and turns them into the column map that the
 * engine's import functions take. The line parser and the "$n" reader also serve the data-set
 * moves, which resolve the names against fields themselves. Bad input is answered with an empty
 * optional or a filled Error, and raising is left to the caller.
 */
#include "api/external/NvxBatchMoveMappings.h"

#include <charconv>
#include <limits>

#include "platform/AsciiCase.h"

namespace nvx::external {

namespace {

// The result is a view into the caller's text. A trailing carriage return is dropped too, so lines
// cut from CRLF text parse alike.
std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r')) Text.remove_suffix(1);
  return Text;
}

// The 0-based column that Text names among Columns, by "$n" or by name.
std::optional<size_t> FindColumn(const std::vector<TNvxImportColumn>& Columns, std::string_view Text) {
  if (const std::optional<int32_t> number = NvxColumnNumberOf(Text)) {
    // A number past the last column finds nothing; it is not tried again as a name.
    if (static_cast<size_t>(*number) <= Columns.size()) return static_cast<size_t>(*number - 1);
    return std::nullopt;
  }
  for (size_t i = 0; i < Columns.size(); ++i)
    if (platform::SameTextIgnoringAsciiCase(Columns[i].Name, Text)) return i;
  return std::nullopt;
}

} // namespace

// Only the first '=' splits: "a = b=c" gives Target "a" and Source "b=c". HasSource tells "a="
// from "a", as both leave Source empty.
TNvxBatchMapping NvxParseBatchMapping(std::string_view Line) {
  TNvxBatchMapping mapping;
  const size_t equals = Line.find('=');
  mapping.Target = std::string(TrimBlanks(Line.substr(0, equals)));
  if (equals != std::string_view::npos) {
    mapping.HasSource = true;
    mapping.Source = std::string(TrimBlanks(Line.substr(equals + 1)));
  }
  return mapping;
}

// The whole rest must be a number of at least 1: "$12" gives 12, while "$0", "$12x" and a value
// too large for int32_t give none.
std::optional<int32_t> NvxColumnNumberOf(std::string_view Text) {
  if (Text.size() < 2 || Text.front() != '$') return std::nullopt;
  int32_t number = 0;
  const char* end = Text.data() + Text.size();
  const auto [stop, error] = std::from_chars(Text.data() + 1, end, number);
  if (error != std::errc() || stop != end || number < 1) return std::nullopt;
  return number;
}

std::vector<int16_t> NvxBuildImportColumnMap(const std::vector<TNvxImportColumn>& Columns,
                                             const std::vector<std::string>& Mappings, bool RecalcAutoInc,
                                             std::optional<TNvxImportMapError>& Error) {
  Error.reset();
  std::vector<int16_t> map(Columns.size(), 0);
  if (Mappings.empty()) {
    // With columns ID (auto-increment), Name and City the map is 0, 2, 3.
    for (size_t i = 0; i < Columns.size(); ++i)
      if (!Columns[i].AutoInc) map[i] = static_cast<int16_t>(i + 1);
    return map;
  }
  for (const std::string& line : Mappings) {
    if (TrimBlanks(line).empty()) continue;
    const TNvxBatchMapping mapping = NvxParseBatchMapping(line);
    const std::optional<size_t> target = FindColumn(Columns, mapping.Target);
    if (!target) {
      Error = TNvxImportMapError{TNvxImportMapError::TKind::WrongTarget, mapping.Target};
      return {};
    }
    // File columns can be given by number only, so a name or a line without '=' ends as
    // WrongSource. Numbers above 32767 are refused because the map's entries are int16_t.
    const std::optional<int32_t> source = NvxColumnNumberOf(mapping.Source);
    if (!source || *source > std::numeric_limits<int16_t>::max()) {
      Error = TNvxImportMapError{TNvxImportMapError::TKind::WrongSource, mapping.Source};
      return {};
    }
    if (Columns[*target].AutoInc && RecalcAutoInc) {
      Error = TNvxImportMapError{TNvxImportMapError::TKind::AutoIncTarget, Columns[*target].Name};
      return {};
    }
    // If two lines name the same target, the later one wins; columns that no line names keep 0.
    map[*target] = static_cast<int16_t>(*source);
  }
  return map;
}

} // namespace nvx::external
