#pragma once
// The primitives of the environment's own files (project, form and report
// files, menu definitions, window configurations), byte by byte; free
// functions over any stream. Texts are code page 1252 bytes, integers
// little-endian.
//
// - Stream string: an unsigned 16-bit count, then that many bytes. A text of
//   65,536 bytes or more does not fit and is refused (platform::EWriteError)
//   instead of being stored cut.
// - Fixed text field of width n: n + 1 bytes, the text cut to n bytes and a
//   zero byte, the rest zeros; read back up to the first zero byte, or all
//   n + 1 bytes when there is none.
// - Raw block: 50 bytes copied as they are.
// A stream that ends before the bytes a reader expects raises
// platform::EReadError ("Stream read error").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Stream.h"

void WriteStreamString(platform::Stream& Stream, std::string_view Text);
std::string ReadStreamString(platform::Stream& Stream);
void WriteFixedString(platform::Stream& Stream, std::string_view Text, int32_t Width);
std::string ReadFixedString(platform::Stream& Stream, int32_t Width);
void ReadBlock50(platform::Stream& Stream, std::span<uint8_t, 50> Block);
void WriteBlock50(platform::Stream& Stream, std::span<const uint8_t, 50> Block);

// True when the file is a single 32 x 32 icon with 16 colours (an icon file
// whose image count is 1 and whose first directory entry says 32, 32, 16). A
// file that cannot be opened raises platform::EInOutError; the callers test
// that it exists first.
bool IsValidProjectIcon(std::string_view FileName);

// A Norscript identifier made from a text (code page 1252): umlauts become
// ae, oe, ue, Ae, Oe, Ue; a "_" goes before a first character that is no
// ASCII letter and no "_"; every other character that is no ASCII letter,
// digit or "_" becomes "_". "Länge" gives "Laenge", "1. Quartal" "_1__Quartal".
std::string TextToIdentifier(std::string_view Text);
