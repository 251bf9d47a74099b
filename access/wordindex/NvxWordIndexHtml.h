#pragma once
// The HTML text routines of the word index: character entities, HTML to plain
// text, and the Latin letters that the splitter keeps inside words.

#include <cstdint>
#include <string>
#include <string_view>

// What an entity without a character of its own decodes to: "?".
inline constexpr int32_t kFtUnknownEntity = 63;

// The character of an entity name (without "&" and ";"), name compared without
// case: "#" and decimal digits give that number (a code point; 63 above the
// Unicode range), the accented-letter families (Auml, Aring, Oslash, Ntilde,
// AElig, Eacute, Egrave, Ecirc ...) give their code page 1252 characters and
// the bare letter for a letter the family does not hold, "cslash" gives 162,
// copy amp quot lt gt reg trade give their characters, "nbsp" a blank, and
// every other name 63 ("?").
int32_t FtDecodeHtmlEntity(std::string_view Name);

// The entity as one UTF-16 unit: numeric entities are code points, named ones
// code page 1252 characters; '?' for what has no such unit.
char16_t FtDecodeHtmlEntityW(std::string_view Name);

// Tags dropped, entities decoded (an unknown one is kept as written), and the
// text rebuilt through code page 1252, so characters outside it become "?".
void FtHtmlToText(std::u16string& Text);

// A-Z, a-z, 138, 140, 154, 156, 159, 181, 192-214, 216-246 and 248-255.
bool FtIsLatinLetter(uint8_t Ch) noexcept;
