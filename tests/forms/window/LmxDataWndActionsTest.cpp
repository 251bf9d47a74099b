// The data window's commands over the sample project's Kunden table,
// offscreen: the record-number search and its messages, repeating a search,
// appending at the end, marks in a grid of another table, copying field
// contents, stopping a running macro, the services a window without frame
// lacks, and tiling windows.

#include "forms/window/LmxDataWndActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/grid/LmxGridRecords.h"
#include "designers/menus/LmxMenuUtils.h"
#include "examples/sample/SampleProject.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "forms/window/LmxDataWndSearch.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtUiPump.h"
#include "runtime/host/NvxUiPump.h"
#include "shell/dialogs/LmxSearchDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using platform::ui::ModalDriver;

// A started engine, a sample project in a temporary folder and one data window over Kunden stand
// ready for each test. The constructor swaps the page manager and starts the engine. SetUp builds
// what needs the engine and may stop with a fatal assertion. The destructor takes it all down in
// reverse, so tests may leave windows, tables and an installed pump as they are.
class DataWndActionsTest : public ::testing::Test {
protected:
  // The previous page manager is kept in savedManager_, which is declared last and so initialised
  // last, just before the body starts the engine. EXPECT is used because a fatal assertion cannot
  // return out of a constructor.
  DataWndActionsTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWndActionsTest() override {
    // Members would be destroyed only after this body, and so after the engine has stopped.
    // Windows with their open tables therefore go first, then the database, then the engine, and
    // the old page manager returns last.
    windows_.clear();
    database_.reset();
    // Takes back the pump one test installs, even when that test ended early at a fatal assertion.
    NvxResetUiPump();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(dir_.File("Beispiel") + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
    // Comes last because the window's table finds its database by the name "Beispiel", set just
    // above.
    window_ = &NewWindow();
  }

  // The window stays owned by windows_. Because the vector holds pointers, a reference returned
  // earlier stays valid when a further window is added, which the tiling test relies on.
  TLmxDataWindow& NewWindow() {
    auto window = std::make_unique<TLmxDataWindow>();
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window->SetTable(std::move(table));
    // The table has to be in place before this call, since it is what gets opened.
    window->OpenDataSets();
    windows_.push_back(std::move(window));
    return *windows_.back();
  }

  // The table of the first window, also when a test has made a second one.
  nvx::dataset::TNvxTable& Table() const { return *window_->Table(); }
  // A command is run as a menu would run it, by triggering its action. The fatal assertion for an
  // unknown name leaves only this helper, so the calling test goes on to its own checks.
  void Run(const char* Name) {
    QAction* action = window_->Menus().ActionByName(Name);
    ASSERT_NE(action, nullptr) << Name;
    action->trigger();
  }
  // Answers the next input dialog with Text (OK) or cancels it.
  static void AnswerInput(ModalDriver& Driver, const QString& Text) {
    // Text is captured by value because the answer runs later, when the command opens the dialog
    // and this helper has long returned. The cast is unchecked: the caller must be sure that the
    // next dialog is an input dialog.
    Driver.AnswerDialog([Text](QDialog& Dialog) {
      auto& input = static_cast<shell::dialogs::TLmxInputDialog&>(Dialog);
      input.EditInput->setText(Text);
      // OK is clicked, not just returned, so that the dialog's own handling of the button decides
      // the result.
      QTest::mouseClick(input.OKButton, Qt::LeftButton);
      return input.result();
    });
  }

  // Declared first and so destroyed last, after everything that works with files in this folder.
  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::vector<std::unique_ptr<TLmxDataWindow>> windows_;
  // Not owned: points to the window SetUp put first into windows_.
  TLmxDataWindow* window_ = nullptr;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// The cases build on each other, since each starts from the record the one before has left. The
// refused entries come first and must all leave record 5 current; then " 17 " moves to 17 in spite
// of its blanks, and "200" reaches the last record.
TEST_F(DataWndActionsTest, RecordNumberSearchChecksTheRange) {
  const int32_t count = Table().RecordCount();
  ASSERT_EQ(count, nvxsample::kCustomerCount);
  const QString range = QStringLiteral("Die Satznummer muss zwischen 1 und %1 liegen.").arg(count);
  struct TCase {
    const char* Entered;
    int32_t Record; // afterwards
    // Whether the range message follows the input dialog. "abc" leaves the record alone without a
    // message, while "0", "-3" and "201" are answered with the range.
    bool Message;
  };
  // Starting at 5 tells a refused entry from a jump to the first or last record.
  Table().GotoRecordNumber(5);
  for (const TCase& c : {TCase{"0", 5, true}, TCase{"201", 5, true}, TCase{"abc", 5, false}, TCase{"-3", 5, true},
                         TCase{" 17 ", 17, false}, TCase{"200", 200, false}}) {
    SCOPED_TRACE(c.Entered);
    ModalDriver driver;
    AnswerInput(driver, QString::fromUtf8(c.Entered));
    // Queued for the silent cases too, so that an unexpected message turns up as a second record
    // in the count below.
    driver.AnswerMessage(platform::ui::IdOk);
    Run("ActSearchRecordNo");
    EXPECT_EQ(Table().GetRecordNumber(), c.Record);
    ASSERT_GE(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, "Suchen");
    // One record is the input dialog alone, two are the dialog and the message after it.
    ASSERT_EQ(driver.Records().size(), c.Message ? 2u : 1u);
    if (c.Message) {
      EXPECT_EQ(driver.Records()[1].Text, range);
      EXPECT_EQ(driver.Records()[1].Caption, "Information");
    }
  }
}

TEST_F(DataWndActionsTest, FindNextAfterAConditionSearchGoesToTheNextMark) {
  // Every customer of one place, found by an independent walk.
  Table().First();
  // The place is read twice: as a narrow string for comparing with the other records, and as wide
  // text for the condition typed into the dialog.
  const std::string place = Table().FieldByName("Ort").AsString();
  const QString placeText = QString::fromStdU16String(Table().FieldByName("Ort").GetAsWideString());
  std::vector<int32_t> expected;
  for (Table().First(); !Table().Eof(); Table().Next())
    if (Table().FieldByName("Ort").AsString() == place)
      expected.push_back(Table().GetRecordNumber());
  // The loop at the end reads expected[1] and expected[2], so three customers of the place are the
  // least that will do.
  ASSERT_GE(expected.size(), 3u);

  ModalDriver driver;
  // The condition becomes $Ort = "place", with the place of the first record. The checks after the
  // run show what action 1 has to do here: mark the hits and leave the table unrestricted.
  driver.AnswerDialog([&](QDialog& Dialog) {
    auto& dialog = static_cast<shell::dialogs::TLmxByConditionDialog&>(Dialog);
    dialog.UseSearchConditionCheckBox->setChecked(true);
    dialog.SearchConditionMemo->setPlainText(QStringLiteral("$Ort = \"%1\"").arg(placeText));
    dialog.SwitchCheckBox->setChecked(false);
    dialog.SetAction(1);
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    return dialog.result();
  });
  Table().First();
  Run("ActSearchByCondition");
  // The number of marks must equal the hits of the walk, which did not use the search at all.
  EXPECT_EQ(NvxCursorGetMarkCount(Table().CursorHandle()), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(Table().RecordCount(), nvxsample::kCustomerCount) << "the view not restricted";

  // Placed on the first hit by hand, so two repeats have to land on the second and third record
  // number of the walk.
  Table().GotoRecordNumber(expected[0]);
  for (size_t next = 1; next < 3; ++next) {
    Run("ActSearchFindNext");
    EXPECT_EQ(Table().GetRecordNumber(), expected[next]) << "the next mark, not the next key";
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(DataWndActionsTest, NextRecordAtTheEndAppendsOnlyInAppendMode) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append);
    // The first argument is the edit mode, the second the append mode. Edit stays off in both
    // passes, so appending alone makes the difference.
    window_->SetModes(false, append);
    Table().Last();
    Run("ActSearchNext");
    // Comparing with append checks both directions: an insert state must come up in append mode
    // and must not come up without it.
    EXPECT_EQ(Table().State() == platform::dataset::TDataSetState::dsInsert, append);
    // Drops the record begun in the append pass, so that no half-entered customer is left when the
    // table closes.
    Table().Cancel();
  }
  window_->SetModes(false, false);
}

TEST_F(DataWndActionsTest, SwitchMarkInAGridOfAnotherTableMarksTheGridsRecord) {
  // The grid shows Rechnungen while the window stands on Kunden, so a mark set in the wrong table
  // can be told from the right one.
  auto* grid = new controls::TLmxDataGrid(window_);
  grid->TableName = "Rechnungen";
  window_->AddControl(*grid);
  window_->BindGrid(*grid);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  // The grid has a table of its own behind its records. The test needs that table to move it and
  // to read its marks.
  auto* records = dynamic_cast<controls::TLmxGridTableRecords*>(grid->Records());
  ASSERT_NE(records, nullptr);
  nvx::dataset::TNvxTable& invoices = records->Shown();
  // The grid goes to its second record and the window to its first, so the two tables stand at
  // different positions.
  invoices.First();
  invoices.Next();
  const int32_t invoice = invoices.GetRecordNumber();
  Table().First();

  grid->setFocus();
  // Focus decides which table the command works on, and it arrives through the event loop. The
  // wait keeps the command from running before the grid has it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
  Run("ActSearchSwitchMark");
  EXPECT_EQ(NvxCursorIsMarked(invoices.CursorHandle(), invoice), 1);
  EXPECT_EQ(NvxCursorGetMarkCount(Table().CursorHandle()), 0) << "the window's record keeps its state";

  // Without focus in the grid, the same command has to fall back to the window's own table.
  grid->clearFocus();
  Run("ActSearchSwitchMark");
  EXPECT_EQ(NvxCursorIsMarked(Table().CursorHandle(), Table().GetRecordNumber()), 1);
}

TEST_F(DataWndActionsTest, CopyFieldDataPutsTheChosenFieldsOnTheClipboard) {
  Table().First();
  const QString name = QString::fromStdU16String(Table().FieldByName("Name").GetAsWideString());
  const QString place = QString::fromStdU16String(Table().FieldByName("Ort").GetAsWideString());
  struct TCase {
    QStringList Chosen;
    QString Expected;
  };
  // Two chosen fields are joined by a carriage return and line feed; with none chosen the
  // clipboard must end up empty.
  for (const TCase& c : {TCase{{"Name", "Ort"}, name + "\r\n" + place},
                         TCase{{}, QString()}}) {
    SCOPED_TRACE(c.Chosen.join(",").toStdString());
    // A known text beforehand tells a clipboard that was emptied from one the command did not
    // touch.
    QApplication::clipboard()->setText("vorher");
    ModalDriver driver;
    driver.AnswerDialog([&](QDialog& Dialog) {
      auto& fields = static_cast<shell::dialogs::TLmxFieldListDialog&>(Dialog);
      EXPECT_EQ(fields.windowTitle(), "Feldinhalte kopieren");
      // Selected by exact name. The list must hold each of these fields, since front() of an empty
      // result is undefined.
      for (const QString& field : c.Chosen)
        fields.FieldListBox->findItems(field, Qt::MatchExactly).front()->setSelected(true);
      return QDialog::Accepted;
    });
    Run("ActEditCopyFieldData");
    EXPECT_EQ(QApplication::clipboard()->text(), c.Expected);
  }
}

TEST_F(DataWndActionsTest, StopMacroEndsARunningLoopThroughThePump) {
  // With a pump over Qt's event loop, a running macro can let timers and actions through. The
  // destructor of the fixture takes it back.
  NvxInstallUiPump(std::make_unique<platform::ui::QtUiPump>(std::chrono::milliseconds(0)));
  int rounds = 0;
  // A macro that runs until it is asked to stop, as a program's loop does.
  window_->OnRunAction = [&](TLmxDataWindow&, TNvxEasyModule&, bool, bool, int32_t, const std::string&) {
    // Ends only through the stop command. ProcessPending lets the timer set below fire in the
    // middle of the loop, and its command makes CancelRequested true; without that call the loop
    // would run forever.
    while (!NvxUiPump().CancelRequested()) {
      ++rounds;
      NvxUiPump().ProcessPending();
    }
    // The request is used up here, so that it is not still standing for the next macro. The check
    // after the run looks for this.
    NvxUiPump().ClearCancel();
  };
  window_->show();
  // Has to be set before the macro starts, because the next line returns only when the macro has
  // ended.
  QTimer::singleShot(50, window_, [this] { Run("ActRunStopMacro"); });
  Run("ActRunMacro");
  // At least one round shows that the macro was really running when it was stopped.
  EXPECT_GT(rounds, 0);
  EXPECT_FALSE(NvxUiPump().CancelRequested());

  // The window goes on working.
  Table().First();
  Run("ActSearchNext");
  // From the first record one step leads to the second, so commands still take effect after the
  // stop.
  EXPECT_EQ(Table().GetRecNo(), 2);
}

TEST_F(DataWndActionsTest, ServicesAWindowWithoutFrameLacksSayNotAvailable) {
  struct TCase {
    const char* Action;
    const char* Text;
  };
  // No service is set in the window yet, so each command must answer with exactly one message that
  // names what is not available.
  for (const TCase& c : {TCase{"ActViewStatistics", "Tabellenstatistik nicht verfügbar."},
                         TCase{"ActViewNetMonitor", "Netzmonitor nicht verfügbar."},
                         TCase{"ActFileImportDataSets", "Datensätze importieren nicht verfügbar."},
                         TCase{"ActFileExportDataSets", "Datensätze exportieren nicht verfügbar."},
                         TCase{"ActHelpInfo", "Info nicht verfügbar."}}) {
    SCOPED_TRACE(c.Action);
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    Run(c.Action);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Text, QString::fromUtf8(c.Text));
  }

  // Given, they are used.
  struct TInformation final : ILmxTableInformation {
    // Each call is noted with its kind and the table it was given, for example "Statistik Kunden",
    // so one list shows both the choice of service and the table handed over.
    void ShowStatistics(nvx::dataset::TNvxTable& Table) override { Shown.push_back("Statistik " + Table.TableName()); }
    void ShowUsage(nvx::dataset::TNvxTable& Table) override { Shown.push_back("Nutzung " + Table.TableName()); }
    std::vector<std::string> Shown;
  } information;
  // The services hold a plain pointer, so the object has to live as long as commands may use it.
  window_->Menus().Commands().Services().Information = &information;
  // Given no answers, since a message would be an error here; its list must still be empty at the
  // end.
  ModalDriver quiet;
  Run("ActViewStatistics");
  Run("ActViewNetMonitor");
  EXPECT_EQ(information.Shown, (std::vector<std::string>{"Statistik Kunden", "Nutzung Kunden"}));
  EXPECT_TRUE(quiet.Records().empty());
}

TEST_F(DataWndActionsTest, TilingPlacesTwoWindowsSideBySideOrOneAboveTheOther) {
  // The host is a local object and goes before the fixture frees its windows. That is why the
  // sub-windows are taken out of it at the end.
  platform::ui::MdiHost host;
  host.resize(800, 600);
  TLmxDataWindow& second = NewWindow();
  host.AddWindow(*window_);
  host.AddWindow(second);
  window_->show();
  second.show();
  host.show();
  // Tiling works on real sizes, which are settled once the host is shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  struct TCase {
    const char* Action;
    bool SideBySide;
  };
  // The horizontal command puts the windows next to each other with equal tops, the vertical one
  // puts them below each other with equal left edges. In both cases they must not overlap.
  for (const TCase& c : {TCase{"ActWindowTileHorizontal", true}, TCase{"ActWindowTileVertical", false}}) {
    SCOPED_TRACE(c.Action);
    // Run from the first window, yet the second is arranged with it.
    Run(c.Action);
    const QRect a = window_->geometry(), b = second.geometry();
    if (c.SideBySide) {
      EXPECT_EQ(a.top(), b.top());
      EXPECT_FALSE(a.intersects(b));
      EXPECT_NE(a.left(), b.left());
    } else {
      EXPECT_EQ(a.left(), b.left());
      EXPECT_FALSE(a.intersects(b));
      EXPECT_NE(a.top(), b.top());
    }
  }
  // The host goes first: it holds the windows.
  for (QMdiSubWindow* sub : host.subWindowList())
    host.removeSubWindow(sub);
}


