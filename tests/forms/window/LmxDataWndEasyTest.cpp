// The data window as a language object, over the sample project and a real
// scripting host: the form class and its members, a statement and a compiled
// program that read and set controls through them, the window's object
// across shows, the module's tables, formula labels, enable conditions, the
// validity condition and the inspector's answers for the form.

#include "forms/window/LmxDataWndEasy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "examples/sample/SampleProject.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndEasyInspect.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/Abort.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using platform::ui::ModalDriver;

// Builds a label that can be pushed straight into a page's Elements. It is 240 units high, so the
// tops 100, 400 and 700 used below leave gaps: the first label ends at 340 and the next starts at
// 400.
std::unique_ptr<TLmxMaskElement> LabelElement(const char* Name, const char* Caption, int16_t Top) {
  auto label = std::make_unique<TLmxLabelElement>();
  label->Name = Name;
  label->Caption = Caption;
  label->Top = Top;
  // The sum is promoted to int and has to be narrowed again for the int16_t field; a Top of 700
  // gives 940.
  label->Bottom = static_cast<int16_t>(Top + 240);
  label->Right = 1200;
  return label;
}

// The frame's help: records the topics asked for.
class TRecordingHelp final : public platform::ui::HelpRouter {
public:
  QString HelpFile() const override { return {}; }
  void SetHelpFile(const QString&) override {}
  bool ShowContents() override { return true; }
  bool ShowTopic(const QString& Topic) override {
    // The tests compare the last entry with the topic the error dialog reported, which shows that
    // the Help button went through this router.
    Topics.push_back(Topic);
    return true;
  }
  std::vector<QString> Topics;
};

// A scripted answer of the expression error dialog: records what it names
// and asks for its help.
struct TErrorDialogAnswer {
  QString Element;
  QString Reason;
  QString Topic;
  // Kept to compare addresses with a dialog the test supplied itself, not to use the dialog after
  // it has closed.
  const QDialog* Shown = nullptr;
  // The queued lambda captures this, so the answer object has to stay alive until the driver has
  // run it. It must be queued before the call that opens the dialog, because that call does not
  // return while the dialog waits.
  void Queue(ModalDriver& Driver) {
    Driver.AnswerDialog([this](QDialog& Dialog) {
      // The cast is to a reference, so a dialog of another class throws std::bad_cast instead of
      // being answered as if it were the expected one.
      auto& errors = dynamic_cast<shell::dialogs::TLmxKavoExpressionErrorDialog&>(Dialog);
      Shown = &Dialog;
      Element = errors.ElementEdit->text();
      Reason = errors.ReasonMemo->toPlainText();
      Topic = errors.HelpTopic();
      // Clicked while the dialog is still open. The texts and the topic are read before this, so
      // they are what the user saw when asking for help.
      QTest::mouseClick(errors.HelpButton, Qt::LeftButton);
      return static_cast<int>(QDialog::Accepted);
    });
  }
};

