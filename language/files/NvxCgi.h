#pragma once
// The channel of the language's CGI output (the built-ins CgiWrite,
// CgiWriteLn and CgiWriteHtm): text written to the process's standard output
// and flushed at once, so that a web server receives it as the program goes.
//
// Texts are written whole, as code page 1252 bytes (the character set such a
// program declares to its browser); CgiWriteHtml writes every character as
// HTML text, and characters beyond code page 1252's Latin-1 part as numeric
// character references, so it writes only ASCII. The CGI functions return
// nothing; the I/O result of the last write stays pending until
// CgiTakeIOResult reads it (0 when the write succeeded, else the platform's
// error, for instance when the process has no standard output).
//
// The channel is part of the language's process-wide state (NvxStartLanguage).

#include <cstdint>
#include <functional>
#include <string_view>

void CgiWrite(std::u16string_view Text);
// The text, then carriage return + line feed.
void CgiWriteLn(std::u16string_view Text);
void CgiWriteHtml(std::u16string_view Text);

// The pending I/O result, which reading clears.
uint32_t CgiTakeIOResult() noexcept;

// Where the bytes go: a function that writes them and answers the platform's
// I/O error. The standard output until another channel is installed; an
// empty function restores it.
using TCgiOutput = std::function<uint32_t(std::string_view Bytes)>;
void NvxSetCgiOutput(TCgiOutput Output);

// The state behind the channel.
struct TCgiChannel {
  TCgiOutput Output;
  uint32_t PendingResult = 0;
};
TCgiChannel& ProcessCgiChannel();
