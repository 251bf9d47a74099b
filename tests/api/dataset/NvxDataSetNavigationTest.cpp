// The data set over an engine cursor: walking a 50,000-record table both ways
// through a grid's window, bookmarks, record numbers and positions, counts
// with OnFilterRecord, and records that another session moves by deleting.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace nvx::dataset {

namespace {

constexpr int32_t kBigTableRecords = 50000;
constexpr int16_t kWert = 2;

// Fills table Name of the open database of Session with Count records whose
// Wert is their number.
void FillTable(int16_t Session, const std::string& Name, int32_t Count) {
  apitest::TTableDefinition table;
  table.Spec.Name = Name;
  table.Spec.Level = 5;
  table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Wert", ctLongInt)};
  ASSERT_EQ(table.Create(Session), 0);
  const std::u16string wide(Name.begin(), Name.end());
  const int16_t handle = NvxOpenTable(Session, wide.c_str(), u"", 0x0F, 0, 0);
  ASSERT_GT(handle, 0);
  const int16_t cursor = NvxCursorOpen(handle, "Fill");
  for (int32_t i = 1; i <= Count; ++i) {
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetInteger(kWert, i);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0);
  }
  ASSERT_EQ(NvxCursorClose(cursor), 0);
}

// The smallest table component: opens its table and a cursor on it.
class TTestTableDataSet : public TNvxDataSet {
public:
  explicit TTestTableDataSet(std::u16string Table) : table_(std::move(Table)) {}
  using TNvxDataSet::GetActiveRecordBuffer;

protected:
  void OpenEngineCursor() override {
    const int16_t table = GetDatabase().OpenTable(table_, u"", TNvxFlushMode::tfmDefault, 0, false);
    SetCursorHandle(NvxCursorOpen(table, "VCLTable_Test"));
  }

private:
  std::u16string table_;
};

// A grid of Rows rows on a data set.
struct TGrid {
  TGrid(platform::dataset::TDataSet& DataSet, int32_t Rows) {
    source.SetDataSet(&DataSet);
    link.SetDataSource(&source);
    link.SetBufferCount(Rows);
  }
  platform::dataset::TDataSource source;
  platform::dataset::TDataLink link;
};

class DataSetNavigation : public apitest::ApiTest {
protected:
  // The 50,000-record database, made once for the test program.
  static void SetUpTestSuite() {
    shared_ = std::make_unique<nvxtest::TempDir>();
    ASSERT_EQ(NvxEngStart(), 0);
    const int16_t session = NvxCreateSession("");
    const std::string location = shared_->File("big");
    ASSERT_EQ(NvxCreateDatabase(session, kNvxDirectoryDatabase, location.c_str(), 1, 1, u""), 0);
    ASSERT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0);
    FillTable(session, "Zahlen", kBigTableRecords);
    NvxEngStop();
  }
  static void TearDownTestSuite() { shared_.reset(); }

  void SetUp() override {
    database_.SetName("Big");
    database_.SetDatabaseName("Big");
    database_.SetLocation(shared_->File("big"));
    database_.SetPrivateDir(dir.File("private"));
  }

  static std::unique_ptr<nvxtest::TempDir> shared_;
  TNvxDatabase database_;
};

std::unique_ptr<nvxtest::TempDir> DataSetNavigation::shared_;