// Gives each test a new sample project in a temporary folder, with its own page manager, connected
// database, scripting host and data window. SetUp wires the window to the host but loads no form;
// a test does that through LoadForm or LoadThreeLabels. Declaring the form class and registering
// the window's object are also left to the tests that need them.
class FormLanguageTest : public ::testing::Test {
protected:
  // The page manager is exchanged before the engine starts, and the previous one is kept for the
  // destructor. A fatal ASSERT cannot be used in a constructor, hence EXPECT.
  FormLanguageTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~FormLanguageTest() override {
    // Teardown runs from the users to what they use. The inspector refers to the expressions owned
    // by the window, and the window's module holds a raw pointer to the host, so both go before
    // the host does.
    inspector_.reset();
    window_.reset();
    // Null when SetUp stopped at its first assertion; then there is no host to unregister anything
    // from.
    if (scripting_ != nullptr) {
      // The form's class goes before the base class, the reverse of the order in which tests
      // declare them. The results are dropped because many tests declare neither class.
      for (const char* name : {"KundenFormular", kDataWindowClassName})
        (void)host_->UnregisterEasyClass(name);
      controls::UndeclareControlClasses(*scripting_);
    }
    // This wrapper was built over a reference to *host_, so it has to go first.
    scripting_.reset();
    host_.reset();
    NvxEasyFreeAllCompilers();
    database_.reset();
    NvxEngStop();
    // Put back last, once the engine that ran with the temporary page manager has stopped.
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    // A failure here leaves SetUp at once with host, window and inspector still null, which the
    // destructor has to cope with.
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(Folder() + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
    database_->SetConnected(true);
    host_ = std::make_unique<TNvxEasyScripting>();
    // The same name as the database component above, so the host and the tables of the tests work
    // on the same sample data.
    host_->DatabaseName = "Beispiel";
    host_->SearchPaths = Folder();
    host_->Open();
    scripting_ = std::make_unique<controls::TLmxEasyScriptingHost>(*host_);
    controls::DeclareControlClasses(*scripting_);

    window_ = std::make_unique<TLmxDataWindow>();
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    // The window takes over the table; from here on tests reach it through window_->Table().
    window_->SetTable(std::move(table));
    window_->Module().Scripting = host_.get();
    window_->setWindowTitle("Kunden");
    // language_ and expressions_ are borrowed from the window and are valid only as long as
    // window_ is.
    language_ = &window_->Language();
    // This name recurs as a literal in the destructor and in the compiled program's source; change
    // all three together.
    language_->ClassName = "KundenFormular";
    expressions_ = &window_->Expressions();
    expressions_->OnHint = [this](const QString& Text) { hints_.push_back(Text); };
    expressions_->HelpRouter = &help_;
    inspector_ = std::make_unique<TLmxFormInspector>(*expressions_);
  }

  // The sample project is created here, with its tables in the subfolder Daten. Files that tests
  // write themselves go beside it, directly in dir_.
  std::string Folder() const { return dir_.File("Beispiel"); }

  // The sample's Kunden form changed by Change, loaded into the window.
  void LoadForm(const std::function<void(TLmxMask&)>& Change) {
    // The changed form is saved to a file of its own and loaded from there, so a change goes
    // through the form writer and reader as a stored form would, and the sample's form file keeps
    // its content.
    TLmxMask form;
    LoadFormFile(form, Folder() + "/Kunden-Formular.frm");
    Change(form);
    const std::string file = dir_.File("changed.frm");
    SaveFormFile(form, file);
    window_->LoadAndBuildForm(file);
    // Comes after the form is built; tests rely on the window's table standing on a record when
    // LoadForm returns.
    window_->OpenDataSets();
  }

  // A form of three labels, the second of which has no identifier as name.
  void LoadThreeLabels() {
    LoadForm([](TLmxMask& Form) {
      auto& elements = Form.Pages.front()->Elements;
      // Removing the sample's own elements makes the three labels the window's whole control list,
      // at positions 0, 1 and 2. The tests on member numbers depend on that.
      elements.clear();
      elements.push_back(LabelElement("Eins", "eins", 100));
      // A name starting with a digit cannot be an identifier of the language. The control is built
      // all the same and keeps its position, but gets no member in the form's class.
      elements.push_back(LabelElement("2x", "zwei", 400));
      elements.push_back(LabelElement("Drei", "drei", 700));
    });
  }

  controls::TLmxLabel& Label(const char* Name) {
    auto* label = dynamic_cast<controls::TLmxLabel*>(window_->FindControlByName(Name));
    EXPECT_NE(label, nullptr) << Name;
    return *label;
  }

  // The first edit of the Kunden form bound to Column.
  controls::TLmxDBEdit* EditOf(const std::string& Column) {
    // Controls of other kinds fail the cast and are passed over. The column name is compared
    // exactly, and null comes back when no edit is bound to it, so callers check the result.
    for (ILmxMaskControl* control : window_->MaskControls())
      if (auto* edit = dynamic_cast<controls::TLmxDBEdit*>(control); edit != nullptr && edit->GetDataField() == Column)
        return edit;
    return nullptr;
  }

  // Declared first and therefore destroyed last, after the objects whose files lie in this folder.
  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TNvxEasyScripting> host_;
  std::unique_ptr<controls::TLmxEasyScriptingHost> scripting_;
  std::unique_ptr<TLmxDataWindow> window_;
  TLmxFormLanguage* language_ = nullptr;       // the window's
  TLmxFormExpressions* expressions_ = nullptr; // the window's
  std::unique_ptr<TLmxFormInspector> inspector_;
  std::vector<QString> hints_;
  TRecordingHelp help_;
  ModalDriver driver_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// ---- the form class and the window's object

TEST_F(FormLanguageTest, AStatementReadsAndSetsControlsThroughTheirMembers) {
  // Queued in advance for the message that DeclareFormClass shows about '2x'. The answer must be
  // waiting before the message opens, since nothing else would close it.
  driver_.AnswerMessage(platform::ui::IdOk);
  LoadThreeLabels();
  ASSERT_EQ(window_->MaskControls().size(), 3u);
  // The window's base class has to be in the host before the form's class; the tests that declare
  // a form class keep this order.
  DeclareDataWindowBaseClass(*host_);
  EXPECT_GT(language_->DeclareFormClass(*host_), 0);
  ASSERT_EQ(driver_.Records().size(), 1u) << "one message, for the element without an identifier";
  EXPECT_TRUE(driver_.Records().front().Text.startsWith(
      "Im Formular 'Kunden' kann das Formularelement '2x' nicht registriert werden"));

  // Two records for three controls: '2x' is left out, so 'Drei' is record 1 although its control
  // is at position 2. The statement below shows that the member still reaches the right control.
  const std::vector<THostMemberRecord> records = FormMemberRecords(window_->CollectFormMembers());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Name, "Drei");
  EXPECT_EQ(records[1].ResultType, "Label");
  EXPECT_EQ(records[1].Description, "Zugriff auf das Steuerelement Drei");

  language_->RegisterEasyObject(*scripting_);
  ASSERT_NE(language_->Handle(), 0);
  // Gives the module its table handles before a statement runs in it.
  expressions_->PrepareModuleTables();
  // Passing the window's handle makes the window the object the bare names belong to: Eins and
  // Drei are looked up as its members. 'eins' + '!' must then arrive in the third label and leave
  // the other two alone.
  host_->ExecuteStatements(language_->Handle(), u"Drei.Text := Eins.Text + '!'", &window_->Module());
  EXPECT_EQ(Label("Drei").Caption(), "eins!") << "the third member reaches the third control";
  EXPECT_EQ(Label("2x").Caption(), "zwei");
  EXPECT_EQ(Label("Eins").Caption(), "eins");
}

// A compiled program holds the window in a variable of the form's class and
// reaches the controls through its members.
TEST_F(FormLanguageTest, ACompiledProgramReachesControlsThroughTheFormClass) {
  driver_.AnswerMessage(platform::ui::IdOk);
  LoadThreeLabels();
  DeclareDataWindowBaseClass(*host_);
  ASSERT_GT(language_->DeclareFormClass(*host_), 0);
  language_->RegisterEasyObject(*scripting_);
  // A small host class whose one member, Fenster, hands the window to the program. Its result type
  // is the form's class, so the compiler can accept the assignment to f and resolve f.Drei and
  // f.Eins.
  THostMemberRecord member;
  member.Number = 1;
  member.Name = "Fenster";
  member.ResultType = "KundenFormular";
  member.Flags = 1; // a property
  // The span has a fixed extent, so the buffer must hold exactly that many bytes.
  std::vector<uint8_t> record(kHostMemberRecordSize);
  WriteHostMemberRecord(member, std::span<uint8_t, kHostMemberRecordSize>(record.data(), kHostMemberRecordSize));
  host_->RegisterEasyClass(":Probe", "", record);
  host_->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    // Command carries the member number given in the record above. The object is returned as its
    // handle in the result slot of the stack.
    if (Command == 1)
      Stack[0].SetInt64(language_->Handle());
  });
  const std::string source = dir_.File("formular.mod");
  {
    // The enclosing block closes the stream, so the whole text is on disk before the module is
    // compiled. Binary mode keeps the line ends as written.
    std::ofstream file(source, std::ios::binary);
    file << "vardef f: KundenFormular\nf := Fenster\nf.Drei.Text := f.Eins.Text + '?'\n"
            "f.Eins.Width := 77\n";
  }
  // Drops modules the host may already hold, so the program is built from this source alone.
  host_->ClearModules();
  host_->AddModule("Kunden", "", source);
  host_->CompileProgram(dir_.File("app.prg"));
  host_->LoadProgram(dir_.File("app.prg"));
  TNvxEasyModule program;
  program.Scripting = host_.get();
  // The same path as given to AddModule; it ties this module object to the code just compiled and
  // loaded.
  program.FileName = source;
  program.PrimaryTable = window_->Table();
  program.TableHandles = {window_->Table()->CursorHandle()};
  program.RunProcedure(1, dir_.File("formular.txt"), false);
  EXPECT_EQ(Label("Drei").Caption(), "eins?");
  // A number set through a member reaches the widget unscaled: 77 in the program is a width of 77.
  EXPECT_EQ(Label("Eins").width(), 77);
  EXPECT_EQ(Label("2x").Caption(), "zwei");
  (void)host_->UnregisterEasyClass(":Probe");
}

