#pragma once
// A tbmCopy's new table put in the place of its target as one step that a
// crash cannot cut in two: the restructure's swap (access/session/
// NvxRestructureSwap.h, doc/formats/restructure-swap.md). The plan (the
// target's files aside under its backup name, the new table's files to the
// target's names) is written to the target's marker before the first
// rename; one durable byte commits it. The next open of the target (the
// session's RecoverRestructure) finishes a committed swap or undoes a
// pending one, whatever point a crash stopped at; a new table that a crash
// left before its swap carries the target's working name and goes at that
// open too.

#include <string>
#include <string_view>

#include "access/session/NvxLocSess.h"

namespace nvx::external {

// The name the new table of a copy into Target is built under.
std::string NvxCopyWorkingName(std::string_view Target);

// Puts the table Fresh in the place of Target (which need not exist); both
// are opened alone for it (refused, 103, while anyone else has one open) and
// are closed afterwards, and both leave the system tables (the target is
// listed again when it is next opened). Key opens both. On failure before
// the commit every file is where it was, and the error is recorded.
TNvxResult NvxSwapTableInto(TNvxLocalSession& Session, std::string_view Fresh, std::string_view Target,
                            std::u16string_view Key);

} // namespace nvx::external
