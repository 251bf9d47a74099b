#pragma once
// A folder of the user's own for temporary tables and logs: "norvex" in the
// user's runtime folder when $XDG_RUNTIME_DIR names one, else "norvex-<uid>" in
// the temporary folder. It is made with mode 0700 and used only when it is a
// real folder (not a link) that the user owns and nobody else may enter; a
// name that someone else holds gives way to a fresh "norvex-XXXXXX" folder made
// by mkdtemp. Never the shared temporary folder itself.

#include <string>

namespace platform {

// The folder's path (UTF-8, without a trailing separator); empty when none
// could be made.
std::string MakePrivateTempFolder();

// True when Path is a folder (not a link) owned by the user, with no rights
// for group or others.
bool IsPrivateFolder(const std::string& Path);

} // namespace platform
