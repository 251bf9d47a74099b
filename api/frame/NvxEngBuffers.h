#pragma once
// Texts handed out into callers' buffers.
//
// A caller gives a buffer and a maximum in characters; the buffer has room
// for maximum + 1 characters. At most maximum characters are copied and a NUL
// follows them. A maximum of 32,768 or more is taken as 32,767 (the widest
// the interface ever promised), never as a negative number; a negative
// maximum or a null buffer writes nothing. A text that does not fit is cut
// without a report; a wide text is never cut inside a surrogate pair.

#include <cstdint>
#include <string_view>

// The maximum as the copies use it: 0 to 32,767, or -1 for "write nothing".
int32_t NvxClampMaximum(int32_t Maximum) noexcept;

// Copies an 8-bit text (code page 1252) into Buffer.
void NvxCopyToBuffer(std::string_view Text, char* Buffer, int32_t Maximum) noexcept;
// Copies a wide text (UTF-16) into Buffer.
void NvxCopyToWideBuffer(std::u16string_view Text, char16_t* Buffer, int32_t Maximum) noexcept;

// The text of a NUL-terminated argument; empty for a null pointer.
std::string_view NvxArgText(const char* Text) noexcept;
std::u16string_view NvxArgText(const char16_t* Text) noexcept;
