#pragma once
// The engine's text rules and text helpers.
//
// NvxString.cpp: the built-in collation (the order of every string key, column
// value and name when no collation driver is loaded), upper and lower case of
// the Latin-1 range, character classes, the OEM (code page 850) <-> ANSI (code
// page 1252) tables of the oldest table level, a German transliteration and
// HTML character entities.
// NvxStringRoutines.cpp: wildcard matching, expression literals, padding, search and
// replace, counted wide strings, number texts and file names.
//
// Single-byte text is code page 1252; wide text is UTF-16. The single-byte rules
// apply to wide characters below 256 and leave all others alone. "Short"
// routines work on texts of at most 255 bytes (kShortStringMax,
// foundation/NvxShortString.h) and cut their text results to that maximum,
// except that a path is never cut: a path that does not fit is an
// error (ENvxFileNameError). Positions count from 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Exception.h"

// ---------------------------------------------------------------------------
// Collation

// Collation flags, combined with "|". The numbers are the flag byte of the
// session's CompareFlags and of collation drivers.
enum class TNvxCollateFlags : uint8_t {
  None = 0,
  CaseSensitive = 1, // no upper-casing
  Prefix = 2,        // a trailing "*" in B makes a prefix match
  SharpSAsS = 4,     // the sharp s is one "s", not "ss"
};

constexpr TNvxCollateFlags operator|(TNvxCollateFlags A, TNvxCollateFlags B) noexcept {
  return static_cast<TNvxCollateFlags>(static_cast<uint8_t>(A) | static_cast<uint8_t>(B));
}
constexpr TNvxCollateFlags operator&(TNvxCollateFlags A, TNvxCollateFlags B) noexcept {
  return static_cast<TNvxCollateFlags>(static_cast<uint8_t>(A) & static_cast<uint8_t>(B));
}
// Every flag but those of A.
constexpr TNvxCollateFlags operator~(TNvxCollateFlags A) noexcept {
  return static_cast<TNvxCollateFlags>(static_cast<uint8_t>(~static_cast<uint8_t>(A)));
}
// Whether Flags holds any flag of Mask.
constexpr bool NvxHasAny(TNvxCollateFlags Flags, TNvxCollateFlags Mask) noexcept {
  return (Flags & Mask) != TNvxCollateFlags::None;
}

// The collation compare: -1, 0 or 1.
//
// Texts are compared by their collation keys. Each character gives one unit (the
// sharp s two units "s","s" unless SharpSAsS is set); a unit has a
// primary value and an accent mark:
// - "^" counts as a blank; DEL (127) as the highest value of all (so a run of
//   DEL is the open upper end of a key range);
// - characters 128 to 255 count as their base letter (accents dropped) and carry
//   the accent mark; wide characters from 256 on count as themselves;
// - without CaseSensitive "a" to "z" count as upper case.
// The primary values decide first (unsigned, a text that is a leading part of
// the other first). Texts with equal primary values are ordered by their accent
// marks: at the first unit where only one text is accented, that text sorts
// after ("Muller" < "Müller" < "Mullers"). Texts with equal keys compare 0.
// This is a total order of keys under every flag set, so indexes and sorts can
// rest on it.
//
// With Prefix and a last character "*" in B, the "*" is dropped and
// A's key is cut to the length of the rest's key before comparing: 0 means A
// begins with that text ("Müller" and "MÜLLER" against "Mül*"). Without a
// trailing "*" in B the flag changes nothing.
//
// Allocates nothing; raw characters are mapped only where they differ.
int NvxCollateCompare(const char* A, const char* B, int32_t LengthA, int32_t LengthB,
                      TNvxCollateFlags Flags) noexcept;
int NvxCollateCompareW(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                       TNvxCollateFlags Flags) noexcept;

int NvxCompareShortCase(std::string_view A, std::string_view B) noexcept; // CaseSensitive
int NvxCompareShort(std::string_view A, std::string_view B) noexcept;     // no flags
int NvxCompareStr(std::string_view A, std::string_view B) noexcept;       // no flags
int NvxCompareStrW(std::u16string_view A, std::u16string_view B) noexcept; // no flags
// Two short texts in the OEM code page, compared by their ANSI forms without flags.
int NvxCompareOemShort(std::string_view A, std::string_view B);

// ---------------------------------------------------------------------------
// Case (Latin-1 range: a-z, 224-246, 248-254 and their capitals; ÿ <-> 159)

