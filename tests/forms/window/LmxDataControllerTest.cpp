// The record controller over tables filled through the engine interface:
// positions, marks, sort order, search by condition, deleting, questions
// through the modal driver, and the error text of failed commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <variant>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "forms/window/LmxDataController.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/forms/window/LmxDataControllerTestSupport.h"

namespace nvx::forms::controllertest {
namespace {

using platform::ui::ModalDriver;

class LmxDataControllerTest : public ControllerTableTest {};

struct TShowRecCase {
  int32_t Records;
  int64_t RecNo;
  int64_t Expected;
};

TEST_F(LmxDataControllerTest, ShowRecAnswersTheRecordReachedOrItsCode) {
  // Each row on a table of its own size.
  const std::vector<TShowRecCase> cases = {
      {3, 5, -1},  // a record number the table does not have
      {0, -4, -4}, // last on an empty table: the code itself
      {0, -1, -1}, // first on an empty table
      {3, 2, 2},   // a record that exists
      {3, -4, 3},  // last
      {3, -1, 1},  // first
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TShowRecCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.Records << " records, ShowRec(" << c.RecNo << ")");
    table.reset();
    OpenKunden(c.Records, "Kunden" + std::to_string(i));
    const TCall call = Call(kRcShowRec, {c.RecNo});
    EXPECT_EQ(call.Error, 0);
    EXPECT_EQ(call.Result, c.Expected);
  }
}

class LmxDataControllerBigTest : public ControllerTableTest {
protected:
  void SetUp() override {
    ControllerTableTest::SetUp();
    OpenKunden(5000);
  }
};

TEST_F(LmxDataControllerBigTest, SortOrderMarkierungShowsTheMarkedRecordsOnly) {
  MarkRecords({17, 4000, 5});
  const TCall call = CallText(kRcSetSortOrder, u"markierung", {0});
  EXPECT_EQ(call.Error, 0);
  EXPECT_EQ(call.Result, -2); // the marks are the order
  EXPECT_EQ(Call(kRcRowNum).Result, 3);
  std::set<int32_t> seen;
  for (table->First(); !table->Eof(); table->Next())
    seen.insert(table->GetRecordNumber());
  EXPECT_EQ(seen, (std::set<int32_t>{5, 17, 4000}));

  // "Nummer" with mode 0 brings every record back in record-number order.
  const TCall all = CallText(kRcSetSortOrder, u"Nummer", {0});
  EXPECT_EQ(all.Result, -1);
  EXPECT_EQ(Call(kRcRowNum).Result, 5000);
}

TEST_F(LmxDataControllerBigTest, BySelectionLeavesExactlyTheMatchesAFullScanFinds) {
  MarkRecords({1, 2, 3});
  ModalDriver driver;
  const TCall call = CallText(kRcBySelection, u"$PLZ > 80000", {1, 2});
  std::set<int32_t> expected;
  std::set<std::string> names;
  ScanTable(80000, expected, names);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(call.Error, 0);
  EXPECT_EQ(call.Result, static_cast<int64_t>(expected.size()));
  EXPECT_EQ(Marks(), expected);
  EXPECT_EQ(Call(kRcRowNum).Result, 5000); // Prompt 2 keeps the full view
  EXPECT_TRUE(driver.Records().empty());   // and asks nothing
}

TEST_F(LmxDataControllerBigTest, BySelectionWithPromptZeroAsksWhetherToRestrictTheView) {
  std::set<int32_t> matches;
  std::set<std::string> names;
  ScanTable(95000, matches, names);
  const auto count = static_cast<int64_t>(matches.size());
  struct TAnswerCase {
    int Button;
    int64_t Rows;
  };
  for (const TAnswerCase& c : std::vector<TAnswerCase>{{platform::ui::IdYes, count}, {platform::ui::IdNo, 5000}}) {
    SCOPED_TRACE(testing::Message() << "button " << c.Button);
    CallText(kRcSetSortOrder, u"Nummer", {0});
    ModalDriver driver;
    driver.AnswerMessage(c.Button);
    EXPECT_EQ(CallText(kRcBySelection, u"$PLZ > 95000", {1, 0}).Result, count);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, "Bestätigen");
    EXPECT_EQ(
        driver.Records()[0].Text,
        QString("Es wurden %1 Datensätze gefunden. Wollen Sie die Ansicht entsprechend einschränken?").arg(count));
    EXPECT_EQ(Call(kRcRowNum).Result, c.Rows);
  }
}

