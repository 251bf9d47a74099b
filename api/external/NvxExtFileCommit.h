#pragma once
// The files of one export put in place as one step, and the repair of a step
// a crash cut short (doc/formats/exchanged-files.md).
//
// An export writes each of its files under a name of its own beside the
// target (TNvxExtFileWriter) and makes it durable. Putting them in place
// then follows a plan kept in a marker beside the first target
// ("<target>.swap", the restructure's marker format, access/session/
// NvxRestructureSwap.h): the targets that exist move aside, the new files
// take their names, one durable byte commits, the old files go, and the
// marker goes last. A .dbf and its .dbt thus change together or not at all.
//
// The next open of the target (NvxExtRecover, from every format's Open)
// ends a step that a crash cut short as its marker says: a committed one is
// finished, a pending one undone (the new files deleted); and it deletes the
// files that writers of processes no longer running left beside the targets.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"

namespace nvx::external {

class TExternalTable;

// Names the table's file and lets its files go through Files (the
// session's) when given; the name is then taken against the process's
// current folder, as without.
void NvxExtNameFile(TExternalTable& Table, ThvFileSystem* Files, std::string_view Name);

// A finished file and the target whose place it takes.
struct TNvxExtPlacement {
  std::string Part;
  std::string Target;
};

// A file beside Target of this process: "<target>.<pid>-<n>.<Kind>".
std::string NvxExtSideName(std::string_view Target, std::string_view Kind);

// The marker of an export whose first target is Target.
std::string NvxExtMarkerName(std::string_view Target);

// Puts Parts in place as one step, the first target naming the marker;
// Obsolete files (of the old export, which the new one lacks) go with the
// old targets. Raises ETable (engine error 3) when the step cannot be
// committed; everything is then as before (or left to the next open, which
// the marker tells). Once committed the step counts as done: what is left
// of tidying is the next open's.
void NvxExtPutInPlace(ThvFileSystem& Files, std::string_view Target, const std::vector<TNvxExtPlacement>& Parts,
                      const std::vector<std::string>& Obsolete);

// Before Target and the files that go with it (Family) are opened: ends an
// interrupted step, then deletes the files that dead writers left beside
// them. A step another handle is carrying out is left to it. Raises ETable
// (engine error 1 naming the marker, 3 naming a file that cannot move).
void NvxExtRecover(ThvFileSystem& Files, std::string_view Target, const std::vector<std::string>& Family);

} // namespace nvx::external
