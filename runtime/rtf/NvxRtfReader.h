#pragma once
// Reads a text in the Rich Text Format into a formatted text
// (NvxRtfDocument.h), through the token reader (hvRTFFormatter.h): the font
// and colour tables, "\fN", "\fsN", "\cfN", bold, italic, underline, strike,
// "\plain", "\pard", "\par", "\line", "\tab", the alignments and list
// paragraphs ("\lsN", "\pn", "\pntext" and "\listtext" groups) as bullets.
// Groups scope the formats. Other destinations and unknown words are passed
// over. A text cut short gives what was read; a text nested deeper than
// kNvxRtfMaxDepth groups, or one that is no RTF, is refused with a message.

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/rtf/NvxRtfDocument.h"

inline constexpr size_t kNvxRtfMaxDepth = 200;

struct TNvxRtfReadResult {
  TNvxRtfDocument Document;
  std::string Error; // empty when read; a German message (UTF-8) when refused
  bool Ok() const noexcept { return Error.empty(); }
};

// Rtf as UTF-16, its code page 1252 bytes widened (NvxAnsiToWide).
TNvxRtfReadResult NvxReadRtf(std::u16string_view Rtf);
// The same for the bytes of a file or a memo column.
TNvxRtfReadResult NvxReadRtfBytes(std::string_view Bytes);