TEST_F(LmxDataControllerBigTest, BySelectionGotoMovesToTheFirstMatchWithoutAsking) {
  ModalDriver driver;
  const TCall found = CallText(kRcBySelection, u"$Name = \"K4321\"", {0, 0});
  EXPECT_EQ(found.Result, 1);
  EXPECT_EQ(table->GetRecordNumber(), 4321);
  const TCall missing = CallText(kRcBySelection, u"$Name = \"nirgends\"", {0, 0});
  EXPECT_EQ(missing.Result, 0);
  EXPECT_EQ(table->GetRecordNumber(), 4321);
  EXPECT_TRUE(driver.Records().empty());
}

TEST_F(LmxDataControllerBigTest, PutStarAndRemoveStarChangeOnlyWhatDiffers) {
  struct TStarCase {
    uint16_t Command;
    bool MarkedBefore;
    bool MarkedAfter;
  };
  const std::vector<TStarCase> cases = {
      {kRcPutStar, true, true},      // already marked: unchanged
      {kRcRemoveStar, false, false}, // not marked: unchanged
      {kRcPutStar, false, true},
      {kRcRemoveStar, true, false},
  };
  table->GotoRecordNumber(42);
  for (const TStarCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.Command << " on a record marked " << c.MarkedBefore);
    MarkRecords(c.MarkedBefore ? std::vector<int32_t>{7, 42} : std::vector<int32_t>{7});
    EXPECT_EQ(Call(c.Command).Error, 0);
    EXPECT_EQ(Marks(), c.MarkedAfter ? (std::set<int32_t>{7, 42}) : (std::set<int32_t>{7}));
    EXPECT_EQ(Call(kRcIsStar).Result, c.MarkedAfter ? 1 : 0);
    EXPECT_EQ(Call(kRcStarNum).Result, c.MarkedAfter ? 2 : 1);
  }
}

TEST_F(LmxDataControllerBigTest, DeleteStarsInATransactionDeletesExactlyTheMarked) {
  std::set<int32_t> unused;
  std::set<std::string> before;
  ScanTable(0, unused, before);
  MarkRecords({10, 2500, 4999});
  ModalDriver driver;
  const TCall call = Call(kRcDeleteStars, {1, 1});
  EXPECT_EQ(call.Error, 0);
  EXPECT_TRUE(driver.Records().empty());
  std::set<std::string> after;
  ScanTable(0, unused, after);
  std::set<std::string> expected = before;
  for (const char* gone : {"K10", "K2500", "K4999"})
    expected.erase(gone);
  EXPECT_EQ(after, expected);
  EXPECT_EQ(Call(kRcRowNum).Result, 4997);
  EXPECT_EQ(Call(kRcStarNum).Result, 0);
}

TEST_F(LmxDataControllerBigTest, DeleteRecordAsksUnlessValidationIsOneAndDeleteStarsTwoNever) {
  std::set<int32_t> unused;
  {
    // Validation 2: the question comes; Cancel keeps the record.
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdCancel);
    table->GotoRecordNumber(100);
    EXPECT_EQ(Call(kRcDeleteRecord, {2}).Error, 0);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, "Bestätigen");
    EXPECT_EQ(driver.Records()[0].Text, "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.");
    EXPECT_EQ(Call(kRcRowNum).Result, 5000);
  }
  {
    // Validation 1: deleted without a question.
    ModalDriver driver;
    table->GotoRecordNumber(100);
    EXPECT_EQ(Call(kRcDeleteRecord, {1}).Error, 0);
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_EQ(Call(kRcRowNum).Result, 4999);
  }
  {
    // DeleteStars(2): no question, the marked records go.
    MarkRecords({1, 2});
    ModalDriver driver;
    EXPECT_EQ(Call(kRcDeleteStars, {2}).Error, 0);
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_EQ(Call(kRcRowNum).Result, 4997);
  }
  {
    // DeleteStars(0) with no marks asks about 0 records; Cancel deletes nothing.
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdCancel);
    EXPECT_EQ(Call(kRcDeleteStars, {0}).Error, 0);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_TRUE(driver.Records()[0].Text.startsWith("Es sind 0 Datensätze markiert."));
    EXPECT_EQ(Call(kRcRowNum).Result, 4997);
  }
}

