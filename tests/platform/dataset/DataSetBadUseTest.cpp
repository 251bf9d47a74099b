// Operations in a state that does not allow them: each raises the
// framework's error with its usual message (after the data set's name) and
// leaves the data set and its records as they were.

#include <gtest/gtest.h>

#include <functional>

#include "platform/Abort.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

using Action = std::function<void(TMemoryDataSet&)>;

// A named way to bring a fresh data set into the state under test; the name becomes the first half
// of the test's name.
struct Setting {
  const char* Name;
  Action Enter; // from a closed data set named "Kunden" over five records
};

struct Operation {
  const char* Name;
  Action Run;
};

// Holds its Setting and Operation by value, so building the table copies them. The constants below
// must therefore be defined before kCases in this file, as namespace-scope objects are initialised
// in order of definition.
struct BadUseCase {
  Setting State;
  Operation Op;
  const char* Message; // after "Kunden: "
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const BadUseCase& C, std::ostream* Out) { *Out << C.State.Name << "_" << C.Op.Name; }

const Setting kInactive{"Inactive", [](TMemoryDataSet&) {}};
const Setting kBrowse{"Browse", [](TMemoryDataSet& D) { D.Open(); }};
// The filter refuses every record, so the data set is open and empty while its table still holds
// five rows. It is set before Open, so no record is ever current.
const Setting kEmpty{"Empty", [](TMemoryDataSet& D) {
                       D.SetOnFilterRecord([](ds::TDataSet&, bool& Accept) { Accept = false; });
                       D.SetFiltered(true);
                       D.Open();
                     }};
// The flag is set while the data set is still closed, then it is opened as usual.
const Setting kReadOnly{"ReadOnly", [](TMemoryDataSet& D) {
                          D.SetReadOnly(true);
                          D.Open();
                        }};
const Setting kEditing{"Edit", [](TMemoryDataSet& D) {
                         D.Open();
                         D.Edit();
                       }};
const Setting kInserting{"Insert", [](TMemoryDataSet& D) {
                           D.Open();
                           D.Insert();
                         }};
// Block reading is switched on only after opening. The cases expect it to refuse edit, insert,
// append and delete with a message of its own, whereas setting a field still reports that the data
// set is not editing.
const Setting kBlockRead{"BlockRead", [](TMemoryDataSet& D) {
                           D.Open();
                           D.SetBlockReadSize(10);
                         }};

const Operation kEdit{"Edit", [](TMemoryDataSet& D) { D.Edit(); }};
const Operation kInsert{"Insert", [](TMemoryDataSet& D) { D.Insert(); }};
const Operation kAppend{"Append", [](TMemoryDataSet& D) { D.Append(); }};
const Operation kPost{"Post", [](TMemoryDataSet& D) { D.Post(); }};
const Operation kDelete{"Delete", [](TMemoryDataSet& D) { D.Delete(); }};
const Operation kNext{"Next", [](TMemoryDataSet& D) { D.Next(); }};
const Operation kFirst{"First", [](TMemoryDataSet& D) { D.First(); }};
const Operation kRefresh{"Refresh", [](TMemoryDataSet& D) { D.Refresh(); }};
const Operation kSetKey{"SetKey", [](TMemoryDataSet& D) { D.SetKey(); }};
const Operation kSetField{"SetField", [](TMemoryDataSet& D) { D.FieldByName("Name").SetAsString("New"); }};
const Operation kUpdateRecord{"UpdateRecord", [](TMemoryDataSet& D) { D.UpdateRecord(); }};
const Operation kRenameField{"RenameField", [](TMemoryDataSet& D) { D.FieldByName("Name").SetFieldName("Other"); }};
// The text is 21 characters long. This operation is not in kCases because it needs an edit in
// progress to get as far as the length check; a separate test below runs it.
const Operation kTooLong{"TooLong",
                         [](TMemoryDataSet& D) { D.FieldByName("Name").SetAsString("twenty-one characters"); }};

// Each row pairs a state with an operation that must fail there. A pair may appear only once,
// since the two names together form the test name and GoogleTest demands unique ones.
const BadUseCase kCases[] = {
    {kInactive, kEdit, ds::msg::kDataSetClosed},
    {kInactive, kInsert, ds::msg::kDataSetClosed},
    {kInactive, kAppend, ds::msg::kDataSetClosed},
    {kInactive, kDelete, ds::msg::kDataSetClosed},
    {kInactive, kNext, ds::msg::kDataSetClosed},
    {kInactive, kFirst, ds::msg::kDataSetClosed},
    {kInactive, kRefresh, ds::msg::kDataSetClosed},
    {kInactive, kSetKey, ds::msg::kDataSetClosed},
    {kInactive, kPost, ds::msg::kNotEditing},
    {kInactive, kSetField, "Feld 'Name' nicht gefunden"}, // a closed data set has no default fields
    {kBrowse, kPost, ds::msg::kNotEditing},
    {kBrowse, kUpdateRecord, ds::msg::kNotEditing},
    {kBrowse, kSetField, ds::msg::kNotEditing},
    {kBrowse, kRenameField, ds::msg::kDataSetOpen},
    {kEmpty, kDelete, ds::msg::kDataSetEmpty},
    {kEmpty, kSetField, ds::msg::kNotEditing},
    {kReadOnly, kEdit, ds::msg::kDataSetReadOnly},
    {kReadOnly, kInsert, ds::msg::kDataSetReadOnly},
    {kReadOnly, kAppend, ds::msg::kDataSetReadOnly},
    {kReadOnly, kDelete, ds::msg::kDataSetReadOnly},
    {kEditing, kRenameField, ds::msg::kDataSetOpen},
    {kInserting, kRenameField, ds::msg::kDataSetOpen},
    {kBlockRead, kEdit, ds::msg::kBlockReadMode},
    {kBlockRead, kInsert, ds::msg::kBlockReadMode},
    {kBlockRead, kAppend, ds::msg::kBlockReadMode},
    {kBlockRead, kDelete, ds::msg::kBlockReadMode},
    {kBlockRead, kSetField, ds::msg::kNotEditing},
};

