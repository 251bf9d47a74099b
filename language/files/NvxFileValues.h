#pragma once
// A file read whole into one value of a program (a memo, a blob, the RAM
// text, a line of a text file). The built-ins read only regular files, so
// that a device or a named pipe named by a script neither runs out memory nor
// hangs, and never more than kMaxFileValueBytes.

#include <cstdint>
#include <string>
#include <string_view>

// The largest value read from one file. The formats' 32-bit lengths would
// allow 2 GiB, but a value passes through memory several times on its way to
// the disk (the file's bytes, UTF-16, the record's pending values, the redo
// log, full-text upkeep), so one file read stops well below that.
inline constexpr int64_t kMaxFileValueBytes = int64_t{64} << 20;

// Reads the file Path (UTF-8) into Bytes: 0, or the engine error to report
// with the file's name: FileNotFoundOrAccessDenied, CannotOpenFile (not a
// regular file), MemoBlobFileTooLarge (above kMaxFileValueBytes),
// ErrorReadingFile.
int16_t ReadFileValue(std::string_view Path, std::string& Bytes);
