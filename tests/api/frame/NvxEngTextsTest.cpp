// The texts of the result codes against the reference table of every code
// (tests/data/api/result_texts.tsv), and the buffer rules every text copy
// follows.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngBuffers.h"
#include "foundation/NvxCodePage.h"
#include "tests/support/TempDir.h"

namespace {

// Compares the text of each result code with a reference file, then tests the copy functions that
// put texts into a caller's buffer. The reference is read as UTF-8 and converted to ANSI before
// the comparison, because that is what the interface returns. The copy tests write into a buffer
// framed by guard characters, so a write outside the room given is noticed even where the text
// itself is right.
struct TReferenceText {
  int16_t Code;
  std::string Text; // UTF-8
};

std::vector<TReferenceText> ReferenceTexts() {
  std::ifstream file(nvxtest::TestDataPath("api/result_texts.tsv"));
  std::vector<TReferenceText> texts;
  for (std::string line; std::getline(file, line);) {
    // Empty lines and lines starting with # carry no entry. In the others the first tab ends the
    // code, so a text may hold further tabs.
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    texts.push_back({static_cast<int16_t>(std::stoi(line.substr(0, tab))), line.substr(tab + 1)});
  }
  return texts;
}

std::string TextOf(int16_t Code) {
  char buffer[300];
  EXPECT_EQ(NvxGetErrorText(Code, buffer, sizeof buffer - 1), 0);
  return buffer;
}

TEST(ResultTexts, EveryCodeHasTheTextOfTheReferenceTable) {
  const std::vector<TReferenceText> texts = ReferenceTexts();
  // A file that cannot be opened gives an empty list, and the loop below would then pass without
  // comparing anything.
  ASSERT_EQ(texts.size(), 65u);
  for (const TReferenceText& entry : texts) EXPECT_EQ(TextOf(entry.Code), NvxUtf8ToAnsi(entry.Text)) << entry.Code;
}

TEST(ResultTexts, CodesWithoutAnEntryReadAsTheFirstEntry) {
  for (const int16_t code : {int16_t{-9}, int16_t{-103}, int16_t{-109}, int16_t{1}, int16_t{32767}})
    EXPECT_EQ(TextOf(code), "Unbekannter Fehler") << code;
}

TEST(EngineConstants, NewestLevelAndBuild) {
  EXPECT_EQ(NvxGetNewestTableLevel(), 5);
  EXPECT_EQ(NvxGetEngineBuild(), 7019);
}

// A buffer with guard bytes on both sides: nothing may be written there.
template <class TChar>
class GuardedBuffer {
public:
  static constexpr TChar kGuard = TChar(0x5A);
  // The whole store starts as guard characters. For a size of 3 it has 8 + 3 + 8 = 19 of them, and
  // Data() points to index 8.
  explicit GuardedBuffer(size_t Size) : bytes_(Size + 2 * kGuardCount, kGuard) {}
  TChar* Data() { return bytes_.data() + kGuardCount; }
  bool GuardsIntact(size_t Size) const {
    for (size_t i = 0; i < kGuardCount; ++i)
      if (bytes_[i] != kGuard || bytes_[kGuardCount + Size + i] != kGuard) return false;
    return true;
  }
  // Reads up to the first zero, so it may be called only after a copy that wrote its terminator.
  std::basic_string<TChar> Text() const { return std::basic_string<TChar>(bytes_.data() + kGuardCount); }
  TChar At(size_t Index) const { return bytes_[kGuardCount + Index]; }

private:
  static constexpr size_t kGuardCount = 8;
  std::vector<TChar> bytes_;
};

TEST(TextBuffers, TextsAreCutAtTheMaximumAndNeverWrittenBeyondIt) {
  struct TCase {
    int32_t Maximum;
    size_t Room; // characters the caller's buffer holds
    std::string_view Text;
    std::string Expected;
  };
  // The cases hold views into this string, so it has to outlive them.
  const std::string longText(40000, 'x');
  const std::array cases{
      TCase{0, 1, "abc", ""},
      TCase{5, 6, std::string_view(), ""},
      TCase{2, 3, "abc", "ab"},
      TCase{3, 4, "abc", "abc"},
      TCase{10, 11, "abc", "abc"},
      // 32,768 and more are taken as 32,767, never as a negative number.
      TCase{32768, 32769, longText, std::string(32767, 'x')},
      TCase{40000, 40001, longText, std::string(32767, 'x')},
  };
  for (const TCase& c : cases) {
    GuardedBuffer<char> buffer(c.Room);
    NvxCopyToBuffer(c.Text, buffer.Data(), c.Maximum);
    EXPECT_EQ(buffer.Text(), c.Expected) << c.Maximum;
    EXPECT_TRUE(buffer.GuardsIntact(c.Room)) << c.Maximum;
  }
}

TEST(TextBuffers, ANegativeMaximumOrANullBufferWritesNothing) {
  for (const int32_t maximum : {-1, -32768, INT32_MIN}) {
    // With no room at all, Data() points straight at the rear guard, and even a lone terminating
    // zero would be noticed.
    GuardedBuffer<char> buffer(0);
    NvxCopyToBuffer("abc", buffer.Data(), maximum);
    EXPECT_TRUE(buffer.GuardsIntact(0)) << maximum;
    GuardedBuffer<char16_t> wide(0);
    NvxCopyToWideBuffer(u"abc", wide.Data(), maximum);
    EXPECT_TRUE(wide.GuardsIntact(0)) << maximum;
  }
  NvxCopyToBuffer("abc", nullptr, 10);
  NvxCopyToWideBuffer(u"abc", nullptr, 10);
  EXPECT_EQ(NvxGetErrorText(-1, nullptr, 10), 0);
}

TEST(TextBuffers, AWideTextIsNeverCutInsideASurrogatePair) {
  const std::u16string text = u"a\U0001F600b";
  struct TCase {
    int32_t Maximum;
    std::u16string Expected;
  };
  // The text has four units, the middle two forming one pair. A maximum of 2 would end on the
  // first half, so only "a" is copied; 3 takes the pair whole.
  for (const TCase& c : {TCase{1, u"a"}, TCase{2, u"a"}, TCase{3, u"a\U0001F600"}, TCase{4, text}}) {
    GuardedBuffer<char16_t> buffer(static_cast<size_t>(c.Maximum) + 1);
    NvxCopyToWideBuffer(text, buffer.Data(), c.Maximum);
    EXPECT_EQ(buffer.Text(), c.Expected) << c.Maximum;
    EXPECT_TRUE(buffer.GuardsIntact(static_cast<size_t>(c.Maximum) + 1)) << c.Maximum;
  }
}

} // namespace
