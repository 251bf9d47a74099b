// Prepared lines: what a placed line's runs learn once (its items' kept
// codes, its constant formats) answers only for the bytes it was learnt
// from, and a format read from a variable is read again on every run.

#include "runtime/printline/NvxPreparedLines.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

TEST(PreparedLines, ALineKeepsItsPlacesUntilItsBytesChange) {
  TNvxPreparedLines lines;
  std::string place = "abcdef";
  TNvxPreparedLine* line = lines.Of(place);
  ASSERT_NE(line, nullptr);
  TNvxPreparedPlace* at = line->At(3);
  ASSERT_NE(at, nullptr);
  at->Format = TNvxPreparedFormat{};
  at->Format->End = 5;
  EXPECT_EQ(lines.Of(place), line) << "the same bytes at the same place";
  ASSERT_TRUE(line->At(3)->Format.has_value());
  EXPECT_EQ(line->At(3)->Format->End, 5);
  EXPECT_FALSE(line->At(4)->Format.has_value()) << "another position is a place of its own";

  place = "uvwxyz"; // another code loaded at the same place
  TNvxPreparedLine* renewed = lines.Of(place);
  ASSERT_NE(renewed, nullptr);
  EXPECT_NE(renewed, line);
  EXPECT_FALSE(renewed->At(3)->Format.has_value()) << "nothing learnt of the other bytes";
  EXPECT_EQ(line->At(3)->Format->End, 5) << "the replaced line stays alive for a run still using it";
}

TEST(PreparedLines, APlaceWhoseBytesKeepChangingIsNoLongerPrepared) {
  TNvxPreparedLines lines;
  std::string place = "0000";
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    place[static_cast<size_t>(i % 4)] = static_cast<char>('a' + i % 26);
    refused = lines.Of(place) == nullptr;
  }
  EXPECT_TRUE(refused) << "the replaced lines stay bounded";
}

TEST(PreparedLines, PlacesAreFoundInAnyOrderAndStayBounded) {
  TNvxPreparedLine line;
  for (int32_t position : {7, 2, 9}) line.At(position)->Code = nullptr;
  for (int32_t position : {9, 7, 2, 7}) EXPECT_EQ(line.At(position)->Position, position);
  TNvxPreparedPlace* last = nullptr;
  for (int32_t position = 100; position < 1000; ++position)
    if ((last = line.At(position)) == nullptr) break;
  EXPECT_EQ(last, nullptr) << "a line keeps a bounded number of places";
  EXPECT_EQ(line.At(9)->Position, 9) << "the places kept are still found";
}

class PreparedLineJob : public jobtest::JobTest {};

// A line runs once per record from the same place: its values and its
// formats follow each record; widths and decimals read from variables are
// read anew, constant ones kept.
TEST_F(PreparedLineJob, ARecordsLineFollowsItsValuesAndVariableFormats) {
  AddCustomers(); // Menge 7, 2, 0; Preis 12.5, 3.25, none
  const struct {
    const char* Line;
    const char* Expected;
  } cases[] = {
      {"$(3 * Menge:5)|", "   21|\r\n    6|\r\n    0|\r\n"},
      {"$(Menge:Breite)|", "       7|\r\n  2|\r\n0|\r\n"},
      {"$(1.5 * Menge:8:Stellen)|$(1 + Menge:4)", "   10,50|   8\r\n       3|   3\r\n       0|   1\r\n"},
      {"$(3 * Menge:Breite:Stellen)|$(3 * Menge:Breite:Stellen)", "   21,00|   21,00\r\n  6|  6\r\n0|0\r\n"},
  };
  // Per record: Breite 8, 3, 1; Stellen 2, 0, 0.
  for (const auto& c : cases)
    EXPECT_EQ(RunJob(std::string("!Breite = Menge + 1\n!Stellen = Menge div 3\n") + c.Line + "\n"), c.Expected) << c.Line;
}

} // namespace