// Follows the window's object through two shows, a close and a further show. Registering twice
// must not create a second object, while closing must clear the handles of the window and of its
// controls.
TEST_F(FormLanguageTest, ASecondShowKeepsTheHandleAndClosingUnregistersEveryObject) {
  driver_.AnswerMessage(platform::ui::IdOk);
  LoadThreeLabels();
  DeclareDataWindowBaseClass(*host_);
  ASSERT_GT(language_->DeclareFormClass(*host_), 0);
  language_->RegisterEasyObject(*scripting_);
  const int32_t handle = language_->Handle();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(window_->ObjectHandle, handle);
  language_->RegisterEasyObject(*scripting_);
  EXPECT_EQ(language_->Handle(), handle) << "a second show keeps the handle";
  for (ILmxMaskControl* control : window_->MaskControls())
    EXPECT_NE(control->GetEasyObject(), 0) << control->GetLmxName();

  // One read of a member by its number, with the result code and the control expected in the
  // output.
  struct TCall {
    uint16_t Index;
    int16_t Result; // 0 or below
    int64_t Object; // the control reached, -1 none
  };
  const auto& controls = window_->MaskControls();
  // Member numbers are 1500 plus the control's position, and '2x' counts although it has no
  // member: 1502 reaches controls[2], which is Drei. 1503 lies one past the last control and 1499
  // one below the first, so both answer -1.
  for (const TCall& call : {TCall{1500, 0, controls[0]->GetEasyObject()}, TCall{1502, 0, controls[2]->GetEasyObject()},
                            TCall{1503, -1, -1}, TCall{1499, -1, -1}}) {
    SCOPED_TRACE(call.Index);
    int16_t result = 0;
    controls::TLmxMemberCall record;
    language_->EasyCommand(controls::kLmxRead, call.Index, result, record);
    EXPECT_EQ(result, call.Result);
    // The output is looked at only where a control is reached; std::get would throw if it held
    // something other than a handle.
    if (call.Object >= 0) {
      EXPECT_EQ(std::get<int64_t>(record.Output), call.Object);
    }
  }
  // Starts at a value the call is not expected to give, so a result left unset would not pass for
  // 0.
  int16_t result = -9;
  controls::TLmxMemberCall query;
  // Reading number 0 fetches the text of the last failure and clears it. It has to follow the two
  // failing reads above, which leave that text behind.
  language_->EasyCommand(controls::kLmxRead, 0, result, query);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::get<std::u16string>(query.Output).empty()) << "the last failure's text";
  EXPECT_TRUE(language_->LastError().empty()) << "handed over once";

  language_->UnregisterEasyObject();
  EXPECT_EQ(window_->ObjectHandle, 0);
  for (ILmxMaskControl* control : window_->MaskControls())
    EXPECT_EQ(control->GetEasyObject(), 0) << control->GetLmxName();
  language_->RegisterEasyObject(*scripting_);
  EXPECT_GT(language_->Handle(), 0) << "shown again after closing: a new object";
}

// Declares the same form class twice. Success returns a number above 0, a refusal returns 0 and
// shows the reason in a message.
TEST_F(FormLanguageTest, AFormClassThatCannotBeRegisteredIsReported) {
  LoadThreeLabels();
  DeclareDataWindowBaseClass(*host_);
  // Both declarations first complain about '2x', and the second then also reports the refusal, so
  // three answers are needed and the refusal is record 2.
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerMessage(platform::ui::IdOk);
  ASSERT_GT(language_->DeclareFormClass(*host_), 0);
  // A class of that name exists already: the host refuses the second one.
  EXPECT_EQ(language_->DeclareFormClass(*host_), 0);
  ASSERT_EQ(driver.Records().size(), 3u) << "the invalid name twice, then the refusal";
  EXPECT_EQ(driver.Records()[2].Caption, "Fehler");
  EXPECT_TRUE(driver.Records()[2].Text.startsWith("Formularklasse kann nicht registriert werden. "))
      << driver.Records()[2].Text.toStdString();
  EXPECT_TRUE(driver.Records()[2].Text.endsWith(u'.'));
}