// Records what the commands ask of the window's record handling, and keeps
// the window's modes as it would.
struct TActionsEditingTrace final : ILmxWindowEditing {
  explicit TActionsEditingTrace(TLmxDataWindow& Window) : Window(Window) {}
  // The other mode is passed on as it stands, so switching one mode does not disturb the other.
  void SetAppendMode(bool On) override {
    Calls.push_back(On ? "append on" : "append off");
    Window.SetModes(Window.EditMode(), On);
  }
  void SetEditMode(bool On) override {
    Calls.push_back(On ? "edit on" : "edit off");
    Window.SetModes(On, Window.AppendMode());
  }
  void StartEditRecords() override { Calls.push_back("clone"); }
  void UndoRecordChanges() override { Calls.push_back("undo"); }
  // The record always holds changes here: the undo command asks.
  bool HasRecordChanges() const override { return true; }
  // A reference, so the window must outlive this object. It does in the tests, where the fixture
  // owns the window.
  TLmxDataWindow& Window;
  // In the order of the calls and not cleared in between; a test compares the length before and
  // after a command.
  std::vector<std::string> Calls;
};

TEST_F(DataWndActionsTest, WithoutAFramesRecordHandlingTheModeCommandsSwitchTheWindowsModes) {
  // Set first because the mode commands depend on the rights. Each command is then run twice, once
  // to switch its mode on and once to switch it off.
  window_->SetRights(frAppend | frEdit | frDelete);
  Run("ActEditEditRecords");
  EXPECT_TRUE(window_->EditMode());
  Run("ActEditEditRecords");
  EXPECT_FALSE(window_->EditMode());
  Run("ActEditAppendRecords");
  EXPECT_TRUE(window_->AppendMode());
  Run("ActEditAppendRecords");
  EXPECT_FALSE(window_->AppendMode());
}

