#pragma once
// printf-style formatting into a std::string. Numbers are always formatted as
// in the "C" locale (a point before the decimals, no digit grouping), whatever
// locale the process or the calling thread has set: texts made here go into
// files, logs and messages that other machines read back.

#include <cstdarg>
#include <string>

namespace platform {

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);

} // namespace platform
