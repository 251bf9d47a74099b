#pragma once
// Where the running program lies. Paths are UTF-8, without a trailing separator.

#include <string>

namespace platform {

// The full path of the running program's file; empty when the system cannot tell.
std::string ProgramFile();

// The folder of the running program's file; empty when the system cannot tell.
std::string ProgramFolder();

} // namespace platform
