// The data window's edit modes over a small table of its own, with a real
// scripting host for the checks: the form's actions as the window's runner
// sees them, enable states, presets, undoing a new record, the control
// checks before the focus leaves and the checks before every post.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "foundation/NvxPageMan.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/Abort.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using platform::dataset::TDataSetState;
using platform::ui::ModalDriver;
using platform::ui::TModalRequestKind;

// The elements of the form: name, column, top.
struct TEditElement {
  const char* Name;
  const char* Column;
};
// Each element has the same name as its column, so one string serves the tests both for
// FindControlByName and for FieldByName. The record number Nr gets no edit of its own.
const TEditElement kEditElements[] = {{"Text", "Text"},     {"Zahl", "Zahl"},       {"Datum", "Datum"},
                                      {"Farbe", "Farbe"},   {"Kennung", "Kennung"}, {"Anlage", "Anlage"}};

// Each test gets its own folder database with three records in Posten and its own scripting host.
// The test then calls OpenWindow, usually with a function that adjusts the form, and drives the
// window through its methods, its table or simulated keys. Results are read back through separate
// tables.
class DataWindowEditTest : public ::testing::Test {
protected:
  // Puts a fresh page manager in place before the engine starts and keeps the previous one, so
  // that a test leaves the process-wide manager as it found it.
  DataWindowEditTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Tears down from the user to the used: the window holds a plain pointer to the host and a table
  // of the database, so it goes first. The engine stops before the previous page manager returns.
  // The folder is a member and is removed only after this body has run.
  ~DataWindowEditTest() override {
    window_.reset();
    host_.reset();
    NvxEasyFreeAllCompilers();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir_.File("private");
    // An ASSERT inside the lambda leaves just the lambda. The macro around the call makes SetUp
    // stop as well when the table could not be created.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      apitest::TTableDefinition posten;
      posten.Spec.Name = "Posten";
      posten.Spec.Level = 5;
      using datasettest::Nullable;
      // The columns after Nr may be empty, so a test can post a record in which it has set just a
      // few fields. The values of Farbe count from 1: the preset 2 in a test below gives "b".
      posten.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1),
                        Nullable(apitest::ColumnSpec("Text", ctString, 40)),
                        Nullable(apitest::ColumnSpec("Zahl", ctLongInt)),
                        Nullable(apitest::ColumnSpec("Datum", ctDate)),
                        Nullable(apitest::ColumnSpec("Farbe", ctEnum, 0, "a,b,c")),
                        Nullable(apitest::ColumnSpec("Kennung", ctString, 20)),
                        Nullable(apitest::ColumnSpec("Anlage", ctString, 20))};
      ASSERT_EQ(posten.Create(session), 0);
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("EditDb");
    database_->SetLocation(Location());
    database_->SetPrivateDir(privateDir);
    database_->SetConnected(true);
    {
      // The filler lives in a scope of its own, so its table is gone before the host opens and
      // before a window does. Each record gets Zahl 20, which passes the condition "< 100" and the
      // minimum 10 used below; after a refused post the tests expect to find this 20 again.
      auto filler = NewTable();
      filler->Open();
      for (const char* text : {"eins", "zwei", "drei"}) {
        filler->Append();
        filler->FieldByName("Text").SetAsString(text);
        filler->FieldByName("Zahl").SetAsInteger(20);
        filler->Post();
      }
    }
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "EditDb";
    host_->SearchPaths = dir_.File("");
    host_->Open();
  }

  std::string Location() const { return dir_.File("db"); }

  // The table comes back closed and belongs to the caller. The readers open it themselves, while
  // OpenWindow hands it to the window, whose OpenDataSets follows.
  std::unique_ptr<nvx::dataset::TNvxTable> NewTable() const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("EditDb");
    table->SetTableName("Posten");
    return table;
  }

  // The window over Posten with one edit per column; Change adjusts the
  // form before it is built. The window is shown and active.
  void OpenWindow(const std::function<void(TLmxMask&)>& Change = {}) {
    // The form is built in memory, saved to a file and loaded from there by the window, so
    // whatever a test sets on it must survive the file format too.
    TLmxMask form;
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Posten";
    int16_t top = 100;
    for (const TEditElement& element : kEditElements) {
      auto field = std::make_unique<TLmxInputField>();
      field->Name = element.Name;
      field->ColumnName = element.Column;
      field->Left = 1500;
      field->Top = top;
      field->Right = 4000;
      field->Bottom = static_cast<int16_t>(top + 300);
      // The fields stand below each other with a gap of 100: 100 to 400, 500 to 800, and so on to
      // 2100 to 2400 for the sixth. The sum is an int, hence the cast back to int16_t.
      top = static_cast<int16_t>(top + 400);
      page->AddElement(std::move(field));
    }
    // Clearing first makes Posten the first page, index 0, whatever pages a new form starts with.
    form.ClearPages();
    form.AddPage(std::move(page));
    // Runs after the page is in the form and before the form is saved: a page added here becomes
    // the second one, and the changes reach the window through the file.
    if (Change)
      Change(form);
    const std::string file = dir_.File("posten.frm");
    SaveFormFile(form, file);
    window_ = std::make_unique<TLmxDataWindow>();
    window_->SetTable(NewTable());
    // A plain pointer: the host stays with the fixture and must outlive the window.
    window_->Module().Scripting = host_.get();
    // Takes the place of running the actions: the text of each is noted in trace_. Conditions,
    // presets and entries are not replaced, they still need the host. The runner is set before
    // RunOnOpen, so the trace may already hold entries when a test begins; tests that compare it
    // clear it first.
    window_->OnRunAction = [this](TLmxDataWindow&, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
      trace_.push_back(Text);
    };
    window_->LoadAndBuildForm(file);
    window_->OpenDataSets();
    window_->RunOnOpen();
    window_->show();
    window_->activateWindow();
    // The focus tests need an active window, as key events and focus changes depend on it. A
    // failure here leaves OpenWindow but not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  ILmxMaskControl& Control(const char* Name) {
    ILmxMaskControl* control = window_->FindControlByName(Name);
    EXPECT_NE(control, nullptr) << Name;
    return *control;
  }

  // Focuses the named edit and types Text over its contents.
  void TypeInto(const char* Name, const QString& Text) {
    auto& edit = dynamic_cast<controls::TLmxEdit&>(Control(Name));
    // The focus is set on the inner edit, and the events are processed before typing so that focus
    // handling is over by then. Selecting the text afterwards makes the typed keys replace it
    // instead of adding to it.
    edit.InnerEdit().setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    auto* line = qobject_cast<QLineEdit*>(&edit.InnerEdit());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, Text);
  }

  bool HasFocus(const char* Name) {
    QWidget* focus = QApplication::focusWidget();
    QWidget& widget = Control(Name).Widget();
    // The focus usually sits on an inner widget of the control, as TypeInto sets it, so
    // descendants count as well. Without any focus widget the result is false.
    return focus == &widget || widget.isAncestorOf(focus);
  }

  // The stored value of Column in record RecNo, read by a table of its own.
  std::string Stored(int32_t RecNo, const char* Column) const {
    // A separate table sees what has been posted, not what the window's table holds in its edit
    // buffer. That is how the tests tell a typed value from a stored one. RecNo counts from 1.
    auto reader = NewTable();
    reader->Open();
    reader->SetRecNo(RecNo);
    return reader->FieldByName(Column).AsString();
  }

  // Every stored record's values, read by a table of its own.
  std::string StoredRecords() const {
    // Joins the fields of a record with '|' and ends each record with a line break, for example
    // "...|eins|20|...". Two such strings taken before and after an attempt show whether anything
    // in the table changed.
    auto reader = NewTable();
    reader->Open();
    std::string records;
    for (reader->First(); !reader->Eof(); reader->Next()) {
      for (const platform::dataset::TField* field : reader->Fields())
        records += field->AsString() + '|';
      records += '\n';
    }
    return records;
  }

  int32_t StoredCount() const {
    auto reader = NewTable();
    reader->Open();
    return reader->RecordCount();
  }

  // Declared before the objects that work on its files, so it is destroyed after them.
  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TNvxEasyScripting> host_;
  std::unique_ptr<TLmxDataWindow> window_;
  std::vector<std::string> trace_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// The action texts are the names the tests look for in the trace. They are not runnable programs;
