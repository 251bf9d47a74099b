// A print item's text for the coder: a number at the item's own level ends
// where the item's format begins; times, dates and time stamps inside
// brackets, quoted texts and names stay as written.

#include <gtest/gtest.h>

#include "runtime/jobsyntax/NvxJobItemText.h"

namespace {

TEST(JobItemTextTest, ANumberEndsWhereTheItemsFormatBegins) {
  const struct {
    const char* Item;
    const char* Text;
  } cases[] = {
      {"-Preis * 2:6:2", "-Preis * 2 :6:2"},
      {"-Preis / 10000:5:2", "-Preis / 10000 :5:2"},
      {"-2:4", "-2 :4"},
      {"Preis * 1.5:8:2F", "Preis * 1.5 :8:2F"},
      {"Menge * 3:6_", "Menge * 3 :6_"},
      {"Preis * 2:w:d", "Preis * 2 :w:d"},        // widths in variables
      {"Preis * 2:6:2, Menge * 10:4", "Preis * 2 :6:2, Menge * 10 :4"},
      {"Preis * 2 :6:2", "Preis * 2 :6:2"},       // already apart
      {"Preis:6:2", "Preis:6:2"},                 // a name ends by itself
      {"Feld2:4", "Feld2:4"},                     // digits of a name
      {"Sum(Menge * 2):4", "Sum(Menge * 2):4"},   // a bracket's end
      {"Beginn - (0:30)", "Beginn - (0:30)"},     // a time inside brackets
      {"Wert(1.2.2000_8:00):10", "Wert(1.2.2000_8:00):10"},
      {"1.2.2000_8:00:10", "1.2.2000_8:00:10"},   // a time stamp is no plain number
      {"'2:6:2'", "'2:6:2'"},                     // a quoted text
      {"$'Nr 2':4", "$'Nr 2':4"},
      {"{Feld 1:2}", "{Feld 1:2}"},               // a braced name
      {"12:", "12:"},                             // no digit behind the ":"
  };
  for (const auto& c : cases) EXPECT_EQ(NvxJobItemText(c.Item).Text, c.Text) << c.Item;
}

TEST(JobItemTextTest, PositionsMapBackToTheItemAsWritten) {
  const TNvxJobItemText item = NvxJobItemText("2:4 + x * 3:5");
  ASSERT_EQ(item.Text, "2 :4 + x * 3 :5");
  EXPECT_EQ(item.Inserted, (std::vector<int32_t>{2, 13}));
  const struct {
    int32_t InText, InItem;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 4}, {12, 11}, {13, 12}, {14, 12}, {15, 13}};
  for (const auto& c : cases) EXPECT_EQ(item.SourcePos(c.InText), c.InItem) << c.InText;
}

} // namespace