// ---- formula labels

TEST_F(FormLanguageTest, FormulaLabelsShowTheirValueOrTheLanguagesErrorText) {
  LoadForm([](TLmxMask&) {});
  ModalDriver driver;
  expressions_->PrepareModuleTables();
  // A label outside the form, handed to the refresh directly; a formula label needs no place in a
  // window to be computed.
  controls::TLmxFormulaLabel label;
  struct TCase {
    const char* Formula;
    int16_t ValueKind; // 1 a text, else a number
    uint8_t Decimals;
    const char* Caption;
  };
  // Numbers are formatted with the given decimals and a decimal comma, so 7 / 2 with two decimals
  // gives 3,50. The name read by $Name comes from the record the window stands on, and a failing
  // formula puts the error's text where the value would be.
  const TCase cases[] = {
      {"", 1, 1, ""},
      {"\"a\" + \"b\"", 1, 1, "ab"},
      {"7 / 2", 6, 2, "3,50"},
      {"$Name", 1, 1, "Müller"},
      {"1 / 0", 6, 2, "Division durch 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    label.SetFormula(c.Formula);
    // Decimals are set for number formulas only; the value in the text rows is not used.
    if (c.ValueKind != 1)
      label.SetDecNum(c.Decimals);
    expressions_->RefreshFormulaLabel(label);
    EXPECT_EQ(label.Caption(), QString::fromUtf8(c.Caption));
  }
  EXPECT_EQ(driver.Records().size(), 0u) << "a formula's error shows in the label only";
}

// Checks that moving the table is enough: the test never asks for a refresh itself.
TEST_F(FormLanguageTest, AMoveToAnotherRecordRefreshesTheFormsFormulaLabels) {
  LoadForm([](TLmxMask& Form) {
    auto formula = std::make_unique<TLmxExpressionElement>();
    formula->Name = "NameGross";
    formula->FormulaKind = 1;
    formula->Formula = "$Name + \"!\"";
    formula->Top = 3000;
    formula->Bottom = 3240;
    formula->Right = 1500;
    Form.Pages.front()->Elements.push_back(std::move(formula));
  });
  auto* label = dynamic_cast<controls::TLmxFormulaLabel*>(window_->FindControlByName("NameGross"));
  ASSERT_NE(label, nullptr);
  int prepared = 0;
  // Installed after the form has been loaded, so refreshes made while loading are not counted.
  expressions_->OnPrepareModule = [&](TNvxEasyModule& Module) {
    EXPECT_EQ(&Module, &window_->Module());
    ++prepared;
  };
  // Each move refreshes the labels through the window's record link.
  std::vector<std::string> names;
  auto& table = *window_->Table();
  // The first pass goes to the first record, the second to the one after it. Two moves must give
  // two refreshes, which is the count expected below.
  for (const bool first : {true, false}) {
    first ? table.First() : table.Next();
    ASSERT_FALSE(table.Eof());
    names.push_back(table.FieldByName("Name").AsString());
    // The field gives text in the ANSI code page while the caption is Unicode, so the expected
    // text is widened before comparing.
    EXPECT_EQ(label->Caption().toStdU16String(), NvxAnsiToWide(names.back() + "!"));
  }
  // Guards the test itself: with equal names a label that was never refreshed would pass as well.
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(prepared, 2) << "once per refresh";
}

TEST_F(FormLanguageTest, AGridsFormulaColumnIsComputedForEveryRowsOwnRecord) {
  LoadForm([](TLmxMask& Form) {
    auto grid = std::make_unique<TLmxConnectionField>();
    grid->Name = "Liste";
    grid->TableName = "#";
    grid->Top = 3000;
    grid->Right = 6000;
    grid->Bottom = 5000;
    // The grid's sub-form has two pages: the first holds the headers, the second the fields. Both
    // are filled in the same order, so a header and its column share an index.
    auto headers = std::make_unique<TLmxMaskPage>();
    auto columns = std::make_unique<TLmxMaskPage>();
    for (const char* caption : {"Name", "Gruss"}) {
      auto header = std::make_unique<TLmxLabelElement>();
      header->Name = std::string("Kopf") + caption;
      header->Caption = caption;
      header->Right = 1400;
      headers->AddElement(std::move(header));
    }
    auto name = std::make_unique<TLmxInputField>();
    name->Name = "ListeName";
    name->ColumnName = "Name";
    columns->AddElement(std::move(name));
    auto formula = std::make_unique<TLmxExpressionElement>();
    formula->Name = "Gruss";
    formula->FormulaKind = 1;
    formula->Formula = "$Name + \"!\"";
    columns->AddElement(std::move(formula));
    // The pages are found by position, so any existing ones are removed before the headers go in
    // first and the columns second.
    grid->SubForm()->ClearPages();
    grid->SubForm()->AddPage(std::move(headers));
    grid->SubForm()->AddPage(std::move(columns));
    Form.Pages.front()->Elements.push_back(std::move(grid));
  });
  auto* grid = dynamic_cast<controls::TLmxDataGrid*>(window_->FindControlByName("Liste"));
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->Model().columnCount(), 2);
  // Column 1 must be column 0 of the same row with '!' added. The comparison after the loop rules
  // out that all rows were computed from one record, since then their texts would be equal.
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(grid->Model().index(row, 1).data().toString(), grid->Model().index(row, 0).data().toString() + u'!')
        << row;
  EXPECT_NE(grid->Model().index(0, 1).data(), grid->Model().index(1, 1).data());
  // Computing other rows' formulas must not move the record that the window itself shows.
  EXPECT_EQ(window_->Table()->RecNo(), 1) << "the window's record stays";
}