TEST_F(DataWndActionsTest, ModeCommandsGoToTheRecordHandlingAndFollowTheRights) {
  TActionsEditingTrace editing(*window_);
  // From here on the commands ask this handler instead of switching the window themselves.
  window_->Menus().Commands().Services().Editing = &editing;
  window_->SetRights(frAppend | frEdit | frDelete);
  struct TStep {
    const char* Action;
    int Answer; // to a question, 0: none expected
    const char* Call;
  };
  // The order matters: cloning and undoing run while the edit mode is on, and the last step
  // switches it off again. Undo comes twice, first cancelled, which must lead to no call, then
  // confirmed.
  const TStep steps[] = {
      {"ActEditAppendRecords", 0, "append on"}, {"ActEditAppendRecords", 0, "append off"},
      {"ActEditEditRecords", 0, "edit on"},     {"ActEditCloneRecord", 0, "clone"},
      {"ActEditUndoRecord", platform::ui::IdCancel, nullptr}, {"ActEditUndoRecord", platform::ui::IdOk, "undo"},
      {"ActEditEditRecords", 0, "edit off"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Action);
    ModalDriver driver;
    if (step.Answer != 0)
      driver.AnswerMessage(step.Answer);
    // Calls pile up over the steps, so each step is measured by what it adds: nothing, or exactly
    // one.
    const size_t before = editing.Calls.size();
    Run(step.Action);
    EXPECT_EQ(driver.Unanswered(), 0);
    // No pending answer is left when the question was really asked. Together with the check above
    // it, a missing question and a surplus one both show.
    EXPECT_EQ(driver.PendingAnswers(), 0u);
    if (step.Call == nullptr) {
      EXPECT_EQ(editing.Calls.size(), before);
    } else {
      ASSERT_EQ(editing.Calls.size(), before + 1);
      EXPECT_EQ(editing.Calls.back(), step.Call);
    }
  }
  // Append was switched on and off again in the first two steps, and the menu item has to follow.
  EXPECT_FALSE(window_->Menus().ActionByName("ActEditAppendRecords")->isChecked());

  struct TRights {
    uint8_t Rights;
    bool Edit;
    bool Delete;
  };
  // One right at a time, so that it shows which command each right opens. Deleting marked records
  // stays closed even with frDelete, because nothing is marked.
  for (const TRights& r : {TRights{0, false, false}, TRights{frEdit, true, false}, TRights{frDelete, false, true}}) {
    // Converted because an 8-bit number would be printed as a character.
    SCOPED_TRACE(int(r.Rights));
    window_->SetRights(r.Rights);
    // The states are brought up to date by hand before they are read.
    window_->Menus().Commands().UpdateStates();
    EXPECT_EQ(window_->Menus().ActionByName("ActEditEditRecords")->isEnabled(), r.Edit);
    EXPECT_EQ(window_->Menus().ActionByName("ActEditDeleteRecord")->isEnabled(), r.Delete);
    EXPECT_FALSE(window_->Menus().ActionByName("ActEditDeleteMarkedRecords")->isEnabled()) << "no marks";
  }
}

