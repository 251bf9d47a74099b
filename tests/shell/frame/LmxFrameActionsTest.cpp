// The frame's actions offscreen over a copy of the sample project, dialogs
// scripted: save and save all, the about box, new projects, the recently-used
// menu, opening another project, compiling, and the job window the frame
// opens as its own editor.
#include "shell/frame/LmxFrameActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/frame/NvxEng.h"
#include "controls/core/LmxMaskControl.h"
#include "designers/datamodel/LmxDataModelFrm.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/surface/DesignSurface.h"
#include "forms/window/LmxDataWnd.h"
#include "designers/reporteditor/LmxReportFrm.h"
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "shell/frame/LmxDesignerSourceEditor.h"
#include "shell/frame/LmxFrameEditors.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameNewProject.h"
#include "shell/frame/LmxJobFrm.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frameactionstest {
namespace {

namespace fs = std::filesystem;
using platform::ui::IdCancel;
using platform::ui::IdNo;

std::string ActionRecords(const platform::ui::ModalDriver& Driver) { return frametest::DialogRecordsText(Driver); }

class FrameActionsTest : public ::testing::Test {
protected:
  FrameActionsTest()
      : artefacts_(fs::current_path()), home_(dir_.File("config")) {}

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false;
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
  }

  std::string Folder() const { return dir_.File("Beispiel"); }
  std::string ProjectFile() const { return NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName); }
  bool Open() { return frame_->OpenProject(ProjectFile(), std::string(), 0); }
  TLmxFrameActions& Actions() const { return frame_->Actions(); }
  QAction& Action(const char* Name) const {
    QAction* action = Actions().Action(Name);
    EXPECT_NE(action, nullptr) << Name;
    return *action;
  }

  // The project file aged by an hour: a write shows in its time.
  fs::file_time_type AgeProjectFile() const {
    const fs::path file = NvxAnsiToUtf8(ProjectFile());
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    return fs::last_write_time(file);
  }
  fs::file_time_type ProjectFileTime() const { return fs::last_write_time(NvxAnsiToUtf8(ProjectFile())); }

  // A grab for a person to look at, in the test's build folder (an open
  // project makes its own folder the current one).
  void KeepGrab(QWidget& Widget, const char* Name) const {
    Widget.grab().save(QString::fromStdString((artefacts_ / Name).string()));
  }

  fs::path artefacts_;
  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  frametest::TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
};

// "Speichern" writes only what changed: nothing changed, nothing written.
TEST_F(FrameActionsTest, SaveWritesTheProjectOnlyWhenItChanged) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    const fs::file_time_type before = AgeProjectFile();
    frame_->ProjectWindow().SetModified(changed);
    Actions().Update();
    EXPECT_EQ(Action("ActFileSave").isEnabled(), changed);
    EXPECT_TRUE(Actions().SaveCurrent());
    EXPECT_EQ(ProjectFileTime() != before, changed);
    EXPECT_FALSE(frame_->ProjectWindow().Modified());
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

// In user mode "Alles Speichern" is off, and saving all leaves the project
// file alone even with changes marked.
TEST_F(FrameActionsTest, SaveAllInUserModeLeavesTheProjectFile) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  Actions().Update();
  EXPECT_TRUE(Action("ActFileSaveAll").isEnabled());
  frame_->SetUserMode(2);
  EXPECT_FALSE(Action("ActFileSaveAll").isEnabled());
  const std::string bytes = nvxtest::ReadText(NvxAnsiToUtf8(ProjectFile()));
  const fs::file_time_type before = AgeProjectFile();
  frame_->ProjectWindow().SetModified(true);
  EXPECT_TRUE(Actions().SaveAll());
  EXPECT_EQ(ProjectFileTime(), before);
  EXPECT_EQ(nvxtest::ReadText(NvxAnsiToUtf8(ProjectFile())), bytes);
}

