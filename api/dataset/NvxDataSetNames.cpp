/*
 * Builds a table's file path and the engine's form of a field list by plain string work, with
 * slash and backslash both taken as path delimiters.
 */
#include "api/dataset/NvxDataSetNames.h"

#include "foundation/hvUtils.h"

namespace nvx::dataset {

namespace {

bool IsPathDelimiter(char C) { return C == '/' || C == '\\'; }

bool HasExtension(std::string_view Path) {
  const size_t nameStart = Path.find_last_of("/\\");
  // Only the part after the last delimiter counts, so a dot in a folder name is no extension:
  // "data.v1/orders" still gets ".dat".
  const std::string_view name = nameStart == std::string_view::npos ? Path : Path.substr(nameStart + 1);
  return name.find('.') != std::string_view::npos;
}

} // namespace

std::string NvxCompleteTableFileName(std::string_view Folder, std::string_view Name) {
  std::string result;
  if (!hvIsAbsolutePath(Name) && !Folder.empty()) {
    result = Folder;
    if (!IsPathDelimiter(result.back())) result += '/';
  }
  result += Name;
  if (!HasExtension(result)) result += ".dat";
  return result;
}

std::string NvxRewriteFieldReferences(std::string_view Text) {
  if (Text.empty() || Text.front() == '(') return std::string(Text);
  std::string result;
  size_t start = 0;
  while (true) {
    const size_t end = Text.find(';', start);
    const std::string_view item = Text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (start > 0) result += ',';
    if (!item.empty() && item.front() == '$') {
      result += item;
    } else {
      const size_t colon = item.find(':');
      result += "${";
      // Without a colon the whole item is taken. An empty item is kept as an empty reference, so
      // "A;;B" becomes "${A},${},${B}".
      result += item.substr(0, colon);
      result += '}';
      if (colon != std::string_view::npos) result += item.substr(colon);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

} // namespace nvx::dataset
