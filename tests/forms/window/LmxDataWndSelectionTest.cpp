// The data window as a modal selection over a small database of its own
// (offscreen, keys through QTest), and its lookups: an exclusive lookup edit,
// a relation edit and "&Neu" with a typed text.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "designers/menus/LmxCommandNumbers.h"
#include "forms/model/LmxMask.h"
#include "forms/model/LmxMenuFilter.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxPageMan.h"
#include "platform/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using platform::ui::ModalDriver;

// Runs real data windows over a small database and acts on them while they wait modally, then
// checks the result, the chosen records and what was stored. The fixture creates the tables and
// one order, FormOf writes a form file, and OpenWindow shows a window over it with the focus in
// its first control. Since a modal call returns only when it has ended, each test posts its
// actions to the event loop before making the call. The lookup tests build on the same fixture but
// replace the window's selection with a handler that records the request and gives a prepared
// answer.
class DataWindowSelectionTest : public ::testing::Test {
protected:
  DataWindowSelectionTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWindowSelectionTest() override {
    // The window goes before the database its table is bound to, and both go while the engine
    // still runs. The previous page manager comes back last.
    window_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir_.File("private");
    const std::string location = dir_.File("db");
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      using datasettest::Nullable;
      // Kunde is created first because the link and relation columns of Auftrag name it. The last
      // argument of an Id column lists the columns that identify a record, here Name and for
      // Person both Name and Vorname.
      apitest::TTableDefinition kunde;
      kunde.Spec.Name = "Kunde";
      kunde.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Id", ctRecordId, 1, "Name")};
      ASSERT_EQ(kunde.Create(session), 0);
      apitest::TTableDefinition person;
      person.Spec.Name = "Person";
      person.Spec.Level = 5;
      person.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Vorname", ctString, 20),
                        apitest::ColumnSpec("Id", ctRecordId, 1, "Name,Vorname")};
      ASSERT_EQ(person.Create(session), 0) << apitest::LastEngineError(session);
      apitest::TTableDefinition auftrag;
      auftrag.Spec.Name = "Auftrag";
      auftrag.Spec.Level = 5;
      auftrag.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), Nullable(apitest::ColumnSpec("Text", ctString, 40)),
                         Nullable(apitest::ColumnSpec("Kunde", ctLink, 0, "Kunde")),
                         Nullable(apitest::ColumnSpec("Kunden", ctRelation, 0, "Kunde"))};
      ASSERT_EQ(auftrag.Create(session), 0);
      // The four names are the fixed points of the tests: K1 to K4 exist, K9 and a bare K do not.
      datasettest::FillTextColumn(session, u"Kunde", "Name", {"K1", "K2", "K3", "K4"});
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("SelDb");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    auto orders = NewTable("Auftrag");
    orders->Open();
    orders->Append();
    orders->FieldByName("Text").SetAsString("erster Auftrag");
    // Link and relation are set by the names of their partners, with a slash between several. The
    // order links to K2 and is related to K1 and K3, and the lookup tests start from these values.
    orders->FieldByName("Kunde").SetAsString("K2");
    orders->FieldByName("Kunden").SetAsString("K1/K3");
    orders->Post();
  }

  // The table is bound to the database by name but not opened. Callers open it themselves or hand
  // it to a window, and a name without a table fails only on opening.
  std::unique_ptr<nvx::dataset::TNvxTable> NewTable(const char* Name) const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("SelDb");
    table->SetTableName(Name);
    return table;
  }

  // A form of one field element per (type, column).
  std::string FormOf(const std::vector<std::pair<int16_t, const char*>>& Fields,
                     const std::function<void(TLmxMask&)>& Change = {}) {
    TLmxMask form;
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Seite";
    int16_t top = 100;
    for (const auto& [type, column] : Fields) {
      std::unique_ptr<TLmxMaskElement> element = CreateMaskElement(type);
      // The element takes the column's name, which is how the lookup tests find its control by
      // name later.
      element->Name = column;
      element->Left = 1500;
      element->Top = top;
      element->Right = 4500;
      element->Bottom = static_cast<int16_t>(top + 300);
      // The cast to a reference throws when the element type is not a field, so a wrong type ends
      // the test instead of writing a form without a column.
      dynamic_cast<TLmxMaskField&>(*element).ColumnName = column;
      // Each field is 300 high and the next one starts 500 further down, at 100, 600 and 1100, so
      // the fields do not overlap.
      top = static_cast<int16_t>(top + 500);
      page->AddElement(std::move(element));
    }
    form.ClearPages();
    form.AddPage(std::move(page));
    // The caller's change is applied to the finished form but before it is saved, because the
    // window reads the form from the file.
    if (Change)
      Change(form);
    // The counter gives every form its own file, so a second form in one test does not overwrite
    // the first.
    const std::string file = dir_.File(std::string("form") + std::to_string(++forms_) + ".frm");
    SaveFormFile(form, file);
    return file;
  }

  // A shown, active window over Table with Form.
  std::unique_ptr<TLmxDataWindow> OpenWindow(const char* Table, const std::string& Form) {
    auto window = std::make_unique<TLmxDataWindow>();
    window->SetTable(NewTable(Table));
    window->LoadAndBuildForm(Form);
    window->OpenDataSets();
    window->RunOnOpen();
    window->show();
    window->activateWindow();
    // Keys and focus reach a window reliably only once it is active. The function returns a value,
    // so it can only use EXPECT here and not ASSERT.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    if (!window->MaskControls().empty())
      window->MaskControls().front()->Widget().setFocus();
    return window;
  }

  // Runs a selection; Inside acts while it waits.
  int32_t RunSelection(TLmxDataWindow& Window, uint8_t Mode, TLmxSelectionList& Selection, const std::string& Preset,
                       bool UseRecordId, const std::function<void()>& Inside) {
    // ShowModalSelection blocks, so the action is queued first and runs once the selection's event
    // loop turns. Inside must lead to the end of the selection, otherwise the call never returns.
    // Its references to the test's locals stay valid because the test is waiting in this call.
    QTimer::singleShot(0, &Window, Inside);
    // The byte E4 is the ä of "wählen" in Latin-1.
    return Window.ShowModalSelection("Bitte w\xE4hlen", Mode, Selection, Preset, UseRecordId);
  }

  static QStringList ButtonTexts(const TLmxDataWindow& Window) {
    QStringList texts;
    // Without a running selection there is no panel, and the list stays empty.
    if (Window.SelectionPanel() != nullptr)
      for (const QToolButton* button : Window.SelectionPanel()->findChildren<QToolButton*>())
        texts << button->defaultAction()->text();
    return texts;
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TLmxDataWindow> window_;
  int forms_ = 0;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

void SelectionMarkRecords(TLmxDataWindow& Window, const std::vector<int32_t>& RecNos) {
  auto& table = *Window.Table();
  for (int32_t recNo : RecNos) {
    table.SetRecNo(recNo);
    // SetRecNo moves the data set; SyncCursor brings the engine's cursor to the same record, since
    // the mark is set at the cursor.
    table.SyncCursor();
    // This toggles, so a record that is already marked would lose its mark. Callers start from
    // cleared marks and name each record once.
    NvxCursorToggleMark(table.CursorHandle());
  }
}

void SelectionPressAlt(TLmxDataWindow& Window, Qt::Key Key) {
  // The key goes to the widget with the focus, as a real key press would, and to the window itself
  // when nothing has the focus. The letters used are those behind the & in the button texts: N, O
  // and C.
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus != nullptr ? focus : &Window, Key, Qt::AltModifier);
}

