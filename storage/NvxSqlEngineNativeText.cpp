// The one way a printer of conditions writes users' texts and names into
// native-language source (the contract is in NvxSqlEngine.h).

#include <algorithm>

#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxSqlEngine.h"

std::u16string NvxNativeTextLiteral(std::u16string_view Text) {
  std::u16string out;
  out.reserve(Text.size() + 2);
  out.push_back(u'\'');
  for (const char16_t ch : Text) {
    out.push_back(ch);
    if (ch == u'\'') out.push_back(u'\''); // the scanner reads a doubled quote as one
  }
  out.push_back(u'\'');
  return out;
}

std::u16string NvxNativeName(std::u16string_view Name) {
  const bool printable = !Name.empty() && Name.find(u'}') == std::u16string_view::npos &&
                         std::none_of(Name.begin(), Name.end(), [](char16_t ch) { return ch < u' '; });
  if (!printable) NvxRefuseNativeText(u"name " + std::u16string(Name));
  return u"{" + std::u16string(Name) + u"}";
}

void NvxRefuseNativeText(std::u16string_view What) { NvxRaiseEngineError(NvxErr::FeatureNotSupported, What); }