TEST_F(DataSetNavigation, AGridWalksFiftyThousandRecordsBothWaysWithBookmarks) {
  TTestTableDataSet dataSet(u"Zahlen");
  dataSet.SetDatabaseName("big");
  TGrid grid(dataSet, 20);
  dataSet.Open();
  ASSERT_EQ(dataSet.RecordCount(), kBigTableRecords);

  std::vector<std::pair<int32_t, platform::dataset::TBookmark>> marks;
  int32_t expected = 1;
  for (; !dataSet.Eof(); dataSet.Next(), ++expected) {
    ASSERT_EQ(dataSet.GetRecordNumber(), expected);
    if (expected % 5000 == 1) {
      ASSERT_EQ(dataSet.RecNo(), expected);
      marks.emplace_back(expected, dataSet.GetBookmark());
    }
  }
  EXPECT_EQ(expected - 1, kBigTableRecords);
  EXPECT_EQ(dataSet.GetRecordNumber(), kBigTableRecords);

  for (expected = kBigTableRecords, dataSet.Last(); !dataSet.Bof(); dataSet.Prior(), --expected)
    ASSERT_EQ(dataSet.GetRecordNumber(), expected);
  EXPECT_EQ(expected, 0);

  for (const auto& [number, bookmark] : marks) {
    ASSERT_TRUE(dataSet.BookmarkValid(bookmark));
    dataSet.GotoBookmark(bookmark);
    ASSERT_EQ(dataSet.GetRecordNumber(), number);
    ASSERT_EQ(dataSet.RecNo(), number);
  }
  EXPECT_EQ(dataSet.CompareBookmarks(marks[0].second, marks[1].second), -1);
  EXPECT_EQ(dataSet.CompareBookmarks(marks[1].second, marks[1].second), 0);
  EXPECT_EQ(dataSet.CompareBookmarks(marks[2].second, marks[1].second), 1);
  EXPECT_EQ(dataSet.CompareBookmarks({}, marks[1].second), 1);
  EXPECT_EQ(dataSet.CompareBookmarks(marks[1].second, {}), -1);
  EXPECT_EQ(dataSet.CompareBookmarks({}, {}), 0);

  dataSet.SetRecNo(40000);
  EXPECT_EQ(dataSet.GetRecordNumber(), 40000);
  dataSet.GotoRecordNumber(33000);
  EXPECT_EQ(dataSet.RecNo(), 33000);
  dataSet.MoveBy(-32999);
  EXPECT_EQ(dataSet.GetRecordNumber(), 1);

  // Past the end: the engine's text, and the data set stays where it was.
  try {
    dataSet.SetRecNo(kBigTableRecords + 1);
    FAIL() << "moved past the end";
  } catch (const ENorvexError& error) {
    EXPECT_EQ(error.Message().substr(0, 67),
              "Positionieren auf Datensatz Nummer 50001: Datensatz existiert nicht");
  }
  EXPECT_EQ(dataSet.GetRecordNumber(), 1) << "the position stays";
  EXPECT_FALSE(dataSet.BookmarkValid({0x51, 0xC3, 0, 0})); // 50001
  EXPECT_TRUE(dataSet.BookmarkValid({0x50, 0xC3, 0, 0}));
}

class DataSetSmallTables : public apitest::ApiTest {};

TEST_F(DataSetSmallTables, OnFilterRecordCountsAndSkipsAndKeepsThePosition) {
  const int16_t maker = OpenDirectoryDatabase("filter");
  FillTable(maker, "Dreissig", 30);
  ASSERT_EQ(NvxDeleteSession(maker), 0);
  TNvxDatabase database;
  database.SetDatabaseName("Filter");
  database.SetLocation(dir.File("filter"));
  database.SetPrivateDir(dir.File("private2"));
  TTestTableDataSet dataSet(u"Dreissig");
  dataSet.SetDatabaseName("Filter");
  dataSet.Open();
  dataSet.SetOnFilterRecord([&](platform::dataset::TDataSet&, bool& Accept) {
    // Every 10th record passes; the filter reads the record it is asked about.
    Accept = dataSet.GetRecordNumber() % 10 == 0;
  });
  dataSet.SetFiltered(true);
  EXPECT_EQ(dataSet.GetRecordNumber(), 10);
  dataSet.GotoRecordNumber(20);
  EXPECT_EQ(dataSet.RecordCount(), 3);
  EXPECT_EQ(dataSet.GetRecordNumber(), 20) << "counting keeps the position";
  dataSet.Next();
  EXPECT_EQ(dataSet.GetRecordNumber(), 30);
  dataSet.Next();
  EXPECT_TRUE(dataSet.Eof());
  dataSet.Last();
  EXPECT_EQ(dataSet.GetRecordNumber(), 30);
  EXPECT_TRUE(dataSet.FindPrior());
  EXPECT_EQ(dataSet.GetRecordNumber(), 20);
  EXPECT_THROW(dataSet.GotoRecordNumber(7), platform::dataset::EDatabaseError) << "7 is filtered out";
}

