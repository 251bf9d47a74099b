#pragma once
// The text form of a GUID: 38 characters, "{" 8-4-4-4-12 hexadecimal digits
// "}", upper case when written, either case when read.

#include <string>
#include <string_view>

#include "platform/Guid.h"

namespace platform {

inline constexpr int kGuidTextLength = 38;

std::string GuidToString(const Guid& Value);
// Raises EConvertError "'%s' is not a valid GUID value" for any other text.
Guid StringToGuid(std::string_view Text);
// False for any text that is not a GUID; Value is then unchanged.
bool TryStringToGuid(std::string_view Text, Guid& Value) noexcept;

} // namespace platform
