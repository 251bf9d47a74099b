// Data sources and field data links: the state they pass on, AutoEdit, their
// events, and a control's pending value written into the record.

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDataLink.h"
#include "platform/dataset/StringFields.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// A text box over one field: shows the field, edits a copy, writes it back.
struct EditBox {
  ds::TFieldDataLink Link;
  std::string Shown;
  int Focused = 0;

  // The handlers capture this, so a box must stay where it was built: a copy would leave them
  // writing to the old object. They are set before the source is attached, so the first notices
  // already find them.
  explicit EditBox(ds::TDataSource& Source, const char* Field) {
    // Without a field the box goes blank instead of reading through null.
    Link.OnDataChange = [this] { Shown = Link.Field() != nullptr ? Link.Field()->AsString() : ""; };
    Link.OnUpdateData = [this] { Link.Field()->SetAsString(Shown); };
    Link.OnFocusRequest = [this] { ++Focused; };
    Link.SetFieldName(Field);
    Link.SetDataSource(&Source);
  }
  void Type(const std::string& Text) {
    // Edit asks for editing to start and returns false when it may not; the typed text is then
    // dropped and Shown keeps the field's value.
    if (!Link.Edit()) return;
    Shown = Text;
    // Tells the link that Shown holds a value the record does not have yet; OnUpdateData brings it
    // over later.
    Link.Modified();
  }
};

class DataSourceTest : public testing::Test {
protected:
  // The source is attached while the data set is still closed, so the tests see links turn active
  // at Open. Members are destroyed in reverse order: source, data set, table.
  DataSourceTest() : table_(MakeNumberedTable(3)), data_(*table_) { source_.SetDataSet(&data_); }

  std::unique_ptr<TMemoryTable> table_;
  TMemoryDataSet data_;
  ds::TDataSource source_;
};

TEST_F(DataSourceTest, ControlShowsTheRecordAndWritesItsValueOnPost) {
  EditBox box(source_, "Name");
  EXPECT_FALSE(box.Link.Active());
  data_.Open();
  EXPECT_EQ("Name1", box.Shown);
  box.Type("Neu");
  EXPECT_EQ(ds::TDataSetState::dsEdit, data_.State());
  EXPECT_TRUE(box.Link.Editing());
  // Post asks the links for their values first, so OnUpdateData writes Neu into the field before
  // the record is stored.
  data_.Post();
  EXPECT_EQ("Neu", data_.FieldByName("Name").AsString());
  EXPECT_EQ("Neu", box.Shown);
  data_.Next();
  EXPECT_EQ("Name2", box.Shown);
  data_.FieldByName("Name").FocusControl();
  EXPECT_EQ(1, box.Focused);
}

TEST_F(DataSourceTest, LeavingTheRecordTakesThePendingValue) {
  EditBox box(source_, "Name");
  data_.Open();
  box.Type("Eilig");
  data_.Next(); // the browse check collects the pending value and posts it
  data_.First();
  EXPECT_EQ("Eilig", data_.FieldByName("Name").AsString());
}

TEST_F(DataSourceTest, WithoutAutoEditOrOnAReadOnlyFieldTheControlCannotEdit) {
  EditBox box(source_, "Name");
  source_.SetAutoEdit(false);
  data_.Open();
  box.Type("Nein");
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data_.State());
  EXPECT_EQ("Name1", box.Shown);
  source_.SetAutoEdit(true);
  data_.FieldByName("Name").SetReadOnly(true);
  // Edit is called on the data set directly, past the link; the link still reports no editing
  // because its field is read-only.
  data_.Edit();
  EXPECT_FALSE(box.Link.Editing());
  EXPECT_FALSE(box.Link.CanModify());
}

TEST_F(DataSourceTest, ADisabledSourceShowsNothingUntilEnabledAgain) {
  EditBox box(source_, "Name");
  std::vector<std::string> states;
  source_.OnStateChange = [&](ds::TDataSource& S) { states.push_back(StateName(S.State())); };
  data_.Open();
  source_.SetEnabled(false);
  EXPECT_FALSE(box.Link.Active());
  data_.Next();
  source_.SetEnabled(true);
  // Next ran while the source was disabled, so Name2 shows that enabling reloads the box from the
  // current record.
  EXPECT_EQ("Name2", box.Shown);
  EXPECT_EQ((std::vector<std::string>{"Browse", "Inactive", "Browse"}), states);
}

