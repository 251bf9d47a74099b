// The main frame over a copy of the sample project: opening it, the user-mode
// layout, the last data window at level 1, closing in test mode, the windows
// that the project configuration file reopens, and damaged files.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frametest {
namespace {

constexpr const char* kCustomerForm = "Kunden.Kundenformular";
constexpr const char* kInvoiceForm = "Rechnungen.Rechnungsformular";

// Every file under a folder with its bytes.
std::map<std::string, std::string> FolderSnapshot(const std::string& Folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder, error))
    if (entry.is_regular_file()) files[entry.path().string()] = nvxtest::ReadText(entry.path().string());
  return files;
}

class FrameProjectTest : public ::testing::Test {
protected:
  FrameProjectTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  ~FrameProjectTest() override {
    frame_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    frame_->SetElementEditors(nullptr); // these cases open elements without editors
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
  }

public:
  std::string Folder() const { return dir_.File("Beispiel"); }
  std::string ProjectFile() const { return NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName); }
  bool Open() { return frame_->OpenProject(ProjectFile(), std::string(), 0); }
  std::string ConfigFile() const { return dir_.File("config") + "/Halvern/Norvex Studio/Beispiel.cfg"; }

  // The configuration file with the windows given (name, kind, design flag, open).
  void WriteConfiguration(const std::vector<std::tuple<std::string, int32_t, uint8_t, uint8_t>>& Windows) {
    TLmxUIConfiguration list;
    for (const auto& [name, kind, design, open] : Windows) {
      auto configuration = CreateWindowConfiguration(kind, design);
      configuration->Name = name;
      configuration->Kind = kind;
      configuration->DesignFlag = design;
      configuration->OpenAtClose = open;
      list.Items.push_back(std::move(configuration));
    }
    LmxWriteProjectConfiguration(ConfigFile(), [&list](platform::Stream& Stream) { list.WriteToStream(Stream); });
  }

  std::vector<std::string> OpenWindowNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < frame_->ChildCount(); ++i) names.push_back(frame_->Child(i)->ElementName);
    return names;
  }

protected:
  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

std::string RecordsText(const platform::ui::ModalDriver& Driver) {
  std::string text;
  for (const auto& record : Driver.Records()) text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
  return text;
}

TEST_F(FrameProjectTest, TheSampleOpensWithItsTablesAndTitle) {
  ASSERT_TRUE(Open()) << RecordsText(driver_);
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText(driver_);
  ASSERT_NE(frame_->Project(), nullptr);
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Norvex Studio 4 - " + frame_->Project()->Name);
  ASSERT_EQ(frame_->Tables().size(), 2u);
  for (const auto& table : frame_->Tables()) EXPECT_TRUE(table->Active());
  for (const char* family : {"Kunden", "Rechnungen"}) EXPECT_TRUE(frame_->ProjectWindow().FindNode(family, 2)) << family;
  EXPECT_TRUE(frame_->ProjectWindow().FindNode("Kunden.Kundenliste", 6));
  EXPECT_TRUE(frame_->ProjectWindow().FindNode(kInvoiceForm, 4));
  EXPECT_TRUE(frame_->ProjectWindow().FindNode(kCustomerForm, 4));
  EXPECT_TRUE(frame_->ProjectWindow().FindNode("kunden.KUNDENMODUL", 5));
  EXPECT_FALSE(frame_->ProjectWindow().FindNode(kCustomerForm, 6));
  // The form's module node has its default name.
  const auto* form = dynamic_cast<const TLmxProjectForm*>(frame_->Project()->Families(0).FindElementByName("Kundenformular"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Module().Name, "Modul_Kundenformular");
  EXPECT_TRUE(frame_->CloseProject());
  EXPECT_EQ(frame_->Project(), nullptr);
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Norvex Studio 4");
}

// The data model's static links reach the engine; a link it refuses is
// reported and the project still opens.
TEST_F(FrameProjectTest, TheProjectsStaticTableLinksReachTheEngine) {
  ASSERT_TRUE(Open()) << RecordsText(driver_);
  std::u16string links(1024, u'\0');
  const int32_t length = NvxGetTableLinks(frame_->ProjectDb().SessionHandle(), links.data(), 1024);
  ASSERT_GT(length, 0);
  EXPECT_NE(links.substr(0, static_cast<size_t>(length)).find(u"KundenNr"), std::u16string::npos);
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText(driver_);
  ASSERT_TRUE(frame_->CloseProject());

  TLmxProject project;
  project.FileName = ProjectFile();
  project.LoadFromFile();
  project.TableLinks = "Rechnungen[KundenNr= Kunden";
  project.SaveToFile();
  ASSERT_TRUE(Open()) << RecordsText(driver_);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records()[0].Caption, "Fehler");
  EXPECT_TRUE(driver_.Records()[0].Text.endsWith('.')) << driver_.Records()[0].Text.toStdString();
  EXPECT_GT(driver_.Records()[0].Text.size(), 1);
}

