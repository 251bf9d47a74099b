/*
 * Finds a table's files by name patterns and deletes them, either all of them or only those that
 * appeared after a starting point. FindFiles gathers the matches as full names in a set, and both
 * DeleteTableFiles and TFileSnapshot build on it. A snapshot searches once when built and again in
 * DeleteNew, so it must be taken before the files to be undone are created. The results of the
 * deletions are ignored.
 */
#include "access/session/NvxLocSessFiles.h"

#include "foundation/NvxString.h"

namespace nvx::session {

namespace {

// The full names of the files a pattern finds.
void FindFiles(ThvFileSystem& Files, const std::string& Pattern, std::set<std::string>& Names) {
  std::string dir, base, extension;
  NvxSplitPathShort(Pattern, dir, base, extension);
  ThvFindFileRec found;
  try {
    for (bool more = Files.FindFirst(Pattern, 0, found); more; more = Files.FindNext(found))
      Names.insert(dir + found.Name);
  } catch (const std::exception&) {
    // A folder that cannot be searched names no files.
  }
  Files.FindClose(found);
}

} // namespace

std::vector<std::string> TableFilePatterns(std::string_view FileName) {
  std::string dir, base, extension;
  NvxSplitPathShort(FileName, dir, base, extension);
  return {dir + base + ".*", dir + base + "!*"};
}

void DeleteTableFiles(ThvFileSystem& Files, std::string_view FileName) {
  std::set<std::string> names;
  for (const std::string& pattern : TableFilePatterns(FileName)) FindFiles(Files, pattern, names);
  for (const std::string& name : names) {
    // "<table>.rel" is the relation table of a column named like the table.
    std::string dir, base, extension;
    NvxSplitPathShort(name, dir, base, extension);
    // For "orders.dat" this passes over "orders.rel", but when FileName is itself "orders.rel"
    // that file is deleted.
    if (NvxCompareShort(extension, ".rel") == 0 && NvxCompareShort(name, FileName) != 0) continue;
    (void)Files.DeleteFile(name);
  }
}

// Matching() reads files_ and patterns_ to fill before_, so both must stay declared ahead of it.
TFileSnapshot::TFileSnapshot(ThvFileSystem& Files, std::vector<std::string> Patterns)
    : files_(Files), patterns_(std::move(Patterns)), before_(Matching()) {}

std::set<std::string> TFileSnapshot::Matching() const {
  std::set<std::string> names;
  for (const std::string& pattern : patterns_) FindFiles(files_, pattern, names);
  return names;
}

void TFileSnapshot::DeleteNew() const {
  for (const std::string& name : Matching())
    if (before_.count(name) == 0) (void)files_.DeleteFile(name);
}

} // namespace nvx::session
