#pragma once
// The paper codes of report pages: a page size in tenths of a millimetre,
// in either orientation, names one of the printer paper codes below; any
// other size is user-defined (256).

#include <cstdint>
#include <span>

namespace nvx::reporting {

inline constexpr int16_t kUserPaperCode = 256;

struct TPaperSize {
  int16_t Code;
  int32_t Width;   // tenths of a millimetre
  int32_t Height;
};

std::span<const TPaperSize> PaperSizes() noexcept;
// The code of a page Width x Height (either way round); 256 for any other size.
int16_t PaperCodeOf(int32_t Width, int32_t Height) noexcept;

} // namespace nvx::reporting
