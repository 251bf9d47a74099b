/*
 * Loads stop-word lists and feeds a field's text, or the lines of a file it names, to the word
 * splitter. A list is sorted once on loading, so that lookups can use a binary search. A field
 * that begins with "#" first has its name resolved against the permitted folder; if that or
 * opening the file fails, the field's own text is scanned.
 */
#include "access/wordindex/NvxWordIndexFiles.h"

#include <algorithm>
#include <fstream>

#include "access/wordindex/NvxWordIndexTree.h"
#include "foundation/NvxCodePage.h"

namespace {

constexpr size_t kMaxLine = 255;

bool ReadLines(const std::string& FileName, std::vector<std::string>& Lines) {
  std::ifstream file(FileName, std::ios::binary);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Lines.push_back(std::move(line));
  }
  return true;
}

bool IsAbsolute(std::string_view Name) {
  if (!Name.empty() && (Name[0] == '/' || Name[0] == '\\')) return true;
  return Name.size() >= 2 && Name[1] == ':'; // a drive letter
}

} // namespace

std::vector<std::string> NvxLoadWordList(const std::string& FileName) {
  std::vector<std::string> lines;
  if (FileName.empty() || !ReadLines(FileName, lines)) return {};
  // Cut before sorting, so that lines alike in their first 255 characters are dropped as
  // duplicates.
  for (std::string& line : lines)
    if (line.size() > kMaxLine) line.resize(kMaxLine);
  // std::unique removes only neighbours, and the binary search in NvxIsStopWord needs this same
  // order.
  std::sort(lines.begin(), lines.end(), TNvxWordLess{});
  lines.erase(std::unique(lines.begin(), lines.end(),
                          [](const std::string& A, const std::string& B) { return NvxCompareShort(A, B) == 0; }),
              lines.end());
  return lines;
}

bool NvxIsStopWord(const std::vector<std::string>& StopWords, std::string_view Word) {
  return std::binary_search(StopWords.begin(), StopWords.end(), Word, TNvxWordLess{});
}

bool NvxResolveWordFile(const TNvxWordFileAccess& Access, std::string_view Name, std::string& Path) {
  if (!Access.Enabled || Access.Folder.empty() || Name.empty() || IsAbsolute(Name)) return false;
  std::string relative(Name);
  // Done before the split at "/", so that a ".." between backslashes is found too.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  size_t start = 0;
  while (start <= relative.size()) {
    // For the last component end is the text's size, and end + 1 then stops the loop. "a/../b" is
    // refused at its second component, while "a..b" passes.
    const size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  Path = Access.Folder;
  if (Path.back() != '/') Path += '/';
  Path += relative;
  return true;
}

void NvxScanFieldText(std::u16string_view Text, const TNvxWordFileAccess& Access, TNvxWordSplitter& Splitter,
                      const TNvxWordSplitter::TEmit& Emit) {
  std::string path;
  std::vector<std::string> lines;
  if (!Text.empty() && Text[0] == u'#' && NvxResolveWordFile(Access, NvxWideToAnsi(Text.substr(1)), path) &&
      ReadLines(path, lines)) {
    for (const std::string& line : lines) {
      Splitter.ScanAnsi(line, Emit);
      // Keeps the last word of a line from joining the first of the next.
      Splitter.EndWord(Emit);
    }
    return;
  }
  Splitter.Scan(Text, Emit);
  Splitter.EndWord(Emit);
}