char NvxUpCase(char Ch) noexcept;
char16_t NvxUpCaseW(char16_t Ch) noexcept;
char16_t NvxLowCaseW(char16_t Ch) noexcept;
void NvxUpperCaseInPlaceShort(std::string& Text) noexcept;
void NvxUpperCaseInPlace(std::string& Text) noexcept;
// Equal but for the case of letters (code page 1252, as NvxUpCase).
bool NvxSameText(std::string_view A, std::string_view B) noexcept;
void NvxUpperCaseInPlaceW(std::u16string& Text) noexcept;
void NvxLowerCaseInPlaceW(std::u16string& Text) noexcept;
// Case of a text as code page 1252 holds it: each character of the code page
// maps through the byte tables above and back (ÿ <-> Ÿ U+0178); a character
// outside the code page, C1 controls included, stays as it is.
void NvxUpperCaseCodePageW(std::u16string& Text) noexcept;
void NvxLowerCaseCodePageW(std::u16string& Text) noexcept;

// ---------------------------------------------------------------------------
// Character classes

bool NvxIsPrintable(char Ch) noexcept; // code above 31
bool NvxIsDigit(char Ch) noexcept;
// A-Z, a-z and the German letters Ä Ö Ü ä ö ü ß; no other accented letter.
bool NvxIsLetter(char Ch) noexcept;
bool NvxIsLetterW(char16_t Ch) noexcept;
// The letters above, digits, "-", "@" and "_".
bool NvxIsIdentChar(char Ch) noexcept;
bool NvxIsIdentCharW(char16_t Ch) noexcept;
// Ch occurs among the first 20 characters of Set.
bool NvxCharInShortSet(char Ch, std::string_view Set) noexcept;

// ---------------------------------------------------------------------------
// OEM (code page 850) <-> ANSI (code page 1252), in place. Characters of both
// code pages map to their counterparts; box-drawing characters become "+", "-"
// or "¦", typographic quotes and dashes their plain forms, OEM 0x0F, 0x14 and
// 0x15 become ¤, ¶ and §, and 0xFF stays 0xFF both ways. The wide forms convert
// only characters below 256.

char NvxOemToAnsiChar(char Ch) noexcept;
char NvxAnsiToOemChar(char Ch) noexcept;
void NvxOemToAnsiShort(std::string& Text) noexcept;
void NvxAnsiToOemShort(std::string& Text) noexcept;
void NvxOemToAnsi(std::string& Text) noexcept;
void NvxAnsiToOem(std::string& Text) noexcept;
void NvxOemToAnsiPChar(char* Text) noexcept; // up to its zero terminator
void NvxOemToAnsiW(std::u16string& Text) noexcept;
void NvxAnsiToOemW(std::u16string& Text) noexcept;

// ---------------------------------------------------------------------------
// Transliteration and HTML

// Ä ä "AE", Ö ö "OE", Ü ü "UE", ß "SS", "-" nothing, any other character itself.
std::string NvxTransliterateChar(char Ch);
// Every character transliterated; at most 10 characters are kept (dBase field names).
void NvxTransliterate(std::string& Text);
// "&name;" for a named character, "&#n;" for any other from 128 on, else the character.
std::string NvxCharToHtmlEntity(char Ch);
// Characters from 256 on give themselves; the rest as NvxCharToHtmlEntity.
std::u16string NvxCharToHtmlEntityW(char16_t Ch);
// Every character of Text not in Keep replaced by its entity. Returns 0.
int NvxHtmlEncodeExceptW(std::u16string& Text, std::u16string_view Keep);
int NvxHtmlEncodeExcept(std::string& Text, std::string_view Keep);

// ---------------------------------------------------------------------------
// Wildcards and literals

struct TNvxWildcardOptions {
  bool CaseSensitive = false;
  char16_t Escape = 0;      // 0: no escape character
  char16_t AnyString = u'*'; // 0: none
  char16_t AnyChar = u'?';   // 0: none
};

// Text against Pattern: AnyString matches any run of characters, AnyChar any one
// character, Escape makes the next pattern character literal (an Escape at the
// pattern's end never matches). An empty pattern matches every text. At the end
// of the text only one last AnyString may remain ("ab" does not match "ab**",
// "abc" does). Case is ignored through NvxUpCaseW unless CaseSensitive. Runs in
// time proportional to text length times pattern length at most.
bool NvxMatchWildcardW(std::u16string_view Text, std::u16string_view Pattern, bool CaseSensitive, char16_t Escape,
                       char16_t AnyString, char16_t AnyChar);
// Single-byte texts (as their UTF-16 forms), case ignored, no escape, "*" and "?".
bool NvxMatchWildcard(std::string_view Text, std::string_view Pattern);
// The match of the text from TextPos against the pattern from PatternPos.
bool NvxMatchWildcardStep(std::u16string_view Text, int32_t TextPos, std::u16string_view Pattern,
                          int32_t PatternPos, const TNvxWildcardOptions& Options);

// Text as a literal of the expression language: pieces holding one kind of quote
// character each, enclosed in the other kind (apostrophes when none), joined by
// "+"; an empty text gives two apostrophes.
std::u16string NvxQuoteLiteralW(std::u16string_view Text);

