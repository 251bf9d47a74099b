#pragma once
// The process's standard output as the language writes to it (CGI output, the
// RAM text saved to "CON"): bytes written whole and flushed at once.

#include <cstdint>
#include <string_view>

// Writes every byte to the standard output (after what the C library still
// buffers for it) and returns the platform's I/O error: 0 on success, for
// instance ERROR_INVALID_HANDLE when the process has no standard output.
uint32_t NvxWriteStandardOutput(std::string_view Bytes);
