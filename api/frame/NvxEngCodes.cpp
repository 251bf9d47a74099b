/*
 * Builds a constant table from the result code list and searches it linearly, falling back to the
 * first entry.
 */
#include "api/frame/NvxEngCodes.h"

#include <array>

namespace {

struct TCodeText {
  int16_t Code;
  std::string_view Text;
};

constexpr std::array kTexts{
#define NVX_API_CODE_TEXT(Name, Code, Text) TCodeText{Code, Text},
    NVX_API_RESULT_CODES(NVX_API_CODE_TEXT)
#undef NVX_API_CODE_TEXT
};
static_assert(kTexts.size() == 65, "the text table holds 65 codes");
static_assert(kTexts.front().Code == 1, "the first entry's text stands for codes without one");

} // namespace

std::string_view NvxApiCodeText(int16_t Code) noexcept {
  for (const TCodeText& entry : kTexts)
    if (entry.Code == Code) return entry.Text;
  // A code such as -103, which has no entry, ends the loop and gets the first entry's text.
  return kTexts.front().Text;
}