// ---- the modal selection

TEST_F(DataWindowSelectionTest, ASelectionEndsByItsKeysAndGivesTheChosenRecords) {
  window_ = OpenWindow("Kunde", FormOf({{etInput, "Name"}}));
  auto& table = *window_->Table();
  // Record identifiers apart from the record numbers: the first record goes
  // and a new one takes the next identifier.
  table.First();
  // One record is deleted and one appended, so the table holds K2 to K5 and still four records.
  table.Delete();
  table.Append();
  table.FieldByName("Name").SetAsString("K5");
  table.Post();
  table.Last();
  table.SyncCursor();
  const int32_t lastId = NvxCursorGetRecordId(table.CursorHandle());
  const int32_t lastNumber = table.GetRecordNumber();
  std::vector<int32_t> numbers;
  // The order 3, 1, 2 is deliberate: the marks are set in the same order, and the selection must
  // return the records as they were marked and not sorted by number.
  for (int32_t recNo : {3, 1, 2}) {
    table.SetRecNo(recNo);
    numbers.push_back(table.GetRecordNumber());
  }
  struct TCase {
    const char* Name;
    uint8_t Mode;
    bool UseRecordId;
    std::function<void()> Inside;
    QStringList Buttons;
    int32_t Result;
    TLmxSelectionList Selection;
  };
  // Result 1 stands for a confirmed selection and 2 for a cancelled one, which returns no records.
  // In the second case nothing is marked, so the current record is taken, here by its identifier.
  // In modes 7 and 9 the panel shows only &Ok, yet Alt+C still cancels.
  const TCase cases[] = {
      {"mode 3, three marks, Alt+O",
       3,
       false,
       [&] {
         SelectionMarkRecords(*window_, {3, 1, 2});
         SelectionPressAlt(*window_, Qt::Key_O);
       },
       {"&Neu", "&Ok", "Abbre&chen"},
       1,
       numbers},
      {"mode 2 with identifiers",
       2,
       true,
       [&] {
         table.Last();
         SelectionPressAlt(*window_, Qt::Key_O);
       },
       {"&Neu", "&Ok", "Abbre&chen"},
       1,
       {lastId}},
      {"mode 7, Alt+C", 7, false, [&] { SelectionPressAlt(*window_, Qt::Key_C); }, {"&Ok"}, 2, {}},
      {"mode 9, Alt+C", 9, false, [&] { SelectionPressAlt(*window_, Qt::Key_C); }, {"&Ok"}, 2, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The marks of the previous case would otherwise count as chosen records, and toggling them
    // again would remove them.
    NvxCursorClearMarks(table.CursorHandle());
    QStringList buttons;
    TLmxSelectionList selection;
    const int32_t result = RunSelection(*window_, c.Mode, selection, "", c.UseRecordId, [&] {
      // The button texts must be read while the selection waits, because the panel is gone once it
      // has returned.
      buttons = ButtonTexts(*window_);
      c.Inside();
    });
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(buttons, c.Buttons);
    EXPECT_EQ(selection, c.Selection);
    EXPECT_EQ(window_->SelectionState(), 0);
    EXPECT_EQ(window_->SelectionPanel(), nullptr) << "the panel goes with the selection";
    EXPECT_FALSE(window_->AppendMode());
  }
  EXPECT_NE(lastId, lastNumber) << "the identifier case tells them apart";
  EXPECT_EQ(table.RecordCount(), 4) << "a cancelled new record is not stored";
}

TEST_F(DataWindowSelectionTest, AWaitingSelectionLeavesTheProcessIdleAndASecondOneIsRefused) {
  window_ = OpenWindow("Kunde", FormOf({{etInput, "Name"}}));
  // A waiting loop that blocks wakes once per event; one that polls wakes
  // without end.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  int blocks = 0;
  int wakeups = 0;
  int32_t nested = -1;
  TLmxSelectionList selection;
  const int32_t result = RunSelection(*window_, 11, selection, "", false, [&] {
    TLmxSelectionList second;
    // This call comes from inside the running selection. It must return 0 at once; -1 as the
    // starting value tells this apart from a call that never happened.
    nested = window_->ShowModalSelection("", 2, second, "", false);
    // aboutToBlock is emitted before the event loop sleeps and awake after it returns. A waiting
    // loop shows a few of both in the 300 ms, a polling one a flood of awake signals; the limit of
    // 1000 leaves ample room for ordinary timers and repaints.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, window_.get(), [&] { ++blocks; });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, window_.get(), [&] { ++wakeups; });
    QTimer::singleShot(300, window_.get(), [&] {
      // Counting stops before the cancel, so the events of closing the selection do not enter the
      // numbers.
      QObject::disconnect(dispatcher, nullptr, window_.get(), nullptr);
      window_->SelectionCancel();
    });
  });
  EXPECT_EQ(nested, 0) << "a running selection is never entered again";
  EXPECT_EQ(result, 2);
  EXPECT_GE(blocks, 1) << "the wait sleeps until an event comes";
  EXPECT_LT(wakeups, 1000) << "the wait does not poll";
}

TEST_F(DataWindowSelectionTest, ASelectionWhoseWindowIsClosedEndsAsCancelled) {
  // Closing frees the window later: it is not owned here.
  QPointer<TLmxDataWindow> window = OpenWindow("Kunde", FormOf({{etInput, "Name"}})).release();
  TLmxSelectionList selection;
  // Mode 8 starts on a new record, so the name can be set without a call to Append. Closing the
  // window must drop this record.
  const int32_t result = RunSelection(*window, 8, selection, "", false, [&] {
    window->Table()->FieldByName("Name").SetAsString("K9");
    window->close();
  });
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(selection.empty());
  // The deferred deletion waits for an event loop that the test does not run, so it is carried out
  // by hand. The QPointer then turns null by itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // A table of its own reads what is really stored, independent of the window that has just gone.
  auto reader = NewTable("Kunde");
  reader->Open();
  EXPECT_EQ(reader->RecordCount(), 4) << "the new record went with the selection";
}

// A window shown as a dialog edits its record, cannot leave it, and ends by
// its modal result or by closing; only OK keeps the change.
TEST_F(DataWindowSelectionTest, AWindowShownAsADialogEndsByItsResultAndKeepsOnlyAConfirmedChange) {
  struct TCase {
    const char* Name;
    std::function<void(TLmxDataWindow&)> End;
    int32_t Result;
    const char* Stored; // the first record's name afterwards
  };
  // The confirmed case has to come last: it stores Neu over K1, and the two cases before it expect
  // to find K1 unchanged.
  const TCase cases[] = {
      {"cancel", [](TLmxDataWindow& W) { W.CommandWindow().SetModalResult(2); }, 2, "K1"},
      {"closed", [](TLmxDataWindow& W) { W.close(); }, 2, "K1"},
      {"ok", [](TLmxDataWindow& W) { W.CommandWindow().SetModalResult(1); }, 1, "Neu"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Closing frees the window later: it is not owned here.
    QPointer<TLmxDataWindow> window = OpenWindow("Kunde", FormOf({{etInput, "Name"}})).release();
    window->Table()->First();
    struct TInside {
      bool Modal = false, Editing = false, NoMenu = false, NoStatusBar = false, StayedOnRecord = false;
      int32_t Nested = -1;
    } inside;
    QTimer::singleShot(0, window, [&] {
      TLmxDataWindow& w = *window;
      inside.Modal = w.isModal();
      inside.Editing = w.EditMode();
      inside.NoMenu = w.Menu() == nullptr && w.GetToolBar() == nullptr;
      inside.NoStatusBar = w.GetStatusBar() == nullptr || !w.GetStatusBar()->isVisible();
      // A second call while the dialog runs must be turned away with 0 and not start a nested
      // loop.
      inside.Nested = w.ShowAsDialog();
      // Leaving the record may be refused with an exception or without one. Both are accepted, and
      // only the position checked below counts.
      try {
        w.Table()->Next();
      } catch (const std::exception&) {
      }
      inside.StayedOnRecord = w.Table()->RecNo() == 1;
      w.Table()->Edit();
      w.Table()->FieldByName("Name").SetAsString("Neu");
      c.End(w);
    });
    EXPECT_EQ(window->ShowAsDialog(), c.Result);
    EXPECT_TRUE(inside.Modal);
    EXPECT_TRUE(inside.Editing);
    EXPECT_TRUE(inside.NoMenu);
    EXPECT_TRUE(inside.NoStatusBar);
    EXPECT_EQ(inside.Nested, 0) << "a dialog running already";
    EXPECT_TRUE(inside.StayedOnRecord);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A closed window has been deleted by now. One that ended through its modal result still
    // exists: it must have left edit mode and modality, and the test has to delete it.
    if (!window.isNull()) {
      EXPECT_FALSE(window->EditMode());
      EXPECT_FALSE(window->isModal());
      delete window.data();
    }
    auto reader = NewTable("Kunde");
    reader->Open();
    reader->First();
    EXPECT_EQ(reader->FieldByName("Name").AsString(), c.Stored);
  }
}

TEST_F(DataWindowSelectionTest, ARunningSelectionAllowsTheCommandsItsModeAllows) {
  window_ = OpenWindow("Kunde", FormOf({{etInput, "Name"}}));
  // All three rights are granted, so a disabled append command during the selection comes from the
  // mode and not from missing rights.
  window_->SetRights(frAppend | frEdit | frDelete);
  const auto enabled = [this](const char* Name) { return window_->Menus().ActionByName(Name)->isEnabled(); };
  const bool searchBefore = enabled("ActSearchNext");
  const bool appendBefore = enabled("ActEditAppendRecords");
  // Both commands must be enabled at the start. Otherwise the comparison after the selection could
  // not show that they were switched on again.
  ASSERT_TRUE(searchBefore);
  ASSERT_TRUE(appendBefore);
  struct TCase {
    uint8_t Mode;
    bool Search, Mark, Append, SortBox;
  };
  // The modes differ in what they allow: 3 allows everything listed, 7 everything but appending, 8
  // only appending, 0 and 6 nothing.
  const TCase cases[] = {
      {0, false, false, false, false}, {3, true, true, true, true}, {6, false, false, false, false},
      {7, true, true, false, true},    {8, false, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TCase inside{};
    TLmxSelectionList selection;
    RunSelection(*window_, c.Mode, selection, "", false, [&] {
      // The states are collected while the selection runs and compared afterwards, since the
      // window restores its commands when the selection ends.
      inside = {c.Mode, enabled("ActSearchNext"), enabled("ActSearchSwitchMark"), enabled("ActEditAppendRecords"),
                window_->Menus().SortOrderComboBox().isEnabled()};
      window_->SelectionCancel();
    });
    EXPECT_EQ(inside.Search, c.Search);
    EXPECT_EQ(inside.Mark, c.Mark);
    EXPECT_EQ(inside.Append, c.Append);
    EXPECT_EQ(inside.SortBox, c.SortBox);
    EXPECT_EQ(enabled("ActSearchNext"), searchBefore) << "as before afterwards";
    EXPECT_EQ(enabled("ActEditAppendRecords"), appendBefore);
    EXPECT_TRUE(window_->Menus().SortOrderComboBox().isEnabled());
    EXPECT_FALSE(window_->RestrictedMode().has_value());
  }
}

TEST_F(DataWindowSelectionTest, AnOkWhosePostIsRefusedKeepsTheDialogRunning) {
  // The form's one shortcut: Ctrl+G switches the view.
  int viewForm = 0;
  for (const designers::TLmxCommandNumber& command : designers::LmxCommandNumbers())
    if (command.Action == "ActViewForm")
      viewForm = command.Number;
  // The number is found through the action's name, and 0 means that no such command was found.
  // Without this check the form would get a shortcut for nothing.
  ASSERT_NE(viewForm, 0);
  const std::string form = FormOf({{etInput, "Name"}}, [viewForm](TLmxMask& Form) {
    Form.AccelFilter = std::make_unique<TAccelFilter>();
    // With NoFilter off, the form's own list replaces the usual shortcuts: Ctrl+G must work for
    // the view and F3 must be gone from the search.
    Form.AccelFilter->NoFilter = false;
    Form.AccelFilter->Shortcuts.push_back({static_cast<int16_t>(viewForm), 'G', FCONTROL, ""});
  });
  QPointer<TLmxDataWindow> window = OpenWindow("Kunde", form).release();
  window->Table()->First();
  // Each starting value is the opposite of what is expected later, so the test fails if the queued
  // action never runs.
  bool refusedOk = true, stillRunning = false, searchInside = true;
  QKeySequence viewKeys, findNextKeys(Qt::Key_F3);
  size_t messages = 0;
  QTimer::singleShot(0, window, [&] {
    TLmxDataWindow& w = *window;
    searchInside = w.Menus().ActionByName("ActSearchNext")->isEnabled();
    viewKeys = w.Menus().ActionByName("ActViewForm")->shortcut();
    findNextKeys = w.Menus().ActionByName("ActSearchFindNext")->shortcut();
    w.Table()->Edit();
    w.Table()->FieldByName("Name").SetAsString("Neu");
    // The existing handler is kept and put back after the refusal. The replacement throws, which
    // makes the post behind the OK fail.
    auto checks = w.Table()->BeforePost;
    w.Table()->BeforePost = [](platform::dataset::TDataSet&) { throw platform::Exception("Gesperrt"); };
    {
      ModalDriver driver;
      driver.AnswerMessage(platform::ui::IdOk);
      // Confirming tries to post the record. The handler's exception is shown as one message,
      // EndDialog returns false, and the dialog goes on; the driver answers the message so that
      // the test does not hang.
      refusedOk = w.EndDialog(1);
      messages = driver.Records().size();
    }
    stillRunning = w.DialogRunning();
    w.Table()->BeforePost = checks;
    // The dialog is still open and must be ended here, otherwise ShowAsDialog would not return.
    // Result 2 drops the changed name.
    w.EndDialog(2);
  });
  EXPECT_EQ(window->ShowAsDialog(), 2);
  EXPECT_FALSE(refusedOk);
  EXPECT_EQ(messages, 1u) << "the refusal is shown";
  EXPECT_TRUE(stillRunning);
  EXPECT_FALSE(searchInside) << "a dialog stays on its record";
  EXPECT_EQ(viewKeys, QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_TRUE(findNextKeys.isEmpty()) << "only the form's shortcuts";
  EXPECT_TRUE(window->Menus().ActionByName("ActSearchNext")->isEnabled());
  auto reader = NewTable("Kunde");
  reader->Open();
  reader->First();
  EXPECT_EQ(reader->FieldByName("Name").AsString(), "K1") << "nothing stored";
  delete window.data();
}

TEST_F(DataWindowSelectionTest, NewFillsTheIdentifyingColumnsWithTheTypedParts) {
  window_ = OpenWindow("Person", FormOf({{etInput, "Name"}, {etInput, "Vorname"}}));
  auto& table = *window_->Table();
  std::string name, firstName;
  TLmxSelectionList selection;
  // The preset is split at the comma over the identifying columns of Person, in their order:
  // "Meier, Hans" gives Name "Meier" and Vorname " Hans". Alt+N starts the new record and Alt+O
  // stores and selects it.
  const int32_t result = RunSelection(*window_, 2, selection, "Meier, Hans", false, [&] {
    SelectionPressAlt(*window_, Qt::Key_N);
    name = table.FieldByName("Name").AsString();
    firstName = table.FieldByName("Vorname").AsString();
    SelectionPressAlt(*window_, Qt::Key_O);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(name, "Meier");
  EXPECT_EQ(firstName, " Hans") << "the blank after the comma stays";
  ASSERT_EQ(selection.size(), 1u);
  auto reader = NewTable("Person");
  reader->Open();
  EXPECT_EQ(reader->RecordCount(), 1) << "confirming stored the new record";
}

// ---- lookups

class DataWindowLookupTest : public DataWindowSelectionTest {
protected:
  void SetUp() override {
    DataWindowSelectionTest::SetUp();
    window_ = OpenWindow("Auftrag", FormOf({{etInput, "Text"}, {etLink, "Kunde"}, {etRelation, "Kunden"}}));
    window_->OnSelectRecords = [this](const std::string&, TLmxSelectionList& Selection, bool Multiple,
                                      const std::string& Preset, nvx::dataset::TNvxTable& Table, const std::string&) {
      // The request is stored before Selection is overwritten, because on entry it carries the
      // records that are to be marked at the start.
      asked_.push_back({Selection, Multiple, Preset, Table.TableName()});
      Selection = answer_;
      // An empty answer means cancelled (2), any other confirmed (1). A test that sets no answer_
      // therefore cancels each selection.
      return answer_.empty() ? 2 : 1;
    };
  }

  struct TAsked {
    TLmxSelectionList Selection;
    bool Multiple;
    std::string Preset;
    std::string Table;
  };
  std::vector<TAsked> asked_;
  TLmxSelectionList answer_;
};

TEST_F(DataWindowLookupTest, AnExclusiveLookupKeepsTheFocusUntilItsTextIsInTheLookupTable) {
  auto& lookup = dynamic_cast<controls::TLmxLookupTableEdit&>(*window_->FindControlByName("Kunde"));
  lookup.SetValueListMode(controls::TLmxValueListMode::vlmExclusive);
  ASSERT_TRUE(window_->SetEditMode(true));
  struct TCase {
    const char* Name;
    const char* Typed;
    bool MissingTable;
    bool Leaves;
    size_t Selections; // selections opened
    size_t Messages;
  };
  // K9 opens one selection, which is cancelled because answer_ is empty, so the focus stays. K3
  // exists and may be left without any question. In the third case the same K3 cannot be checked,
  // so the focus stays and an error is shown instead of a selection.
  const TCase cases[] = {
      {"unknown text", "K9", false, false, 1, 0},
      {"known text", "K3", false, true, 0, 0},
      {"lookup table that cannot be read", "K3", true, false, 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    asked_.clear();
    window_->OnGetFamilyTable = [&](const std::string& Name) {
      // The name Fehlt belongs to no table in the database, so the check of the text runs into an
      // error.
      return NewTable(c.MissingTable ? "Fehlt" : Name.c_str());
    };
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    lookup.LineEdit().setFocus();
    QApplication::processEvents();
    // The old text is selected so that typing replaces it; otherwise the new characters would be
    // added to what the previous case left.
    lookup.LineEdit().selectAll();
    QTest::keyClicks(&lookup.LineEdit(), QString::fromLatin1(c.Typed));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    const QWidget* focus = QApplication::focusWidget();
    // The focus usually sits in the line edit inside the lookup control, so its children count as
    // the control as well.
    EXPECT_EQ(focus == &lookup || lookup.isAncestorOf(focus), !c.Leaves);
    ASSERT_EQ(asked_.size(), c.Selections);
    if (c.Selections > 0) {
      EXPECT_EQ(asked_[0].Preset, c.Typed) << "the selection starts at the typed text";
      EXPECT_EQ(asked_[0].Table, "Kunde");
    }
    EXPECT_EQ(driver.Records().size(), c.Messages);
    if (c.Messages > 0) {
      EXPECT_TRUE(driver.Records()[0].Text.startsWith("Beim Verlassen des Feldes Kunde ist ein Fehler aufgetreten."));
    }
  }
}

TEST_F(DataWindowLookupTest, ARelationsSelectionStartsWithTheRelatedRecordsMarked) {
  auto& relation = dynamic_cast<controls::TLmxDBRelationEdit&>(*window_->FindControlByName("Kunden"));
  ASSERT_TRUE(window_->SetEditMode(true));
  auto kunden = NewTable("Kunde");
  kunden->Open();
  // Converts a position in the table to the engine's record number, which is what a selection list
  // holds. It moves the helper table only, not the window's.
  const auto numberOf = [&](int32_t RecNo) {
    kunden->SetRecNo(RecNo);
    return kunden->GetRecordNumber();
  };
  const TLmxSelectionList related = {numberOf(1), numberOf(3)};
  // The answer is given in descending order, so the text K4/K2 shows that the relation keeps the
  // order of the choice and replaces the old partners K1/K3.
  answer_ = {numberOf(4), numberOf(2)};
  relation.Lookup();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(asked_[0].Multiple);
  EXPECT_EQ(asked_[0].Selection, related);
  EXPECT_EQ(relation.Value(), "K4/K2") << "the chosen records in their order";
}

TEST_F(DataWindowLookupTest, CouplingOpensTheSelectionOfALinkOrRelationFieldOnly) {
  ASSERT_TRUE(window_->SetEditMode(true));
  const struct {
    const char* Field;
    size_t Selections;
    // The lower-case kunde shows that the field name is matched without regard to case. A plain
    // text field and an unknown name must both pass quietly, without a selection and without an
    // exception.
    bool Multiple;
  } cases[] = {{"Kunden", 1, true}, {"kunde", 1, false}, {"Text", 0, false}, {"Fehlt", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    asked_.clear();
    window_->CommandWindow().Coupling(c.Field, "", "");
    ASSERT_EQ(asked_.size(), c.Selections);
    if (c.Selections > 0) {
      EXPECT_EQ(asked_[0].Multiple, c.Multiple);
      EXPECT_EQ(asked_[0].Table, "Kunde");
    }
  }
}

TEST_F(DataWindowLookupTest, ALinkTextThatNamesNoRecordIsChosenInASelection) {
  auto kunden = NewTable("Kunde");
  kunden->Open();
  // The fourth record is K4. Its record number is the answer in the second case, so the link must
  // end up there.
  kunden->SetRecNo(4);
  auto& table = *window_->Table();
  struct TCase {
    const char* Name;
    TLmxSelectionList Answer;
    bool Stored;
  };
  // The cancelled case runs first and drops its edit, so the chosen case starts again from the
  // stored partner K2.
  const TCase cases[] = {{"cancelled", {}, false}, {"chosen", {kunden->GetRecordNumber()}, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    asked_.clear();
    answer_ = c.Answer;
    table.First();
    table.Edit();
    if (c.Stored) {
      // K begins all four names but equals none of them, so the text is not resolved by itself and
      // a selection is opened with K as its preset.
      table.FieldByName("Kunde").SetAsString("K");
      table.Post();
      EXPECT_EQ(table.FieldByName("Kunde").AsString(), "K4");
    } else {
      // The refused text is left out; the link keeps its partner.
      table.FieldByName("Kunde").SetAsString("K");
      EXPECT_EQ(table.FieldByName("Kunde").AsString(), "K2");
      table.Cancel();
    }
    // Exactly one request is expected in both cases: posting the chosen partner must not ask
    // again.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].Preset, "K");
    EXPECT_EQ(asked_[0].Table, "Kunde");
    EXPECT_FALSE(asked_[0].Multiple);
  }
}

} // namespace
} // namespace nvx::forms
