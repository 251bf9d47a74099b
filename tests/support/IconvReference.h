#pragma once
// The C library's character-set converter as an outside reference for tests.

#include <optional>
#include <string>
#include <string_view>

namespace nvxtest {

// Input converted from one character set to another, or nothing when the C
// library has no exact mapping for some of it (no best-fit substitutes).
std::optional<std::string> IconvConvert(const char* from, const char* to, std::string_view input);

} // namespace nvxtest
