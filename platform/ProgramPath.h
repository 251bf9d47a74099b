#pragma once
// Where the running program lies. Paths are UTF-8, without a trailing separator.

#include <string>
#include <string_view>

namespace platform {

// The full path of the running program's file; empty when the system cannot tell.
std::string ProgramFile();

// The folder of the running program's file; empty when the system cannot tell.
std::string ProgramFolder();

// The program's own library folder, "lib" beside the program file; empty when
// the program's folder is unknown.
std::string ProgramLibraryFolder();

// An absolute path as it stands; a relative one taken against the program's
// folder, never the working folder (empty when the program's folder is unknown).
std::string ProgramRelativePath(std::string_view Path);

} // namespace platform