// The about box: the project's name, version and revision in user mode, the
// program's own in design mode.
TEST_F(FrameActionsTest, TheAboutBoxShowsTheProjectsVersionInUserMode) {
  TLmxProject edited;
  edited.FileName = ProjectFile();
  edited.LoadFromFile();
  edited.Name = "Adressen";
  edited.Version = 203;
  edited.Revision = 7;
  edited.Authors = "Erika Muster";
  edited.SaveToFile();
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  struct TCase {
    uint8_t Level;
    const char* Caption;
    const char* Title;
    const char* Info;
  };
  for (const TCase& c : {TCase{0, "Über Norvex Studio", "Norvex Studio 4.27", ""},
                         TCase{1, "Über Adressen", "Adressen 2.3 Revision 7", "Autor(en): Erika Muster"}}) {
    SCOPED_TRACE(c.Level);
    if (c.Level != frame_->UserModeLevel()) frame_->SetUserMode(c.Level);
    QString title;
    QString info;
    driver_.AnswerDialog([&](QDialog& Dialog) {
      title = Dialog.findChild<QLabel*>("TitleLabel")->text();
      KeepGrab(Dialog, c.Level == 0 ? "frame-about-design.png" : "frame-about-user-mode.png");
      info = Dialog.findChild<QLabel*>("InfoLabel")->text();
      return static_cast<int>(QDialog::Accepted);
    });
    Action("ActHelpInfo").trigger();
    ASSERT_FALSE(driver_.Records().empty());
    EXPECT_EQ(driver_.Records().back().Caption, QString::fromUtf8(c.Caption));
    EXPECT_EQ(title.toStdString(), c.Title);
    EXPECT_EQ(info.toStdString(), c.Info);
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

// A new project: its file, and for a single-file database the ".nvxd" beside
// it, which the engine opens with the project.
TEST_F(FrameActionsTest, ANewProjectIsCreatedAndOpened) {
  struct TCase {
    const char* Name;
    std::function<void(TLmxDataBaseTypeDialog&)> Choose;
    const char* Location; // relative to the new project's folder
  };
  const std::vector<TCase> cases = {
      {"single file", [](TLmxDataBaseTypeDialog& Dialog) { Dialog.SingleFileButton->setChecked(true); }, "p.nvxd"},
      {"directory", [](TLmxDataBaseTypeDialog&) {}, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = fs::path(dir_.File("neu")) / c.Name;
    fs::create_directories(folder);
    driver_.AnswerDialog([&](QDialog& Dialog) {
      auto& choice = dynamic_cast<TLmxDataBaseTypeDialog&>(Dialog);
      EXPECT_TRUE(choice.DirectoryButton->isChecked()) << "the directory database at start";
      c.Choose(choice);
      KeepGrab(Dialog, "frame-new-project.png");
      return static_cast<int>(QDialog::Accepted);
    });
    driver_.AnswerSaveFile(QString::fromStdString((folder / "p").string()));
    Action("ActFileNewProject").trigger();
    EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
    EXPECT_TRUE(fs::is_regular_file(folder / "p.nvx"));
    EXPECT_EQ(fs::exists(folder / "p.nvxd"), std::string(c.Location) == "p.nvxd");
    ASSERT_TRUE(frame_->ProjectReady()) << ActionRecords(driver_);
    EXPECT_EQ(frame_->Project()->Name, "p");
    EXPECT_TRUE(frame_->ProjectDb().Connected());
    EXPECT_TRUE(fs::equivalent(fs::path(frame_->ProjectDb().Location()), folder / c.Location))
        << frame_->ProjectDb().Location();
  }
}

// Opening in design mode puts the project first in the recently-used menu,
// as "&1: path"; choosing an entry opens that project.
TEST_F(FrameActionsTest, TheRecentlyUsedMenuListsTheOpenedProject) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  const QList<QAction*> items = Actions().RecentMenu().actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.front()->text().toStdString(), "&1: " + NvxAnsiToUtf8(ProjectFile()));
  ASSERT_TRUE(frame_->CloseProject());
  items.front()->trigger();
  ASSERT_TRUE(frame_->ProjectReady());
  EXPECT_EQ(frame_->ProjectFileName(), ProjectFile());
}

// Opening another project closes the first with its save question; refusing
// it keeps the first project open.
TEST_F(FrameActionsTest, OpeningAnotherProjectAsksToSaveTheFirst) {
  std::string message;
  const std::string other = dir_.File("Zweites");
  ASSERT_TRUE(nvxsample::MakeSampleProject(other, false, message)) << message;
  const std::string otherFile = NvxUtf8ToAnsi(other + "/" + nvxsample::kProjectFileName);
  struct TCase {
    int Answer;
    bool Switched;
  };
  for (const TCase c : {TCase{IdCancel, false}, TCase{IdNo, true}}) {
    SCOPED_TRACE(c.Answer);
    ASSERT_TRUE(Open()) << ActionRecords(driver_);
    frame_->ProjectWindow().SetModified(true);
    Actions().Update();
    driver_.AnswerOpenFile(QString::fromStdString(NvxAnsiToUtf8(otherFile)));
    driver_.AnswerMessage(c.Answer);
    Action("ActFileOpenProject").trigger();
    ASSERT_FALSE(driver_.Records().empty());
    EXPECT_EQ(driver_.Records().back().Text, QString::fromUtf8("Änderungen am Projekt speichern?"));
    ASSERT_TRUE(frame_->ProjectReady());
    EXPECT_EQ(frame_->ProjectFileName(), c.Switched ? otherFile : ProjectFile());
    frame_->ProjectWindow().SetModified(false);
    ASSERT_TRUE(frame_->CloseProject());
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

// "Anwendung übersetzen" builds the program through the runner; a job window
// of the frame's own editors is connected to the same runner and takes the
// compile shortcut while it is active; so is a module editor.
TEST_F(FrameActionsTest, CompileAndTheJobWindowUseTheFramesRunner) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  const fs::path program = fs::path(Folder()) / "Beispiel.prg";
  Actions().Update();
  KeepGrab(*frame_, "frame-design-actions.png");
  EXPECT_EQ(Action("ActFileApplicationCompile").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
  Action("ActFileApplicationCompile").trigger();
  EXPECT_TRUE(fs::exists(program)) << frame_->HintsEdit().toPlainText().toStdString();
  EXPECT_TRUE(frame_->HintsEdit().toPlainText().contains("Compiliervorgang erfolgreich"));

  auto* job = dynamic_cast<TLmxJobForm*>(frame_->OpenElement("Kunden.Kundenliste", 6, 1));
  ASSERT_NE(job, nullptr) << frame_->HintsEdit().toPlainText().toStdString();
  EXPECT_EQ(frame_->ActiveChild(), job);
  EXPECT_TRUE(Action("ActFileApplicationCompile").shortcut().isEmpty()) << "the job window's compile item has it";
  fs::remove(program);
  EXPECT_TRUE(job->Compile()) << ActionRecords(driver_);
  EXPECT_TRUE(fs::exists(program)) << "compiled by the frame's runner";

  // The module editor compiles through the same runner.
  auto* module = dynamic_cast<designers::TLmxModuleForm*>(frame_->OpenElement("Kunden.Kundenmodul", 5, 1));
  ASSERT_NE(module, nullptr) << frame_->HintsEdit().toPlainText().toStdString();
  fs::remove(program);
  EXPECT_TRUE(module->Compile()) << ActionRecords(driver_);
  EXPECT_TRUE(fs::exists(program)) << "compiled by the frame's runner";
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

// "Anwendung testen": a changed project is saved first (or nothing happens),
// the program is built when needed, and the project's application type
// gives the user mode.
TEST_F(FrameActionsTest, TestingTheApplicationSavesCompilesAndEntersUserMode) {
  struct TCase {
    const char* Name;
    int16_t ApplicationType;
    bool Changed;
    int Answer; // to the save question
    uint8_t Level;
  };
  const std::vector<TCase> cases = {{"several windows", atMDI, false, 0, 2},
                                    {"one window", atSDI, false, 0, 1},
                                    {"changed, saving refused", atMDI, true, IdCancel, 0},
                                    {"changed, saved", atSDI, true, platform::ui::IdOk, 1}};
  const fs::path program = fs::path(Folder()) / "Beispiel.prg";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false;
    fs::remove(program);
    TLmxProject edited;
    edited.FileName = ProjectFile();
    edited.LoadFromFile();
    edited.ApplicationType = c.ApplicationType;
    edited.SaveToFile();
    ASSERT_TRUE(Open()) << ActionRecords(driver_);
    frame_->ProjectWindow().SetModified(c.Changed);
    if (c.Changed) driver_.AnswerMessage(c.Answer);
    Actions().Update();
    Action("ActFileApplicationTest").trigger();
    EXPECT_EQ(frame_->UserModeLevel(), c.Level);
    EXPECT_EQ(fs::exists(program), c.Level != 0);
    EXPECT_EQ(frame_->ProjectWindow().Modified(), c.Level == 0);
    EXPECT_FALSE(frame_->RuntimeMode()) << "test mode returns to design mode";
    EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
  }
}

// The debug menu shows only while a program is debugged; its steps need a
// paused program.
TEST_F(FrameActionsTest, TheDebugMenuShowsWhileDebugging) {
  for (const bool debugging : {true, false}) {
    SCOPED_TRACE(debugging);
    frame_->SetDebuggerActive(debugging);
    QStringList menus;
    for (QMenu* menu : frame_->ShownMenus()) menus << menu->title();
    EXPECT_EQ(menus, debugging ? QStringList({"&Datei", "&Debug", "&Fenster", "&Hilfe"})
                               : QStringList({"&Datei", "&Fenster", "&Hilfe"}));
    for (const char* step : {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugReset", "ActDebugContinue", "ActDebugPause"})
      EXPECT_FALSE(Action(step).isEnabled()) << step << ": nothing runs";
  }
}

// Help by the mode: in user mode the project's help level decides (context:
// the active data window's topic), in design mode the contents.
TEST_F(FrameActionsTest, HelpFollowsTheModeAndTheProjectsHelpLevel) {
  struct TRecordingHelp : platform::ui::HelpRouter {
    std::vector<std::string>& Shown;
    explicit TRecordingHelp(std::vector<std::string>& Into) : Shown(Into) {}
    QString HelpFile() const override { return {}; }
    void SetHelpFile(const QString&) override {}
    bool ShowContents() override {
      Shown.push_back("contents");
      return true;
    }
    bool ShowTopic(const QString& Topic) override {
      Shown.push_back(Topic.toStdString());
      return true;
    }
  };
  struct TCase {
    const char* Name;
    uint8_t Level;
    int16_t HelpLevel;
    std::vector<std::string> Shown;
  };
  const std::vector<TCase> cases = {{"design mode", 0, hlContext, {"contents"}},
                                    {"no help", 2, hlNone, {}},
                                    {"standard", 2, hlStandard, {"contents"}},
                                    {"by context", 2, hlContext, {"ctxFrmKunden.Kundenformular"}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false;
    std::vector<std::string> shown;
    frame_->SetHelpRouter(std::make_unique<TRecordingHelp>(shown));
    TLmxProject edited;
    edited.FileName = ProjectFile();
    edited.LoadFromFile();
    edited.HelpLevel = c.HelpLevel;
    edited.SaveToFile();
    ASSERT_TRUE(Open()) << ActionRecords(driver_);
    if (c.Level != 0) frame_->SetUserMode(c.Level);
    ASSERT_NE(frame_->OpenElement("Kunden.Kundenformular", 4, 0), nullptr) << ActionRecords(driver_);
    Action("ActHelpContents").trigger();
    EXPECT_EQ(shown, c.Shown);
  }
}

// Adding an editor kind is one factory.
// The frame opens the designers' windows for its elements: the form and
// report editors, the data model, and the job window over the source editor
// frame.
TEST_F(FrameActionsTest, TheDesignersWindowsOpenForTheProjectsElements) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  struct TCase {
    const char* Name;
    int32_t Kind;
    std::function<bool(TLmxStandardForm&)> IsExpected;
  };
  const std::vector<TCase> cases = {
      {"Kunden.Kundenformular", 4,
       [this](TLmxStandardForm& W) {
         // Designed with the standard palette and the palette of the family's
         // table, shown on the frame's element pages while the editor is active.
         auto* editor = dynamic_cast<designers::TLmxFormEditorForm*>(&W);
         if (editor == nullptr || !editor->OnDraggedPrototype) return false;
         const QTabWidget& pages = frame_->DebuggerPages();
         for (const auto& [index, caption, palette] : {std::tuple{0, "Standard-Elemente", "StandardPalette"},
                                                       std::tuple{1, "Tabellen-Element", "TablePalette"}}) {
           QWidget* shown = editor->GetElementPage(index);
           const int tab = pages.indexOf(shown != nullptr ? shown->parentWidget() : nullptr);
           EXPECT_GE(tab, 0) << palette << " is on the frame's element pages";
           if (tab < 0) return false;
           EXPECT_EQ(shown->objectName().toStdString(), palette);
           EXPECT_EQ(pages.tabText(tab).toStdString(), caption);
           EXPECT_TRUE(pages.isTabVisible(tab)) << caption;
         }
         return true;
       }},
      {"Kunden.Kundenbericht", 7, [](TLmxStandardForm& W) { return dynamic_cast<designers::TLmxReportForm*>(&W) != nullptr; }},
      {"Datenmodell", 0, [](TLmxStandardForm& W) { return dynamic_cast<designers::TDataModelFrm*>(&W) != nullptr; }},
      {"Kunden.Kundenliste", 6,
       [](TLmxStandardForm& W) {
         auto* job = dynamic_cast<TLmxJobForm*>(&W);
         return job != nullptr && LmxDesignerSourceFrame(job->Editor()) != nullptr;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLmxStandardForm* window = frame_->OpenElement(c.Name, c.Kind, c.Kind == 0 ? 0 : 1);
    ASSERT_NE(window, nullptr) << frame_->HintsEdit().toPlainText().toStdString() << ActionRecords(driver_);
    EXPECT_TRUE(c.IsExpected(*window));
    if (c.Kind == 4) KeepGrab(*frame_, "frame-form-editor.png");
    EXPECT_TRUE(frame_->CloseWindow(*window)) << ActionRecords(driver_);
    for (const char* caption : {"Standard-Elemente", "Tabellen-Element"})
      for (int tab = 0; tab < frame_->DebuggerPages().count(); ++tab)
        if (frame_->DebuggerPages().tabText(tab) == QLatin1String(caption)) {
          EXPECT_FALSE(frame_->DebuggerPages().isTabVisible(tab)) << caption << " goes with its editor";
        }
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

TEST_F(FrameActionsTest, AnEditorKindIsAddedByItsFactory) {
  ASSERT_TRUE(Open()) << ActionRecords(driver_);
  auto editors = std::make_unique<TLmxFrameEditors>(*frame_);
  std::string requested;
  editors->SetFactory(TLmxEditorKind::ModuleEditor, [&](const TLmxElementRequest& Request) {
    requested = Request.CompleteName;
    return std::make_unique<TLmxStandardForm>();
  });
  frame_->SetElementEditors(std::move(editors));
  EXPECT_NE(frame_->OpenElement("Kunden.Kundenmodul", 5, 1), nullptr);
  EXPECT_EQ(requested, "Kunden.Kundenmodul");
}


// The form editor opened by the frame, with its first control bound to a
// column selected (selecting hooks the control's checks).
class FrameFormEditorTest : public FrameActionsTest {
protected:
  void SetUp() override {
    FrameActionsTest::SetUp();
    ASSERT_TRUE(Open()) << ActionRecords(driver_);
    editor_ = dynamic_cast<designers::TLmxFormEditorForm*>(frame_->OpenElement("Kunden.Kundenformular", 4, 1));
    ASSERT_NE(editor_, nullptr) << frame_->HintsEdit().toPlainText().toStdString() << ActionRecords(driver_);
    ASSERT_NE(editor_->DataWindow(), nullptr);
    for (controls::ILmxMaskControl* control : editor_->DataWindow()->MaskControls())
      if (control_ == nullptr && !control->GetDataField().empty()) control_ = control;
    ASSERT_NE(control_, nullptr);
    editor_->Designer()->SelectOnly(&control_->Widget());
  }
  void TearDown() override {
    if (editor_ != nullptr) {
      EXPECT_TRUE(frame_->CloseWindow(*editor_)) << ActionRecords(driver_);
    }
  }

  designers::TLmxFormEditorForm* editor_ = nullptr;
  controls::ILmxMaskControl* control_ = nullptr;
};

// The project window's inspector shows the active editor's selection and
// answers through the editor; a project node chosen in the tree shows there
// until the editor's selection changes, and the node comes back when the
// editor closes.
TEST_F(FrameFormEditorTest, TheProjectWindowsInspectorFollowsTheActiveEditor) {
  auto* inspector = frame_->findChild<designers::TLmxComponentInspector*>(u"ProjectInspector"_qs);
  ASSERT_NE(inspector, nullptr);
  auto* control = dynamic_cast<controls::ILmxInspectable*>(&control_->Widget());
  ASSERT_NE(control, nullptr);
  const auto showsControl = [&] { return inspector->Instances() == std::vector<controls::ILmxInspectable*>{control}; };
  EXPECT_TRUE(showsControl());
  EXPECT_TRUE(inspector->ValueText(inspector->IndexOf(u"Color"_qs)).startsWith(u"cl"_qs));

  // A name typed into the inspector goes to the control and marks the form changed.
  const int nameRow = inspector->IndexOf(u"LmxName"_qs);
  ASSERT_GE(nameRow, 0);
  QLineEdit* name = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(nameRow))->LineEdit();
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, u"Kundennummer"_qs);
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(control_->GetLmxName(), "Kundennummer");
  EXPECT_TRUE(editor_->IsModified());

  ASSERT_TRUE(frame_->ProjectWindow().SelectNode("Kunden.Kundenformular", 4));
  EXPECT_FALSE(showsControl());
  ASSERT_EQ(inspector->InstanceCount(), 1) << "the form's project node";
  editor_->Designer()->SelectOnly(&control_->Widget());
  EXPECT_TRUE(showsControl());

  driver_.AnswerMessage(IdNo); // the changed form is not saved
  ASSERT_TRUE(frame_->CloseWindow(*editor_)) << ActionRecords(driver_);
  editor_ = nullptr;
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
  EXPECT_FALSE(showsControl());
  EXPECT_EQ(inspector->InstanceCount(), 1) << "the node the project window last chose";
}

// A condition or an action typed for a control compiles over the form's
// table; an invalid one shows the expression error dialog naming the control
// and is refused.
TEST_F(FrameFormEditorTest, TypedConditionsAndActionsAreCheckedByTheScriptingHost) {
  struct TCase {
    const char* Property;
    const char* Text;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"EnableCondition", "1 = 1", true},
      {"EnableCondition", "Kunden.Name <> ''", true},
      {"EnableCondition", "1 = = )", false},
      {"EnableCondition", "KeinFeld > 3", false},
      {"OnExitAction", "$Kunden.Name := 'Gast'", true},
      {"OnExitAction", "Name := (", false},
      {"OnExitAction", "KeinFeld := 1", false},
  };
  ASSERT_TRUE(control_->GetOnConditionChanged());
  ASSERT_TRUE(control_->GetOnActionChanged());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    bool errorDialog = false;
    QString element;
    if (!c.Valid)
      driver_.AnswerDialog([&](QDialog& Dialog) {
        auto* shown = dynamic_cast<shell::dialogs::TLmxKavoExpressionErrorDialog*>(&Dialog);
        errorDialog = shown != nullptr;
        if (shown != nullptr && shown->ElementEdit != nullptr) element = shown->ElementEdit->text();
        return static_cast<int>(QDialog::Accepted);
      });
    const bool condition = std::string(c.Property) == "EnableCondition";
    const controls::TLmxChangedEvent& changed =
        condition ? control_->GetOnConditionChanged() : control_->GetOnActionChanged();
    EXPECT_EQ(changed(&control_->Widget(), QStringLiteral("Feld1"), QString::fromLatin1(c.Property), QString::fromUtf8(c.Text)),
              c.Valid)
        << ActionRecords(driver_);
    EXPECT_EQ(errorDialog, !c.Valid);
    if (!c.Valid) {
      EXPECT_TRUE(element.contains(QStringLiteral("Feld1"))) << element.toStdString();
    }
    EXPECT_EQ(driver_.PendingAnswers(), 0u);
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

// A control's action list: the three fixed lines, then the procedures of the
// family's module, sorted and named with the module; the lists of forms and
// tables come from the project.
TEST_F(FrameFormEditorTest, TheActionListAndTheProjectListsComeFromTheProject) {
  ASSERT_TRUE(control_->GetOnGetActionList());
  Action("ActFileApplicationCompile").trigger();
  ASSERT_TRUE(frame_->HintsEdit().toPlainText().contains("Compiliervorgang erfolgreich"));
  QStringList actions;
  control_->GetOnGetActionList()(&control_->Widget(), actions);
  EXPECT_EQ(actions.join(u'|').toStdString(),
            "|<Neues Makro>|<Formel-Assistent>|Kunden-Modul.Begruessung|Kunden-Modul.OnOpenProject");

  std::vector<std::string> forms;
  for (const auto& [file, element] : editor_->OnGetFormsOfFamily(QStringLiteral("Kunden")))
    forms.push_back(fs::path(NvxAnsiToUtf8(file)).filename().string() + "=" + element);
  EXPECT_EQ(forms, (std::vector<std::string>{"Kunden-Formular.frm=Kundenformular"}));
  EXPECT_TRUE(editor_->OnGetFormsOfFamily(QStringLiteral("Unbekannt")).empty());

  std::vector<std::string> tables;
  for (const std::string& file : editor_->OnGetTableFamilyFiles())
    tables.push_back(fs::path(NvxAnsiToUtf8(file)).filename().string());
  EXPECT_EQ(tables, (std::vector<std::string>{"Kunden.dat", "Rechnungen.dat"}));
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}


// "<Formel-Assistent>" opens the expression builder with the form's table
// chosen and the control's text in it: OK takes the new formula, Cancel keeps
// the old one.
TEST_F(FrameFormEditorTest, TheFormulaBuilderOpensOverTheFormsTable) {
  ASSERT_TRUE(control_->GetOnEditFormula());
  struct TCase {
    const char* Name;
    int Result;
    bool Changed;
    const char* Expected;
  };
  for (const TCase& c : {TCase{"ok", QDialog::Accepted, true, "$Kunden.Ort = 'Wien'"},
                         TCase{"cancel", QDialog::Rejected, false, "1 = 1"}}) {
    SCOPED_TRACE(c.Name);
    QString offered;
    QString table;
    driver_.AnswerDialog([&](QDialog& Dialog) {
      auto* builder = dynamic_cast<shell::dialogs::TLmxExpressionDialog*>(&Dialog);
      if (builder == nullptr) return static_cast<int>(QDialog::Rejected);
      offered = builder->GetFormula();
      table = builder->ComboBoxTables->currentText();
      builder->SetFormula(QStringLiteral("$Kunden.Ort = 'Wien'"));
      return c.Result;
    });
    QString formula = QStringLiteral("1 = 1");
    EXPECT_EQ(control_->GetOnEditFormula()(&control_->Widget(), 1, formula), c.Changed);
    EXPECT_EQ(offered.toStdString(), "1 = 1");
    EXPECT_EQ(table.toStdString(), "Kunden");
    EXPECT_EQ(formula.toStdString(), c.Expected);
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << ActionRecords(driver_);
}

} // namespace
} // namespace frameactionstest
