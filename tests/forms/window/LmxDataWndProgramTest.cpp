// A Norscript program on an open data window (the sample's Kunden form,
// offscreen): the window's object answers the window and record commands on
// the window's real selection, views, pages and searches; its record
// controller is the one the menus use.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QTest>
#include <QToolButton>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/grid/LmxControlsGrid.h"
#include "examples/sample/SampleProject.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndEasy.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "forms/window/LmxDataWndSearch.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/forms/window/LmxDataControllerTestSupport.h"

namespace nvx::forms::controllertest {
namespace {

// Fills one member description for a host class. The number given here is the command that the
// object's callback later receives, so the two must agree.
THostMemberRecord ProgramTestMember(uint16_t Id, std::string Name, std::string Parameters, std::string Result,
                                    uint16_t Required) {
  THostMemberRecord record;
  record.Number = Id;
  record.Name = std::move(Name);
  record.Parameters = std::move(Parameters);
  record.ResultType = std::move(Result);
  record.RequiredArgCount = Required;
  return record;
}

// The buttons the selection panel shows, by object name.
std::vector<std::string> ShownSelectionButtons(const TLmxDataWindow& Window) {
  // A window without a selection panel gives an empty list. The search goes through all levels
  // below the panel, so buttons inside nested layouts or containers are found too.
  std::vector<std::string> names;
  if (Window.SelectionPanel() != nullptr)
    for (const QToolButton* button : Window.SelectionPanel()->findChildren<QToolButton*>())
      names.push_back(button->objectName().toStdString());
  return names;
}

// The sample's Kunden form in a window whose object (class "KundenFormular",
// derived from "DataWnd") a program reaches as Fenster; Merke keeps a value.
class DataWindowProgramTest : public ControllerEngineTest {
protected:
  void SetUp() override {
    // The answer to a message is laid down in advance, since no user is there to press a button.
    driver.AnswerMessage(platform::ui::IdOk);
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetDatabaseName("Beispiel");
    database->SetLocation(Folder() + "/Daten");
    database->SetPrivateDir(dir.File("private"));
    database->SetConnected(true);
    // The scripting wrapper is built on a reference to this host and must not outlive it; TearDown
    // releases the two in that order.
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "Beispiel";
    host->SearchPaths = Folder();
    host->Open();
    scripting = std::make_unique<controls::TLmxEasyScriptingHost>(*host);
    controls::DeclareControlClasses(*scripting);

    window = std::make_unique<TLmxDataWindow>();
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window->SetTable(std::move(table));
    window->Module().Scripting = host.get();
    // This name is the type that the programs declare their variable with and the result type of
    // Fenster below. All three must be the same for w := Fenster to compile.
    window->Language().ClassName = "KundenFormular";
    window->LoadAndBuildForm(FormToOpen());
    window->OpenDataSets();
    window->Expressions().PrepareModuleTables();
    // The base class is declared before the form's class that derives from it. Registering the
    // object comes last and gives the window the handle through which programs reach it.
    DeclareDataWindowBaseClass(*host);
    ASSERT_GT(window->Language().DeclareFormClass(*host), 0);
    window->Language().RegisterEasyObject(*host, *scripting);
    ASSERT_GT(window->ObjectHandle, 0);

    // Both member records lie back to back in one buffer: record 0 starts at byte 0, record 1 at
    // kHostMemberRecordSize. The buffer's size has to follow the number of members.
    std::vector<uint8_t> records(2 * kHostMemberRecordSize);
    const THostMemberRecord members[] = {ProgramTestMember(1, "Fenster", "", "KundenFormular", 0),
                                         ProgramTestMember(2, "Merke", "N: Integer", "", 1)};
    for (size_t i = 0; i < 2; ++i)
      WriteHostMemberRecord(members[i], std::span<uint8_t, kHostMemberRecordSize>(
                                            records.data() + i * kHostMemberRecordSize, kHostMemberRecordSize));
    ASSERT_GT(host->RegisterEasyClass(":Fenster", "", records), 0);
    // Command 1 puts the window's handle into Stack[0], the place of the result; command 2 reads
    // the argument of Merke from Stack[2]. The handle is read at the time of the call.
    host->RegisterEasyObject(":Fenster", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1)
        Stack[0].SetInt64(window->ObjectHandle);
      if (Command == 2)
        kept.push_back(Stack[2].Int64());
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Each selection is answered once its loop waits for the user.
    idle = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                            [this] { AnswerSelection(); });
  }

