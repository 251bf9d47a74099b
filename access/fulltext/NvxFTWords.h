#pragma once
// Words of the full-text index: maximal runs of characters that are none of
// the 34 separators (blank, tab, line feed, carriage return and
// ° ^ ! " § $ % & / \ ( ) [ ] { } = ´ ` + - ~ ' # , . ; : @ |). "*", "?",
// digits, "_", "<" and ">" belong to words.

#include <cstdint>
#include <string_view>

bool FtIsSeparator(char16_t Ch) noexcept;

// From Start (1-based) on: Start := the first character that is no separator,
// Stop := the first separator after it (or the length + 1); true when a word
// was found (Start < Stop).
bool FtNextWord(std::string_view Text, int32_t& Start, int32_t& Stop) noexcept;
bool FtNextWordW(std::u16string_view Text, int32_t& Start, int32_t& Stop) noexcept;
