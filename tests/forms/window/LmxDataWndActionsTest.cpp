// The data window's commands over the sample project's Kunden table,
// offscreen: the record-number search and its messages, repeating a search,
// appending at the end, marks in a grid of another table, copying field
// contents, stopping a running macro, the services a window without frame
// lacks, and tiling windows.

#include "forms/window/LmxDataWndActions.h"

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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

class DataWndActionsTest : public ::testing::Test {
protected:
  DataWndActionsTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWndActionsTest() override {
    windows_.clear();
    database_.reset();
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
    window_ = &NewWindow();
  }

  TLmxDataWindow& NewWindow() {
    auto window = std::make_unique<TLmxDataWindow>();
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window->SetTable(std::move(table));
    window->OpenDataSets();
    windows_.push_back(std::move(window));
    return *windows_.back();
  }

  nvx::dataset::TNvxTable& Table() const { return *window_->Table(); }
  void Run(const char* Name) {
    QAction* action = window_->Menus().ActionByName(Name);
    ASSERT_NE(action, nullptr) << Name;
    action->trigger();
  }
  // Answers the next input dialog with Text (OK) or cancels it.
  static void AnswerInput(ModalDriver& Driver, const char* Text) {
    Driver.AnswerDialog([Text](QDialog& Dialog) {
      auto& input = static_cast<shell::dialogs::TLmxInputDialog&>(Dialog);
      input.EditInput->setText(QString::fromUtf8(Text));
      QTest::mouseClick(input.OKButton, Qt::LeftButton);
      return input.result();
    });
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::vector<std::unique_ptr<TLmxDataWindow>> windows_;
  TLmxDataWindow* window_ = nullptr;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(DataWndActionsTest, RecordNumberSearchChecksTheRange) {
  const int32_t count = Table().RecordCount();
  ASSERT_EQ(count, nvxsample::kCustomerCount);
  const QString range = QStringLiteral("Die Satznummer muss zwischen 1 und %1 liegen.").arg(count);
  struct TCase {
    const char* Entered;
    int32_t Record; // afterwards
    bool Message;
  };
  Table().GotoRecordNumber(5);
  for (const TCase& c : {TCase{"0", 5, true}, TCase{"201", 5, true}, TCase{"abc", 5, false}, TCase{"-3", 5, true},
                         TCase{" 17 ", 17, false}, TCase{"200", 200, false}}) {
    SCOPED_TRACE(c.Entered);
    ModalDriver driver;
    AnswerInput(driver, c.Entered);
    driver.AnswerMessage(platform::ui::IdOk);
    Run("ActSearchRecordNo");
    EXPECT_EQ(Table().GetRecordNumber(), c.Record);
    ASSERT_GE(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, "Suchen");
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
  const std::string place = Table().FieldByName("Ort").AsString();
  const QString placeText = QString::fromStdU16String(Table().FieldByName("Ort").GetAsWideString());
  std::vector<int32_t> expected;
  for (Table().First(); !Table().Eof(); Table().Next())
    if (Table().FieldByName("Ort").AsString() == place)
      expected.push_back(Table().GetRecordNumber());
  ASSERT_GE(expected.size(), 3u);

  ModalDriver driver;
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
  EXPECT_EQ(NvxCursorGetMarkCount(Table().CursorHandle()), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(Table().RecordCount(), nvxsample::kCustomerCount) << "the view not restricted";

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
    window_->SetModes(false, append);
    Table().Last();
    Run("ActSearchNext");
    EXPECT_EQ(Table().State() == platform::dataset::TDataSetState::dsInsert, append);
    Table().Cancel();
  }
  window_->SetModes(false, false);
}

TEST_F(DataWndActionsTest, SwitchMarkInAGridOfAnotherTableMarksTheGridsRecord) {
  auto* grid = new controls::TLmxDataGrid(window_);
  grid->TableName = "Rechnungen";
  window_->AddControl(*grid);
  window_->BindGrid(*grid);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  auto* records = dynamic_cast<controls::TLmxGridTableRecords*>(grid->Records());
  ASSERT_NE(records, nullptr);
  nvx::dataset::TNvxTable& invoices = records->Shown();
  invoices.First();
  invoices.Next();
  const int32_t invoice = invoices.GetRecordNumber();
  Table().First();

  grid->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
  Run("ActSearchSwitchMark");
  EXPECT_EQ(NvxCursorIsMarked(invoices.CursorHandle(), invoice), 1);
  EXPECT_EQ(NvxCursorGetMarkCount(Table().CursorHandle()), 0) << "the window's record keeps its state";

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
  for (const TCase& c : {TCase{{"Name", "Ort"}, name + "\r\n" + place},
                         TCase{{}, QString()}}) {
    SCOPED_TRACE(c.Chosen.join(",").toStdString());
    QApplication::clipboard()->setText("vorher");
    ModalDriver driver;
    driver.AnswerDialog([&](QDialog& Dialog) {
      auto& fields = static_cast<shell::dialogs::TLmxFieldListDialog&>(Dialog);
      EXPECT_EQ(fields.windowTitle(), "Feldinhalte kopieren");
      for (const QString& field : c.Chosen)
        fields.FieldListBox->findItems(field, Qt::MatchExactly).front()->setSelected(true);
      return QDialog::Accepted;
    });
    Run("ActEditCopyFieldData");
    EXPECT_EQ(QApplication::clipboard()->text(), c.Expected);
  }
}

TEST_F(DataWndActionsTest, StopMacroEndsARunningLoopThroughThePump) {
  NvxInstallUiPump(std::make_unique<platform::ui::QtUiPump>(std::chrono::milliseconds(0)));
  int rounds = 0;
  // A macro that runs until it is asked to stop, as a program's loop does.
  window_->OnRunAction = [&](TLmxDataWindow&, TNvxEasyModule&, bool, bool, int32_t, const std::string&) {
    while (!NvxUiPump().CancelRequested()) {
      ++rounds;
      NvxUiPump().ProcessPending();
    }
    NvxUiPump().ClearCancel();
  };
  window_->show();
  QTimer::singleShot(50, window_, [this] { Run("ActRunStopMacro"); });
  Run("ActRunMacro");
  EXPECT_GT(rounds, 0);
  EXPECT_FALSE(NvxUiPump().CancelRequested());

  // The window goes on working.
  Table().First();
  Run("ActSearchNext");
  EXPECT_EQ(Table().GetRecNo(), 2);
}

TEST_F(DataWndActionsTest, ServicesAWindowWithoutFrameLacksSayNotAvailable) {
  struct TCase {
    const char* Action;
    const char* Text;
  };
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
    void ShowStatistics(nvx::dataset::TNvxTable& Table) override { Shown.push_back("Statistik " + Table.TableName()); }
    void ShowUsage(nvx::dataset::TNvxTable& Table) override { Shown.push_back("Nutzung " + Table.TableName()); }
    std::vector<std::string> Shown;
  } information;
  window_->Menus().Commands().Services().Information = &information;
  ModalDriver quiet;
  Run("ActViewStatistics");
  Run("ActViewNetMonitor");
  EXPECT_EQ(information.Shown, (std::vector<std::string>{"Statistik Kunden", "Nutzung Kunden"}));
  EXPECT_TRUE(quiet.Records().empty());
}

TEST_F(DataWndActionsTest, TilingPlacesTwoWindowsSideBySideOrOneAboveTheOther) {
  platform::ui::MdiHost host;
  host.resize(800, 600);
  TLmxDataWindow& second = NewWindow();
  host.AddWindow(*window_);
  host.AddWindow(second);
  window_->show();
  second.show();
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  struct TCase {
    const char* Action;
    bool SideBySide;
  };
  for (const TCase& c : {TCase{"ActWindowTileHorizontal", true}, TCase{"ActWindowTileVertical", false}}) {
    SCOPED_TRACE(c.Action);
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

} // namespace
} // namespace nvx::forms
