// The ring follows the largest data link, and each link's window over the
// records moves exactly as far as it must.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// The No values of the records a link shows, first to last.
std::vector<int32_t> Window(ds::TDataLink& Link, ds::TField& No) {
  std::vector<int32_t> window;
  const int32_t active = Link.ActiveRecord();
  for (int32_t i = 0; i < Link.RecordCount(); ++i) {
    Link.SetActiveRecord(i);
    window.push_back(No.AsInteger());
  }
  Link.SetActiveRecord(active);
  return window;
}

TEST(DataLinkWindowTest, BufferCountFollowsTheLargestLink) {
  auto table = MakeNumberedTable(100);
  TMemoryDataSet data(*table);
  ds::TDataSource source;
  source.SetDataSet(&data);
  data.Open();
  EXPECT_EQ(1, data.BufferCount());

  auto small = std::make_unique<ds::TDataLink>();
  small->SetBufferCount(5);
  small->SetDataSource(&source);
  EXPECT_EQ(5, data.BufferCount());
  ds::TDataLink grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(20);
  EXPECT_EQ(20, data.BufferCount());
  EXPECT_EQ(20, data.BufferedCount());
  grid.SetBufferCount(3);
  EXPECT_EQ(5, data.BufferCount());
  small.reset();
  EXPECT_EQ(3, data.BufferCount());
  grid.SetDataSource(nullptr);
  EXPECT_EQ(1, data.BufferCount());
  EXPECT_EQ(1, data.FieldByName("No").AsInteger());
}

TEST(DataLinkWindowTest, ShrinkingTheRingKeepsTheActiveRecord) {
  auto table = MakeNumberedTable(100);
  TMemoryDataSet data(*table);
  ds::TDataSource source;
  source.SetDataSet(&data);
  ds::TDataLink grid;
  grid.SetBufferCount(20);
  grid.SetDataSource(&source);
  data.Open();
  data.MoveBy(30);
  grid.SetBufferCount(4);
  EXPECT_EQ(31, data.FieldByName("No").AsInteger());
  EXPECT_EQ(4, data.BufferedCount());
  grid.SetBufferCount(10);
  EXPECT_EQ(31, data.FieldByName("No").AsInteger());
  EXPECT_EQ(10, data.BufferedCount());
}

// Where the window of a 20-record grid must stand: it moves as little as
// needed on a step, starts at the top after First, ends at the bottom after
// Last, and centres the record a jump lands on.
struct GridOracle {
  int32_t Records;
  int32_t Rows;
  int32_t Top = 0;

  void Step(int32_t Current) {
    if (Current < Top) Top = Current;
    if (Current >= Top + Rows) Top = Current - Rows + 1;
  }
  void Jump(int32_t Current) { Top = std::clamp(Current - (Rows - 1) / 2, 0, std::max(Records - Rows, 0)); }
  std::vector<int32_t> Expected() const {
    std::vector<int32_t> rows;
    for (int32_t i = Top; i < std::min(Top + Rows, Records); ++i) rows.push_back(i + 1);
    return rows;
  }
};

TEST(DataLinkWindowTest, GridOfTwentySeesTheRightWindowAtEachStepOverAThousandRecords) {
  constexpr int32_t kRecords = 1000;
  auto table = MakeNumberedTable(kRecords);
  TMemoryDataSet data(*table);
  ds::TDataSource source;
  source.SetDataSet(&data);
  ds::TDataLink grid;
  grid.SetBufferCount(20);
  grid.SetDataSource(&source);
  ds::TDataLink strip;  // a smaller window inside the same ring
  strip.SetBufferCount(5);
  strip.SetDataSource(&source);
  data.Open();
  ds::TField& no = data.FieldByName("No");

  GridOracle oracle{kRecords, 20};
  int32_t current = 0; // 0-based position of the active record in the record list
  std::mt19937 random(20240611);
  for (int step = 0; step < 3000; ++step) {
    const uint32_t kind = random() % 10;
    if (kind < 4) {
      const int32_t distance = static_cast<int32_t>(random() % 7) - 3;
      data.MoveBy(distance);
      current = std::clamp(current + distance, 0, kRecords - 1);
      oracle.Step(current);
    } else if (kind < 7) {
      const int32_t distance = static_cast<int32_t>(random() % 121) - 60;
      data.MoveBy(distance);
      current = std::clamp(current + distance, 0, kRecords - 1);
      oracle.Step(current);
    } else if (kind == 7) {
      current = static_cast<int32_t>(random() % kRecords);
      data.SetRecNo(current + 1);
      oracle.Jump(current);
    } else if (kind == 8) {
      data.First();
      current = 0;
      oracle.Top = 0;
    } else {
      data.Last();
      current = kRecords - 1;
      oracle.Top = kRecords - 20;
    }
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(current + 1, no.AsInteger());
    ASSERT_EQ(oracle.Expected(), Window(grid, no));
    ASSERT_EQ(current + 1, oracle.Expected()[static_cast<size_t>(grid.ActiveRecord())]);
    // The strip shows five consecutive records of the ring around the active one.
    const std::vector<int32_t> rows = Window(strip, no);
    ASSERT_EQ(5u, rows.size());
    for (size_t i = 1; i < rows.size(); ++i) ASSERT_EQ(rows[i - 1] + 1, rows[i]);
    ASSERT_EQ(current + 1, rows[static_cast<size_t>(strip.ActiveRecord())]);
    ASSERT_GE(rows.front(), oracle.Expected().front());
    ASSERT_LE(rows.back(), oracle.Expected().back());
  }
}

TEST(DataLinkWindowTest, ScrollTellsEachLinkHowFarItsWindowMoved) {
  auto table = MakeNumberedTable(100);
  TMemoryDataSet data(*table);
  std::vector<std::string> log;
  ds::TDataSource source;
  source.SetDataSet(&data);
  TRecordingLink grid(log);
  grid.SetBufferCount(10);
  grid.SetDataSource(&source);
  data.Open();
  log.clear();
  data.MoveBy(5);   // inside the window
  data.MoveBy(7);   // three past its end
  data.MoveBy(-12); // back to the top
  EXPECT_EQ((std::vector<std::string>{"Link.Scrolled(0)", "Link.Scrolled(3)", "Link.Scrolled(-3)"}), log);
}

} // namespace
} // namespace nvxtest