// the runner set on the window receives them as they stand.
void EditFormActions(TLmxMask& Form) {
  Form.OnEnter = "Enter";
  Form.OnLeave = "Leave";
  Form.OnAfterLeave = "AfterLeave";
}

// ---- edit states

TEST_F(DataWindowEditTest, EditStatesDecideActionsAndEnabledControls) {
  OpenWindow(EditFormActions);
  // An entry expression that gives "K1". Both properties are changed after the form was opened, so
  // the enable states are worked out again before the first step looks at them.
  Control("Kennung").SetAutoEntry("\"K\" + \"1\"");
  Control("Anlage").SetEnableNewOnly(true);
  window_->Expressions().ApplyControlsEnabled();
  auto& table = *window_->Table();
  // The steps build on each other: each starts in the mode and on the record the one before left,
  // so their order matters.
  struct TStep {
    const char* Name;
    std::function<bool()> Switch;
    std::vector<std::string> Trace; // the form's actions the step runs
    bool NewOnlyEnabled;
  };
  // Moving on without a change runs Leave and Enter but not AfterLeave, which belongs to a post.
  // Switching a mode on again runs nothing. Ending append mode with nothing typed runs no action
  // either, although edit mode is still on; that is why the last step still reports a Leave.
  const TStep steps[] = {
      {"browse", [] { return true; }, {}, false},
      {"edit mode on", [&] { return window_->SetEditMode(true); }, {"Enter"}, false},
      {"edit mode on again", [&] { return window_->SetEditMode(true); }, {}, false},
      {"next record in edit mode", [&] { return table.MoveBy(1) == 1; }, {"Leave", "Enter"}, false},
      {"append mode on", [&] { return window_->SetAppendMode(true); }, {"Leave", "Enter"}, true},
      {"append mode off, nothing typed", [&] { return window_->SetAppendMode(false); }, {}, false},
      {"edit mode off", [&] { return window_->SetEditMode(false); }, {"Leave"}, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    trace_.clear();
    EXPECT_TRUE(step.Switch());
    EXPECT_EQ(trace_, step.Trace);
    EXPECT_FALSE(Control("Kennung").GetLmxEnabled()) << "an automatic entry is never typed";
    EXPECT_EQ(Control("Anlage").GetLmxEnabled(), step.NewOnlyEnabled);
  }
  EXPECT_EQ(StoredCount(), 3) << "an untouched new record is not stored";
}

TEST_F(DataWindowEditTest, ANewRecordTakesThePresetsAndUndoingItReturnsToTheRecordBefore) {
  OpenWindow();
  // Presets are expressions: 2 is a number that picks the second value of the enum, while a text
  // needs quotes of its own inside the string.
  Control("Farbe").SetPreset("2");
  Control("Text").SetPreset("\"neu\"");
  auto& table = *window_->Table();
  // Neither the first nor the last record, so that a return to either end after the undo would be
  // noticed.
  table.SetRecNo(2);
  ASSERT_TRUE(window_->SetAppendMode(true));
  EXPECT_EQ(table.FieldByName("Farbe").AsString(), "b") << "the second of \"a,b,c\"";
  EXPECT_EQ(table.FieldByName("Text").AsString(), "neu");
  window_->UndoRecordChanges(false);
  EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table.RecNo(), 2) << "back to the record current before the new one";
  EXPECT_EQ(StoredCount(), 3);

  // Append mode stays on: the next new record is stored.
  EXPECT_TRUE(window_->AppendMode());
  // Calling this while the mode is already on begins another new record, unlike SetEditMode, which
  // does nothing the second time. The presets are applied again, as the stored record shows.
  ASSERT_TRUE(window_->SetAppendMode(true));
  // Changes the new record, so that leaving the mode posts it; an untouched one would be dropped,
  // as the first test shows.
  table.FieldByName("Zahl").SetAsInteger(7);
  ASSERT_TRUE(window_->SetAppendMode(false));
  ASSERT_EQ(StoredCount(), 4);
  EXPECT_EQ(Stored(4, "Farbe"), "b");
  EXPECT_EQ(Stored(4, "Text"), "neu");
  // The values follow the columns of the table, counted from 0: Nr is 0, Text is 1 and Zahl is 2.
  EXPECT_EQ(window_->LastValues().at(2).ToString(), "7") << "the last posted values";
}

