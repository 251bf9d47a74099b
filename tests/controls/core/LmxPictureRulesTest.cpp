// The picture rules the form controls rely on (GIF, JPEG, PCX) are the blob
// provider's standard rules; the PCX rule also checks the header, so a text
// that begins with a line feed is no picture.
#include <vector>

#include <gtest/gtest.h>

#include "forms/picture/NvxExtComps.h"

TEST(LmxPictureRules, GifJpegAndPcxAreRecognisedByTheirHeaders) {
  const forms::TImageFormatRules& rules = forms::TImageFormatRules::Standard();
  auto kindOf = [&rules](std::vector<uint8_t> Bytes) -> int {
    Bytes.resize(128, 0);
    const forms::TImageFormatRule* rule = rules.Match(Bytes);
    return rule != nullptr ? rule->Kind : -1;
  };
  EXPECT_EQ(kindOf({'G', 'I', 'F', '8', '9', 'a'}), 5);
  EXPECT_EQ(kindOf({0xFF, 0xD8, 0xFF, 0xE0}), 6);
  for (uint8_t version : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(kindOf({0x0A, version, 1, 8}), 2);
  }
  EXPECT_EQ(kindOf({0x0A, 1, 1, 8}), -1);     // no PCX version
  EXPECT_EQ(kindOf({0x0A, 5, 0, 8}), -1);     // not run-length encoded
  EXPECT_EQ(kindOf({0x0A, 'H', 'a', 'l'}), -1); // a text beginning with a line feed
}
