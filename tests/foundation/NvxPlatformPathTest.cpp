// A location given from outside in code page 1252 or in UTF-8 becomes the
// engine's code page 1252 text, and NvxPlatformPath gives the file system's
// UTF-8 name back.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxPlatformPath.h"

namespace {

TEST(NvxPlatformPath, ALocationInEitherEncodingBecomesTheEnginesText) {
  struct Case {
    const char* Name;
    std::string Given;
    std::string Engine;
  };
  const Case cases[] = {
      {"ASCII", "/daten/Kunden db", "/daten/Kunden db"},
      {"UTF-8 umlauts and sharp s", "/M\xC3\xBCller/Stra\xC3\x9F" "e", "/M\xFCller/Stra\xDF" "e"},
      {"UTF-8 euro sign and accent", "/Preis \xE2\x82\xAC/caf\xC3\xA9", "/Preis \x80/caf\xE9"},
      {"code page 1252 umlauts", "/M\xFCller/\xC4\xD6\xDC", "/M\xFCller/\xC4\xD6\xDC"},
      {"code page 1252 euro sign", "/Preis \x80", "/Preis \x80"},
      {"UTF-8 beyond code page 1252 stays as given", "/\xE6\x97\xA5\xE6\x9C\xAC", "/\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a cut UTF-8 sequence is code page 1252", "/a\xC3", "/a\xC3"},
      {"an overlong form is code page 1252", "/\xC0\xAF", "/\xC0\xAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(NvxEnginePath(c.Given), c.Engine);
  }
  EXPECT_EQ(NvxPlatformPath("/M\xFCller/Preis \x80"), "/M\xC3\xBCller/Preis \xE2\x82\xAC");
}

} // namespace