  void TearDown() override {
    // The connection goes first because its function uses the fixture and its window. After that
    // the window is destroyed while host and database still exist.
    QObject::disconnect(idle);
    window.reset();
    // TearDown also runs when SetUp stopped early, so the wrapper may be missing. If it exists, so
    // does the host, which is created before it.
    if (scripting != nullptr) {
      // The derived class is removed before its base. The results are dropped on purpose, as a
      // class may not have been registered if SetUp ended early.
      for (const char* name : {":Fenster", "KundenFormular", kDataWindowClassName})
        (void)host->UnregisterEasyClass(name);
      controls::UndeclareControlClasses(*scripting);
    }
    scripting.reset();
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
    database.reset();
  }

  std::string Folder() const { return dir.File("Beispiel"); }
  // Called from SetUp, not from a constructor, so an override in a derived fixture takes effect.
  // By then the sample project exists and its form can be read.
  virtual std::string FormToOpen() { return Folder() + "/Kunden-Formular.frm"; }

  // Compiles module text and runs it.
  void RunProgram(const std::string& Text) {
    // The text goes through files: w.mod is compiled to w.prg, which is then loaded and run.
    // Clearing the modules first keeps the text of an earlier call out of the program.
    nvxtest::WriteText(dir.File("w.mod"), Text);
    host->ClearModules();
    host->AddModule("Kunden", "", dir.File("w.mod"));
    host->CompileProgram(dir.File("w.prg"));
    host->LoadProgram(dir.File("w.prg"));
    program.Scripting = host.get();
    program.FileName = dir.File("w.mod");
    // The program works on the window's own table and cursor, so moving the record in the program
    // moves it in the window.
    program.PrimaryTable = window->Table();
    program.TableHandles = {window->Table()->CursorHandle()};
    program.RunProcedure(1, dir.File("w.txt"), false);
  }

  // Statements run on the window's object while its selection waits.
  void RunOnWindow(const std::u16string& Statements) {
    // The statements belong to the window's object, so they name its members directly:
    // ChooseRec(...) or Cancel, without the variable that a program needs.
    host->ExecuteStatements(window->ObjectHandle, Statements, &window->Module());
  }

  void AnswerSelection() {
    // Runs whenever the event loop is about to wait, so most of the work is declining: no window,
    // no waiting selection, an answer still in progress, or none left. The flag stops a loop
    // started by an answer from taking the next answer.
    if (window == nullptr || window->SelectionState() != 1 || answering || answers.empty())
      return;
    answering = true;
    shownButtons.push_back(ShownSelectionButtons(*window));
    // The answer is copied and taken off the list before it runs, because erasing the entry
    // destroys the stored function.
    const std::function<void()> answer = answers.front();
    answers.erase(answers.begin());
    answer();
    answering = false;
  }

  platform::ui::ModalDriver driver;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database;
  std::unique_ptr<TNvxEasyScripting> host;
  std::unique_ptr<controls::TLmxEasyScriptingHost> scripting;
  std::unique_ptr<TLmxDataWindow> window;
  TNvxEasyModule program;
  QMetaObject::Connection idle;
  // One answer per selection, in order, and the buttons each one showed.
  std::vector<std::function<void()>> answers;
  std::vector<std::vector<std::string>> shownButtons;
  bool answering = false;
  // The values passed to Merke, in the order of the calls; the tests read a program's results from
  // here.
  std::vector<int64_t> kept;
};

TEST_F(DataWindowProgramTest, AProgramRunsTheWindowCommandsOnTheOpenWindow) {
  // A mark in the search of the menus. The program's Find must leave it as it is, which is checked
  // at the end.
  window->Menus().Commands().Search().LastSearchKey() = "vorher";
  // Page 0 asks for the current page without changing it, which gives the number that ViewPage(0)
  // in the program must return.
  const int32_t page = window->ShowPage(0, window->PageControl());
  answers = {
      // ChooseRec: a second selection while this one runs gives 0; then the
      // user cancels.
      [this] {
        // The inner Merke runs while the outer ChooseRec still waits, so its 0 is stored first as
        // kept[0]. The outer result follows as kept[1] after the cancelling.
        RunOnWindow(u"Merke(ChooseRec('zweite'))");
        window->SelectionCancel();
      },
      // ExecModal(-1): Cancel from the program ends it.
      [this] { RunOnWindow(u"Cancel"); },
  };
  RunProgram("vardef w: KundenFormular\nw := Fenster\n"
             "Merke(w.ChooseRec('Waehlen'))\n"
             "Merke(w.ViewPage(0))\n"
             "Merke(w.GetView)\nw.SetView(3)\nMerke(w.GetView)\n"
             "Merke(w.ExecModal('Pruefen', -1))\n"
             "Merke(w.Find('Fehlt', '1'))\n"
             "Merke(w.RowNum)\n");
  // Seven calls of Merke in the program and one from the first answer make eight values. From
  // kept[2] on they follow the program's lines.
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept[0], 0) << "ChooseRec while another selection runs";
  EXPECT_EQ(kept[1], 0) << "ChooseRec cancelled";
  EXPECT_EQ(kept[2], page) << "ViewPage(0) keeps and returns the current page";
  EXPECT_EQ(kept[4], kept[3]) << "SetView(3) leaves the view";
  // The view is 1 for the form and 2 for the table, so the expected number is derived from the
  // window's state.
  EXPECT_EQ(kept[4], window->GetFormView() ? 1 : 2);
  EXPECT_EQ(kept[5], 0) << "ExecModal ended by Cancel";
  EXPECT_LT(kept[6], 0) << "an unknown index gives the engine's code";
  EXPECT_EQ(kept[7], window->Table()->RecordCount());
  EXPECT_EQ(window->Menus().Commands().Search().LastSearchKey(), "vorher");
  ASSERT_EQ(shownButtons.size(), 2u) << "no selection ran for the nested ChooseRec";
  EXPECT_EQ(shownButtons[1], std::vector<std::string>{"SelectionOk"}) << "ExecModal(-1) shows Ok alone";
  EXPECT_NE(shownButtons[0], std::vector<std::string>{"SelectionOk"}) << "ChooseRec can be cancelled";
  EXPECT_EQ(window->SelectionState(), 0);
  EXPECT_TRUE(window->isVisible());
}