TEST_F(LmxDataControllerBigTest, EveryFailedCommandLeavesItsMessageOnce) {
  // After a success the error text is empty.
  EXPECT_EQ(Call(kRcRowNum).Error, 0);
  EXPECT_EQ(Call(0).Text, u"");

  // A condition that does not compile: a negative Error, a message, no mark.
  MarkRecords({3});
  const TCall failed = CallText(kRcBySelection, u"$PLZ >>> ", {1, 2});
  EXPECT_LT(failed.Error, 0);
  EXPECT_EQ(Marks(), (std::set<int32_t>{}));
  const std::u16string text = Call(0).Text;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(Call(0).Text, u""); // handed out once

  // A command the controller does not know.
  EXPECT_EQ(Call(1199).Error, kLmxCommandFailed);
  EXPECT_FALSE(Call(0).Text.empty());
}

TEST_F(LmxDataControllerTest, AFailedDeleteOrMoveKeepsItsMessage) {
  OpenKunden(0);
  struct TFailCase {
    uint16_t Command;
    std::vector<int64_t> Ints;
    int16_t Error;
  };
  table->Append();
  table->FieldByName("Name").SetAsString("Neu");
  table->Post();
  table->BeforeDelete = [](platform::dataset::TDataSet&) {
    throw platform::dataset::EDatabaseError("Löschen verweigert");
  };
  table->BeforeScroll = [](platform::dataset::TDataSet&) {
    throw platform::dataset::EDatabaseError("Bewegen verweigert");
  };
  for (const TFailCase& c : std::vector<TFailCase>{{kRcDeleteRecord, {1}, -1},
                                                   {kRcTopOfTable, {}, kLmxCommandFailed},
                                                   {kRcNextRecord, {}, kLmxCommandFailed},
                                                   {kRcBottomOfTable, {}, kLmxCommandFailed}}) {
    SCOPED_TRACE(testing::Message() << "command " << c.Command);
    EXPECT_EQ(Call(c.Command, c.Ints).Error, c.Error);
    EXPECT_FALSE(Call(0).Text.empty()) << "the failure's message";
  }
}

TEST_F(LmxDataControllerBigTest, MarksGoOutAndComeInAsProgramArrays) {
  MarkRecords({8, 9, 1234});
  TUserStackBuilder builder;
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64Array(std::vector<int64_t>{}), 0);
  TUserStack stack = builder.Stack();
  int16_t error = 0;
  controller.EasyCommand(235, kRcGetStars, error, stack, true);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(stack[0].Int64(), 3);
  const auto* values = static_cast<const int64_t*>(stack[2].Pointer());
  ASSERT_EQ(CountedArrayLength(values), 3);
  EXPECT_EQ((std::set<int64_t>{values[0], values[1], values[2]}), (std::set<int64_t>{8, 9, 1234}));

  // PutStars: the marks become the array's numbers (entries <= 0 skipped).
  TUserStackBuilder put;
  put.Begin();
  ASSERT_EQ(put.PushInt64(0), 0);
  ASSERT_EQ(put.PushInt64(0), 0);
  ASSERT_EQ(put.PushInt64Array(std::vector<int64_t>{4, 0, 4444, -3}), 0);
  TUserStack putStack = put.Stack();
  controller.EasyCommand(235, kRcPutStars, error, putStack, true);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Marks(), (std::set<int32_t>{4, 4444}));
}

TEST_F(LmxDataControllerBigTest, AGridsMemberCallsReachTheSameCommands) {
  MarkRecords({2, 3});
  struct TMemberCase {
    uint16_t Command;
    int64_t Expected;
  };
  for (const TMemberCase& c : std::vector<TMemberCase>{{kRcRowNum, 5000}, {kRcStarNum, 2}, {kRcCurrentRecNo, 1}}) {
    controls::TLmxMemberCall record;
    int16_t error = 0;
    controller.EasyMemberCall(controls::kLmxRead, c.Command, error, record);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(std::holds_alternative<int64_t>(record.Output)) << c.Command;
    EXPECT_EQ(std::get<int64_t>(record.Output), c.Expected) << c.Command;
  }
}