// "/P" and "/p" open the project as an application at levels 2 and 1, whose
// close ends it.
TEST_F(FrameProjectTest, TheCommandLineOpensTheProjectAsAnApplication) {
  for (const auto& [mode, level] : {std::pair<const char*, uint8_t>{"/P", 2}, {"/p", 1}}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(ConfigFile()); // no window to reopen: a maximised one adds its caption
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    frame_->SetElementEditors(nullptr); // these cases open elements without editors
    frame_->SetCommandLine({QString::fromStdString(Folder() + "/" + nvxsample::kProjectFileName), mode});
    frame_->StartUp();
    ASSERT_NE(frame_->Project(), nullptr) << RecordsText(driver_);
    EXPECT_EQ(frame_->UserModeLevel(), level);
    EXPECT_TRUE(frame_->RuntimeMode());
    EXPECT_EQ(frame_->windowTitle().toStdString(), frame_->Project()->Name);
    EXPECT_FALSE(frame_->ProjectPanel().isVisible());
    ASSERT_NE(frame_->OpenElement(kCustomerForm, 4, 0), nullptr) << RecordsText(driver_);
    EXPECT_TRUE(frame_->close()) << "an application's close ends it, its last data window too";
    EXPECT_EQ(frame_->ChildCount(), 0);
    EXPECT_EQ(frame_->Project(), nullptr);
  }
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText(driver_);
}

// User mode: no project panel, tool bars or pages, the status bar, and the
// table menu with the forms for the user; a data window's menu stands alone.
TEST_F(FrameProjectTest, UserModeShowsTheTableMenuAndHidesTheDesignTools) {
  ASSERT_TRUE(Open());
  frame_->SetUserMode(2);
  EXPECT_EQ(frame_->UserModeLevel(), 2);
  EXPECT_FALSE(frame_->ProjectPanel().isVisible());
  EXPECT_FALSE(frame_->FrameToolBar().isVisible());
  EXPECT_FALSE(frame_->PageVisible("Hinweise"));
  EXPECT_TRUE(frame_->FrameStatusBar().isVisible());
  EXPECT_EQ(frame_->windowTitle().toStdString(), frame_->Project()->Name + " - Norvex Studio 4 (User-Modus)");
  QStringList menus;
  for (QMenu* menu : frame_->ShownMenus()) menus << menu->title();
  EXPECT_EQ(menus, QStringList({"&Tabelle", "&Hilfe"}));
  QStringList forms;
  for (QAction* item : frame_->UserModeTableMenu().actions())
    if (item->isVisible() && !item->isSeparator()) forms << item->text();
  EXPECT_EQ(forms.mid(0, 2), QStringList({"Kundenformular", "Rechnungsformular"}));

  TLmxStandardForm* window = frame_->OpenElement(kCustomerForm, 4, 0);
  ASSERT_NE(window, nullptr) << RecordsText(driver_);
  EXPECT_EQ(frame_->CurrentChild(), window);
  for (QMenu* menu : frame_->ShownMenus()) EXPECT_NE(menu, &frame_->UserModeTableMenu()) << "the window's menu alone";
  if (QStatusBar* status = window->GetStatusBar()) {
    EXPECT_TRUE(status->isVisibleTo(frame_.get())) << "docked";
  }
  // For a person to look at: the frame in user mode with the form.
  frame_->resize(1000, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  QCoreApplication::sendPostedEvents(); // the layouts after the resize
  frame_->grab().save(QString::fromStdString((std::filesystem::current_path() / "frame-user-mode.png").string()));
}

TEST_F(FrameProjectTest, AtLevelOneTheLastDataWindowRefusesToClose) {
  ASSERT_TRUE(Open());
  frame_->SetUserMode(1);
  TLmxStandardForm* window = frame_->OpenElement(kCustomerForm, 4, 0);
  ASSERT_NE(window, nullptr) << RecordsText(driver_);
  EXPECT_TRUE(window->isMaximized());
  frame_->AllowAllDataWindowsToClose();
  EXPECT_FALSE(frame_->CloseWindow(*window));
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records()[0].Caption, "Information");
  EXPECT_EQ(driver_.Records()[0].Text, QString::fromUtf8("Schließen Sie das Rahmenfenster um die Anwendung zu beenden."));
  EXPECT_EQ(frame_->ChildCount(), 1);

  TLmxStandardForm* second = frame_->OpenElement(kInvoiceForm, 4, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(frame_->CloseWindow(*window)) << "not the last one";
  EXPECT_EQ(driver_.Records().size(), 1u);
}

// Closing the frame in test mode returns to design mode and keeps the
// project; the next close ends it.
TEST_F(FrameProjectTest, ClosingInTestModeReturnsToDesignMode) {
  ASSERT_TRUE(Open());
  frame_->SetUserMode(2);
  ASSERT_NE(frame_->OpenElement(kCustomerForm, 4, 0), nullptr);
  std::vector<int> exits;
  frame_->ExitProcess = [&exits](int Code) { exits.push_back(Code); };
  EXPECT_FALSE(frame_->close());
  EXPECT_EQ(frame_->UserModeLevel(), 0);
  EXPECT_NE(frame_->Project(), nullptr);
  EXPECT_TRUE(frame_->ProjectPanel().isVisible());
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Norvex Studio 4 - " + frame_->Project()->Name);
  EXPECT_TRUE(frame_->close());
  EXPECT_EQ(frame_->Project(), nullptr);
  EXPECT_TRUE(exits.empty());
}

// The windows open at the last close reopen, the active one last; the next
// opening finds them in the file the close wrote.
TEST_F(FrameProjectTest, WindowsOpenAtTheLastCloseReopenWithTheActiveOneActive) {
  ASSERT_TRUE(Open());
  TLmxStandardForm* customers = frame_->OpenElement(kCustomerForm, 4, 0);
  ASSERT_NE(frame_->OpenElement(kInvoiceForm, 4, 0), nullptr);
  ASSERT_NE(customers, nullptr);
  frame_->ActivateWindow(*customers);
  ASSERT_TRUE(frame_->CloseProject());
  const std::string bytes = nvxtest::ReadText(ConfigFile());
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("WNVXCF\x13\x00", 8));

  ASSERT_TRUE(Open()) << RecordsText(driver_);
  std::vector<std::string> names = OpenWindowNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kCustomerForm, kInvoiceForm}));
  ASSERT_NE(frame_->CurrentChild(), nullptr);
  EXPECT_EQ(frame_->CurrentChild()->ElementName, kCustomerForm);
  EXPECT_EQ(frame_->TabBar().count(), 2);
}

