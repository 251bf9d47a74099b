// Settings lines and font definitions as jobs write them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/jobsyntax/NvxJobFontDefinition.h"
#include "runtime/jobsyntax/NvxJobSettings.h"

namespace {

// A copy of the two checked fields of a setting item. The defaulted comparison lets whole vectors
// be compared with EXPECT_EQ.
struct Read {
  uint8_t Number;
  uint16_t Value;
  friend bool operator==(const Read&, const Read&) = default;
};

// Collects items until the reader refuses to go on. End, if given, receives the position where it
// stopped, which is what a caller needs to check the rest of the line.
std::vector<Read> ReadAll(std::string_view Line, int32_t* End = nullptr) {
  TNvxSettingsLineReader reader(Line);
  std::vector<Read> read;
  TNvxJobSettingItem item;
  while (reader.Next(item)) read.push_back({item.Number, item.Value});
  if (End != nullptr) *End = reader.Position();
  return read;
}

// Case and blanks are free, even between name and number. An unknown name still yields an item
// with its number, and a name without a number reads as 0. 70000 does not fit the 16-bit value and
// comes back as 7000, without its last digit, while 64999 is read whole.
TEST(JobSettingsTest, NamesAndNumbersAsJobsWriteThem) {
  using namespace NvxJobSetting;
  const std::vector<Read> pageSize{{PL, 66}, {PW, 80}};
  struct Case {
    const char* Line;
    std::vector<Read> Expected;
  } cases[] = {
      {".PL 66, PW 80", pageSize},
      {".pl66,pw80", pageSize},
      {".  Pl 66 ,  pW   80", pageSize},
      {".PAGE 1", {{PA, 1}}},
      {".QQ 5", {{Unknown, 5}}},
      {".NB", {{NB, 0}}},
      {".PL 70000", {{PL, 7000}}},
      {".PL 64999", {{PL, 64999}}},
      {".SV 1, EC 1, HT 0", {{SV, 1}, {EC, 1}, {HT, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.Line), c.Expected) << c.Line;
}

TEST(JobSettingsTest, ReadingStopsWhereNoCommaFollows) {
  int32_t end = 0;
  // The blank behind 66 is skipped and no comma follows, so the reader ends at the "x" in position
  // 8 and never reaches PW.
  EXPECT_EQ(ReadAll(".PL 66 x, PW 80", &end), (std::vector<Read>{{NvxJobSetting::PL, 66}}));
  EXPECT_EQ(end, 8) << "the rest-of-line check meets the x";
  EXPECT_EQ(NvxJobSettingNumber("sv"), NvxJobSetting::SV);
  // The lookup takes the bare name without a dot, and a single letter is not completed to PL, PW
  // or PA.
  EXPECT_EQ(NvxJobSettingNumber("P"), NvxJobSetting::Unknown);
}

// The form is alias, "=", face, then optionally size and styles. A size that is left out or is no
// number becomes 12, and the styles behind a bad size still count, as "abc,i" shows. The letters
// "fku" and "BIU" each switch on all three styles, in either case.
TEST(JobFontDefinitionTest, AliasFaceSizeAndStyles) {
  struct Case {
    const char* Text;
    const char* Alias;
    const char* Face;
    int16_t Size;
    bool Bold, Italic, Underline;
  } cases[] = {
      {"n1=Times New Roman,12,n", "n1", "Times New Roman", 12, false, false, false},
      {"h1=Times New Roman,24,b", "h1", "Times New Roman", 24, true, false, false},
      {" x = Arial ,10", "x", "Arial", 10, false, false, false},
      {"x=Arial", "x", "Arial", 12, false, false, false},
      {"k=Courier New,9,fku", "k", "Courier New", 9, true, true, true},
      {"k=Courier New,9,BIU", "k", "Courier New", 9, true, true, true},
      {"k=Arial,abc,i", "k", "Arial", 12, false, true, false},
  };
  for (const Case& c : cases) {
    TNvxFontDefinition font;
    ASSERT_TRUE(NvxParseFontDefinition(c.Text, font)) << c.Text;
    EXPECT_EQ(font.Alias, c.Alias) << c.Text;
    EXPECT_EQ(font.Face, c.Face) << c.Text;
    EXPECT_EQ(font.Size, c.Size) << c.Text;
    EXPECT_EQ(font.Bold, c.Bold) << c.Text;
    EXPECT_EQ(font.Italic, c.Italic) << c.Text;
    EXPECT_EQ(font.Underline, c.Underline) << c.Text;
  }
  TNvxFontDefinition font;
  // Without "=" there is no alias, and the definition is refused.
  EXPECT_FALSE(NvxParseFontDefinition("Arial,12", font));
  // Names that are too long are cut to the maximum, not refused: both parts have 50 characters
  // here.
  ASSERT_TRUE(NvxParseFontDefinition(std::string(50, 'a') + "=" + std::string(50, 'f'), font));
  EXPECT_EQ(font.Alias.size(), kNvxFontNameMax);
  EXPECT_EQ(font.Face.size(), kNvxFontNameMax);
}

} // namespace
