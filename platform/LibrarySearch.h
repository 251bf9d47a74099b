#pragma once
// Where the system's library loader finds a library named without a folder.
//
// platform/DynamicLibrary loads files by path only. A library that a program
// names bare ("libm.so.6") is looked for the way the loader looks for the
// libraries of a program: its configured folders and cache. The loader is
// asked once, the file it chose is reported, and the caller loads that path.
// A name with a folder is never searched for, and a choice that is not an
// absolute path (a relative entry of the loader's search path, such as ".")
// is refused, so the current folder never supplies a library.

#include <string>
#include <string_view>

namespace platform {

// The absolute path of the file the loader chooses for Name; empty when Name
// holds a separator, when no library of that name can be loaded, or when the
// loader's choice is not absolute. Error, when given, then receives the reason.
// Asking loads the library for a moment, which runs its initialisation code.
std::string FindSystemLibrary(std::string_view Name, std::string* Error = nullptr);

} // namespace platform
