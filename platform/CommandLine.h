#pragma once
// The program's command line as the system started it.

#include <string>

namespace platform {

// Parameter Number of the command line: 0 the program's file, 1 the first
// argument; empty beyond the last and for a negative number.
std::string CommandLineParameter(long long Number);

} // namespace platform