// Whatever switches a mode (the window's API, a program's raw switch, a
// selection), the edit and append commands show it before OnModesShown runs.
TEST_F(DataWndActionsTest, TheModeCommandsFollowTheModesSwitchedByAnyPath) {
  window_->SetRights(frAppend | frEdit | frDelete);
  QAction* edit = window_->Menus().ActionByName("ActEditEditRecords");
  QAction* append = window_->Menus().ActionByName("ActEditAppendRecords");
  QAction* paste = window_->Menus().ActionByName("ActEditPaste");
  // Pasting needs a focused text to go to, so this field must hold the focus through all the
  // steps.
  auto* text = new QLineEdit(window_);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  text->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 5000));
  struct TShown {
    bool Edit, Append, EditChecked, AppendChecked;
  };
  std::vector<TShown> shown;
  window_->OnModesShown = [&](bool Edit, bool Append) {
    // Takes down the modes reported and, at the same moment, what the two menu items show. That is
    // how the order of the two can be checked afterwards.
    shown.push_back({Edit, Append, edit->isChecked(), append->isChecked()});
  };
  struct TStep {
    const char* Name;
    std::function<void()> Switch;
    bool Edit, Append;
  };
  // Each mode goes on and off through its own setter and then through SetModes, so each step
  // starts with both modes off or ends with them off.
  const TStep steps[] = {
      {"edit on", [&] { window_->SetEditMode(true); }, true, false},
      {"edit off", [&] { window_->SetEditMode(false); }, false, false},
      {"append on", [&] { window_->SetAppendMode(true); }, false, true},
      {"append off", [&] { window_->SetAppendMode(false); }, false, false},
      {"raw edit", [&] { window_->SetModes(true, false); }, true, false},
      {"raw none", [&] { window_->SetModes(false, false); }, false, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    // Emptied so that the last entry belongs to this step. The callback may run more than once for
    // a switch, and the final call is what counts.
    shown.clear();
    step.Switch();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Edit, step.Edit);
    EXPECT_EQ(shown.back().Append, step.Append);
    EXPECT_EQ(shown.back().EditChecked, step.Edit) << "shown before the commands";
    EXPECT_EQ(shown.back().AppendChecked, step.Append) << "shown before the commands";
    EXPECT_EQ(edit->isChecked(), step.Edit);
    EXPECT_EQ(append->isChecked(), step.Append);
    EXPECT_EQ(paste->isEnabled(), step.Edit || step.Append) << "pasting into the focused text";
  }

  // A selection in mode 9 appends while it runs and stops when it ends.
  window_->ShowSelectionPanel = false;
  bool appendingWhileSelecting = false;
  // Set before the selection starts, since that call returns only when the selection ends. The
  // timer fires while it runs, notes the two menu items and then cancels it.
  QTimer::singleShot(0, window_, [&] {
    appendingWhileSelecting = append->isChecked() && !edit->isChecked();
    window_->SelectionCancel();
  });
  TLmxSelectionList selection;
  // 2 is the result for the cancelled selection.
  EXPECT_EQ(window_->ShowModalSelection("", 9, selection, "", false), 2);
  EXPECT_TRUE(appendingWhileSelecting);
  EXPECT_FALSE(append->isChecked());

  // The callback refers to local variables of this test, while the window lives on until the
  // fixture is torn down.
  window_->OnModesShown = nullptr;
}

