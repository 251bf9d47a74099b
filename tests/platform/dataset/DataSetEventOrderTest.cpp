// The order of every before/after event, state change and link notification
// of each operation: one table of operation and the sequence it sends.

#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

using Action = std::function<void(TMemoryDataSet&)>;

// One operation and its full log. Expected uses the texts TEventRecorder writes: bare names for
// the data set's own events, Link. for the data link and State: for the data source. The lists are
// compared whole, so an extra, missing or swapped entry fails the case.
struct Case {
  const char* Name;
  Action Setup;  // brings the open data set (on its first of five records) to the start
  Action Run;
  std::vector<std::string> Expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Case& C, std::ostream* Out) { *Out << C.Name; }

void Nothing(TMemoryDataSet&) {}
void Edit(TMemoryDataSet& D) { D.Edit(); }
// The write marks the record as modified, and that decides what leaving it does: Next posts this
// edit but cancels one started by Edit alone.
void EditChanged(TMemoryDataSet& D) {
  D.Edit();
  D.FieldByName("Name").SetAsString("Changed");
}
void Insert(TMemoryDataSet& D) { D.Insert(); }

class EventOrderTest : public testing::TestWithParam<Case> {};

TEST_P(EventOrderTest, OperationSendsItsEventsInOrder) {
  const Case& c = GetParam();
  // The order of these three matters on the way out: the recorder goes first and clears its
  // handlers while the data set still lives, and the table goes last because the data set was
  // built on it.
  auto table = MakeNumberedTable(5);
  TMemoryDataSet data(*table);
  TEventRecorder recorder(data);
  // The Open case has to start closed to log its own events, so its name is tested here; renaming
  // that case would open the data set before the measured run.
  if (std::string(c.Name) != "Open") data.Open();
  c.Setup(data);
  // Drops what opening and Setup logged, leaving the events of Run for the comparison.
  recorder.Take();
  c.Run(data);
  EXPECT_EQ(c.Expected, recorder.Take());
}

// The tail of a successful post. Link.UpdateData is left out because it comes before BeforePost
// and its number differs: once for a plain Post, twice when Next posts the edit.
const std::vector<std::string> kPostEnd = {"BeforePost", "Link.NotEditing", "State:Browse", "Link.DataSetChanged",
                                           "AfterPost"};

