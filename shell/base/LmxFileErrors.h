#pragma once
// Failed file operations told in the user's words: which file and why.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

// The German reason of a failed file operation by its error code
// ("Zugriff verweigert", "Der Datenträger ist voll"), UTF-8 like the
// other exception messages.
std::string LmxFileErrorReason(uint32_t ErrorCode);
// "Die Datei <FileName> kann nicht geschrieben werden: <reason>." as an I/O
// error with the code.
platform::EInOutError LmxWriteError(std::string_view FileName, uint32_t ErrorCode);
