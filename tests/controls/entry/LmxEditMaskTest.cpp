// The edit-mask engine: shown texts, stored values, typing and erasing.
#include <gtest/gtest.h>

#include "controls/entry/LmxEditMask.h"

using controls::TLmxEditMask;

TEST(LmxEditMask, FormatsAndStoresValues) {
  struct Case {
    const char* Mask;
    const char* Value;
    const char* Shown;
    const char* Stored;
    bool Complete;
  };
  const Case cases[] = {
      {"00/00/0000", "24122026", "24.12.2026", "24.12.2026", true},      // date separator is German
      {"00/00/0000;0", "24122026", "24.12.2026", "24122026", true},      // literals not stored
      {"00/00/0000;1", "24.12.2026", "24.12.2026", "24.12.2026", true},  // a value with its literals
      {"00:00", "123", "12:3_", "12:3", false},                          // required position left blank
      {"99:99", "1", "1_:__", "1 :", true},                              // optional positions
      {">LL-000", "ab123", "AB-123", "AB-123", true},                    // upper case from ">"
      {"<LL>L", "ABc", "abC", "abC", true},
      {"\\A\\0-00;0;*", "12", "A0-12", "12", true},                      // escaped literals, blank "*"
      {"LL", "1a", "_a", " a", false},                                   // a refused character stays blank
      {"!9999", "  12", "__12", "12", true},                             // "!" trims on the left
      {"", "frei", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mask);
    const TLmxEditMask mask(c.Mask);
    const std::string shown = mask.Format(c.Value);
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(mask.Value(shown), c.Stored);
    EXPECT_EQ(mask.IsComplete(shown), c.Complete);
  }
}

TEST(LmxEditMask, TypingSkipsLiteralsAndRefusesWrongCharacters) {
  const TLmxEditMask mask("00/00/0000");
  std::string shown = mask.Format("");
  size_t caret = 0;
  for (const char c : std::string("2412")) caret = mask.Type(shown, caret, c).value();
  EXPECT_EQ(shown, "24.12.____");
  EXPECT_EQ(caret, 6u); // past the second separator
  EXPECT_FALSE(mask.Type(shown, caret, 'x').has_value());
  EXPECT_EQ(shown, "24.12.____");
  // Typing the separator itself moves past it.
  std::string other = mask.Format("");
  EXPECT_EQ(mask.Type(other, 2, '.').value(), 3u);
  // Backspace right after a literal erases the digit before it.
  caret = mask.Erase(shown, 6, true);
  EXPECT_EQ(shown, "24.1_.____");
  EXPECT_EQ(caret, 4u);
  caret = mask.Erase(shown, 2, false); // Delete on a literal erases the next digit
  EXPECT_EQ(shown, "24.__.____");
  EXPECT_EQ(caret, 2u);
  // Past the end nothing is typed.
  std::string full = mask.Format("01012000");
  EXPECT_FALSE(mask.Type(full, full.size(), '1').has_value());
}