// ---- the module's tables

std::unique_ptr<nvx::dataset::TNvxTable> SampleTable(const char* Name, bool Open) {
  // A further table object over the sample database, owned by the caller. With Open false it stays
  // closed, which lets a test see whether the code under test opens it.
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName(Name);
  if (Open)
    table->Open();
  return table;
}

TEST_F(FormLanguageTest, TheModuleSeesTheWindowsRecordThenLinkedThenOtherProjectTables) {
  LoadForm([](TLmxMask&) {});
  auto& kunden = *window_->Table();
  // A second cursor on the window's own table. Its handle must not turn up in either case, because
  // a table of that name is already there.
  const auto otherKunden = SampleTable("Kunden", true);
  // Left closed on purpose: preparing the module must open a linked table before its handle can be
  // listed.
  const auto linked = SampleTable("Rechnungen", false);
  const auto projectRechnungen = SampleTable("Rechnungen", true);
  struct TCase {
    const char* Name;
    std::vector<nvx::dataset::TNvxTable*> Linked;
    std::vector<int16_t> Expected; // filled below: the handles in order
  };
  std::vector<TCase> cases = {{"no linked table", {}, {}}, {"a linked table", {linked.get()}, {}}};
  expressions_->ProjectTables = {otherKunden.get(), projectRechnungen.get()};
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Closed again for each case, so the check for Active proves that the preparation opened it.
    kunden.Close();
    expressions_->LinkedTables = c.Linked;
    expressions_->PrepareModuleTables();
    EXPECT_TRUE(kunden.Active()) << "opened for the module";
    // Filled in only now because the handles belong to opened tables. Without a link the list is
    // Kunden and the project's Rechnungen; with one, the linked Rechnungen takes that place and
    // the project's is dropped.
    c.Expected = {kunden.CursorHandle(), c.Linked.empty() ? projectRechnungen->CursorHandle() : linked->CursorHandle()};
    EXPECT_EQ(window_->Module().TableHandles, c.Expected)
        << "a project table is added only when no table of its name is there already";
  }
  // The module reads the record the window shows.
  kunden.First();
  for (int step = 0; step < 3; ++step)
    kunden.Next();
  expressions_->PrepareModuleTables();
  TNvxVariant value;
  expressions_->Evaluate("$Name", value);
  EXPECT_EQ(value.Text(), NvxAnsiToWide(kunden.FieldByName("Name").AsString()));
  kunden.Edit();
  kunden.FieldByName("Name").SetAsString("Neuer Name");
  // Prepared again after the edit, so that the module reads the record with its changed, unposted
  // field.
  expressions_->PrepareModuleTables();
  expressions_->Evaluate("$Name", value);
  EXPECT_EQ(value.Text(), u"Neuer Name") << "with the changes not yet posted";
  kunden.Cancel();
  // value still holds 'Neuer Name' from the evaluation before, so an empty text has to overwrite
  // it rather than leave it alone.
  expressions_->Evaluate("", value);
  EXPECT_EQ(value.Kind(), kNvxVarString);
  EXPECT_TRUE(value.Text().empty()) << "an empty text is the empty string";
}

// ---- enable conditions