TEST_F(DataWndActionsTest, LinkingNeedsAnEditModeAndALinkField) {
  const QString text = QStringLiteral(
      "Um diesen Befehl ausführen zu können, muss der Editier- oder Neueingabemodus aktiviert sein.\r\n"
      "Der Eingabe-Cursor musss sich außerdem in einem Link- oder Relationsfeld befinden.");
  // Both conditions are tried: first no mode is on, then the edit mode is on but no link field has
  // the focus. The same message must come each time.
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    window_->SetModes(edit, false);
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    Run("ActEditAddLinkedRecords");
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Text, text);
    EXPECT_EQ(driver.Records()[0].Caption, "Information");
  }
  window_->SetModes(false, false);
}

TEST_F(DataWndActionsTest, AutoNumberAndIndexItemsSearchThroughTheirIndexes) {
  // An index named NachName over the field Name. The two names differ on purpose in the checks
  // below, which tell the key from its field.
  Table().AddIndex("NachName", "Name", "", {});
  Table().UpdateIndexDefs();
  // The place of the new index is looked up, since it depends on the indexes the table already
  // has.
  int position = -1;
  for (int index = 0; index < Table().IndexDefs().Count(); ++index)
    if (Table().IndexDefs().Items(index).Name() == "NachName")
      position = index;
  ASSERT_GE(position, 0);
  Table().Last();
  const QString lastName = QString::fromStdU16String(Table().FieldByName("Name").GetAsWideString());

  struct TCase {
    const char* Name;
    std::function<void()> Act;
    const char* Entered;
    int32_t Record; // afterwards; 0: one with the name entered
    const char* Message;
  };
  QAction item;
  // The tag counts from one: an index at position 2 gets tag 3.
  designers::SetItemTag(item, position + 1);
  const TCase cases[] = {
      {"auto-number found", [&] { Run("ActSearchRecordId"); }, "7", 7, nullptr},
      {"auto-number missing", [&] { Run("ActSearchRecordId"); }, "99999", 1, "Kein passender Datensatz gefunden."},
      {"index item", [&] { window_->Menus().Commands().SearchIndexList(item); }, nullptr, 0, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    const QString entered = c.Entered != nullptr ? QString::fromUtf8(c.Entered) : lastName;
    AnswerInput(driver, entered);
    driver.AnswerMessage(platform::ui::IdOk);
    // Back to the first record, so that the search for 99999 must stay at 1 and the index search
    // has to move to be right.
    Table().First();
    c.Act();
    if (c.Record != 0)
      EXPECT_EQ(Table().GetRecordNumber(), c.Record);
    else
      EXPECT_EQ(QString::fromStdU16String(Table().FieldByName("Name").GetAsWideString()), lastName);
    // The input dialog is one record, a message after it the second.
    ASSERT_EQ(driver.Records().size(), c.Message != nullptr ? 2u : 1u);
    if (c.Message != nullptr) {
      EXPECT_EQ(driver.Records()[1].Text, QString::fromUtf8(c.Message));
    }
  }
  // The last case searched by the index, so the index name is remembered as key, not the field
  // name.
  EXPECT_EQ(window_->Menus().Commands().Search().LastSearchKey(), "NachName");
  EXPECT_EQ(std::string_view(Table().IndexDefs().Items(position).Fields()), "Name");
}

TEST_F(DataWndActionsTest, SearchAndReplaceRunsTheDialogsListAndReportsAFaultyOne) {
  // Every name, by record, read through the engine.
  const auto names = [&] {
    std::vector<std::u16string> all;
    for (Table().First(); !Table().Eof(); Table().Next())
      all.push_back(Table().FieldByName("Name").GetAsWideString());
    return all;
  };
  // Stays valid for all cases because the two faulty ones come first and must change nothing; the
  // replacing one is last.
  const std::vector<std::u16string> before = names();
  struct TCase {
    const char* Name;
    const char* Condition;
    const char* Expression;
    const char* Message; // the start of the error shown, none: no error
  };
  // A condition or expression that cannot be read is answered with its own error. The sound pair
  // puts the text A B into the names of the records numbered below 4.
  for (const TCase& c : {TCase{"bad replacement", "$Nr < 4", "Name +", "Fehler in der Ersetzungvorschrift "},
                         TCase{"bad condition", "$Nr < < 4", "\"A B\"", "Fehler in der Filterbedingung "},
                         TCase{"replaced", "$Nr < 4", "\"A B\"", nullptr}}) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    driver.AnswerDialog([&](QDialog& Dialog) {
      auto& dialog = static_cast<shell::dialogs::TLmxSearchReplaceDialog&>(Dialog);
      // The list starts empty, so just the one expression added below is run.
      dialog.ListBoxExpressionList->clear();
      dialog.MemoCondition->setPlainText(QString::fromUtf8(c.Condition));
      dialog.ComboBoxFieldNames->setCurrentText("Name");
      dialog.EditExpression->setText(QString::fromUtf8(c.Expression));
      QTest::mouseClick(dialog.ButtonAddExpression, Qt::LeftButton);
      return QDialog::Accepted;
    });
    driver.AnswerMessage(platform::ui::IdOk);
    Run("ActSearchReplace");
    std::vector<std::u16string> expected = before;
    if (c.Message != nullptr) {
      ASSERT_EQ(driver.Records().size(), 2u);
      EXPECT_EQ(driver.Records()[1].Caption, "Fehler");
      EXPECT_TRUE(driver.Records()[1].Text.startsWith(QString::fromUtf8(c.Message))) << driver.Records()[1].Text.toStdString();
      EXPECT_TRUE(driver.Records()[1].Text.endsWith(".")) << driver.Records()[1].Text.toStdString();
    } else {
      EXPECT_EQ(driver.Records().size(), 1u);
      // $Nr < 4 meets the numbers 1, 2 and 3, which are the first three names of the walk.
      std::fill(expected.begin(), expected.begin() + 3, u"A B");
    }
    EXPECT_EQ(names(), expected);
  }
}