// Posting order: in edit mode the move runs OnLeave before the checks; in
// append mode the checks run first and OnLeave only for a record that passes.
TEST_F(DataWindowEditTest, TheFormsLeaveRunsBeforeTheChecksInEditModeAndAfterThemInAppendMode) {
  OpenWindow([](TLmxMask& Form) {
    EditFormActions(Form);
    Form.ValidityCondition = "$Posten.Zahl < 100";
  });
  auto& table = *window_->Table();
  struct TCase {
    const char* Name;
    bool Append;
    int32_t Zahl;
    std::vector<std::string> Trace;
    bool Stored;
  };
  // With the limit 100, 50 and 60 pass while 500 and 600 are refused. In edit mode the refusal
  // comes after Leave, so the trace stops there; in append mode it comes before any action and the
  // trace stays empty.
  const TCase cases[] = {
      {"edit, passes", false, 50, {"Leave", "AfterLeave", "Enter"}, true},
      {"edit, refused", false, 500, {"Leave"}, false},
      {"append, passes", true, 60, {"Leave", "AfterLeave", "Enter"}, true},
      {"append, refused", true, 600, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    // The answer stands ready for the refused cases. In the passing ones no message comes, which
    // the count of records confirms below.
    driver.AnswerMessage(platform::ui::IdOk);
    table.First();
    if (c.Append) {
      ASSERT_TRUE(window_->SetAppendMode(true));
    } else {
      ASSERT_TRUE(window_->SetEditMode(true));
      table.Edit();
    }
    // Counted anew for each case, because the passing append adds a record that stays: the first
    // three cases start with 3 records, the last with 4.
    const int32_t count = StoredCount();
    table.FieldByName("Zahl").SetAsInteger(c.Zahl);
    trace_.clear();
    // A new record is stored by starting the next one.
    const std::function<void()> post = [&] { c.Append ? table.Append() : (void)table.MoveBy(1); };
    if (c.Stored)
      EXPECT_NO_THROW(post());
    else
      EXPECT_THROW(post(), platform::EAbort);
    EXPECT_EQ(trace_, c.Trace);
    EXPECT_EQ(driver.Records().size(), c.Stored ? 0u : 1u) << "the condition's message";
    EXPECT_EQ(StoredCount(), count + (c.Append && c.Stored ? 1 : 0));
    // The undo has to come first. With the refused value still in the record, leaving the modes
    // would check it again and be refused as well, and the next case would start in the wrong
    // mode.
    window_->UndoRecordChanges(false);
    window_->SetAppendMode(false);
    window_->SetEditMode(false);
  }
}

// In edit mode every action puts the table into edit state, OnAfterLeave
// too, which the post of the record being left runs: that edit must not move
// on with the table to the next record.
TEST_F(DataWindowEditTest, InEditModeTheChangesOfRecordAfterRecordAreStoredAndTheWindowCloses) {
  OpenWindow(EditFormActions);
  auto& table = *window_->Table();
  ModalDriver driver;
  // Not expected to be used. It lets an unwanted message be answered instead of blocking the test,
  // and the loop at the end reports its text as a failure.
  driver.AnswerMessage(platform::ui::IdOk);
  table.First();
  ASSERT_TRUE(window_->SetEditMode(true));
  for (const int32_t zahl : {77, 88}) {
    SCOPED_TRACE(zahl);
    // In the second round the edit was begun by the Enter that the move of the first round ran,
    // not by SetEditMode.
    ASSERT_EQ(table.State(), TDataSetState::dsEdit) << "OnEnter began the edit";
    table.FieldByName("Zahl").SetAsInteger(zahl);
    trace_.clear();
    EXPECT_NO_THROW(EXPECT_EQ(table.MoveBy(1), 1));
    EXPECT_EQ(trace_, (std::vector<std::string>{"Leave", "AfterLeave", "Enter"}));
  }
  EXPECT_EQ(Stored(1, "Zahl"), "77");
  EXPECT_EQ(Stored(2, "Zahl"), "88");
  EXPECT_EQ(table.RecNo(), 3);
  // OnEnter has put the third record into edit state too, but without a change there is nothing
  // that could keep the window from closing.
  EXPECT_TRUE(window_->close()) << "the unchanged third record is left as it is";
  for (const auto& record : driver.Records())
    ADD_FAILURE() << "message: " << record.Text.toStdString();
}

// ---- checks

TEST_F(DataWindowEditTest, ALeftControlIsCheckedAndKeepsTheFocusWhenItsValueIsRefused) {
  OpenWindow();
  Control("Zahl").SetMinValue("10");
  ASSERT_TRUE(window_->SetEditMode(true));
  // The field's own message for a text it cannot take.
  const auto fieldMessage = [this](const char* Column, const QString& Text) {
    auto other = NewTable();
    other->Open();
    other->Append(); // the window holds the current record
    QString message;
    try {
      other->FieldByName(Column).SetAsString(Text.toStdString());
    } catch (const std::exception& Error) {
      message = QString::fromUtf8(Error.what());
    }
    other->Cancel();
    return message;
  };
  struct TCase {
    const char* Name;
    const char* Control;
    QString Typed;
    QString Message; // empty: the field's own message for the text shown
    QString Accepted; // then typed, leaves without a message
  };
  const TCase cases[] = {
      {"below the minimum", "Zahl", "5", "Eintrag darf nicht kleiner sein als \"10\".", "12"},
      {"a text in a date field", "Datum", "kein Datum", {}, "01.02.2024"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // One answer for each of the two attempts to leave. The scope ends this driver before the
      // next one is made, so the accepted value is counted from zero.
      ModalDriver driver;
      driver.AnswerMessage(platform::ui::IdOk);
      driver.AnswerMessage(platform::ui::IdOk);
      TypeInto(c.Control, c.Typed);
      // The refusal concerns the text in the edit rather than the keys sent, so it is read back
      // from the control and the expected message is made from it.
      const QString shown = dynamic_cast<controls::TLmxEdit&>(Control(c.Control)).Text();
      const QString expected = c.Message.isEmpty() ? fieldMessage(c.Control, shown) : c.Message;
      ASSERT_FALSE(expected.isEmpty()) << shown.toStdString();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QApplication::processEvents();
      EXPECT_TRUE(HasFocus(c.Control)) << "the focus stays on a refused value";
      // At least one message is needed to look at the first; the exact number, two, is checked
      // after the second Tab.
      ASSERT_GE(driver.Records().size(), 1u);
      EXPECT_EQ(driver.Records()[0].Kind, TModalRequestKind::Message);
      EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Information"));
      EXPECT_EQ(driver.Records()[0].Text, expected);
      // Leaving again without a change is refused again.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QApplication::processEvents();
      EXPECT_TRUE(HasFocus(c.Control));
      ASSERT_EQ(driver.Records().size(), 2u);
      EXPECT_EQ(driver.Records()[1].Text, expected);
    }
    ModalDriver driver;
    // The refused text is still in the focused control and is replaced as a whole: 12 is not below
    // the minimum 10, and 01.02.2024 is a date.
    TypeInto(c.Control, c.Accepted);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(HasFocus(c.Control));
    EXPECT_TRUE(driver.Records().empty());
  }
  // A date field's bad text posts nothing: leaving the mode is refused.
  const std::string before = StoredRecords();
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  // The focus stays in the field this time. Leaving the mode therefore has to check the focused
  // control itself, without a focus change to set it off.
  TypeInto("Datum", "kein Datum");
  EXPECT_FALSE(window_->SetEditMode(false));
  EXPECT_EQ(driver.Records().size(), 1u);
  EXPECT_TRUE(window_->EditMode());
  EXPECT_EQ(StoredRecords(), before) << "nothing reached the table";
}

TEST_F(DataWindowEditTest, APageIsNotLeftWhileItsFocusedValueCannotBeStored) {
  OpenWindow([](TLmxMask& Form) {
    // Added behind Posten, so its tab has index 1. It needs no controls, as the test looks just at
    // which page is shown.
    auto second = std::make_unique<TLmxMaskPage>();
    second->Name = "Zweite";
    Form.AddPage(std::move(second));
  });
  Control("Zahl").SetMinValue("10");
  ASSERT_TRUE(window_->SetEditMode(true));
  controls::TLmxPageControl* pages = window_->PageControl();
  ASSERT_NE(pages, nullptr);
  QTabBar* tabs = pages->tabBar();
  struct TCase {
    const char* Name;
    QString Typed;
    int Shown;
    size_t Messages;
  };
  // 5 is below the minimum 10: one message, and page 0 stays. 12 is stored in the field and page 1
  // comes up. The refused case must run first, since it leaves page 0 and its edit in place for
  // the second.
  const TCase cases[] = {{"a refused value keeps the page", "5", 0, 1}, {"a stored value leaves it", "12", 1, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    TypeInto("Zahl", c.Typed);
    // A real click on the tab takes the way a user's page change takes, including the loss of
    // focus, which setting the index directly might not.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QApplication::processEvents();
    EXPECT_EQ(pages->currentIndex(), c.Shown);
    EXPECT_EQ(driver.Records().size(), c.Messages);
  }
}

TEST_F(DataWindowEditTest, EveryWayToPostChecksTheRecord) {
  OpenWindow([](TLmxMask& Form) { Form.ValidityCondition = "$Posten.Zahl < 100"; });
  auto& table = *window_->Table();
  struct TCase {
    const char* Name;
    bool Append;
    std::function<void()> Post;
  };
  // The refusal shows in two ways: the window's mode switches return false, while a move of the
  // table throws EAbort.
  const TCase cases[] = {
      {"leaving append mode", true, [&] { EXPECT_FALSE(window_->SetAppendMode(false)); }},
      {"scrolling in edit mode", false, [&] { EXPECT_THROW(table.Next(), platform::EAbort); }},
      {"leaving edit mode", false, [&] { EXPECT_FALSE(window_->SetEditMode(false)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    table.First();
    if (c.Append)
      ASSERT_TRUE(window_->SetAppendMode(true));
    else
      ASSERT_TRUE(window_->SetEditMode(true));
    // This form has no actions, so no OnEnter begins an edit as in the tests above. The test
    // starts it itself.
    table.Edit();
    table.FieldByName("Zahl").SetAsInteger(500);
    const std::string before = StoredRecords();
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    c.Post();
    EXPECT_EQ(driver.Records().size(), 1u) << "the condition's message";
    EXPECT_TRUE(platform::dataset::IsEditMode(table.State())) << "the record stays being edited";
    EXPECT_EQ(StoredRecords(), before) << "nothing reached the table";
    window_->UndoRecordChanges(false);
    window_->SetAppendMode(false);
    window_->SetEditMode(false);
  }
  EXPECT_EQ(StoredCount(), 3);
}

TEST_F(DataWindowEditTest, AConditionThatDoesNotCompileBlocksThePostWithTheErrorDialog) {
  OpenWindow([](TLmxMask& Form) { Form.ValidityCondition = "$Posten.Zahl < < 100"; });
  auto& table = *window_->Table();
  ASSERT_TRUE(window_->SetEditMode(true));
  table.Edit();
  // 1 would satisfy the condition if it compiled, so the refusal can come only from the error in
  // the expression.
  table.FieldByName("Zahl").SetAsInteger(1);
  ModalDriver driver;
  // The compile error appears in a dialog and not as a message, so it needs this kind of answer.
  driver.AnswerDialog([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  EXPECT_FALSE(window_->SetEditMode(false));
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Kind, TModalRequestKind::Dialog);
  EXPECT_EQ(Stored(1, "Zahl"), "20");
}

TEST_F(DataWindowEditTest, AWindowShownAsADialogStaysOnItsRecord) {
  OpenWindow();
  auto& table = *window_->Table();
  table.SetRecNo(2);
  // Sets the state alone, without running the window as a dialog. While it is on, moves in either
  // direction end with EAbort before the record changes; once it is off, Next goes from 2 to 3.
  window_->SetShownModal(true);
  EXPECT_THROW(table.Next(), platform::EAbort);
  EXPECT_THROW(table.First(), platform::EAbort);
  EXPECT_EQ(table.RecNo(), 2);
  window_->SetShownModal(false);
  table.Next();
  EXPECT_EQ(table.RecNo(), 3);
}

// ---- closing

// The window's close command, as a program gives it.
void GiveCloseCommand(TLmxDataWindow& Window) {
  TUserStackBuilder builder;
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(0), 0);
  TUserStack stack = builder.Stack();
  int16_t error = 0;
  Window.Commands().EasyCommand(235, kWcCloseWnd, error, stack, true);
  EXPECT_EQ(error, 0);
}

// A procedure of the window that closes it, run by a move that posts the
// record: the post and the move end first, then the window closes.
TEST_F(DataWindowEditTest, AProcedureClosingItsOwnWindowLetsTheChangeUnderWayEndFirst) {
  for (const char* closer : {"Leave", "AfterLeave", "Enter"}) {
    SCOPED_TRACE(closer);
    OpenWindow(EditFormActions);
    auto& table = *window_->Table();
    // Set just before the move, so that the Enter run by SetEditMode does not close the window,
    // and cleared before the command, so that it is given once per round.
    bool armed = false;
    // Replaces the runner from OpenWindow, so it has to fill trace_ itself.
    window_->OnRunAction = [&](TLmxDataWindow& Window, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
      trace_.push_back(Text);
      if (armed && Text == closer) {
        armed = false;
        GiveCloseCommand(Window);
      }
    };
    table.First();
    ASSERT_TRUE(window_->SetEditMode(true));
    table.Edit();
    table.FieldByName("Zahl").SetAsInteger(77);
    trace_.clear();
    armed = true;
    EXPECT_NO_THROW(EXPECT_EQ(table.MoveBy(1), 1));
    EXPECT_EQ(trace_, (std::vector<std::string>{"Leave", "AfterLeave", "Enter"})) << "each once, in order";
    EXPECT_EQ(table.RecNo(), 2) << "the move went through";
    EXPECT_EQ(Stored(1, "Zahl"), "77") << "the change is stored";
    // Closed by the event loop, which then deletes it.
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    // The window is deleted by its own closing, so the unique_ptr must give it up first or it
    // would be deleted twice. The QPointer becomes null when that happens.
    QPointer<TLmxDataWindow> closing = window_.release();
    EXPECT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); })) << "the window closes and goes";
    // Takes the window back if the wait failed, so that it is still destroyed; after a proper
    // close this stores null.
    window_.reset(closing.data());
    for (const auto& record : driver.Records())
      ADD_FAILURE() << record.Text.toStdString();
  }
}

// A procedure closes its window in OnLeave, then the form's condition refuses
// the record and says so: the message's own event loop must not run the
// close inside the refused move; it comes once the move has ended.
TEST_F(DataWindowEditTest, ACloseAskedBeforeAMessageOfTheMoveWaitsForTheMoveToEnd) {
  OpenWindow([](TLmxMask& Form) {
    EditFormActions(Form);
    Form.ValidityCondition = "$Posten.Zahl < 100";
  });
  auto& table = *window_->Table();
  bool armed = false;
  bool moveEnded = false;
  // One entry for each Leave: whether the move had already returned when it ran.
  std::vector<bool> leavesAfterTheMove;
  window_->OnRunAction = [&](TLmxDataWindow& Window, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
    if (Text != "Leave")
      return;
    leavesAfterTheMove.push_back(moveEnded);
    // Reads and clears the flag in one step. The Leave that the closing itself runs later finds it
    // false and asks for no second close.
    if (std::exchange(armed, false))
      GiveCloseCommand(Window);
  };
  table.First();
  ASSERT_TRUE(window_->SetEditMode(true));
  table.Edit();
  table.FieldByName("Zahl").SetAsInteger(500);
  ModalDriver driver;
  // Lets pending events run while the message is open, before it is answered. This gives the
  // waiting close its chance to run too early, which is the case under test.
  driver.AnswerMessageAfterEvents(platform::ui::IdOk); // the refusal of the move
  driver.AnswerMessage(platform::ui::IdOk);            // the refusal of the close
  armed = true;
  // The refused move may end with EAbort. The test needs just the moment it ends; whether the move
  // was refused is checked by the record number.
  try {
    table.MoveBy(1);
  } catch (const platform::EAbort&) {
  }
  moveEnded = true;
  EXPECT_EQ(table.RecNo(), 1) << "the move was refused";
  EXPECT_TRUE(QTest::qWaitFor([this] { return window_->isVisible(); })) << "shown again after the close's refusal";
  // The first Leave belongs to the move and ran inside it. The second belongs to the close's
  // attempt to post; had the close run within the message, this entry would be false too.
  EXPECT_EQ(leavesAfterTheMove, (std::vector<bool>{false, true})) << "the close's post left the record after the move";
  EXPECT_EQ(driver.Records().size(), 2u);
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.FieldByName("Zahl").AsInteger(), 500) << "nothing typed is lost";
  EXPECT_EQ(Stored(1, "Zahl"), "20");
  // Drops the refused 500, so that the fixture destroys the window without a changed record.
  table.Cancel();
}