TEST_F(FormLanguageTest, EnableConditionsDecideAndAFailingOneCountsAsMet) {
  LoadForm([](TLmxMask&) {});
  controls::TLmxDBEdit* edit = EditOf("Name");
  ASSERT_NE(edit, nullptr);
  struct TCase {
    const char* Name;
    std::string Condition;
    std::string AutoEntry;
    bool NewOnly;
    bool Append;
    bool Enabled;
    bool Dialog; // the expression error dialog opens
  };
  // The rows show which setting wins. An automatic entry disables the edit although 1 = 1 is met.
  // With NewOnly the mode decides and the condition does not: appending enables the edit although
  // 1 = 2 is not met. A condition that fails to compile enables it and opens the dialog.
  const TCase cases[] = {
      {"met", "1 = 1", "", false, false, true, false},
      {"not met", "1 = 2", "", false, false, false, false},
      {"names a field, met", "$Name = \"Müller\"", "", false, false, true, false},
      {"names a field, not met", "$Name = \"Meier\"", "", false, false, false, false},
      {"syntax error", "1 = (", "", false, false, true, true},
      {"automatic entry", "1 = 1", "Heute()", false, false, false, false},
      {"new records only, browsing", "", "", true, false, false, false},
      {"new records only, appending", "1 = 2", "", true, true, true, false},
      {"none", "", "", false, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    TErrorDialogAnswer answer;
    if (c.Dialog)
      answer.Queue(driver);
    hints_.clear();
    // Starts from the opposite of the expected state, so a case passes only if the edit was really
    // switched.
    edit->SetLmxEnabled(!c.Enabled);
    // Conditions are kept in the ANSI code page, the test's literals are UTF-8. Without the
    // conversion 'Müller' would not match the field's text.
    edit->SetEnableCondition(NvxUtf8ToAnsi(c.Condition));
    edit->SetAutoEntry(c.AutoEntry);
    edit->SetEnableNewOnly(c.NewOnly);
    // Setting the modes makes the window work out the enabled state again, so it has to come after
    // all three settings.
    window_->SetModes(false, c.Append);
    EXPECT_EQ(edit->GetLmxEnabled(), c.Enabled);
    EXPECT_EQ(driver.Records().size(), c.Dialog ? 1u : 0u);
    EXPECT_EQ(driver.Unanswered(), 0);
    EXPECT_EQ(hints_.size(), c.Dialog ? 1u : 0u) << "a failure also goes to the hints";
    if (c.Dialog) {
      EXPECT_TRUE(driver.Records().front().Caption.startsWith("Fehler im Audruck"));
      const QString named = QString::fromStdString(edit->GetLmxName()) + ".Aktivierungsbedingung";
      EXPECT_EQ(answer.Element, named) << "the control and the property";
      EXPECT_FALSE(answer.Reason.isEmpty());
      EXPECT_TRUE(answer.Topic.startsWith("ctxErr")) << answer.Topic.toStdString();
      ASSERT_FALSE(help_.Topics.empty());
      EXPECT_EQ(help_.Topics.back(), answer.Topic) << "the help goes through the frame's router";
      ASSERT_FALSE(hints_.empty());
      EXPECT_TRUE(hints_.front().startsWith(named + ": ")) << hints_.front().toStdString();
    }
  }
}

TEST_F(FormLanguageTest, APageWhoseConditionIsNotMetCannotBeShown) {
  LoadForm([](TLmxMask& Form) {
    for (const char* condition : {"1 = 2", "1 = ("}) {
      auto page = std::make_unique<TLmxMaskPage>();
      // Index 4 is the last character of both conditions: '2' in '1 = 2' names the locked page,
      // '(' in '1 = (' the one whose condition does not compile.
      page->Name = condition[4] == '2' ? "Gesperrt" : "Kaputt";
      page->EnableCondition = condition;
      Form.Pages.push_back(std::move(page));
    }
  });
  // Supplied in place of a dialog made on demand. The address recorded by the answer must be this
  // object's.
  shell::dialogs::TLmxKavoExpressionErrorDialog application;
  expressions_->ErrorDialog = &application;
  TErrorDialogAnswer answer;
  answer.Queue(driver_);
  expressions_->ApplyControlsEnabled();
  EXPECT_EQ(answer.Shown, &application) << "the application's dialog serves";
  QTabWidget* pages = window_->PageControl();
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(pages->isTabEnabled(0));
  EXPECT_FALSE(pages->isTabEnabled(1));
  EXPECT_TRUE(pages->isTabEnabled(2)) << "a failing condition counts as met";
  EXPECT_EQ(answer.Element, "Kaputt.Aktivierungsbedingung");
  // Pages count from 1 here and tabs from 0, so page 2 is the locked tab 1. The request is turned
  // down and page 1 remains.
  EXPECT_EQ(window_->ShowPage(2, pages), 1);
}

// ---- the validity condition

TEST_F(FormLanguageTest, ANonCompilingValidityConditionKeepsTheOldOne) {
  LoadForm([](TLmxMask& Form) { Form.ValidityCondition = "1 = 1"; });
  EXPECT_EQ(expressions_->Texts().ValidityCondition, "1 = 1") << "taken from the form";
  EXPECT_TRUE(expressions_->SetValidityCondition("$Name <> \"\""));
  EXPECT_EQ(expressions_->Texts().ValidityCondition, "$Name <> \"\"");
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  // The text is compiled before it is stored. False means it was refused, and the previous
  // condition stays in force.
  EXPECT_FALSE(expressions_->SetValidityCondition("$Name = ("));
  EXPECT_EQ(expressions_->Texts().ValidityCondition, "$Name <> \"\"") << "the old one stays";
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_TRUE(driver.Records().front().Caption.startsWith("Fehler im Audruck"))
      << "the expression error dialog, not a plain message: " << driver.Records().front().Caption.toStdString();
  // Empty text is accepted without complaint and removes the condition.
  EXPECT_TRUE(expressions_->SetValidityCondition(""));
  EXPECT_TRUE(expressions_->Texts().ValidityCondition.empty());

  TLmxMask stored;
  // The message is kept apart from the condition: it is stored in the form even though the
  // condition is now empty.
  expressions_->SetValidityErrorMessage("Kein Name");
  expressions_->StoreFormTexts(stored);
  EXPECT_EQ(stored.ValidityErrorMessage, "Kein Name");
  EXPECT_TRUE(stored.ValidityCondition.empty());
}

TEST_F(FormLanguageTest, EveryPostOfTheWindowsTableIsCheckedAlsoOneMadeByScrolling) {
  LoadForm([](TLmxMask&) {});
  // '1 = 2' compiles and is therefore accepted; that it is not met shows only when a record is
  // posted.
  ASSERT_TRUE(expressions_->SetValidityCondition("1 = 2"));
  auto& table = *window_->Table();
  table.First();
  const std::string before = table.FieldByName("Name").AsString();
  struct TCase {
    const char* Name;
    std::function<void()> Post;
  };
  const TCase cases[] = {
      {"post", [&] { table.Post(); }},
      {"scrolling", [&] { table.Next(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    table.Edit();
    table.FieldByName("Name").SetAsString("Anders");
    EXPECT_THROW(c.Post(), platform::EAbort) << "refused without a message of its own";
    EXPECT_EQ(driver.Records().size(), 1u) << "the condition's message";
    EXPECT_EQ(table.State(), platform::dataset::TDataSetState::dsEdit) << "the edit stays";
    // The refused post leaves the table in edit state; cancelling gives the next case an unchanged
    // record to start from.
    table.Cancel();
  }
  // A table opened afresh reads what was stored, not the edit buffer of the window's table. It
  // stands on its first record, the one edited above.
  const auto reader = SampleTable("Kunden", true);
  EXPECT_EQ(reader->FieldByName("Name").AsString(), before) << "nothing reached the table";

  ASSERT_TRUE(expressions_->SetValidityCondition("1 = 1"));
  table.Edit();
  table.FieldByName("Name").SetAsString("Anders");
  table.Next();
  const auto after = SampleTable("Kunden", true);
  EXPECT_EQ(after->FieldByName("Name").AsString(), "Anders") << "a met condition lets the post through";
}

TEST_F(FormLanguageTest, TheCheckBeforeAPostRefusesARecordThatFailsTheCondition) {
  LoadForm([](TLmxMask&) {});
  struct TCase {
    const char* Name;
    std::string Condition;
    std::string Message;
    bool Posts;
    const char* Shown; // the message shown; empty: none
    bool Dialog;       // the expression error dialog opens
  };
  // Without a message of its own the form builds one from the condition's text. '1 / 0 = 1'
  // compiles but fails when run, and that refuses the post, unlike an enable condition, where a
  // failure counts as met.
  const TCase cases[] = {
      {"met", "1 = 1", "", true, "", false},
      {"not met", "1 = 2", "", false, "Die Eingabe muss die Bedingung \"1 = 2\" erfüllen", false},
      {"not met, own message", "1 = 2", "Nur Meier", false, "Nur Meier", false},
      {"fails to run", "1 / 0 = 1", "", false, "", true},
      {"none", "", "", true, "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    TErrorDialogAnswer answer;
    if (c.Dialog)
      answer.Queue(driver);
    else
      driver.AnswerMessage(platform::ui::IdOk);
    ASSERT_TRUE(expressions_->SetValidityCondition(c.Condition));
    expressions_->SetValidityErrorMessage(c.Message);
    EXPECT_EQ(expressions_->CheckBeforePost(), c.Posts) << "a condition that fails to run refuses the post";
    // The conditional operator binds more loosely than ||, so this reads: one record if a message
    // or the dialog is expected, otherwise none.
    EXPECT_EQ(driver.Records().size(), *c.Shown != '\0' || c.Dialog ? 1u : 0u);
    if (*c.Shown != '\0' && !driver.Records().empty()) {
      EXPECT_EQ(driver.Records().front().Caption, "Information");
      EXPECT_EQ(driver.Records().front().Text, QString::fromUtf8(c.Shown));
    }
    if (c.Dialog) {
      // For the form's own condition the fixed word 'Formular' stands where a control's name would
      // be.
      EXPECT_EQ(answer.Element, "Formular.Gültigkeitsbedingung");
    }
  }
}

// ---- the inspector's answers for the form

TEST_F(FormLanguageTest, TheInspectorAnswersForTheForm) {
  LoadForm([](TLmxMask& Form) { Form.OnOpen = "OnOpenAlt"; });
  // Stands in for the form's list of procedures. The same two names must come back for the
  // properties marked Listed, and an empty list for the others.
  inspector_->OnGetActionList = [](QStringList& List) { List = {"FormOnOpen", "Pruefe"}; };
  struct TCase {
    const char* Name;
    const char* Display;
    controls::TLmxButtonType Button;
    bool Listed; // the procedures as values
  };
  using enum controls::TLmxButtonType;
  const TCase cases[] = {
      {"Color", "Farbe", Dialog, false},
      {"Width", "Breite", None, false},
      {"Height", "Höhe", None, false},
      {"TablePage", "TabellarischeSicht", None, false},
      {"ValidityCondition", "Gültigkeitsbedingung", DropDown, true},
      {"ValidityErrorMessage", "Ungültigkeitsmeldung", None, false},
      {"EasyOnOpen", "BeimÖffnen", DropDown, true},
      {"EasyOnClose", "BeimSchließen", DropDown, true},
      {"EasyOnEnter", "BeimBetreten", DropDown, true},
      {"EasyOnExit", "BeimVerlassen", DropDown, true},
      {"EasyAfterExit", "NachVerlassen", DropDown, true},
  };
  // Collected in table order and compared with the published list as a whole, so a missing,
  // additional or moved property fails the test.
  std::vector<QString> names;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = QString::fromUtf8(c.Name);
    names.push_back(name);
    QString display;
    inspector_->GetName(name, display);
    EXPECT_EQ(display, QString::fromUtf8(c.Display));
    EXPECT_EQ(inspector_->GetButtonType(name), c.Button);
    EXPECT_EQ(inspector_->GetValuesList(name), c.Listed ? QStringList({"FormOnOpen", "Pruefe"}) : QStringList());
    EXPECT_TRUE(inspector_->Filter(name));
    EXPECT_FALSE(inspector_->GetReadOnly(name));
    // This flag and callDefault below start at the opposite of the expected answer, and value
    // starts with a marker: the first two must be set by the inspector, the last must be left
    // alone.
    bool enabled = true;
    inspector_->GetEnableExternalEditor(name, enabled);
    EXPECT_FALSE(enabled) << "no editor button";
    bool callDefault = false;
    EXPECT_FALSE(inspector_->CallEditor(name, callDefault));
    EXPECT_TRUE(callDefault);
    QString value = "unverändert";
    inspector_->GetValue(name, value);
    EXPECT_EQ(value, "unverändert");
  }
  EXPECT_EQ(inspector_->PublishedProperties(), names);
  // Properties the form does not publish are filtered out and keep their own name for display.
  // 'OnOpen' is among them, since the property is called 'EasyOnOpen'.
  for (const char* other : {"Caption", "Font", "Name", "OnOpen"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(inspector_->Filter(other));
    QString display;
    inspector_->GetName(other, display);
    EXPECT_EQ(display, other);
  }
  EXPECT_EQ(inspector_->GetPropertyText("EasyOnOpen"), "OnOpenAlt");
  struct TText {
    const char* Name;
    const char* Text;
    bool Taken;
    const char* Read; // the text read back
  };
  // The rows run in order on the same window. A refused text leaves the value as it was: Height
  // stays 300 after 'x' and TablePage stays 1 after '2'. A property that is not published takes
  // nothing and reads as empty.
  for (const TText& t : {TText{"Width", "500", true, "500"}, TText{"Height", "x", false, "300"},
                         TText{"Height", "300", true, "300"}, TText{"Color", "255", true, "255"},
                         TText{"ValidityErrorMessage", "Fehlt", true, "Fehlt"}, TText{"TablePage", "2", false, "1"},
                         TText{"Caption", "Kunden", false, ""}}) {
    SCOPED_TRACE(std::string(t.Name) + " " + t.Text);
    // Gives the refused text a known height to read back.
    if (std::string(t.Name) == "Height" && !t.Taken)
      window_->resize(window_->width(), 300);
    EXPECT_EQ(inspector_->SetPropertyText(t.Name, t.Text), t.Taken);
    EXPECT_EQ(inspector_->GetPropertyText(t.Name), t.Read);
  }
  EXPECT_FALSE(inspector_->SetValue("Width", "<Neues Makro>")) << "not one of the six";
  // False tells the inspector to store the value itself; true, as in the macro and formula tests
  // below, means the request was dealt with here.
  EXPECT_FALSE(inspector_->SetValue("EasyOnOpen", "Pruefe")) << "stored by the inspector itself";
}

TEST_F(FormLanguageTest, ANewMacroIsNamedAfterThePropertyAndCheckedBeforeItIsKept) {
  LoadForm([](TLmxMask& Form) {
    Form.OnOpen.clear();
    // A text to fall back on, so that a refused macro name can be seen to leave the old entry in
    // place.
    Form.OnClose = "1";
    Form.OnAfterLeave.clear();
  });
  // The form's module as the new procedure left it.
  const std::string source = dir_.File("kunden.mod");
  {
    // The source defines FormOnOpen, so that name compiles when the inspector checks it.
    std::ofstream file(source, std::ios::binary);
    file << "procedure FormOnOpen\nvardef i: Integer\ni := 1\nendproc\n";
  }
  host_->ClearModules();
  host_->AddModule("Kunden", "", source);
  host_->CompileProgram(dir_.File("app.prg"));
  host_->LoadProgram(dir_.File("app.prg"));
  // Ties the window's module to the source just compiled, so the new name is checked against its
  // procedures.
  window_->Module().FileName = source;
  struct TCase {
    const char* Property;
    const char* Offered; // the name OnNewAction is given
    const char* Made;    // the name OnNewAction gives back; null: the one offered
    const char* Kept;    // the property afterwards
  };
  // The offered name is the property's with 'Easy' replaced by 'Form'. What comes back is kept if
  // it compiles; otherwise the old text stays, which is empty for EasyAfterExit and '1' for
  // EasyOnClose. An empty name leaves EasyOnEnter empty.
  const TCase cases[] = {
      {"EasyOnOpen", "FormOnOpen", nullptr, "FormOnOpen"},
      {"EasyOnEnter", "FormOnEnter", "", ""},
      {"EasyAfterExit", "FormAfterExit", "x := 1 +", ""},
      {"EasyOnClose", "FormOnClose", "(", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Property);
    ModalDriver driver;
    TErrorDialogAnswer answer;
    answer.Queue(driver);
    driver.AnswerMessage(platform::ui::IdOk);
    QString offered;
    // The name is passed by reference: the handler sees the proposal and may overwrite it. A null
    // Made leaves the proposal as it is.
    inspector_->OnNewAction = [&](QString& Name) {
      offered = Name;
      if (c.Made != nullptr)
        Name = QString::fromUtf8(c.Made);
    };
    // True also when the name is then refused; it says that the request was handled, not that a
    // macro was stored.
    EXPECT_TRUE(inspector_->SetValue(c.Property, "<Neues Makro>"));
    EXPECT_EQ(offered, QString::fromUtf8(c.Offered));
    EXPECT_EQ(inspector_->GetPropertyText(c.Property), QString::fromUtf8(c.Kept));
  }
}

TEST_F(FormLanguageTest, TheFormulaAssistantEditsTheValidityCondition) {
  LoadForm([](TLmxMask& Form) { Form.ValidityCondition = "1 = 1"; });
  shell::dialogs::TLmxExpressionDialog builder;
  // Put first in the list so that the window's table is at index 1. The check on CurrentTable then
  // shows that the table was looked up and not merely left at the first entry.
  nvx::dataset::TNvxTable other;
  builder.TableList = {&other, window_->Table()};
  inspector_->ExpressionDialog = &builder;
  struct TCase {
    const char* Name;
    const char* Typed;
    bool Confirm;
    const char* Kept;
  };
  // The second row expects the text kept by the first, so the order matters: cancelling must leave
  // the confirmed condition and not the typed '2 = 2'.
  const TCase cases[] = {
      {"confirmed", "$Ort = \"Köln\"", true, "$Ort = \"Köln\""},
      {"cancelled", "2 = 2", false, "$Ort = \"Köln\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    QString shown;
    int table = -1;
    driver.AnswerDialog([&](QDialog& Dialog) {
      // Read before anything is typed, to catch what the builder was opened with.
      shown = builder.GetFormula();
      table = builder.CurrentTable;
      builder.SetFormula(QString::fromUtf8(c.Typed));
      if (!c.Confirm)
        return static_cast<int>(QDialog::Rejected);
      // Goes through the dialog's own accept, and the result is then taken from the dialog rather
      // than assumed.
      Dialog.accept();
      return Dialog.result();
    });
    // Has to be read before the call, which may replace the condition.
    const QString before = inspector_->GetPropertyText("ValidityCondition");
    EXPECT_TRUE(inspector_->SetValue("ValidityCondition", "<Formel-Assistent>"));
    EXPECT_EQ(shown, before) << "the builder starts from the present text";
    EXPECT_EQ(table, 1) << "on the window's table";
    EXPECT_EQ(inspector_->GetPropertyText("ValidityCondition"), QString::fromUtf8(c.Kept));
  }
}

} // namespace
} // namespace nvx::forms