TEST_F(DataWndActionsTest, SortOrderDialogListsTheIndexesAndSetsTheChosenOne) {
  Table().AddIndex("NachName", "Name", "", {});
  Table().UpdateIndexDefs();
  QStringList entries;
  // Opens the dialog, collects its entries into the shared list and picks a row. A negative Row
  // stands for the last entry, whose number is known only once the dialog is open.
  const auto choose = [&](int Row) {
    ModalDriver driver;
    driver.AnswerDialog([&, Row](QDialog& Dialog) {
      auto& dialog = static_cast<shell::dialogs::TLmxIndexDialog&>(Dialog);
      EXPECT_EQ(dialog.windowTitle(), "Sortierung festlegen");
      entries.clear();
      for (int row = 0; row < dialog.ListBoxIndexes->count(); ++row)
        entries.append(dialog.ListBoxIndexes->item(row)->text());
      dialog.ListBoxIndexes->setCurrentRow(Row < 0 ? entries.size() - 1 : Row);
      return QDialog::Accepted;
    });
    Run("ActViewSortorder");
  };
  choose(-1);
  ASSERT_GE(entries.size(), 2);
  EXPECT_EQ(entries.front(), "[Unsortiert]");
  // The dialog shows the new index by its field, Name, while the table knows it as NachName.
  EXPECT_EQ(entries.back(), "Name");
  // Compared without regard to case, so a different spelling of the stored index name does no
  // harm.
  EXPECT_EQ(QString::fromStdString(Table().IndexName()).compare("NachName", Qt::CaseInsensitive), 0);
  QComboBox& box = window_->Menus().SortOrderComboBox();
  EXPECT_EQ(box.count(), entries.size());
  EXPECT_EQ(box.currentIndex(), entries.size() - 1) << "the box takes the entry";
  choose(0);
  // The first entry takes the sort order away, which leaves an empty index name.
  EXPECT_EQ(Table().IndexName(), "");
  EXPECT_EQ(box.currentIndex(), 0);

  // Choosing in the box sets the order too.
  box.activated(static_cast<int>(entries.size() - 1));
  // Qt sends activated for a user's choice and not when the index is set by code, so the test
  // sends the signal itself.
  EXPECT_EQ(QString::fromStdString(Table().IndexName()).compare("NachName", Qt::CaseInsensitive), 0);
}

