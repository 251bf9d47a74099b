#pragma once
// The Soundex code of a text: the first letter and three digits of the
// sounds of the following letters ("Robert" and "Rupert" give "R163"), the
// comparison of the language's "similar" ("ähnlich").
//
// Letters are taken without case; the German umlauts count as their base
// vowels and the sharp s as "S"; every other character (digits, blanks,
// accented letters of other languages) is left out. Vowels, Y, H and W have
// no digit: equal digits on both sides of H or W are written once, on both
// sides of a vowel or Y twice (the usual American rule; a letter with the
// first letter's digit right after it adds nothing). A text without letters
// gives an empty code.
//
// "similar" holds when both texts have the same 4-character code: a text
// without letters has none, so it is similar to no text, itself included.

#include <string>
#include <string_view>

std::u16string NvxSoundex(std::u16string_view Text);
bool NvxSoundsSimilar(std::u16string_view Left, std::u16string_view Right);
