/*
 * Converts the whole input in one iconv call and gives nothing when iconv fails, substitutes a
 * character or leaves input over.
 */
#include "tests/support/IconvReference.h"

#include <iconv.h>

namespace nvxtest {

std::optional<std::string> IconvConvert(const char* from, const char* to, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(input);
  // Four output bytes per input byte plus 8 spare: 3 input bytes get room for 20.
  std::string out(input.size() * 4 + 8, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // rc > 0 counts irreversible (substituted) characters.
  if (rc == static_cast<size_t>(-1) || rc > 0 || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

} // namespace nvxtest
