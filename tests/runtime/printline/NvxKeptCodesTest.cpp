// Kept codes by their place: an entry answers only for the bytes it was made
// from, a replaced entry stays alive for a run that may still use it, and a
// place whose bytes keep changing is left to the evaluator's cache.

#include "runtime/printline/NvxKeptCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "language/evaluator/NvxKeptCode.h"

namespace {

TEST(KeptCodes, APlaceKeepsItsCodeUntilItsBytesChange) {
  TNvxKeptCodes kept;
  std::string place = "abcdef";
  TNvxKeptCode* first = kept.Of(place, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kept.Of(place, 1), first) << "the same bytes at the same place";
  TNvxKeptCode* item = kept.Of(place, 4);
  EXPECT_NE(item, first) << "another start in the same text is kept apart";
  EXPECT_NE(kept.Of(std::string_view(place).substr(0, 3), 1), first) << "other bytes at the place";

  place = "uvwxyz"; // another code loaded at the same place
  TNvxKeptCode* renewed = kept.Of(place, 4);
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(renewed->Code(), "uvwxyz");
  EXPECT_EQ(item->Code(), "abcdef") << "the replaced code stays alive for a run still using it";
}

TEST(KeptCodes, APlaceWhoseBytesKeepChangingIsNotKept) {
  TNvxKeptCodes kept;
  std::string place = "0000";
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    place[static_cast<size_t>(i % 4)] = static_cast<char>('a' + i % 26);
    TNvxKeptCode* code = kept.Of(place, 1);
    refused = code == nullptr;
    if (!refused) {
      EXPECT_EQ(code->Code(), place);
    }
  }
  EXPECT_TRUE(refused) << "the replaced codes stay bounded";
}

} // namespace
