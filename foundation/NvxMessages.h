#pragma once
// The engine's message table: the German texts of the error numbers 1 to 188,
// whose names and built-in texts are listed in foundation/NvxErrors.h.
//
// Engine functions report an error as the negated number in a signed 16-bit
// result; the texts turn a number and its argument into what the user reads.
// Texts are code page 1252 (the engine's single-byte text) and at most 255
// bytes; each is a pattern with at most one placeholder "%s" for the error's
// argument. For a terminal or an exception message, NvxAnsiToUtf8 of the
// formatted text (foundation/NvxCodePage.h) gives the UTF-8 form.
//
// The table is process-wide. It holds the built-in texts from its first use
// on, and is only changed through NvxSetEngineMessage, NvxLoadEngineMessages
// and NvxFreeEngineMessages, which belong to start-up and shut-down: call them
// while no other thread reads the table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kNvxEngineMessageCount = 188; // slots 1..188
inline constexpr size_t kNvxEngineMessageMaxLen = 255;  // bytes per text

// Table access.
// Stores Text, cut to 255 bytes, in slot Number; a number outside 1..188 has no
// slot and is ignored.
void NvxSetEngineMessage(int32_t Number, std::string_view Text);
// The text of slot Number; empty for an empty slot and a number outside 1..188.
std::string NvxEngineMessage(int32_t Number);
// Fills every slot with the built-in texts (the numbers without a text stay empty).
void NvxLoadEngineMessages();
// Empties every slot.
void NvxFreeEngineMessages();

// Formatting. The first "%s" of Pattern is replaced by Argument and "%%" gives
// one "%"; everything else, and the argument whatever it holds, is copied
// literally (neither is ever used as a printf format). A pattern without a
// placeholder ignores the argument.
std::string NvxFormatMessage(std::string_view Pattern, std::string_view Argument);
std::u16string NvxFormatMessage(std::u16string_view Pattern, std::u16string_view Argument);

// The message of an engine error with its argument: code page 1252, or UTF-16.
std::string NvxFormatEngineMessage(int32_t Number, std::string_view Argument);
std::u16string NvxFormatEngineMessageW(int32_t Number, std::u16string_view Argument);
