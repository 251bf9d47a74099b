// Moving through a data set: First, Next, Prior, Last and MoveBy with BOF
// and EOF, on empty, one-record and larger sets.

#include <gtest/gtest.h>

#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// The flags are checked with the record because the same record can carry different ones: in the
// walk of five, Next from 4 reaches 5 without Eof, and the Next after it stays on 5 with Eof.
struct Step {
  const char* Action;  // First, Last, Next, Prior, or MoveBy(n) as "+n" / "-n"
  int32_t No;          // the No of the active record afterwards (0: none)
  bool Bof;
  bool Eof;
};

// Text other than the four names goes to std::stoi, which takes the sign: "+2" gives 2 and "-10"
// gives -10. A misspelt name throws std::invalid_argument.
void Apply(TMemoryDataSet& Data, const std::string& Action) {
  if (Action == "First") Data.First();
  else if (Action == "Last") Data.Last();
  else if (Action == "Next") Data.Next();
  else if (Action == "Prior") Data.Prior();
  else Data.MoveBy(std::stoi(Action));
}

struct Walk {
  const char* Name;
  int32_t Rows;
  std::vector<Step> Steps;
};

class NavigationWalkTest : public testing::TestWithParam<Walk> {};

TEST_P(NavigationWalkTest, EachStepLandsOnTheRecordWithItsBofAndEof) {
  const Walk& walk = GetParam();
  auto table = MakeNumberedTable(walk.Rows);
  TMemoryDataSet data(*table);
  data.Open();
  // Fetched once; the field object follows the active record, so it reads the current row after
  // each step.
  ds::TField& no = data.FieldByName("No");
  for (const Step& step : walk.Steps) {
    SCOPED_TRACE(step.Action);
    Apply(data, step.Action);
    // An empty set has no record to read, so the field is left alone and 0 is compared.
    EXPECT_EQ(step.No == 0 ? 0 : step.No, data.IsEmpty() ? 0 : no.AsInteger());
    EXPECT_EQ(step.Bof, data.Bof());
    EXPECT_EQ(step.Eof, data.Eof());
  }
}

// A step continues from where the one before ended. In the walk of five, "-4" from 5 lands exactly
// on 1 and leaves Bof false, while "-10" from 4 runs past the start and sets it.
INSTANTIATE_TEST_SUITE_P(
    Walks, NavigationWalkTest,
    testing::Values(
        Walk{"Empty", 0, {{"First", 0, true, true}, {"Next", 0, true, true}, {"Last", 0, true, true}, {"Prior", 0, true, true}}},
        Walk{"OneRecord",
             1,
             {{"First", 1, true, false},
              {"Next", 1, false, true},
              {"Prior", 1, true, false},
              {"Last", 1, false, true},
              {"Prior", 1, true, false}}},
        Walk{"Five",
             5,
             {{"First", 1, true, false},
              {"Prior", 1, true, false},
              {"Next", 2, false, false},
              {"+2", 4, false, false},
              {"Next", 5, false, false},
              {"Next", 5, false, true},
              {"Next", 5, false, true},
              {"Prior", 4, false, false},
              {"-10", 1, true, false},
              {"Last", 5, false, true},
              {"-4", 1, false, false},
              {"+10", 5, false, true}}}),
    [](const testing::TestParamInfo<Walk>& Info) { return std::string(Info.param.Name); });

// The result is the signed distance moved, not the one asked for: from 1, three steps reach 4,
// then six remain to 10, and nine lead back to 1.
TEST(NavigationTest, MoveByReturnsHowFarItGot) {
  auto table = MakeNumberedTable(10);
  TMemoryDataSet data(*table);
  data.Open();
  EXPECT_EQ(3, data.MoveBy(3));
  EXPECT_EQ(6, data.MoveBy(100));
  EXPECT_EQ(-9, data.MoveBy(-100));
  EXPECT_EQ(0, data.MoveBy(0));
}

TEST(NavigationTest, OpeningShowsTheFirstRecordAtBof) {
  auto table = MakeNumberedTable(3);
  TMemoryDataSet data(*table);
  data.Open();
  EXPECT_EQ(1, data.FieldByName("No").AsInteger());
  EXPECT_TRUE(data.Bof());
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(3, data.RecordCount());
  EXPECT_EQ(1, data.RecNo());
  data.Last();
  EXPECT_EQ(3, data.RecNo());
  // Record numbers count from 1, so 2 is the row Name2.
  data.SetRecNo(2);
  EXPECT_EQ("Name2", data.FieldByName("Name").AsString());
}

} // namespace
} // namespace nvxtest