// What a wrong operation must leave as it was.
struct Snapshot {
  // The defaulted comparison covers all four members, so a field added here is compared
  // automatically, but Take must fill it as well.
  ds::TDataSetState State;
  int32_t Rows;
  std::string Current; // No and Name of the active record, or empty
  std::string Names;   // the table's names, in order
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take(TMemoryDataSet& D) {
  Snapshot s{D.State(), D.Table().Count(), {}, {}};
  // Fields are read only when there is an active record: a closed data set has no default fields
  // to find, and an empty one has no record to read from.
  if (D.Active() && !D.IsEmpty())
    s.Current = D.FieldByName("No").AsString() + "/" + D.FieldByName("Name").AsString();
  // Reads the names straight from the table's rows rather than through the data set, so a filter
  // can't hide rows and a stray write to the table shows up. The text starts one byte past the
  // column's offset and is read up to its terminating zero.
  for (int32_t i = 0; i < D.Table().Count(); ++i)
    s.Names += std::string(reinterpret_cast<const char*>(D.Table().RowAt(i).Data + D.Table().ColumnOffset(1) + 1)) + ",";
  return s;
}

class BadUseTest : public testing::TestWithParam<BadUseCase> {};

// Runs once for each row of kCases. The snapshot is taken after Enter, so states such as Edit and
// Insert must also survive the failed operation, not just the records.
TEST_P(BadUseTest, RaisesItsMessageAndChangesNothing) {
  const BadUseCase& c = GetParam();
  auto table = MakeNumberedTable(5);
  TMemoryDataSet data(*table);
  data.SetName("Kunden");
  c.State.Enter(data);
  const Snapshot before = Take(data);
  try {
    c.Op.Run(data);
    // FAIL records the failure and returns from the test instead of throwing, so the handler below
    // doesn't catch it. An exception of another type is not caught here either and fails the test.
    FAIL() << "no error";
  } catch (const ds::EDatabaseError& error) {
    EXPECT_EQ(std::string("Kunden: ") + c.Message, error.Message());
  }
  EXPECT_EQ(before, Take(data));
}

INSTANTIATE_TEST_SUITE_P(StateByOperation, BadUseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadUseCase>& Info) {
                           // Gives names such as Inactive_Edit. GoogleTest accepts only letters,
                           // digits and underscores here, so the Name strings must not contain
                           // spaces or hyphens.
                           return std::string(Info.param.State.Name) + "_" + Info.param.Op.Name;
                         });

TEST(BadUseTest, ValueTooLongForItsFieldIsRefusedAndTheOldOneStays) {
  auto table = MakeNumberedTable(5);
  TMemoryDataSet data(*table);
  data.Open();
  data.Edit();
  EXPECT_THROW(kTooLong.Run(data), ds::EDatabaseError);
  EXPECT_EQ("Name1", data.FieldByName("Name").AsString());
  // The refused value must not mark the record as changed, even though the data set is in edit
  // state.
  EXPECT_FALSE(data.Modified());
}

TEST(BadUseTest, PostWithoutARequiredValueStaysInInsert) {
  // The true at the end of the first column marks No as required; Name leaves it out and may stay
  // empty.
  TMemoryTable table({{"No", ds::TFieldType::ftInteger, 0, true}, {"Name", ds::TFieldType::ftString, 20}});
  TMemoryDataSet data(table);
  data.Open();
  data.Append();
  data.FieldByName("Name").SetAsString("Nameless");
  try {
    data.Post();
    FAIL() << "no error";
  } catch (const ds::EDatabaseError& error) {
    // No "Kunden: " style prefix here, as this data set was never given a name.
    EXPECT_EQ("Feld 'No' muss einen Wert haben", error.Message());
  }
  // The failed Post keeps the insert and what was typed, so filling in No and posting again is
  // enough; a second Append is not needed.
  EXPECT_EQ(ds::TDataSetState::dsInsert, data.State());
  EXPECT_EQ(0, table.Count());
  data.FieldByName("No").SetAsInteger(1);
  data.Post();
  EXPECT_EQ(1, table.Count());
}

TEST(BadUseTest, ErrorHandlersMayRetryOrEndSilently) {
  TMemoryTable table({{"No", ds::TFieldType::ftInteger, 0, true}});
  TMemoryDataSet data(table);
  data.Open();
  data.Append();
  int calls = 0;
  // The handler repairs the cause before asking for a retry. With daRetry alone the same post
  // would fail again, and the handler would be called again.
  data.OnPostError = [&](ds::TDataSet& D, ds::EDatabaseError&, ds::TDataAction& Action) {
    ++calls;
    D.FieldByName("No").SetAsInteger(7);
    Action = ds::TDataAction::daRetry;
  };
  data.Post();
  // One call proves that the retried post went through with No set to 7.
  EXPECT_EQ(1, calls);
  EXPECT_EQ(7, data.FieldByName("No").AsInteger());
  data.Append();
  // Replaces the repairing handler before the second post, whose new record again has no value for
  // No.
  data.OnPostError = [](ds::TDataSet&, ds::EDatabaseError&, ds::TDataAction& Action) {
    Action = ds::TDataAction::daAbort;
  };
  // daAbort turns the database error into EAbort, and the unposted record stays in insert state.
  EXPECT_THROW(data.Post(), platform::EAbort);
  EXPECT_EQ(ds::TDataSetState::dsInsert, data.State());
}

} // namespace
} // namespace nvxtest