TEST_F(DataSetSmallTables, EmptyTablesAndRecordsAnotherSessionDeletes) {
  {
    const int16_t maker = OpenDirectoryDatabase("moves");
    FillTable(maker, "Klein", 0);
    FillTable(maker, "Dreissig", 30);
    ASSERT_EQ(NvxDeleteSession(maker), 0);
  }
  // The writer is a session as a program has it: its unlock thread gives a
  // lock up as soon as another session waits for it.
  const int16_t writer = NvxCreateSession("");
  ASSERT_EQ(NvxOpenDatabase(writer, dir.File("moves").c_str(), u"", u"", 4096, 0), 0);
  ASSERT_EQ(NvxSetSessionOptions(writer, 0, 0, 20000), 0);
  TNvxDatabase database;
  database.SetDatabaseName("Moves");
  database.SetLocation(dir.File("moves"));
  database.SetPrivateDir(dir.File("private2"));

  TTestTableDataSet empty(u"Klein");
  empty.SetDatabaseName("Moves\\");
  EXPECT_EQ(empty.DatabaseName(), "Moves");
  empty.Open();
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.Bof());
  EXPECT_EQ(empty.GetRecordNumber(), -1);
  EXPECT_EQ(empty.PositionState(), TNvxPositionState::AfterLast);
  EXPECT_EQ(empty.RecordCount(), 0);

  TTestTableDataSet dataSet(u"Dreissig");
  dataSet.SetDatabaseName("Moves");
  TGrid grid(dataSet, 10);
  dataSet.Open();
  dataSet.Last(); // buffers show 21..30
  ASSERT_EQ(dataSet.GetRecordNumber(), 30);
  const platform::dataset::TBookmark last = dataSet.GetBookmark();

  // The writer deletes record 5: the engine moves record 30 into its place.
  const int16_t table = NvxFindTable(writer, u"Dreissig");
  ASSERT_GT(table, 0);
  const int16_t cursor = NvxCursorOpen(table, "Writer");
  ASSERT_EQ(NvxCursorGotoRecordNumber(cursor, 5), 5);
  ASSERT_EQ(NvxCursorDelete(cursor), 0) << LastError(writer);
  ASSERT_EQ(NvxCursorClose(cursor), 0);

  // Refreshing catches up with the writer's change: the engine reports the
  // move and the data set stays on the record it showed, now number 5.
  dataSet.Refresh();
  EXPECT_EQ(dataSet.GetRecordNumber(), 5) << "the buffer that showed 30 shows its new number";
  EXPECT_FALSE(dataSet.BookmarkValid(last)) << "30 is past the end now";
  EXPECT_EQ(dataSet.RecordCount(), 29);
  EXPECT_FALSE(dataSet.ActiveRecordDeleted());
  EXPECT_NE(dataSet.GetBookmark(), last);
  dataSet.Prior();
  EXPECT_EQ(dataSet.GetRecordNumber(), 4) << "physical order: 5 follows 4";

  // The notice alone: a buffer showing the number the moved record takes is
  // gone, one showing the moved record follows it.
  dataSet.RecordMoved(4, 12);
  EXPECT_TRUE(dataSet.ActiveRecordDeleted());
  dataSet.Next();
  dataSet.RecordMoved(3, 5);
  EXPECT_EQ(dataSet.GetRecordNumber(), 3);
  EXPECT_FALSE(dataSet.ActiveRecordDeleted());
  dataSet.RecordMoved(3, -1); // no move: nothing changes
  EXPECT_FALSE(dataSet.ActiveRecordDeleted());
  EXPECT_EQ(TNvxDataSet::Version(), "5.0.19/7.0.9");
}

} // namespace

namespace {

TEST_F(DataSetSmallTables, ADataSetWithoutItsDatabaseMakesAnImplicitOneForItsLife) {
  const int16_t maker = OpenDirectoryDatabase("implicit");
  FillTable(maker, "Dreissig", 30);
  ASSERT_EQ(NvxDeleteSession(maker), 0);
  const std::string folder = dir.File("implicit");
  {
    TTestTableDataSet dataSet(u"Dreissig");
    dataSet.SetDatabaseName(folder);
    dataSet.Open();
    TNvxDatabase* implicit = NvxFindDatabase(folder);
    ASSERT_NE(implicit, nullptr);
    EXPECT_TRUE(implicit->Implicit());
    EXPECT_EQ(dataSet.GetDatabaseDirectory(), folder);
    // Disconnecting the database closes its data set and keeps the database.
    implicit->Close();
    EXPECT_FALSE(dataSet.Active());
    EXPECT_EQ(NvxFindDatabase(folder), implicit);
    dataSet.Open();
    EXPECT_EQ(NvxFindDatabase(folder), implicit) << "found again by name";
    dataSet.Close();
    EXPECT_EQ(NvxFindDatabase(folder), nullptr) << "dropped with its last data set";
    dataSet.Open();
  }
  EXPECT_EQ(NvxFindDatabase(folder), nullptr) << "a data set that goes lets its database go";
}

} // namespace

} // namespace nvx::dataset
