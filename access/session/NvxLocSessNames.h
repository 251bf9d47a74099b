#pragma once
// Name rules of the local session. Internal to the session unit.

#include <string>
#include <string_view>

#include "foundation/NvxString.h"

namespace nvx::session {

// The identifier rule of table names at levels 1 to 3: 1 to 40 characters,
// the first a letter (A-Z, a-z, Ä, Ö, Ü, ä, ö, ü, ß), the others letters,
// digits, "-" or "_".
bool IsTableIdentifier(std::string_view Name);
// A table name that is a file name on every system the database may travel
// to: not empty, at most 255 bytes, no control characters and none of
// < > : " | ? * / \, not only dots, no dot or blank at its end.
bool IsFileNameSafe(std::string_view Name);
// Path lies below Folder (both normalized, "/" separators).
bool InsideFolder(std::string_view Path, std::string_view Folder);

} // namespace nvx::session
