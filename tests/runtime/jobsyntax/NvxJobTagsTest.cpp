// Formatting tags rewritten into font and style switches (setting HT).

#include <gtest/gtest.h>

#include <string>

#include "runtime/jobsyntax/NvxJobTags.h"

namespace {

// For lines that must convert: a non-zero error fails the test here, so the callers compare only
// text.
std::string Convert(const std::string& Line, const std::string& Font = "") {
  std::string result;
  EXPECT_EQ(NvxConvertFormatTags(Line, Font, result), 0) << Line;
  return result;
}

TEST(JobTagsTest, TagsBecomeStyleAndFontSwitches) {
  // A closing heading tag returns to the line's font, and with an empty font that is "n1".
  EXPECT_EQ(Convert("<b>Wort</b> <h1>Zwei</h1>"), "$(bold(1))Wort$(bold(0)) $(@h1)Zwei$(@n1)");
  EXPECT_EQ(Convert("<i>kursiv</i>"), "$(italic(1))kursiv$(italic(0))");
  EXPECT_EQ(Convert("<h2>Titel</h2>", "f1"), "$(@h2)Titel$(@f1)");
  EXPECT_EQ(Convert("<B>gross</B>"), "$(@B)gross$(@n1)") << "tag names are compared exactly";
  EXPECT_EQ(Convert("a < b"), "a < b");
  EXPECT_EQ(Convert("a > b"), "a > b");
  // A tag name longer than 20 characters is cut to 20 and still becomes a font switch.
  EXPECT_EQ(Convert("<" + std::string(25, 'x') + ">"), "$(@" + std::string(20, 'x') + ")");
}

TEST(JobTagsTest, ALineThatWouldGrowBeyond255CharactersIsRefused) {
  std::string line;
  // The line itself has only 30 * 4 = 120 characters. Each "<b>" grows to the ten of "$(bold(1))",
  // so the result would need 30 * 11 = 330.
  for (int i = 0; i < 30; ++i) line += "<b>x";
  std::string result;
  EXPECT_EQ(NvxConvertFormatTags(line, "", result), 75);
  // Exactly 255 characters still pass; the limit is inclusive.
  EXPECT_EQ(NvxConvertFormatTags(std::string(255, 'x'), "", result), 0);
}

} // namespace
