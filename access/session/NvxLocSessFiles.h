#pragma once
// The files of a table as the session deletes them: a temporary table when it
// closes, and whatever a failed creation made. Internal to the session unit.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"

namespace nvx::session {

// The name patterns of a table's files in its folder: its base name with any
// extension (data, memo, blob and older index files) and its base name
// followed by "!" (the index and full-text files of levels 4 and 5).
std::vector<std::string> TableFilePatterns(std::string_view FileName);

// Deletes every file of the table of FileName from Files (not a relation
// table that merely shares its base name).
void DeleteTableFiles(ThvFileSystem& Files, std::string_view FileName);

// The files that some patterns name, as they are when the snapshot is taken;
// DeleteNew deletes the ones that have appeared since.
class TFileSnapshot {
public:
  TFileSnapshot(ThvFileSystem& Files, std::vector<std::string> Patterns);
  void DeleteNew() const;

private:
  std::set<std::string> Matching() const;

  ThvFileSystem& files_;
  std::vector<std::string> patterns_;
  std::set<std::string> before_;
};

} // namespace nvx::session
