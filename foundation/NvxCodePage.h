#pragma once
// The one place where text changes encoding: the single-byte code pages 1252
// (ANSI, the engine's text) and 850 (OEM, text of the oldest table level) to and
// from UTF-16 and UTF-8.
//
// A character that a code page cannot hold becomes "?" (no best-fit guesses,
// which could turn a look-alike into a quote or a separator). Every byte of both
// code pages has a UTF-16 counterpart; the five bytes that code page 1252 leaves
// undefined map to the C1 controls of the same number, so single-byte text
// survives a trip through UTF-16 unchanged. Malformed UTF-8 becomes one U+FFFD
// per maximal ill-formed subsequence (as Unicode recommends and most decoders
// do), an unpaired UTF-16 surrogate one U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

enum class TNvxCodePage : uint8_t { Ansi1252, Oem850 };

inline constexpr char kCodePageReplacement = '?';
inline constexpr char16_t kUnicodeReplacement = 0xFFFD;

// One character.
char16_t NvxCodePageToUtf16Char(uint8_t ch, TNvxCodePage page) noexcept;
// The byte for a UTF-16 unit, or -1 when the code page has none.
int NvxUtf16ToCodePageChar(char16_t ch, TNvxCodePage page) noexcept;

// Whole texts.
std::u16string NvxCodePageToUtf16(std::string_view text, TNvxCodePage page);
std::string NvxUtf16ToCodePage(std::u16string_view text, TNvxCodePage page);
std::string NvxCodePageToUtf8(std::string_view text, TNvxCodePage page);
std::string NvxUtf8ToCodePage(std::string_view text, TNvxCodePage page);
std::string NvxUtf16ToUtf8(std::u16string_view text);
std::u16string NvxUtf8ToUtf16(std::string_view text);

// Shorthands for the engine's own code page 1252.
inline std::u16string NvxAnsiToWide(std::string_view text) { return NvxCodePageToUtf16(text, TNvxCodePage::Ansi1252); }
inline std::string NvxWideToAnsi(std::u16string_view text) { return NvxUtf16ToCodePage(text, TNvxCodePage::Ansi1252); }
inline std::string NvxAnsiToUtf8(std::string_view text) { return NvxCodePageToUtf8(text, TNvxCodePage::Ansi1252); }
inline std::string NvxUtf8ToAnsi(std::string_view text) { return NvxUtf8ToCodePage(text, TNvxCodePage::Ansi1252); }