// ---------------------------------------------------------------------------
// Printable width and filling

int32_t NvxCountPrintable(std::string_view Text) noexcept;
int32_t NvxCountPrintableW(std::u16string_view Text) noexcept;
// Drops the last character while more than N printable characters remain;
// returns the printable count.
int32_t NvxCutToPrintableWidth(std::string& Text, int32_t N);
// Cut as above, then Fill added (after / in front) until N printable characters
// show; never beyond 255 characters.
void NvxPadRightShort(std::string& Text, int32_t N, char Fill);
void NvxPadLeftShort(std::string& Text, int32_t N, char Fill);
// Longer than N: cut to the first N characters; else Fill added up to N.
void NvxPadRight(std::string& Text, int32_t N, char Fill);
void NvxPadRightW(std::u16string& Text, int32_t N, char16_t Fill);
void NvxPadLeft(std::string& Text, int32_t N, char Fill);
void NvxPadLeftW(std::u16string& Text, int32_t N, char16_t Fill);
// Decimal text followed by blanks up to Width.
std::string NvxIntToStrWidth(int16_t Value, int32_t Width);

// ---------------------------------------------------------------------------
// Searching and counting (positions from 1; From below 1 counts as 1)

int32_t NvxCharPosFrom(char Ch, std::string_view Text, int32_t From) noexcept;     // 0 when none
int32_t NvxCharPosFromW(char16_t Ch, std::u16string_view Text, int32_t From) noexcept;
int32_t NvxCharPosOrEnd(char Ch, std::string_view Text, int32_t From) noexcept;    // length + 1 when none
int32_t NvxCharPosOrEndW(char16_t Ch, std::u16string_view Text, int32_t From) noexcept;
int32_t NvxDotPosFrom(std::string_view Text, int32_t From) noexcept;
int32_t NvxPosEx(std::string_view Sub, std::string_view Text, int32_t Offset) noexcept; // 0 when absent or Sub empty
int32_t NvxCountChar(char Ch, std::string_view Text) noexcept;

// ---------------------------------------------------------------------------
// Changing texts in place

void NvxTrimLeadingShort(std::string& Text, char Ch);
void NvxTrimLeadingW(std::u16string& Text, char16_t Ch);
void NvxTrimTrailingShort(std::string& Text, char Ch);
void NvxTrimTrailing(std::string& Text, char Ch);
void NvxTrimTrailingW(std::u16string& Text, char16_t Ch);
void NvxReplaceCharShort(std::string& Text, char Old, char New) noexcept;
void NvxReplaceChar(std::string& Text, char Old, char New) noexcept;
void NvxReplaceCharW(std::u16string& Text, char16_t Old, char16_t New) noexcept;
// Every occurrence of Old replaced by New, left to right, without overlap,
// case-sensitive; an empty Old changes nothing.
void NvxReplaceAllW(std::u16string& Text, std::u16string_view Old, std::u16string_view New);
// 'a^b', split at its first "^", becomes 'b^a'; a text without "^" stays. The
// short form cuts the result to MaxLen (at most 255); the counted form keeps the count.
void NvxSwapCaretPartsShort(std::string& Text, int32_t MaxLen);
void NvxSwapCaretParts(std::string& Text);
void NvxSwapCaretPartsW(std::u16string& Text);
void NvxSwapCaretPartsCounted(uint8_t* Counted);

// A short text on the heap.
using PNvxShortStr = std::unique_ptr<std::string>;
// The characters From to To of Text (To cut to the length; To below From gives
// an empty text), at most 255.
PNvxShortStr NvxNewSubStr(std::string_view Text, int32_t From, int32_t To);
void NvxNewStr(std::string_view Text, PNvxShortStr& Result);
void NvxDisposeStr(PNvxShortStr& Str) noexcept;

// ---------------------------------------------------------------------------
// Counted wide strings: an unsigned 16-bit character count, then that many
// UTF-16 units, all little-endian and unaligned, as record buffers hold them. A
// destination holds at least 2 + 2 * N bytes (N characters); a zero-terminated
// destination N + 1 units.

uint16_t NvxCountedLength(const uint8_t* Counted) noexcept;
std::u16string NvxCountedToWide(const uint8_t* Counted); // nullptr or count 0: empty
// Count = the smallest of the text's length, N and 65535. Returns Buffer.
uint8_t* NvxWideToCounted(uint8_t* Buffer, std::u16string_view Text, int32_t N) noexcept;
void NvxCountedCopy(uint8_t* Dest, const uint8_t* Src) noexcept;
void NvxCountedLCopy(uint8_t* Dest, const uint8_t* Src, int32_t N) noexcept;
void NvxPWideCharToCounted(uint8_t* Dest, const char16_t* Text, int32_t N) noexcept;
void NvxCountedToPWideChar(char16_t* Dest, const uint8_t* Src, int32_t N) noexcept;
int32_t NvxCountedCharPos(char16_t Ch, const uint8_t* Counted) noexcept; // 1..count, 0 when absent

