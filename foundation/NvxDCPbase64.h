#pragma once
// Base64 of RFC 4648 (alphabet A-Z, a-z, 0-9, "+", "/"; "=" padding).
//
// Decoding is lenient, as stored texts expect: characters outside the alphabet
// are not rejected but count as the value 0, so any input decodes to some bytes
// without reading outside the table or the input.

#include <cstddef>
#include <string>
#include <string_view>

// Writes (Size + 2) / 3 * 4 characters to Output and returns that count.
size_t NvxBase64Encode(const void* Input, void* Output, size_t Size);
std::string NvxBase64EncodeStr(std::string_view Text);

// Decodes Size / 4 groups of four characters (nothing when Size < 4); a third
// character "=" makes a group give 1 byte, a fourth "=" 2 bytes, else 3. Output
// needs room for Size / 4 * 3 bytes. Returns the bytes written.
size_t NvxBase64Decode(const void* Input, void* Output, size_t Size);
// The same over a string; the result has the decoded length.
std::string NvxBase64DecodeStr(std::string_view Text);