// A comes by value, so extending it leaves the caller's list unchanged. Join({"Link.UpdateData"},
// kPostEnd) gives six entries, the update first.
std::vector<std::string> Join(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Next at the end still sends the scroll pair, but no Link.Scrolled because the record does not
// move. First sends Link.DataSetChanged though the set is already on its first record. Delete
// during an insert sends the events of a cancel and no delete events. Close cancels even a
// modified edit, where Next posts it. The last argument turns Name into the test's name, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, EventOrderTest,
    testing::Values(
        Case{"Open", Nothing, [](TMemoryDataSet& D) { D.Open(); },
             {"BeforeOpen", "Link.Active", "State:Browse", "AfterOpen", "AfterScroll"}},
        Case{"Close", Nothing, [](TMemoryDataSet& D) { D.Close(); },
             {"BeforeClose", "Link.Inactive", "State:Inactive", "AfterClose"}},
        // The link shows one record, so its window moves with every step.
        Case{"Next", Nothing, [](TMemoryDataSet& D) { D.Next(); }, {"BeforeScroll", "Link.Scrolled(1)", "AfterScroll"}},
        Case{"NextAtEof", [](TMemoryDataSet& D) { D.Last(); }, [](TMemoryDataSet& D) { D.Next(); },
             {"BeforeScroll", "AfterScroll"}},
        Case{"First", Nothing, [](TMemoryDataSet& D) { D.First(); },
             {"BeforeScroll", "Link.DataSetChanged", "AfterScroll"}},
        Case{"Last", Nothing, [](TMemoryDataSet& D) { D.Last(); },
             {"BeforeScroll", "Link.DataSetChanged", "AfterScroll"}},
        Case{"Edit", Nothing, Edit,
             {"BeforeEdit", "Link.Editing", "State:Edit", "Link.RecordChanged", "AfterEdit"}},
        Case{"SetField", Edit, [](TMemoryDataSet& D) { D.FieldByName("Name").SetAsString("X"); },
             {"Link.RecordChanged(Name)"}},
        Case{"PostEdit", EditChanged, [](TMemoryDataSet& D) { D.Post(); }, Join({"Link.UpdateData"}, kPostEnd)},
        Case{"CancelEdit", EditChanged, [](TMemoryDataSet& D) { D.Cancel(); },
             {"BeforeCancel", "Link.NotEditing", "State:Browse", "Link.DataSetChanged", "AfterCancel"}},
        Case{"Insert", Nothing, Insert,
             {"BeforeInsert", "BeforeScroll", "Link.Editing", "State:Insert", "OnNewRecord", "Link.DataSetChanged",
              "AfterInsert", "AfterScroll"}},
        Case{"Append", Nothing, [](TMemoryDataSet& D) { D.Append(); },
             {"BeforeInsert", "BeforeScroll", "Link.Editing", "State:Insert", "OnNewRecord", "Link.DataSetChanged",
              "AfterInsert", "AfterScroll"}},
        Case{"PostInsert", Insert, [](TMemoryDataSet& D) { D.Post(); }, Join({"Link.UpdateData"}, kPostEnd)},
        Case{"CancelInsert", Insert, [](TMemoryDataSet& D) { D.Cancel(); },
             {"BeforeCancel", "Link.NotEditing", "State:Browse", "Link.DataSetChanged", "AfterCancel"}},
        Case{"DeleteInInsertCancels", Insert, [](TMemoryDataSet& D) { D.Delete(); },
             {"BeforeCancel", "Link.NotEditing", "State:Browse", "Link.DataSetChanged", "AfterCancel"}},
        Case{"Delete", Nothing, [](TMemoryDataSet& D) { D.Delete(); },
             {"BeforeDelete", "BeforeScroll", "Link.DataSetChanged", "AfterDelete", "AfterScroll"}},
        Case{"Refresh", Nothing, [](TMemoryDataSet& D) { D.Refresh(); },
             {"BeforeRefresh", "Link.DataSetChanged", "AfterRefresh"}},
        // Leaving a modified record posts it first (the links write twice:
        // once for the browse check, once for the post).
        Case{"NextPostsTheEdit", EditChanged, [](TMemoryDataSet& D) { D.Next(); },
             Join(Join({"Link.UpdateData", "Link.UpdateData"}, kPostEnd),
                  {"BeforeScroll", "Link.Scrolled(1)", "AfterScroll"})},
        Case{"NextCancelsAnUnchangedEdit", Edit, [](TMemoryDataSet& D) { D.Next(); },
             {"Link.UpdateData", "BeforeCancel", "Link.NotEditing", "State:Browse", "Link.DataSetChanged",
              "AfterCancel", "BeforeScroll", "Link.Scrolled(1)", "AfterScroll"}},
        Case{"CloseCancelsAnEdit", EditChanged, [](TMemoryDataSet& D) { D.Close(); },
             {"BeforeCancel", "Link.NotEditing", "State:Browse", "Link.DataSetChanged", "AfterCancel", "BeforeClose",
              "Link.Inactive", "State:Inactive", "AfterClose"}}),
    [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

TEST(EventOrderTest, ControlsDisabledHearOneChangeAtTheEnd) {
  auto table = MakeNumberedTable(5);
  TMemoryDataSet data(*table);
  TEventRecorder recorder(data);
  data.Open();
  recorder.Take();
  // From here the link's change notices and the source's state changes are held back, while the
  // data set's own events still fire. Link.UpdateData is still sent, so a control's pending value
  // can reach the record before the post.
  data.DisableControls();
  data.Next();
  data.Next();
  data.Edit();
  data.FieldByName("Name").SetAsString("Quiet");
  data.Post();
  EXPECT_EQ((std::vector<std::string>{"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll", "BeforeEdit",
                                      "AfterEdit", "Link.UpdateData", "BeforePost", "AfterPost"}),
            recorder.Take());
  data.EnableControls();
  EXPECT_EQ((std::vector<std::string>{"Link.DataSetChanged"}), recorder.Take());
  EXPECT_EQ("Quiet", data.FieldByName("Name").AsString());
}

TEST(EventOrderTest, BlockReadWalksWithoutTellingTheLinksUntilItEnds) {
  auto table = MakeNumberedTable(5);
  TMemoryDataSet data(*table);
  TEventRecorder recorder(data);
  data.Open();
  recorder.Take();
  // Size 100 switches to block reading and size 0 ends it; neither switch logs a State: entry,
  // though State() changes both times.
  data.SetBlockReadSize(100);
  EXPECT_EQ(ds::TDataSetState::dsBlockRead, data.State());
  std::vector<int32_t> seen;
  for (; !data.Eof(); data.Next()) seen.push_back(data.FieldByName("No").AsInteger());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), seen);
  const std::vector<std::string> walk = recorder.Take();
  EXPECT_EQ(10u, walk.size()); // five steps (the last one meets the end), each a pair
  for (const std::string& event : walk) EXPECT_TRUE(event == "BeforeScroll" || event == "AfterScroll") << event;
  data.SetBlockReadSize(0);
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data.State());
  EXPECT_EQ((std::vector<std::string>{"Link.DataSetChanged"}), recorder.Take());
}

} // namespace
} // namespace nvxtest
