#pragma once
// The memo's text files: read with a size cap; plain text in code page 1252
// unless the file starts with a UTF-8 byte order mark; line breaks CR LF.

#include <cstddef>
#include <string>

#include <QString>

namespace controls {

inline constexpr size_t kLmxMemoFileLimit = 64u << 20;

// The file's bytes; false with the system's error text in Error.
bool LmxReadMemoFile(const QString& FileName, std::string& Bytes, QString& Error);
bool LmxWriteMemoFile(const QString& FileName, const std::string& Bytes, QString& Error);

// File bytes as text with line feeds: UTF-8 after a byte order mark, else code page 1252.
QString LmxDecodeMemoText(const std::string& Bytes);
// Text lines (line feeds, U+2028 and U+2029 break lines) as file bytes: every
// line ends with CR LF; code page 1252, or UTF-8 with a byte order mark when
// a character has no code page 1252 byte.
std::string LmxEncodeMemoLines(const QString& Text);

} // namespace controls
