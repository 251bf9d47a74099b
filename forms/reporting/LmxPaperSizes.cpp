// The paper-code table of report pages.

#include "forms/reporting/LmxPaperSizes.h"

namespace nvx::reporting {

namespace {

// Each entry is a paper code, then width and height. No two entries share a size, even when
// turned, so their order does not affect the result.
constexpr TPaperSize kPaperSizeTable[] = {
    {8, 2970, 4200},  {9, 2100, 2970},  {11, 1480, 2100}, {12, 2500, 3540}, {13, 1820, 2570}, {15, 2150, 2750},
    {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240}, {31, 1140, 1620}, {32, 1140, 2290},
    {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250}, {36, 1100, 2300}, {43, 1000, 1480},
};

} // namespace

std::span<const TPaperSize> PaperSizes() noexcept { return kPaperSizeTable; }

int16_t PaperCodeOf(int32_t Width, int32_t Height) noexcept {
  // Sizes must match exactly: 2970 x 2100 fits entry 9 turned round, while 2971 x 2100 yields
  // kUserPaperCode.
  for (const TPaperSize& size : kPaperSizeTable)
    if ((size.Width == Width && size.Height == Height) || (size.Width == Height && size.Height == Width))
      return size.Code;
  return kUserPaperCode;
}

} // namespace nvx::reporting
