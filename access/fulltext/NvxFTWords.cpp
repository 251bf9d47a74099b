/*
 * Splits text into words with a separator table built at compile time. The narrow and the wide
 * entry point share one template, which counts positions from 1 and hands back the bounds of one
 * word per call.
 */
#include "access/fulltext/NvxFTWords.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 34> kSeparators{32, 9,  10, 13, 176, 94, 33,  34, 167, 36,  37, 38,
                                              47, 92, 40, 41, 91,  93, 123, 125, 61, 180, 96, 43,
                                              45, 126, 39, 35, 44, 46, 59,  58, 64, 124};

constexpr std::array<bool, 256> MakeTable() {
  std::array<bool, 256> table{};
  for (const uint8_t ch : kSeparators) table[ch] = true;
  return table;
}

constexpr std::array<bool, 256> kIsSeparator = MakeTable();

// The cast keeps a signed char from extending its sign: byte 0xB0 becomes 176, a separator, not
// 0xFFB0.
char16_t Unit(char Ch) noexcept { return static_cast<uint8_t>(Ch); }
char16_t Unit(char16_t Ch) noexcept { return Ch; }

template <class TText>
bool NextWord(TText Text, int32_t& Start, int32_t& Stop) noexcept;

} // namespace

bool FtIsSeparator(char16_t Ch) noexcept { return Ch < 256 && kIsSeparator[Ch]; }

namespace {

template <class TText>
bool NextWord(TText Text, int32_t& Start, int32_t& Stop) noexcept {
  const auto length = static_cast<int32_t>(Text.size());
  if (Start < 1) Start = 1;
  while (Start <= length && FtIsSeparator(Unit(Text[Start - 1]))) ++Start;
  // In "a, b" a Start of 2 moves to 4 and Stop ends at 5, the length + 1.
  Stop = Start;
  while (Stop <= length && !FtIsSeparator(Unit(Text[Stop - 1]))) ++Stop;
  return Start < Stop;
}

} // namespace

bool FtNextWord(std::string_view Text, int32_t& Start, int32_t& Stop) noexcept {
  return NextWord(Text, Start, Stop);
}

bool FtNextWordW(std::u16string_view Text, int32_t& Start, int32_t& Stop) noexcept {
  return NextWord(Text, Start, Stop);
}