TEST_F(DataSourceTest, SourceEventsFollowTheLinks) {
  std::vector<std::string> log;
  TRecordingLink link(log);
  link.SetDataSource(&source_);
  source_.OnDataChange = [&](ds::TDataSource&, ds::TField* Field) {
    log.push_back(Field != nullptr ? "DataChange(" + Field->FieldName() + ")" : "DataChange");
  };
  source_.OnUpdateData = [&](ds::TDataSource&) { log.push_back("UpdateData"); };
  data_.Open();
  log.clear();
  data_.Edit();
  data_.FieldByName("City").SetAsString("Bonn");
  data_.Post();
  // A data change or update reaches the link first and the source's handler second.
  // Link.RecordChanged without a field and Link.DataSetChanged both arrive there as DataChange
  // with a null field. Link.Editing and Link.NotEditing stand alone because no OnStateChange
  // handler is set here.
  EXPECT_EQ((std::vector<std::string>{"Link.Editing", "Link.RecordChanged", "DataChange", "Link.RecordChanged(City)",
                                      "DataChange(City)", "Link.UpdateData", "UpdateData", "Link.NotEditing",
                                      "Link.DataSetChanged", "DataChange"}),
            log);
}

TEST_F(DataSourceTest, AFieldThatGoesWhileOpenIsDroppedByItsControls) {
  auto name = std::make_unique<ds::TStringField>();
  name->SetFieldName("Name");
  name->SetDataSet(&data_);
  data_.Open();
  EditBox box(source_, "Name");
  EXPECT_EQ(name.get(), box.Link.Field());
  // The field is destroyed while the data set is open; both the link and the data set must drop
  // their pointers to it.
  name.reset();
  EXPECT_EQ(nullptr, box.Link.Field());
  EXPECT_EQ(0, data_.FieldCount());
}

// Counts the browse checks it hears.
class CheckCountingLink : public ds::TDataLink {
public:
  // True asks for browse checks also while the data set is browsing; false gives them during
  // editing.
  explicit CheckCountingLink(bool WhileBrowsing) : TDataLink(WhileBrowsing) {}
  int Checks = 0;

protected:
  void CheckBrowseMode() override { ++Checks; }
};

TEST_F(DataSourceTest, BrowseChecksReachEveryLinkWhileEditingAndOnlyThoseAskingWhileBrowsing) {
  CheckCountingLink control(false);
  CheckCountingLink master(true);
  control.SetDataSource(&source_);
  master.SetDataSource(&source_);
  data_.Open();
  // Adds one check for master; Open added none, and Edit below brings the second.
  data_.Next();
  data_.Edit(); // checks while browsing, before it edits
  EXPECT_EQ(0, control.Checks);
  EXPECT_EQ(2, master.Checks);
  data_.Next(); // checks while editing, then the cancel of the unchanged edit checks again
  EXPECT_EQ(2, control.Checks);
  EXPECT_EQ(4, master.Checks);
}

TEST_F(DataSourceTest, ObjectsThatGoAreForgottenByTheirPartners) {
  auto link = std::make_unique<ds::TDataLink>();
  {
    // Lives in the inner block, so the source dies before the link and has to clear the link's
    // pointer.
    ds::TDataSource transient;
    link->SetDataSource(&transient);
    transient.SetDataSet(&data_);
  }
  EXPECT_EQ(nullptr, link->DataSource());
  auto table = MakeNumberedTable(1);
  auto gone = std::make_unique<TMemoryDataSet>(*table);
  source_.SetDataSet(gone.get());
  link->SetDataSource(&source_);
  gone->Open();
  EXPECT_TRUE(link->Active());
  gone.reset();
  EXPECT_EQ(nullptr, source_.DataSet());
  EXPECT_FALSE(link->Active());
  // Once fixed, the source cannot be changed, not even to null.
  link->SetDataSourceFixed(true);
  EXPECT_THROW(link->SetDataSource(nullptr), ds::EDatabaseError);
}

} // namespace
} // namespace nvxtest