// ---------------------------------------------------------------------------
// Numbers. Texts use "." as decimal point whatever the process locale.

// [sign] digits. 0, or -1 when any character is not taken or the value does not
// fit (Value is then undefined).
int32_t NvxValInt64W(std::u16string_view Text, int64_t& Value) noexcept;
// [sign] digits [. digits] [e [sign] digits], at least one mantissa digit
// (".5" and "5." are taken). 0, or -1 on failure or overflow; an underflow gives 0.0.
int32_t NvxValFloatW(std::u16string_view Text, double& Value) noexcept;
// Fixed-point text with Decimals decimals; a negative Decimals gives hvFloatToStr.
std::string NvxFloatToStrDec(double Value, int32_t Decimals);
// Fixed-point text with 15 decimals, at most MaxLen characters and a zero terminator.
void NvxFloatToPChar(double Value, char* Buffer, int32_t MaxLen) noexcept;
// Value with Decimals (at most 11) decimals, DecimalSep for the point, ThousandsSep
// (0: none) every three digits before it, Fill in front up to Width (at most 80).
std::string NvxFormatFloat(int32_t Width, int32_t Decimals, char ThousandsSep, char DecimalSep, char Fill,
                           double Value);
// 15 significant digits, trailing zeros removed; a whole number without decimals.
std::string NvxFloatToShortStr(double Value);
// Rounds through the decimal text: a first dropped digit above 4 rounds up.
void NvxRoundToDecimals(double& Value, int32_t Decimals);
// Rounded (halves to even), held to ±2,147,483,647; NaN gives 0.
int32_t NvxRoundClamped(double Value) noexcept;
// Total div 100, at least 1: the interval of progress notifications.
int32_t NvxProgressStep(int32_t Total) noexcept;
// The digits of the absolute value as German words joined by "*" (123: 'eins*zwei*drei').
std::string NvxSpellDigits(int64_t Value);
// N letters "a" to "z" from the process's random generator (not for secrets).
std::string NvxRandomStr(int32_t N);

// ---------------------------------------------------------------------------
// Files and file names. Names are engine text (code page 1252); "\" and "/"
// both separate folders; paths the routines make use "/" unless the folder
// given uses "\" only.

// A file name that cannot be used as it stands: too long for a short string, or
// not expressible in the engine's code page. An I/O error with a Windows error number.
class ENvxFileNameError : public platform::EInOutError {
public:
  ENvxFileNameError(uint32_t errorCode, const std::string& message);
};

// Copies Source over Target (through a temporary file beside Target, renamed
// over it, so a failed copy leaves Target as it was). 0, or 101 on failure (the
// thread's last error tells why).
int32_t NvxCopyFile(std::string_view Source, std::string_view Target);
// Deletes the file; the I/O result: 0 or a Windows error number.
uint32_t NvxEraseFile(std::string_view Name);
// Sets the file's attributes (read-only 0x01 maps to the write permissions; the
// others have no counterpart and are ignored). 0, or -3 on failure.
int32_t NvxSetFileRecAttr(std::string_view Name, uint32_t Attributes);
// By the upper-cased extension: BMP/DIB 1, PCX 2, WAV 3, WMF/EMF 4, GIF 5, JPG/JPEG 6, else 0.
int32_t NvxMediaTypeOfFile(std::string_view Name);
bool NvxIsRegularFile(std::string_view Name); // exists and is no directory
// The full path of Name (relative names against the current folder, "." and
// ".." resolved). Raises ENvxFileNameError when it exceeds 255 bytes.
std::string NvxExpandFileNameShort(std::string_view Name);
// Dir: up to and including the last "\", "/" or ":"; Ext: from the last "." of
// the file name on, dot included (empty without a "."); Name: between them.
// Nothing is cut, so Dir + Name + Ext is always Path.
void NvxSplitPathShort(std::string_view Path, std::string& Dir, std::string& Name, std::string& Ext);
std::string NvxExtractBaseNameShort(std::string_view Path);
// The Ext of NvxSplitPathShort, as a part of Path: empty when the file name has no ".".
std::string_view NvxExtractExtShort(std::string_view Path) noexcept;
// Dir (with a separator added when missing; an empty Dir adds none), the base
// name of FileName, then Ext.
std::string NvxReplaceDirAndExt(std::string_view Dir, std::string_view FileName, std::string_view Ext);
std::string NvxJoinFileName(std::string_view Dir, std::string_view Name, std::string_view Ext);
