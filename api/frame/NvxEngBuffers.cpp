/*
 * Brings a caller's limit into range first, so that both copies need only one test for a negative
 * value before they cut and terminate the text. Null arguments become empty views.
 */
#include "api/frame/NvxEngBuffers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kWidestMaximum = 32767;

bool IsHighSurrogate(char16_t Unit) noexcept { return Unit >= 0xD800 && Unit <= 0xDBFF; }

} // namespace

int32_t NvxClampMaximum(int32_t Maximum) noexcept {
  if (Maximum < 0) return -1;
  return std::min(Maximum, kWidestMaximum);
}

void NvxCopyToBuffer(std::string_view Text, char* Buffer, int32_t Maximum) noexcept {
  const int32_t maximum = NvxClampMaximum(Maximum);
  if (Buffer == nullptr || maximum < 0) return;
  const size_t count = std::min(Text.size(), static_cast<size_t>(maximum));
  // An empty view may carry a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (count > 0) std::memcpy(Buffer, Text.data(), count);
  Buffer[count] = '\0';
}

void NvxCopyToWideBuffer(std::u16string_view Text, char16_t* Buffer, int32_t Maximum) noexcept {
  const int32_t maximum = NvxClampMaximum(Maximum);
  if (Buffer == nullptr || maximum < 0) return;
  // With a pair at indexes 2 and 3 and a maximum of 3, count drops to 2 and the NUL lands at index
  // 2.
  size_t count = std::min(Text.size(), static_cast<size_t>(maximum));
  // A cut between the two halves of a pair leaves the pair out.
  if (count > 0 && count < Text.size() && IsHighSurrogate(Text[count - 1])) --count;
  std::copy_n(Text.data(), count, Buffer);
  Buffer[count] = u'\0';
}

std::string_view NvxArgText(const char* Text) noexcept { return Text == nullptr ? std::string_view{} : Text; }

std::u16string_view NvxArgText(const char16_t* Text) noexcept {
  return Text == nullptr ? std::u16string_view{} : std::u16string_view(Text);
}