// The close command on a record the form's condition refuses: the window,
// hidden by the command, comes back with the record as it was typed.
TEST_F(DataWindowEditTest, AWindowWhoseRecordIsRefusedOnCloseComesBackWithIt) {
  OpenWindow([](TLmxMask& Form) { Form.ValidityCondition = "$Posten.Zahl < 100"; });
  auto& table = *window_->Table();
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  table.First();
  // Edit mode is off here. The close checks a record that was put into edit state directly on the
  // table as well.
  table.Edit();
  table.FieldByName("Zahl").SetAsInteger(500);
  GiveCloseCommand(*window_);
  // No event has been processed yet, so this is the hiding done by the command itself. The
  // refusal, and with it the return of the window, needs the event loop below.
  EXPECT_FALSE(window_->isVisible()) << "hidden at once";
  EXPECT_TRUE(QTest::qWaitFor([this] { return window_->isVisible(); })) << "shown again after the refusal";
  EXPECT_EQ(driver.Records().size(), 1u) << "the condition's message";
  EXPECT_EQ(table.State(), TDataSetState::dsEdit);
  EXPECT_EQ(table.FieldByName("Zahl").AsInteger(), 500) << "nothing typed is lost";
  EXPECT_EQ(Stored(1, "Zahl"), "20");
  table.Cancel();
}

} // namespace
} // namespace nvx::forms