// Which stored windows reopen: in user mode only forms without the design
// flag; in design mode jobs and reports only as editors; closed ones never;
// elements the project does not know never.
TEST_F(FrameProjectTest, TheModeDecidesWhichStoredWindowsReopen) {
  WriteConfiguration({{kCustomerForm, 4, 0, 1},
                      {kInvoiceForm, 4, 0, 0},
                      {"Kunden.Kundenliste", 6, 1, 1},
                      {"Kunden.Kundenliste", 6, 0, 1},
                      {"Kunden.Entfernt", 4, 0, 1}});
  ASSERT_TRUE(Open()) << RecordsText(driver_);
  EXPECT_EQ(OpenWindowNames(), std::vector<std::string>{kCustomerForm});
  const QString hints = frame_->HintsEdit().toPlainText();
  EXPECT_EQ(hints.count("Kunden.Kundenliste"), 1) << "the job's editor only: " << hints.toStdString();

  frame_->ClearHints();
  frame_->SetUserMode(2);
  EXPECT_EQ(OpenWindowNames(), std::vector<std::string>{kCustomerForm});
  EXPECT_FALSE(frame_->HintsEdit().toPlainText().contains("Kundenliste")) << "no job in user mode";
  EXPECT_TRUE(driver_.Records().empty()) << RecordsText(driver_);
}

// A damaged project file or configuration file: a clear message, no project,
// a frame that still works, and no file written or moved.
TEST_F(FrameProjectTest, DamagedFilesLeaveTheFrameWithoutAProjectAndWriteNothing) {
  struct TCase {
    const char* Name;
    std::function<void(FrameProjectTest&)> Damage;
    const char* Cause;
  };
  const std::vector<TCase> cases = {
      {"project file cut short",
       [](FrameProjectTest& Test) {
         const std::string file = NvxAnsiToUtf8(Test.ProjectFile());
         nvxtest::WriteText(file, nvxtest::ReadText(file).substr(0, 40));
       },
       ""},
      {"configuration body damaged",
       [](FrameProjectTest& Test) {
         std::filesystem::create_directories(std::filesystem::path(Test.ConfigFile()).parent_path());
         nvxtest::WriteText(Test.ConfigFile(), std::string("WNVXCF\x13\x00\x00\xff\xff\xff\x7f", 13));
       },
       "Die Projektkonfiguration kann nicht geladen werden."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), true, message)) << message;
    c.Damage(*this);
    const auto before = FolderSnapshot(dir_.Path().string());
    const size_t records = driver_.Records().size();
    EXPECT_FALSE(Open());
    EXPECT_EQ(frame_->Project(), nullptr);
    EXPECT_TRUE(frame_->Tables().empty());
    EXPECT_EQ(frame_->ChildCount(), 0);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Norvex Studio 4");
    EXPECT_TRUE(frame_->ProjectPanel().isVisible()) << "the design layout";
    ASSERT_EQ(driver_.Records().size(), records + 1);
    const auto& record = driver_.Records().back();
    EXPECT_EQ(record.Caption, "Fehler");
    EXPECT_TRUE(record.Text.startsWith(QString::fromUtf8("Projekt kann nicht geöffnet werden:  "))) << record.Text.toStdString();
    EXPECT_TRUE(record.Text.contains(QString::fromUtf8(c.Cause))) << record.Text.toStdString();
    EXPECT_TRUE(frame_->CloseProject());
    EXPECT_EQ(FolderSnapshot(dir_.Path().string()), before) << "nothing written";
  }
  std::string message;
  ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), true, message)) << message;
  std::filesystem::remove(ConfigFile());
  EXPECT_TRUE(Open()) << "the frame opens a sound project after them: " << RecordsText(driver_);
}

} // namespace
} // namespace frametest