TEST_F(LmxDataControllerBigTest, AGridsMemberCallHandsItsArgumentsToTheCommand) {
  // ShowRec(RecNo) moves to the record and answers its number; without the
  // argument it would stay on record 1.
  controls::TLmxMemberCall record;
  record.Arguments = {int64_t{4321}};
  int16_t error = 0;
  controller.EasyMemberCall(controls::kLmxRead, kRcShowRec, error, record);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(record.Output, controls::TLmxValue{int64_t{4321}});
  EXPECT_EQ(controller.RecordNumber(), 4321);

  // A number where a command takes an array is never read as one: PutStars
  // then has no array, and its marks are the empty list.
  MarkRecords({2, 3});
  controls::TLmxMemberCall put;
  put.Arguments = {int64_t{12345}};
  controller.EasyMemberCall(controls::kLmxRead, kRcPutStars, error, put);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Marks(), std::set<int32_t>{});
}

// The window behind the controller: records what it is told, in order.
class TControllerWindowRecorder final : public ILmxControllerWindow {
public:
  void RefreshGrids() override { Log.push_back("grids"); }
  void RefreshGridMarks(const nvx::dataset::TNvxDataSet&) override { Log.push_back("marks"); }
  void ReloadGrids() override { Log.push_back("reload"); }
  void UpdateMarkAction() override { Log.push_back("mark action"); }
  void UpdateStatusBar() override { Log.push_back("status"); }
  void RefreshFormulas() override { Log.push_back("formulas"); }
  void ClearLastSearchKey() override { Log.push_back("search key"); }
  void SelectSortOrderEntry(int32_t Entry) override { Log.push_back("entry " + std::to_string(Entry)); }
  void SyncCursorsToModule(bool Flag) override { Log.push_back(Flag ? "sync" : "sync clear"); }
  bool Has(const std::string& Entry) const { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }
  std::vector<std::string> Log;
};

TEST_F(LmxDataControllerBigTest, TheWindowFollowsSortOrderSearchAndAttach) {
  TControllerWindowRecorder window;
  controller.SetWindow(&window);
  struct TOrderCase {
    std::u16string Name;
    int64_t Mode;
    int64_t Path;      // the cursor's order afterwards (the key of Nr is index 0)
    const char* Entry; // the sort-order box's entry
  };
  for (const TOrderCase& c : std::vector<TOrderCase>{{u"nachplz", 1, 1, "entry 2"}, {u"NUMMER", 0, -1, "entry 0"}}) {
    window.Log.clear();
    EXPECT_EQ(CallText(kRcSetSortOrder, c.Name, {c.Mode}).Result, c.Path);
    EXPECT_TRUE(window.Has(c.Entry)) << testing::PrintToString(window.Log);
    EXPECT_TRUE(window.Has("grids"));
  }

  // A search clears the last search key, so that "&Weitersuchen" steps through marks.
  window.Log.clear();
  CallText(kRcBySelection, u"$PLZ > 99000", {2, 2});
  EXPECT_TRUE(window.Has("search key"));

  // Attach takes the program's order over: an index selects its entry.
  ASSERT_EQ(NvxCursorSetIndex(Cursor(), "NachPlz", 0), 0);
  window.Log.clear();
  EXPECT_EQ(Call(kRcAttach).Error, 0);
  EXPECT_EQ(table->IndexName(), "NachPlz");
  EXPECT_EQ(window.Log.front(), "sync");
  for (const char* step : {"entry 2", "reload", "grids", "formulas", "mark action", "status"})
    EXPECT_TRUE(window.Has(step)) << step;

  // A mark switched reaches the mark action, the status bar and the grids.
  window.Log.clear();
  Call(kRcPutStar);
  EXPECT_EQ(window.Log, (std::vector<std::string>{"mark action", "status", "marks"}));
}

TEST_F(LmxDataControllerBigTest, WithoutExtModeNothingHappens) {
  TUserStackBuilder builder;
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(77), 0);
  ASSERT_EQ(builder.PushInt64(0), 0);
  TUserStack stack = builder.Stack();
  int16_t error = 5;
  controller.EasyCommand(235, kRcRowNum, error, stack, false);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(stack[0].Int64(), 77);
}

} // namespace
} // namespace nvx::forms::controllertest