TEST_F(DataWndActionsTest, TextCommandsChangeTheFocusedEditOnlyInAnEditMode) {
  auto* edit = new QLineEdit(window_);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
  struct TCase {
    const char* Action;
    bool Editing;
    const char* After;     // the edit's text
    const char* Clipboard; // afterwards
  };
  // Viewing, just copying may take effect: the text stays and the clipboard gets "cd". Editing,
  // cut and delete leave "abef", cut alone fills the clipboard, and paste puts "x" in place of
  // "cd".
  const TCase cases[] = {
      {"ActEditCut", false, "abcdef", "x"},  {"ActEditDelete", false, "abcdef", "x"},
      {"ActEditPaste", false, "abcdef", "x"}, {"ActEditCopy", false, "abcdef", "cd"},
      {"ActEditCut", true, "abef", "cd"},     {"ActEditDelete", true, "abef", "x"},
      {"ActEditPaste", true, "abxef", "x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Action) + (c.Editing ? " editing" : " viewing"));
    window_->SetModes(c.Editing, false);
    edit->setText("abcdef");
    // From position 2 two characters are selected, the "cd" of "abcdef". Text, selection and
    // clipboard are set anew for each case, so no case depends on another.
    edit->setSelection(2, 2);
    QApplication::clipboard()->setText("x");
    Run(c.Action);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.After));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.Clipboard));
  }
  window_->SetModes(false, false);
}

TEST_F(DataWndActionsTest, AMacroItemRunsItsCaptionAsProcedureName) {
  std::vector<std::string> runs;
  window_->OnRunAction = [&](TLmxDataWindow&, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
    runs.push_back(Text);
  };
  // The item belongs to no menu and is handed over directly. Its caption gives the procedure name:
  // the & is dropped and the blank becomes an underscore.
  QAction item(QStringLiteral("&Monats Auswertung"));
  window_->Menus().Commands().RunMacroDirect(item);
  EXPECT_EQ(runs, std::vector<std::string>{"Monats_Auswertung"});
}

} // namespace
} // namespace nvx::forms