// The menus, the program and the grids over the window's table share one
// record controller.
TEST_F(DataWindowProgramTest, TheMenusAndTheProgramShareTheWindowsController) {
  // The addresses are compared, since two controllers over the same table would give equal data
  // and yet keep separate marks.
  EXPECT_EQ(&window->Menus().Commands().Controller(), &window->Controller());
  EXPECT_EQ(window->Controller().DataSet(), window->Table());
  // The star is set on record 3 by the program and then read twice: by the program through IsStar
  // and, below, from the window's controller.
  RunProgram("vardef w: KundenFormular\nw := Fenster\nw.ShowRec(3)\nw.PutStar\nMerke(w.CurrentRecNo)\n"
             "Merke(w.IsStar)\n");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], 3);
  EXPECT_NE(kept[1], 0);
  EXPECT_TRUE(window->Controller().IsCurrentMarked()) << "the program's mark is the menus' mark";
}

// A member call without its stack (a read, a write's value as the first
// argument) reaches the same commands.
TEST_F(DataWindowProgramTest, MemberCallsReachTheCommandsAndTheElements) {
  struct TMemberCase {
    uint16_t Index;
    int16_t ResultCode;
    int64_t Output;
  };
  const int64_t rows = window->Table()->RecordCount();
  const int64_t firstControl = window->MaskControls().front()->GetEasyObject();
  // Three known members answer with code 0 and a value. The index 1499 belongs to no member and
  // must give -1, in which case the output is not looked at.
  for (const TMemberCase& call : {TMemberCase{kRcRowNum, 0, rows}, TMemberCase{kWcGetView, 0, 2},
                                  TMemberCase{kLmxFirstElementMember, 0, firstControl},
                                  TMemberCase{1499, -1, -1}}) {
    SCOPED_TRACE(call.Index);
    int16_t resultCode = 0;
    controls::TLmxMemberCall record;
    window->Language().EasyCommand(controls::kLmxRead, call.Index, resultCode, record);
    EXPECT_EQ(resultCode, call.ResultCode);
    if (call.ResultCode == 0) {
      ASSERT_TRUE(std::holds_alternative<int64_t>(record.Output));
      EXPECT_EQ(std::get<int64_t>(record.Output), call.Output);
    }
  }
  int16_t resultCode = 0;
  controls::TLmxMemberCall record;
  // One past the last record: the written value travels in Input, and the command's refusal comes
  // back as -1 in Output.
  record.Input = int64_t{rows + 1};
  window->Language().EasyCommand(controls::kLmxWrite, kRcShowRec, resultCode, record);
  EXPECT_EQ(std::get<int64_t>(record.Output), -1) << "a record beyond the table";
}

