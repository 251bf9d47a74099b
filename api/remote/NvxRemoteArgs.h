#pragma once
// The interface's arguments as request fields: absent texts travel empty,
// a caller's maximum as the int16 capacity a request carries.

#include <algorithm>
#include <cstdint>
#include <string_view>

inline std::string_view NvxRemoteText(const char* Text) noexcept {
  return Text != nullptr ? std::string_view(Text) : std::string_view();
}

inline std::u16string_view NvxRemoteWide(const char16_t* Text) noexcept {
  return Text != nullptr ? std::u16string_view(Text) : std::u16string_view();
}

// 0 without a buffer; else Maximum within 0..32767.
inline int16_t NvxRemoteCapacity16(const void* Buffer, int32_t Maximum) noexcept {
  return Buffer != nullptr ? static_cast<int16_t>(std::clamp(Maximum, 0, 32767)) : int16_t{0};
}
