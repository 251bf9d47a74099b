/*
 * Turns the file names of a form into their stored shape and back. Resolving is left to
 * hvExpandRelativePath; making a name relative compares folder and name part by part, and names
 * that cannot be made relative are returned unchanged.
 */
#include "forms/model/LmxMaskPaths.h"

#include <vector>

#include "foundation/hvUtils.h"

namespace nvx::forms {

namespace {

std::vector<std::string> PathParts(std::string_view Path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : Path) {
    if (c == '/' || c == '\\') {
      // Empty parts are dropped, so doubled, leading and trailing separators do not count.
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// A drive ("C:\") or share ("\\server") name cannot be made relative here.
bool IsForeignRoot(std::string_view Path) noexcept {
  const bool drive = Path.size() >= 2 && Path[1] == ':';
  const bool share = Path.size() >= 2 && (Path[0] == '\\' || Path[0] == '/') && Path[0] == Path[1];
  return drive || share;
}

} // namespace

std::string ResolveStoredPath(std::string_view Folder, std::string_view Name) {
  return hvExpandRelativePath(Folder, Name);
}

std::string RelativeStoredPath(std::string_view Folder, std::string_view Name) {
  if (!hvIsAbsolutePath(Name) || !hvIsAbsolutePath(Folder) || IsForeignRoot(Name)) return std::string(Name);
  const auto folder = PathParts(Folder);
  const auto name = PathParts(Name);
  // Counts the leading folders both share, but never the last part of the name, so a file name
  // always remains. Folder /a/b and name /a/c/x.bmp share 1 part, which gives "..\c\x.bmp".
  size_t common = 0;
  while (common < folder.size() && common + 1 < name.size() && folder[common] == name[common]) ++common;
  std::string relative;
  for (size_t i = common; i < folder.size(); ++i) relative += "..\\";
  for (size_t i = common; i < name.size(); ++i) {
    relative += name[i];
    if (i + 1 < name.size()) relative += '\\';
  }
  return relative;
}

} // namespace nvx::forms