// Grids over the window's table use the window's controller, a grid over
// another table one over its own data set.
TEST_F(DataWindowProgramTest, TheGridsRecordCommandsReachTheControllerOfTheirTable) {
  // Builds a grid with one column and an empty page of headers. Both grids get the same place on
  // the form, which does no harm because this window is never shown.
  auto gridOver = [](const char* Name, const char* Table, const char* Column) {
    auto grid = std::make_unique<TLmxConnectionField>();
    grid->Name = Name;
    grid->TableName = Table;
    grid->Top = 4000;
    grid->Right = 4000;
    grid->Bottom = 6000;
    auto column = std::make_unique<TLmxInputField>();
    column->Name = Column;
    column->ColumnName = Column;
    auto headers = std::make_unique<TLmxMaskPage>();
    auto columns = std::make_unique<TLmxMaskPage>();
    columns->AddElement(std::move(column));
    grid->SubForm()->ClearPages();
    grid->SubForm()->AddPage(std::move(headers));
    grid->SubForm()->AddPage(std::move(columns));
    return grid;
  };
  TLmxMask form;
  LoadFormFile(form, Folder() + "/Kunden-Formular.frm");
  form.Pages.front()->AddElement(gridOver("Eigene", "#", "Name"));
  form.Pages.front()->AddElement(gridOver("Fremde", "Rechnungen", "Text"));
  SaveFormFile(form, dir.File("grids.frm"));
  TLmxDataWindow gridWindow;
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName("Kunden");
  gridWindow.SetTable(std::move(table));
  gridWindow.LoadAndBuildForm(dir.File("grids.frm"));
  gridWindow.OpenDataSets();
  auto* own = dynamic_cast<controls::TLmxDataGrid*>(gridWindow.FindControlByName("Eigene"));
  auto* other = dynamic_cast<controls::TLmxDataGrid*>(gridWindow.FindControlByName("Fremde"));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  // Calls a grid's command as a read without arguments. A result that is not an integer becomes
  // -99, which matches none of the expected counts. The handler is tested again after the EXPECT,
  // since that does not stop the function.
  auto call = [](controls::TLmxDataGrid& Grid, uint16_t Command) {
    int16_t error = 0;
    controls::TLmxMemberCall record;
    EXPECT_TRUE(Grid.OnRecordCommand);
    if (Grid.OnRecordCommand)
      Grid.OnRecordCommand(controls::kLmxRead, Command, error, record);
    EXPECT_EQ(error, 0);
    return std::holds_alternative<int64_t>(record.Output) ? std::get<int64_t>(record.Output) : -99;
  };
  // The counts tell the two controllers apart: the first grid must count the customers of the
  // window's table, the second the invoices of its own.
  EXPECT_EQ(call(*own, kRcRowNum), nvxsample::kCustomerCount);
  EXPECT_EQ(call(*other, kRcRowNum), nvxsample::kInvoiceCount);
  // One star set through the first grid must appear in the window's controller and leave the
  // second grid's count of stars at 0.
  call(*own, kRcPutStar);
  EXPECT_TRUE(gridWindow.Controller().IsCurrentMarked()) << "the grid's mark is the window's";
  EXPECT_EQ(call(*other, kRcStarNum), 0) << "the other table has no marks";
  gridWindow.CloseDataSets();
}

// The Kunden form with two more pages, the second the table page.
class DataWindowPagesProgramTest : public DataWindowProgramTest {
protected:
  // Extends the sample's form to three pages: the original, Tabelle and Weitere. TablePage counts
  // from 0, so 1 means Tabelle. The new pages take over the first page's size, and the result goes
  // to a separate file.
  std::string FormToOpen() override {
    TLmxMask form;
    LoadFormFile(form, DataWindowProgramTest::FormToOpen());
    for (const char* name : {"Tabelle", "Weitere"}) {
      auto page = std::make_unique<TLmxMaskPage>();
      page->Name = name;
      page->Width = form.Pages.front()->Width;
      page->Height = form.Pages.front()->Height;
      form.Pages.push_back(std::move(page));
    }
    form.TablePage = 1;
    form.ShowTabs = -1;
    SaveFormFile(form, dir.File("pages.frm"));
    return dir.File("pages.frm");
  }
};

TEST_F(DataWindowPagesProgramTest, ViewPageZeroGivesTheCurrentPageAndSetViewThreeChangesNothing) {
  ASSERT_NE(window->PageControl(), nullptr);
  // ViewPage counts from 1, so 3 is Weitere, and 0 repeats the 3. The view is then 1, stays 1
  // after SetView(3) and becomes 2 after SetView(2), which also brings up page 2, Tabelle, at
  // index 1 of the control.
  RunProgram("vardef w: KundenFormular\nw := Fenster\n"
             "Merke(w.ViewPage(3))\nMerke(w.ViewPage(0))\nMerke(w.GetView)\n"
             "w.SetView(3)\nMerke(w.GetView)\n"
             "w.SetView(2)\nMerke(w.GetView)\nMerke(w.ViewPage(0))\n");
  EXPECT_EQ(kept, (std::vector<int64_t>{3, 3, 1, 1, 2, 2}));
  EXPECT_EQ(window->PageControl()->currentIndex(), 1) << "the table page";
}

TEST_F(DataWindowProgramTest, TheCaptionIsTheFormsName) {
  EXPECT_EQ(window->windowTitle(), "Kunden-Formular");
  // With an element name set, the caption is the part behind the dot: "Kunden.Adressen" gives
  // "Adressen". No form has to be loaded for this.
  TLmxDataWindow named;
  named.ElementName = "Kunden.Adressen";
  EXPECT_EQ(named.FormCaption(), "Adressen");
}

} // namespace
} // namespace nvx::forms::controllertest
