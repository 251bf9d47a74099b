#pragma once
// Engine paths and the names the file system holds. The engine keeps paths as
// code page 1252 text; the file system holds names in UTF-8. NvxPlatformPath
// is the one mapping between them: every path the engine hands to the
// platform layer, and every check of where a path leads, goes through it, so
// that a check sees the name the system opens. A location handed to the
// engine from outside may come in either encoding; NvxEnginePath takes it in.

#include <string>
#include <string_view>

// The file system's name (UTF-8) of an engine path (code page 1252).
std::string NvxPlatformPath(std::string_view EnginePath);

// A path given from outside (a database's location) in code page 1252 or in
// UTF-8, as the engine's code page 1252 text: well-formed UTF-8 that holds
// characters beyond ASCII, all of which code page 1252 can write, is UTF-8;
// anything else is taken as code page 1252 already. (Code page 1252 text that
// is also well-formed UTF-8 needs pairs such as "Ã¼", which names do not hold.)
std::string NvxEnginePath(std::string_view GivenPath);
