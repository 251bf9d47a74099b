#pragma once
// The process's environment variables and current directory.

#include <string>
#include <string_view>

namespace platform {

// The value of the environment variable; empty when it is not set.
std::string EnvironmentVariable(std::string_view name);

// The process's current directory; empty (with the last error set) when the
// system cannot tell it.
std::string CurrentDirectory();
// Makes path (either separator) the current directory; false with the last
// error set when it fails.
bool SetCurrentDirectory(std::string_view path);

} // namespace platform
