// Opening the sample project's elements in the frame: windows reused, the
// elements that cannot open, records chosen for a program, procedures
// inserted into a form's module, renaming a table whose windows stay, and
// the user-mode table menu.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "designers/tools/NvxStatistikDlg.h"
#include "designers/tools/NvxTableUsageFrm.h"
#include "examples/sample/SampleProject.h"
#include "forms/reporting/LmxReportPreviewFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/frame/LmxFrameElementsText.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxProjectImages.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frameelementstest {
namespace {

// Qualified names are the family's name, a dot and the element's own name. The tests also compare
// them with window titles and ElementName, where the spelling must match exactly, although
// OpenElement finds elements in either case.
constexpr const char* kCustomers = "Kunden.Kundenformular";
constexpr const char* kInvoices = "Rechnungen.Rechnungsformular";

// A table window for the tests: a data window over the family's form file.
class TTestTableWindows : public ILmxElementEditors {
public:
  // Returning null stands for an editor that could not be made, so tests with this class get table
  // windows but no element editors.
  std::unique_ptr<TLmxStandardForm> CreateEditor(TLmxEditorKind, const TLmxElementRequest&) override { return nullptr; }
  std::unique_ptr<nvx::forms::TLmxDataWindow>
  CreateTableWindow(const TLmxElementRequest& Request, std::unique_ptr<nvx::dataset::TNvxTable> Table) override {
    auto window = std::make_unique<nvx::forms::TLmxDataWindow>();
    window->SetTable(std::move(Table));
    // LayoutFile holds a project file name in the ANSI code page, while the form loader is given
    // UTF-8, hence the conversion.
    window->LoadAndBuildForm(NvxAnsiToUtf8(LayoutFile));
    // Noted after the form has been built, so the list counts windows that were really made. The
    // record selection test relies on it to show that one of its four cases asked for a table
    // window.
    Requests.push_back(Request.FamilyName);
    return window;
  }
  bool RunTableDesigner(TLmxProjectFamily&, bool, bool) override { return false; }
  bool HasTableDesigner() const override { return false; }

  // Must be set before the first table window is requested, because CreateTableWindow loads this
  // file as it stands. InstallTableWindows fills it with the invoices form's file.
  std::string LayoutFile;
  std::vector<std::string> Requests;
};

// An editor window whose text the tests read.
class TTestSourceEditor : public TLmxStandardForm, public ILmxElementSourceEditor {
public:
  QString SourceText() const override { return text_; }
  void SetSourceText(const QString& Text) override { text_ = Text; }
  void SetCursorPosition(int Line, int Column) override { Cursor = {Line, Column}; }
  void FocusEditor() override { ++Focused; }

  // Line first, then column, as SetCursorPosition received them. The pair {0, 0} means that no
  // position was set, since the positions the tests expect start at 1.
  std::pair<int, int> Cursor{0, 0};
  // A count and not a flag, so a test can tell one focus call from several.
  int Focused = 0;

private:
  QString text_;
};

// Editors of every kind: plain windows, the module and job editors over
// their file's text.
class TTestEditors : public TTestTableWindows {
public:
  // Chooses the window by the kind asked for. A form editor gets an area holding the form's data
  // window, module and job editors get the text of their file, and the other kinds a plain window.
  // Kind, name and request are noted first, so a request that ends in null is listed too.
  std::unique_ptr<TLmxStandardForm> CreateEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request) override {
    Made.push_back({Kind, Request.CompleteName});
    // Overwritten by each request. A test that calls back through Last therefore reaches the
    // callbacks of the newest editor asked for.
    Last = Request;
    if (Kind == TLmxEditorKind::FormEditor) {
      auto editor = std::make_unique<TLmxStandardForm>();
      // The area belongs to the editor as its Qt parent, so it goes with the editor on the early
      // return below.
      auto* area = new QWidget(editor.get());
      area->setObjectName("EditArea");
      // The request builds the data window inside the area given to it. Null means the form could
      // not be loaded, for example after its file was removed; passing null on makes OpenElement
      // open nothing.
      if (Request.CreateDataWindow(*area) == nullptr) return nullptr;
      return editor;
    }
    if (Kind != TLmxEditorKind::ModuleEditor && Kind != TLmxEditorKind::JobEditor)
      return std::make_unique<TLmxStandardForm>();
    auto editor = std::make_unique<TTestSourceEditor>();
    // Latin-1 turns each byte into one character, so the file's text arrives with the same length
    // and line breaks whatever bytes it holds. The file name is converted from the project's code
    // page before reading.
    editor->SetSourceText(
        QString::fromLatin1(QByteArray::fromStdString(nvxtest::ReadText(NvxAnsiToUtf8(Request.FileName)))));
    return editor;
  }
  std::vector<std::pair<TLmxEditorKind, std::string>> Made;
  TLmxElementRequest Last;
};

// A window over a table that refuses to close.
class TStubbornWindow : public TLmxStandardForm {
public:
  explicit TStubbornWindow(const platform::dataset::TDataSet& Used) : used_(Used) {}
  // Compares addresses, so the window answers for the very table object it was built with and not
  // for another object over the same file.
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override { return &DataSet == &used_; }

protected:
  // Refusing here keeps the window open even after the user has agreed to close the windows, which
  // is the second case of the rename test.
  void FormCloseQuery(bool& CanClose) override { CanClose = false; }

private:
  const platform::dataset::TDataSet& used_;
};

// The project's files and tables; the engine's record of the sessions that
// use the database (".net") changes with other sessions and is left out.
std::map<std::string, std::string> ElementsFolderSnapshot(const std::filesystem::path& Folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder, error))
    if (entry.is_regular_file() && entry.path().extension() != ".net")
      files[entry.path().string()] = nvxtest::ReadText(entry.path().string());
  return files;
}

// One line per modal window shown so far, caption before text. The tests append it to assertions,
// so a failure names the message that stopped the frame.
std::string ModalRecordsText(const platform::ui::ModalDriver& Driver) {
  std::string text;
  for (const auto& record : Driver.Records())
    text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
  return text;
}

// Gives each test its own temporary copy of the sample project, opened in a shown frame, and a
// driver that answers and records modal windows. Since the copy is private to the test, the tests
// may delete, rename and rewrite its files.
class FrameElementsTest : public ::testing::Test {
public:
  // Members are built in the order of their declaration, so dir_ exists when home_ takes a folder
  // from it. The previous page manager is kept in savedManager_, and the engine starts after the
  // test's own manager is in place.
  FrameElementsTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  // Undoes the setup in reverse. The frame with its windows and open tables goes while the engine
  // still runs, then the engine stops, and last the earlier page manager returns. Member
  // destruction alone would drop the frame after the engine had stopped.
  ~FrameElementsTest() override {
    frame_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests may use frame_
    // and its project without checking them again.
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    frame_->SetElementEditors(nullptr); // these cases open elements without editors
    // Replaces the opening of addresses with a function that reports success and does nothing, so
    // a test starts no browser.
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
    ASSERT_TRUE(frame_->OpenProject(ProjectFile(), std::string(), 0)) << ModalRecordsText(driver_);
  }

  std::string Folder() const { return dir_.File("Beispiel"); }
  // Converted to the ANSI code page, in which the frame takes its file names. Tests that read the
  // file themselves convert the path back to UTF-8.
  std::string ProjectFile() const { return NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName); }
  // The element must exist, as the pointer found is dereferenced at once. An element of another
  // class makes the reference cast throw std::bad_cast. The result refers to the project's own
  // object, so changing it changes the project.
  TLmxProjectForm& Form(const char* CompleteName) const {
    return dynamic_cast<TLmxProjectForm&>(*frame_->Project()->FindElementByQualifiedName(CompleteName));
  }
  // Installs the test's table windows.
  TTestTableWindows& InstallTableWindows() {
    auto editors = std::make_unique<TTestTableWindows>();
    editors->LayoutFile = Form(kInvoices).FileName;
    // Taken before the move, because the pointer is empty afterwards. The object itself stays
    // where it is, so the reference holds as long as the frame keeps these editors.
    TTestTableWindows& installed = *editors;
    frame_->SetElementEditors(std::move(editors));
    return installed;
  }

  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST(FrameWindowCaption, NamesKindsAndTheDesignFlag) {
  struct TCase {
    std::string Name;
    int32_t Kind;
    uint8_t Design;
    const char* Caption;
  };
  // An empty name gives the data model's caption. Kinds 2 and 3 show the name in capitals, with
  // umlauts converted as well: byte FC in "M\xFCller" becomes the UTF-8 pair C3 9C. Kinds 4 and 6
  // keep their spelling, and a design flag of 1 appends " [Entwurf]".
  const std::vector<TCase> cases = {{"", 0, 0, "Datenmodell"},
                                    {"", 0, 1, "Datenmodell [Entwurf]"},
                                    {"Kunden", 3, 0, "KUNDEN"},
                                    {"M\xFCller", 2, 0, "M\xC3\x9CLLER"},
                                    {"Kunden.Kundenformular", 4, 0, "Kunden.Kundenformular"},
                                    {"Kunden.Kundenliste", 6, 1, "Kunden.Kundenliste [Entwurf]"}};
  for (const TCase& c : cases)
    EXPECT_EQ(TLmxFrame::WindowCaption(c.Name, c.Kind, c.Design).toStdString(), c.Caption) << c.Name << " " << c.Kind;
}

// The user's option to be asked about every linked record's text entered
// reaches the tables of the windows opened after it changed.
TEST_F(FrameElementsTest, FormWindowsTablesTakeTheLinkInquiryOption) {
  struct TCase {
    const char* Form;
    bool Ask;
  };
  // Two different forms are needed, since opening the same one again would only activate its
  // window and leave its table as it was. Testing both values keeps a fixed default from passing.
  for (const TCase& c : {TCase{kCustomers, false}, TCase{kInvoices, true}}) {
    SCOPED_TRACE(c.Form);
    // Set before OpenElement, because the window's table receives the option when it is opened.
    frame_->Settings().AdlInquiry = c.Ask;
    auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(c.Form, 4, 0));
    ASSERT_NE(window, nullptr) << ModalRecordsText(driver_);
    ASSERT_NE(window->Table(), nullptr);
    EXPECT_EQ(window->Table()->AlwaysAskLinks(), c.Ask);
  }
}

// A data window's transfer, table information, printer and about commands
// reach the frame's services: each shows its window over the frame, none the
// message that the service is missing. In user mode "Info" is the
// application's about box, "Info über Norvex Studio" the product's.
TEST_F(FrameElementsTest, ADataWindowsCommandsUseTheFramesServices) {
  frame_->SetUserMode(2);
  auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(kCustomers, 4, 0));
  ASSERT_NE(window, nullptr) << ModalRecordsText(driver_);
  // The project's name is stored as single bytes and the literal is UTF-8, so the two parts need
  // different conversions before they are joined.
  const QString applicationAbout = QString::fromUtf8("Über ") + QString::fromLatin1(frame_->Project()->Name.c_str());
  using TCheck = std::function<bool(QDialog&)>;
  // The parameter is a null pointer that carries nothing but its type. The check returned tries to
  // cast the dialog to that pointer type, which lets the cases below name a dialog class without a
  // template of their own.
  const auto isA = [](auto* Sample) -> TCheck {
    return [](QDialog& Dialog) { return dynamic_cast<decltype(Sample)>(&Dialog) != nullptr; };
  };
  const auto titled = [](QString Title) -> TCheck {
    return [Title](QDialog& Dialog) { return Dialog.windowTitle() == Title; };
  };
  struct TCase {
    const char* Action;
    TCheck Shown;
  };
  const std::vector<TCase> cases = {
      {"ActFileImportDataSets", isA(static_cast<designers::batchmove::TNvxBatchMoveWizardForm*>(nullptr))},
      {"ActFileExportDataSets", isA(static_cast<designers::batchmove::TNvxBatchMoveWizardForm*>(nullptr))},
      {"ActViewStatistics", isA(static_cast<designers::TNvxTableStatistikFrm*>(nullptr))},
      {"ActViewNetMonitor", isA(static_cast<designers::TNvxTableUsageForm*>(nullptr))},
      {"ActHelpInfo", titled(applicationAbout)},
      {"ActHelpInfoLMX", titled(QString::fromUtf8("Über Norvex Studio"))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    const size_t records = driver_.Records().size();
    bool shown = false;
    // Queued before the command is triggered, since a modal dialog holds trigger() until it is
    // answered. The check runs while the dialog exists and leaves its result in shown; Rejected
    // then closes it without carrying anything out.
    driver_.AnswerDialog([&](QDialog& Dialog) {
      shown = c.Shown(Dialog) && Dialog.parentWidget() != nullptr;
      return static_cast<int>(QDialog::Rejected);
    });
    QAction* action = window->Menus().ActionByName(c.Action);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(shown) << ModalRecordsText(driver_);
    // An answer still waiting would mean that the command showed no dialog, and it would be taken
    // by the next case instead.
    EXPECT_EQ(driver_.PendingAnswers(), 0u);
    EXPECT_EQ(driver_.Records().size(), records + 1) << "one window, no message\n" << ModalRecordsText(driver_);
  }
  bool printerShown = false;
  // The assignment is also the answer: it marks the printer setup as shown and returns true to the
  // driver.
  driver_.AnswerPrinterSetup([&](QPrinter&) { return printerShown = true; });
  window->Menus().ActionByName("ActFileSetupPrinter")->trigger();
  EXPECT_TRUE(printerShown);
}

// A window's tab shows the project window's image of its element kind.
TEST_F(FrameElementsTest, AWindowsTabShowsTheImageOfItsKind) {
  TLmxStandardForm* customers = frame_->OpenElement(kCustomers, 4, 0);
  ASSERT_NE(customers, nullptr) << ModalRecordsText(driver_);
  auto* tabs = frame_->findChild<QTabBar*>("FrameTabControl");
  ASSERT_NE(tabs, nullptr);
  // Icons cannot be compared directly, so both are drawn at 16 by 16 and compared pixel by pixel.
  const auto image = [](const QIcon& Icon) { return Icon.pixmap(16, 16).toImage(); };
  int tab = -1;
  // Looks for the tab by the window's title. The index stays -1 when no tab carries it, which the
  // assertion below stops before the index is used.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == customers->windowTitle()) tab = i;
  ASSERT_GE(tab, 0);
  EXPECT_FALSE(tabs->tabIcon(tab).isNull());
  EXPECT_EQ(image(tabs->tabIcon(tab)), image(shell::projectwnd::LmxProjectNodeIcon(4)));
}

// While a data window waits in a selection, clicking another window's tab
// leaves it the active one and its tab current; after the selection the
// click activates the other window.
TEST_F(FrameElementsTest, ATabIsNotLeftDuringASelection) {
  auto* customers = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(kCustomers, 4, 0));
  TLmxStandardForm* invoices = frame_->OpenElement(kInvoices, 4, 0);
  ASSERT_TRUE(customers != nullptr && invoices != nullptr) << ModalRecordsText(driver_);
  auto* tabs = frame_->findChild<QTabBar*>("FrameTabControl");
  ASSERT_NE(tabs, nullptr);
  // Sends a real mouse click to the middle of the tab with that title, then runs the waiting
  // events, so the frame has reacted before the caller looks at the active window.
  const auto clickTab = [tabs](const QString& Title) {
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == Title) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    QCoreApplication::processEvents();
  };
  frame_->ActivateWindow(*customers);
  // Filled inside the selection's nested event loop and checked after it, because the state to be
  // tested exists only while the selection runs.
  TLmxStandardForm* activeDuring = nullptr;
  QString tabDuring;
  // Queued before ShowModalSelection, which does not return until the selection ends. The nested
  // loop started there delivers the timer, so the click falls within the selection.
  QTimer::singleShot(0, customers, [&] {
    clickTab(invoices->windowTitle());
    activeDuring = frame_->CurrentChild();
    tabDuring = tabs->tabText(tabs->currentIndex());
    // Triggers the window's cancel action to end the selection. Without this step the nested loop
    // would keep waiting and the test would not come back.
    for (QAction* action : customers->actions())
      if (action->text() == QStringLiteral("Abbre&chen")) action->trigger();
  });
  nvx::forms::TLmxSelectionList selection;
  customers->ShowModalSelection("Kunde w\xE4hlen", 2, selection, std::string(), false);
  EXPECT_EQ(activeDuring, customers);
  EXPECT_EQ(tabDuring, customers->windowTitle());
  // The same click as before now succeeds, which shows that it was the selection that held the tab
  // and not a click that missed.
  clickTab(invoices->windowTitle());
  EXPECT_EQ(frame_->CurrentChild(), invoices);
}

// An open form is activated, not made again; the report shows its pages.
TEST_F(FrameElementsTest, OpeningAnOpenElementActivatesItsWindow) {
  TLmxStandardForm* customers = frame_->OpenElement(kCustomers, 4, 0);
  ASSERT_NE(customers, nullptr) << ModalRecordsText(driver_);
  ASSERT_NE(frame_->OpenElement(kInvoices, 4, 0), nullptr);
  ASSERT_EQ(frame_->ChildCount(), 2);
  // Written in another case on purpose: the name still finds the open window, the count stays at
  // 2, and the title keeps the project's spelling.
  EXPECT_EQ(frame_->OpenElement("kunden.KUNDENFORMULAR", 4, 0), customers);
  EXPECT_EQ(frame_->ChildCount(), 2);
  EXPECT_EQ(frame_->CurrentChild(), customers);
  EXPECT_EQ(customers->windowTitle().toStdString(), kCustomers);

  frame_->OpenElementCommand("Kunden.Kundenbericht", 7);
  auto* preview = dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(frame_->CurrentChild());
  ASSERT_NE(preview, nullptr) << ModalRecordsText(driver_);
  EXPECT_EQ(preview->ElementKind, 7);
  EXPECT_EQ(preview->StatusText(0).left(6), QString("Seite "));
  EXPECT_EQ(frame_->ChildCount(), 3);
  EXPECT_TRUE(driver_.Records().empty()) << ModalRecordsText(driver_);
  // For a person to look at: the report's pages beside the forms.
  frame_->resize(1100, 800);
  // The picture needs a window that is really on the screen, and the posted events sent next let
  // the layout follow the new size before it is taken.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  QCoreApplication::sendPostedEvents();
  // Goes to the working directory. The result of saving is not checked, so a picture that cannot
  // be written does not fail the test.
  frame_->grab().save(QString::fromStdString((std::filesystem::current_path() / "frame-report-preview.png").string()));
}

// Running a job from the project goes through the frame's runner to the
// job's preview, one window however often it runs.
TEST_F(FrameElementsTest, AJobRunFromTheProjectShowsItsPreview) {
  // Counts the job previews among the frame's windows. A cast that succeeds adds 1, one that fails
  // adds 0.
  const auto previews = [this] {
    int found = 0;
    for (int i = 0; i < frame_->ChildCount(); ++i) found += dynamic_cast<TLmxJobPreviewForm*>(frame_->Child(i)) != nullptr;
    return found;
  };
  // The second run is the one that matters: the count must still be 1 and the preview must again
  // be the active window with pages in it.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    frame_->OpenElementCommand("Kunden.Kundenliste", 6);
    EXPECT_EQ(previews(), 1);
    auto* preview = dynamic_cast<TLmxJobPreviewForm*>(frame_->CurrentChild());
    ASSERT_NE(preview, nullptr) << ModalRecordsText(driver_);
    EXPECT_GT(preview->Renderer().PageCount(), 0);
  }
  EXPECT_TRUE(driver_.Records().empty()) << ModalRecordsText(driver_);
}

// Searches depth first and returns the first item whose text matches exactly, including any "&" in
// it. An item is compared before its submenu is entered, and null means that neither the menu nor
// its submenus hold the text. Taking a QWidget lets the same function serve menu bars and menus.
QAction* FindMenuItem(QWidget& Menu, const QString& Text) {
  for (QAction* item : Menu.actions()) {
    if (item->text() == Text) return item;
    if (QMenu* sub = item->menu())
      if (QAction* found = FindMenuItem(*sub, Text)) return found;
  }
  return nullptr;
}

// The user-mode menu of a window prints the family's report and searches by
// the table's indexes.
TEST_F(FrameElementsTest, TheDataWindowMenuPrintsReportsAndSearchesByIndex) {
  for (uint8_t level : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(level));
    frame_->SetUserMode(level);
    auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(kCustomers, 4, 0));
    ASSERT_NE(window, nullptr) << ModalRecordsText(driver_);
    ASSERT_NE(window->Menu(), nullptr);
    QAction* report = FindMenuItem(*window->Menu(), "Kundenbericht");
    ASSERT_NE(report, nullptr);
    report->trigger();
    EXPECT_NE(dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(frame_->CurrentChild()), nullptr);
    EXPECT_EQ(frame_->ChildCount(), 2);

    // The index definitions are read anew before they are counted, since the menu text looked for
    // below is built from the first index's name.
    window->Table()->UpdateIndexDefs();
    ASSERT_GT(window->Table()->IndexDefs().Count(), 0);
    // The menu names an index search "Nach", the index's name and three dots, so the expected text
    // comes from the table and not from a fixed index name.
    const QString first = "Nach " + QString::fromStdString(window->Table()->IndexDefs().Items(0).Name()) + "...";
    QAction* search = FindMenuItem(*window->Menu(), first);
    ASSERT_NE(search, nullptr) << first.toStdString();
    const size_t records = driver_.Records().size();
    search->trigger();
    // No answer was queued for this dialog. The test needs only its record, which proves that the
    // search asked for a key.
    ASSERT_EQ(driver_.Records().size(), records + 1) << "the key is asked for";
    EXPECT_EQ(driver_.Records().back().Kind, platform::ui::TModalRequestKind::Dialog);
    // Both steps leave the frame empty for the next user level. The count of 2 above, the form and
    // its report, holds only when no window of the earlier pass remains.
    frame_->AllowAllDataWindowsToClose();
    ASSERT_TRUE(frame_->CloseAllWindows());
  }
}

// A missing file or node: one message naming the element, no window; an
// element without its editor: a hint, no window.
TEST_F(FrameElementsTest, ElementsThatCannotOpenSayWhyAndOpenNoWindow) {
  struct TCase {
    const char* Name;
    int32_t Kind;
    uint8_t Design;
    // Spoils the project just before its case runs. The change lasts for the cases after it, so
    // those use other elements.
    std::function<void(FrameElementsTest&)> Prepare;
    const char* Reason; // empty: a hint only
  };
  // No editors are installed here, which decides the last two cases: a design window without an
  // editor yields a hint. The module case also asks for a design window, yet reports its deleted
  // file, so the file is looked at before the editor is found lacking.
  const std::vector<TCase> cases = {
      {kCustomers, 4, 0,
       [](FrameElementsTest& Test) { std::filesystem::remove(NvxAnsiToUtf8(Test.Form(kCustomers).FileName)); },
       "die Datei '"},
      {"Kunden.Kundenmodul", 5, 1,
       [](FrameElementsTest& Test) {
         std::filesystem::remove(
             NvxAnsiToUtf8(Test.frame_->Project()->FindElementByQualifiedName("Kunden.Kundenmodul")->FileName));
       },
       "existiert nicht"},
      {"Kunden.Entfernt", 4, 0, nullptr, "Projektknoten kann nicht gefunden werden"},
      {"Kunden.Kundenliste", 6, 1, nullptr, ""},
      {kInvoices, 4, 1, nullptr, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Prepare) c.Prepare(*this);
    const size_t records = driver_.Records().size();
    // Emptied for each case, so a hint left by an earlier one cannot satisfy the check below.
    frame_->ClearHints();
    EXPECT_EQ(frame_->OpenElement(c.Name, c.Kind, c.Design), nullptr);
    EXPECT_EQ(frame_->ChildCount(), 0);
    const QString expected = QString::fromUtf8("Projektelement '%1' kann nicht geöffnet werden - ").arg(c.Name);
    // An empty reason marks a case without a message window. The driver's count must stay the same
    // and the text must appear among the hints instead.
    if (*c.Reason == '\0') {
      EXPECT_EQ(driver_.Records().size(), records) << ModalRecordsText(driver_);
      EXPECT_TRUE(frame_->HintsEdit().toPlainText().contains(expected))
          << frame_->HintsEdit().toPlainText().toStdString();
      continue;
    }
    ASSERT_EQ(driver_.Records().size(), records + 1);
    const auto& record = driver_.Records().back();
    EXPECT_EQ(record.Caption, "Fehler");
    EXPECT_TRUE(record.Text.startsWith(expected)) << record.Text.toStdString();
    EXPECT_TRUE(record.Text.contains(QString::fromUtf8(c.Reason))) << record.Text.toStdString();
  }
}

// Records chosen for a program: the family's form for linked records, else
// in design mode its table window; in user mode without such a form a
// message and 0. The window goes when the choice is made.
TEST_F(FrameElementsTest, SelectRecordsUsesTheLinkedRecordsFormOrInDesignModeTheTableWindow) {
  struct TCase {
    const char* Name;
    bool LinkedRecordsForm;
    uint8_t Level;
    bool Confirm;
    // The value SelectRecords returns: 1 when the choice was confirmed, 2 when it was cancelled, 0
    // when no window could be offered.
    int32_t Result;
    int32_t WindowKind; // 0: none opens
  };
  // The cases share one frame. With the usage bit set, the form opens at levels 2 and 0 alike;
  // with it cleared, level 0 falls back to the table window of kind 3, and level 2 has nothing to
  // open.
  const std::vector<TCase> cases = {{"the form, confirmed", true, 2, true, 1, 4},
                                    {"the form, cancelled", true, 0, false, 2, 4},
                                    {"design mode, the table window", false, 0, true, 1, 3},
                                    {"user mode, nothing", false, 2, true, 0, 0}};
  TTestTableWindows& tableWindows = InstallTableWindows();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLmxProjectForm& invoices = Form(kInvoices);
    // Sets or clears just the bit for linked records and leaves the form's other usage bits as
    // they are.
    invoices.SetUsage(c.LinkedRecordsForm ? invoices.Usage() | fuLinkedRecords : invoices.Usage() & ~fuLinkedRecords);
    if (frame_->UserModeLevel() != c.Level) frame_->SetUserMode(c.Level);
    const int children = frame_->ChildCount();
    const size_t records = driver_.Records().size();
    int32_t seenKind = 0;
    std::string seenName;
    // Answers the selection once it runs (its nested loop turns the timer).
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->CurrentChild());
      // The timer fires again and again, also before the selection has begun. It waits here until
      // the active data window is in selection state 1.
      if (window == nullptr || window->SelectionState() != 1) return;
      // Stopped before the answer is given, so a further tick cannot answer the same selection
      // twice.
      answer.stop();
      seenKind = window->ElementKind;
      seenName = window->ElementName;
      if (c.Confirm)
        window->SelectionOk();
      else
        window->SelectionCancel();
    });
    // Has to start before SelectRecords, which returns only after the selection has ended in its
    // nested loop.
    answer.start(0);
    nvx::forms::TLmxSelectionList selection;
    // The second table of the project is "Rechnungen", the same family as the form whose usage was
    // changed above.
    nvx::dataset::TNvxTable& source = *frame_->Tables()[1];
    EXPECT_EQ(frame_->SelectRecords("", selection, false, "", source, "Rechnung w\xE4hlen"), c.Result);
    EXPECT_EQ(seenKind, c.WindowKind);
    EXPECT_EQ(frame_->ChildCount(), children) << "the selection's window is closed";
    if (c.WindowKind == 0) {
      ASSERT_EQ(driver_.Records().size(), records + 1);
      EXPECT_EQ(driver_.Records().back().Caption, "Fehler");
      EXPECT_EQ(driver_.Records().back().Text,
                QString::fromUtf8("Kein geeignetes Formular für Tabelle 'RECHNUNGEN' gefunden. \r\n"
                                  "(Das Standard-Tabellenfenster ist im User-Modus nicht verfügbar)"));
      continue;
    }
    EXPECT_EQ(driver_.Records().size(), records) << ModalRecordsText(driver_);
    EXPECT_EQ(seenName, c.WindowKind == 3 ? "Rechnungen" : kInvoices);
    // Confirming hands over one record, the current one being enough without marking more;
    // cancelling leaves the list empty.
    EXPECT_EQ(selection.size(), c.Confirm ? 1u : 0u);
  }
  // One entry for four cases: the two with the form and the one in user mode did not ask for a
  // table window.
  EXPECT_EQ(tableWindows.Requests, std::vector<std::string>{"Rechnungen"});
}

// A second report editor asks to close the first: No keeps it and opens
// nothing, Yes replaces it.
TEST_F(FrameElementsTest, ASecondReportEditorReplacesTheFirstOnlyWhenAllowed) {
  auto editors = std::make_unique<TTestEditors>();
  TTestEditors& installed = *editors;
  frame_->SetElementEditors(std::move(editors));
  auto second = std::make_unique<TLmxProjectReport>(&frame_->Project()->Families(1));
  second->Name = "Umsatz";
  // Borrows the existing report's file, so the new element can be opened without writing another
  // one.
  second->FileName = frame_->Project()->FindElementByQualifiedName("Kunden.Kundenbericht")->FileName;
  frame_->Project()->Families(1).AddElement(std::move(second));
  // Given to the project window again, because the element was added to the project directly and
  // not through that window.
  frame_->ProjectWindow().SetProject(frame_->Project());

  TLmxStandardForm* first = frame_->OpenElement("Kunden.Kundenbericht", 7, 1);
  ASSERT_NE(first, nullptr) << ModalRecordsText(driver_);
  EXPECT_EQ(first->windowTitle().toStdString(), "Kunden.Kundenbericht [Entwurf]");
  driver_.AnswerMessage(platform::ui::IdNo);
  EXPECT_EQ(frame_->OpenElement("Rechnungen.Umsatz", 7, 1), nullptr);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records()[0].Text,
            QString::fromUtf8("Es ist nicht möglich mehrere Berichte gleichzeitig zu bearbeiten.\r\n"
                              "Soll der Editor für Kunden.Kundenbericht jetzt geschlossen werden?"));
  EXPECT_EQ(frame_->ChildCount(), 1);
  driver_.AnswerMessage(platform::ui::IdYes);
  ASSERT_NE(frame_->OpenElement("Rechnungen.Umsatz", 7, 1), nullptr);
  EXPECT_EQ(frame_->ChildCount(), 1);
  EXPECT_EQ(frame_->CurrentChild()->ElementName, "Rechnungen.Umsatz");
  // Two editors for three attempts. The refused one was turned down before CreateEditor was
  // called, or its request would be listed here as well.
  EXPECT_EQ(installed.Made.size(), 2u);
}

// Renaming an element renames its open windows and their stored
// configurations; removing it closes them.
TEST_F(FrameElementsTest, RenamedAndRemovedElementsTakeTheirWindowsAlong) {
  frame_->SetElementEditors(std::make_unique<TTestEditors>());
  ASSERT_NE(frame_->OpenElement(kCustomers, 4, 0), nullptr);
  // The same name and kind again, with the design flag set. The flag is part of a window's
  // identity, so this opens a second window and the rename must reach both.
  ASSERT_NE(frame_->OpenElement(kCustomers, 4, 1), nullptr);
  frame_->ElementRenamed(4, kCustomers, "Kunden.Karte");
  ASSERT_EQ(frame_->ChildCount(), 2);
  for (const uint8_t design : {uint8_t{0}, uint8_t{1}}) {
    TLmxStandardForm* window = frame_->FindElementWindow("Kunden.Karte", 4, design);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), TLmxFrame::WindowCaption("Kunden.Karte", 4, design));
  }
  // Closing the window leaves its placement in the configuration, where the next line finds it
  // under the first new name.
  frame_->CloseWindow(*frame_->FindElementWindow("Kunden.Karte", 4, 0));
  ASSERT_NE(frame_->UIConfiguration().Find("Kunden.Karte", 4, 0), nullptr);
  frame_->ElementRenamed(4, "Kunden.Karte", "Kunden.Blatt");
  EXPECT_NE(frame_->UIConfiguration().Find("Kunden.Blatt", 4, 0), nullptr) << "the stored placement follows";

  // Starts as false, so the true expected below has to come from ElementRemoving.
  bool allowed = false;
  frame_->ElementRemoving("Kunden.Blatt", allowed, 4);
  EXPECT_TRUE(allowed);
  // Closes the design window that is still open and drops the stored placement, so nothing is left
  // under the removed name.
  frame_->ElementRemoved("Kunden.Blatt", 4);
  EXPECT_EQ(frame_->ChildCount(), 0);
  EXPECT_EQ(frame_->UIConfiguration().Find("Kunden.Blatt", 4, 0), nullptr);
}

// The form editor holds the form's data window in the designing state; its
// test opens the form as a data window, its save makes an open one anew.
TEST_F(FrameElementsTest, TheFormEditorHoldsItsDataWindowAndTestsTheForm) {
  auto editors = std::make_unique<TTestEditors>();
  TTestEditors& installed = *editors;
  frame_->SetElementEditors(std::move(editors));
  TLmxStandardForm* editor = frame_->OpenElement(kCustomers, 4, 1);
  ASSERT_NE(editor, nullptr) << ModalRecordsText(driver_);
  EXPECT_EQ(editor->windowTitle().toStdString(), std::string(kCustomers) + " [Entwurf]");
  auto* inside = editor->findChild<nvx::forms::TLmxDataWindow*>();
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->parentWidget()->objectName(), "EditArea");
  // The data window inside the editor carries design flag 1, unlike the one that Test opens, which
  // is found below with flag 0.
  EXPECT_EQ(inside->DesignFlag, 1);
  EXPECT_EQ(frame_->ChildCount(), 1) << "the data window inside is no child of the frame";

  installed.Last.FormEditor.Test();
  TLmxStandardForm* tested = frame_->FindElementWindow(kCustomers, 4, 0);
  ASSERT_NE(tested, nullptr);
  EXPECT_EQ(frame_->CurrentChild(), tested);
  // An unusual size and position, read back from the window in the next line. If the window made
  // by the save took a default placement, the comparison would show it.
  tested->setGeometry(20, 30, 500, 400);
  const QRect placement = tested->geometry();
  installed.Last.FormEditor.Save();
  // Looked up again because the save replaces the window; the pointer in tested must not be used
  // from here on.
  TLmxStandardForm* saved = frame_->FindElementWindow(kCustomers, 4, 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->geometry(), placement);
  EXPECT_EQ(frame_->CurrentChild(), editor) << "the editor stays in front";
  EXPECT_EQ(frame_->ChildCount(), 2);

  std::filesystem::remove(NvxAnsiToUtf8(Form(kInvoices).FileName));
  // The form's file is gone, so CreateDataWindow gives null, the test's editor factory passes it
  // on, and no third window appears.
  EXPECT_EQ(frame_->OpenElement(kInvoices, 4, 1), nullptr);
  EXPECT_EQ(frame_->ChildCount(), 2);
}

// A table added to the project gets its table component, opened.
TEST_F(FrameElementsTest, AnAddedTableGetsItsOpenTableComponent) {
  const std::filesystem::path data = std::filesystem::path(Folder()) / "Daten";
  // The table's files and its index files ("Rechnungen!<index>.ind").
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    // Renames while copying: "Rechnungen.dat" becomes "Lager.dat", and what follows the table's
    // name, such as "!" and the index name, is kept. The copies begin with "Lager", so they fail
    // the test below should the running directory walk meet them.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Rechnungen.") || name.starts_with("Rechnungen!"))
      std::filesystem::copy_file(entry.path(), data / ("Lager" + name.substr(std::string_view("Rechnungen").size())));
  }
  auto& window = dynamic_cast<TLmxFrameProjectWindow&>(frame_->ProjectWindow()).Window();
  ASSERT_TRUE(window.AddTable(NvxUtf8ToAnsi((data / "Lager.dat").string()), false)) << ModalRecordsText(driver_);
  ASSERT_EQ(frame_->Project()->FamilyCount(), 3);
  ASSERT_EQ(frame_->Tables().size(), 3u);
  EXPECT_TRUE(frame_->Tables()[2]->Active());
  EXPECT_EQ(frame_->Tables()[2]->Name(), "Lager");

  bool allowed = false;
  // Asks the frame alone first, to see that it permits the removal. The removal itself goes
  // through the project window and shows a question, answered with Yes below.
  frame_->ElementRemoving("Lager", allowed, 2);
  EXPECT_TRUE(allowed);
  driver_.AnswerMessage(platform::ui::IdYes);
  ASSERT_TRUE(window.RemoveNodeElement("Lager", 2, false)) << ModalRecordsText(driver_);
  EXPECT_EQ(frame_->Tables().size(), 2u);
  EXPECT_EQ(frame_->Project()->FamilyCount(), 2);
}

// An editor's request for a position opens the module's editor there; the
// data model's changed links become the project's.
TEST_F(FrameElementsTest, EditorsCallBackForPositionsAndLinks) {
  auto editors = std::make_unique<TTestEditors>();
  TTestEditors& installed = *editors;
  frame_->SetElementEditors(std::move(editors));
  ASSERT_NE(frame_->OpenElement("Datenmodell", 0, 0), nullptr) << ModalRecordsText(driver_);
  EXPECT_EQ(frame_->CurrentChild()->windowTitle(), "Datenmodell");
  // Calling an empty std::function throws, so its presence is asserted before the call.
  ASSERT_TRUE(installed.Last.DataModel.LinksChanged);
  installed.Last.DataModel.LinksChanged("Rechnungen[KundenNr]=Kunden[Nr]");
  EXPECT_EQ(frame_->Project()->TableLinks, "Rechnungen[KundenNr]=Kunden[Nr]");
  EXPECT_TRUE(frame_->ProjectWindow().Modified());

  // A copy of the file name in the project's own form, which is what an editor passes back when it
  // asks for a position.
  const std::string module = frame_->Project()->FindElementByQualifiedName("Kunden.Kundenmodul")->FileName;
  ASSERT_TRUE(installed.Last.ShowSourcePosition);
  installed.Last.ShowSourcePosition(module, 7, 3);
  auto* editor = dynamic_cast<TTestSourceEditor*>(frame_->CurrentChild());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ElementName, "Kunden.Kundenmodul");
  EXPECT_EQ(editor->DesignFlag, 1);
  EXPECT_EQ(editor->Cursor, std::make_pair(7, 3));
  EXPECT_TRUE(driver_.Records().empty()) << ModalRecordsText(driver_);
  // A file that belongs to no element of the project. The message names the file without its
  // folder, and no exception or window is expected.
  frame_->ShowSourcePosition(Folder() + "/Fehlt.mod", 1, 1);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records()[0].Text, "Element \"Fehlt.mod\" of required type not found.");
}

// An open module editor takes the new procedure: its text, the cursor in
// the body, the focus; the file stays until the editor saves.
TEST_F(FrameElementsTest, InsertProcedureGoesIntoAnOpenModuleEditor) {
  frame_->SetElementEditors(std::make_unique<TTestEditors>());
  TLmxProjectForm& form = Form(kCustomers);
  // Kept in UTF-8 for the test's own reading and writing; the module gets the same path in the
  // ANSI code page.
  const std::string file = Folder() + "/Kunden-Formular.mod";
  form.Module().FileName = NvxUtf8ToAnsi(file);
  nvxtest::WriteText(file, "procedure OnClick\r\nendproc\r\n");
  frame_->ProjectWindow().SetProject(frame_->Project());
  // Differs from the existing "OnClick" in case alone. That still counts as taken, so the name
  // comes back through the reference as "onclick2", with the caller's spelling and a number added.
  std::string name = "onclick";
  ASSERT_TRUE(frame_->InsertProcedure(kCustomers, name)) << ModalRecordsText(driver_);
  EXPECT_EQ(name, "onclick2");
  auto* editor = dynamic_cast<TTestSourceEditor*>(frame_->CurrentChild());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ElementKind, 9);
  EXPECT_EQ(editor->SourceText().toStdString(),
            "procedure OnClick\r\nendproc\r\n\r\n\r\nprocedure onclick2;\r\n\r\nendproc;\r\n");
  EXPECT_EQ(editor->Cursor, std::make_pair(6, 1));
  EXPECT_EQ(editor->Focused, 1);
  EXPECT_EQ(nvxtest::ReadText(file), "procedure OnClick\r\nendproc\r\n");
}

// A new table over a table file that exists asks first: No asks for another
// name, Yes deletes the old table.
TEST_F(FrameElementsTest, ANewTableOverAnExistingOneAsksToOverwriteIt) {
  const std::filesystem::path data = std::filesystem::path(Folder()) / "Daten";
  // The table's files and its index files ("Rechnungen!<index>.ind").
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    // Copies the invoices table under the name "Lager", so a complete table already exists where
    // the new one is to be made. Files that already begin with "Lager" do not match and are not
    // copied again.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Rechnungen.") || name.starts_with("Rechnungen!"))
      std::filesystem::copy_file(entry.path(), data / ("Lager" + name.substr(std::string_view("Rechnungen").size())));
  }
  auto& window = dynamic_cast<TLmxFrameProjectWindow&>(frame_->ProjectWindow()).Window();
  const QString lager = QString::fromStdString((data / "Lager.dat").string());
  // Answers are used in the order they are queued: the file chosen, Yes to the dialog, No to the
  // frame's question, then a cancelled dialog. That makes four records, the frame's question at
  // index 2 and the second file dialog at index 3.
  driver_.AnswerSaveFile(lager);
  driver_.AnswerMessage(platform::ui::IdYes); // the save dialog's own question
  driver_.AnswerMessage(platform::ui::IdNo);
  driver_.AnswerSaveFile(std::nullopt);
  window.ActNewTable->trigger();
  ASSERT_EQ(driver_.Records().size(), 4u) << ModalRecordsText(driver_);
  EXPECT_EQ(driver_.Records()[2].Text,
            QString::fromUtf8("Eine Tabelle mit Namen 'Lager.dat' existiert bereits. Überschreiben?"));
  EXPECT_EQ(driver_.Records()[3].Kind, platform::ui::TModalRequestKind::SaveFile) << "asked again";
  EXPECT_TRUE(std::filesystem::exists(data / "Lager.dat"));

  // The same choice with Yes to both questions. The old table is deleted before the designer is
  // needed, so the file is gone although no table is made.
  driver_.AnswerSaveFile(lager);
  driver_.AnswerMessage(platform::ui::IdYes);
  driver_.AnswerMessage(platform::ui::IdYes);
  window.ActNewTable->trigger();
  EXPECT_EQ(driver_.PendingAnswers(), 0u);
  EXPECT_FALSE(std::filesystem::exists(data / "Lager.dat"));
  EXPECT_EQ(frame_->Project()->FamilyCount(), 2) << "without a table designer nothing is made";
  EXPECT_TRUE(driver_.Records().back().Text.contains("Editor")) << ModalRecordsText(driver_);
}

TEST(FrameLinkedRecordsCaption, FollowsTheMode) {
  // Neighbouring modes share one caption: 0 and 1 view, 2 to 5 choose, 6 and 7 edit, 8 and 9 enter
  // new records. Values from 10 on, tried with 10, 11 and 255, give an empty caption.
  const std::vector<std::pair<std::vector<uint8_t>, const char*>> cases = {
      {{0, 1}, "Mit KUNDEN über KundenNr verknüpfte Datensätze betrachten."},
      {{2, 3, 4, 5}, "Mit KUNDEN über KundenNr verknüpfte Datensätze auswählen."},
      {{6, 7}, "Mit KUNDEN über KundenNr verknüpfte Datensätze bearbeiten."},
      {{8, 9}, "Mit KUNDEN über KundenNr verknüpfte Datensätze neu eingeben."},
      {{10, 11, 255}, ""}};
  for (const auto& [modes, caption] : cases)
    for (const uint8_t mode : modes)
      EXPECT_EQ(LmxLinkedRecordsCaption(mode, "KUNDEN", "KundenNr"), QString::fromUtf8(caption)) << int(mode);
}

// Linked records for a program: in the family's form with a caption by the
// mode, the caller's window active again afterwards; refused inside another
// selection and without a form.
TEST_F(FrameElementsTest, ShowLinkedRecordsRunsInTheLinkedRecordsFormAndReturns) {
  auto* customers = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(kCustomers, 4, 0));
  ASSERT_NE(customers, nullptr);
  TLmxLinkedRecordsRequest request;
  // Points into the customers window, so the request is usable as long as that window exists.
  request.MasterSource = &customers->DataSource();
  request.MasterFields = "Nr";
  request.DetailFields = "KundenNr";
  request.LinkedTable = "Rechnungen";
  request.Mode = 1;
  std::string hint, shown;
  size_t refusals = 0;
  QTimer answer;
  // Runs inside the selection's nested loop. It notes the form and its hint, tries a second call
  // while the first is still waiting, and then confirms the first so that it can return.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->CurrentChild());
    if (window == nullptr || window->SelectionState() != 1) return;
    answer.stop();
    shown = window->ElementName;
    if (auto* label = window->findChild<QLabel*>("SelectionHint")) hint = label->text().toStdString();
    const size_t before = driver_.Records().size();
    nvx::forms::TLmxSelectionList nested;
    // Must come back at once with a message. The difference in the driver's records, expected to
    // be 1, shows the refusal.
    frame_->ShowLinkedRecords(request, nested);
    refusals = driver_.Records().size() - before;
    window->SelectionOk();
  });
  answer.start(0);
  nvx::forms::TLmxSelectionList selection;
  frame_->ShowLinkedRecords(request, selection);
  EXPECT_EQ(shown, kInvoices);
  EXPECT_EQ(hint, "Mit KUNDEN über KundenNr verknüpfte Datensätze betrachten.");
  ASSERT_EQ(refusals, 1u);
  EXPECT_EQ(driver_.Records().back().Text, QString::fromUtf8("Das Datenfenster kann nicht angezeigt werden. \r\n"
                                                             "Das Verschachteln modaler Fenster ist nicht möglich."));
  EXPECT_EQ(frame_->ChildCount(), 1);
  EXPECT_EQ(frame_->CurrentChild(), customers);

  TLmxProjectForm& invoices = Form(kInvoices);
  invoices.SetUsage(invoices.Usage() & ~fuLinkedRecords);
  frame_->SetUserMode(2); // the customers' window opens anew
  // The mode change replaced the customers window, and with it the data source this pointer
  // referred to, so it is cleared before the request is used again.
  request.MasterSource = nullptr;
  // Counted after the mode change, which may itself alter the open windows.
  const int children = frame_->ChildCount();
  frame_->ShowLinkedRecords(request, selection);
  EXPECT_EQ(driver_.Records().back().Text,
            QString::fromUtf8("Es gibt kein geeignetes Formular zur Anzeige der angekoppelten Datensätze."));
  EXPECT_EQ(frame_->ChildCount(), children);
}

// The new procedure's name is free as the language reads the module: in any
// case, with parameters, not in a comment.
TEST_F(FrameElementsTest, InsertProcedureAppendsAProcedureWithAFreeName) {
  struct TCase {
    const char* Module;
    const char* Used;
  };
  // In the first two cases "OnClick" and "OnClick2" are taken, whatever their case, parameters or
  // result type, so 3 is the first free number. In the third the name stands in a comment after
  // ".." and as the start of the longer "OnClickLater"; neither counts. An empty module leaves the
  // name as asked.
  const std::vector<TCase> cases = {
      {"procedure OnClick\r\nendproc\r\nprocedure OnClick2\r\nendproc\r\n", "OnClick3"},
      {"PROCEDURE onclick(x);\r\nendproc\r\nprocedure OnClick2: String\r\nendproc", "OnClick3"},
      {".. procedure OnClick\r\nprocedure OnClickLater\r\nendproc\r\n", "OnClick"},
      {"", "OnClick"}};
  TLmxProjectForm& form = Form(kCustomers);
  const std::string file =
      NvxAnsiToUtf8(ProjectFile().substr(0, ProjectFile().find_last_of('/')) + "/Kunden-Formular.mod");
  form.Module().FileName = NvxUtf8ToAnsi(file);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Module);
    nvxtest::WriteText(file, c.Module);
    std::string name = "OnClick";
    // No module editor is open in this test, so the procedure is written straight to the file,
    // unlike the case with an open editor, where the file stays as it was.
    ASSERT_TRUE(frame_->InsertProcedure(kCustomers, name)) << ModalRecordsText(driver_);
    EXPECT_EQ(name, c.Used);
    std::string expected = c.Module;
    // The second module ends in "endproc" without a line break. One is added first, or the two
    // empty lines before the new procedure would come out as one.
    if (!expected.empty() && expected.back() != '\n') expected += "\r\n";
    expected += "\r\n\r\nprocedure " + std::string(c.Used) + ";\r\n\r\nendproc;\r\n";
    EXPECT_EQ(nvxtest::ReadText(file), expected);
  }
  EXPECT_TRUE(driver_.Records().empty()) << ModalRecordsText(driver_);
}

TEST(FrameProcedureText, TheBodyLineIsTheEmptyLineInsideTheNewProcedure) {
  // Three starting points: no text, text ending in a line break, and text without a final one. The
  // body line must be right for each.
  for (const std::string text : {"", "a\r\nb\r\n", "a\r\nb"}) {
    int line = 0;
    const std::string appended = LmxAppendProcedure(text, "P", line);
    size_t start = 0;
    // Moves start to the beginning of the reported line, counted from 1, by passing line - 1 line
    // breaks. For empty text the line is 4: two empty lines, the head, then the body.
    for (int i = 1; i < line; ++i) start = appended.find('\n', start) + 1;
    // Steps back over the 14 characters of the head and compares 16, the head and the empty line
    // after it. A body line that is off by one would shift the piece and fail.
    EXPECT_EQ(appended.substr(start - std::string("procedure P;\r\n").size(), 16), "procedure P;\r\n\r\n") << text;
  }
}

// Renaming a table needs its windows closed: when the user cancels or a
// window refuses, the table file, the project file and the windows stay.
TEST_F(FrameElementsTest, RenamingATableWhoseWindowStaysChangesNothing) {
  struct TCase {
    const char* Name;
    bool Stubborn;
    int Answer;
  };
  // Cancel stops at the question. In the second case the user agrees, and it is the window's own
  // refusal that has to stop the rename.
  const std::vector<TCase> cases = {{"the user cancels", false, platform::ui::IdCancel},
                                    {"a window refuses", true, platform::ui::IdOk}};
  ASSERT_NE(frame_->OpenElement(kCustomers, 4, 0), nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Stubborn) {
      // Bound to the first table, "Kunden", so the rename has to count this window among those
      // that use the table.
      auto* stubborn = new TStubbornWindow(*frame_->Tables()[0]);
      stubborn->ElementKind = kElementKindNotRemembered;
      frame_->RegisterChildWindow(*stubborn);
    }
    // Taken after the extra window is registered and just before the attempt, so a difference can
    // come only from RenameTable.
    const auto before = ElementsFolderSnapshot(dir_.Path() / "Beispiel");
    const int children = frame_->ChildCount();
    const size_t records = driver_.Records().size();
    driver_.AnswerMessage(c.Answer);
    EXPECT_FALSE(frame_->RenameTable("Kunden"));
    ASSERT_EQ(driver_.Records().size(), records + 1) << ModalRecordsText(driver_);
    EXPECT_TRUE(driver_.Records().back().Text.startsWith(QString::fromUtf8("Zum Restrukturieren")));
    EXPECT_EQ(frame_->ChildCount(), children);
    EXPECT_NE(frame_->FindElementWindow(kCustomers, 4, 0), nullptr);
    EXPECT_EQ(ElementsFolderSnapshot(dir_.Path() / "Beispiel"), before);
    EXPECT_EQ(frame_->Project()->Families(0).Name, "Kunden");
    // The table must be open again or still open after the failed attempt, ready for the windows
    // that stay.
    EXPECT_TRUE(frame_->Tables()[0]->Active());
  }
  EXPECT_EQ(driver_.Unanswered(), 0);
}

TEST_F(FrameElementsTest, RenamingATableRenamesItsFileAndFamily) {
  ASSERT_NE(frame_->OpenElement(kCustomers, 4, 0), nullptr);
  const std::string project = nvxtest::ReadText(NvxAnsiToUtf8(ProjectFile()));
  // The first answer agrees to close the windows, the second supplies the new table name; they are
  // queued in the order in which RenameTable asks.
  driver_.AnswerMessage(platform::ui::IdOk);
  driver_.AnswerInput(QString("Kundschaft"));
  ASSERT_TRUE(frame_->RenameTable("Kunden")) << ModalRecordsText(driver_);
  EXPECT_EQ(frame_->ChildCount(), 0);
  const std::filesystem::path data = dir_.Path() / "Beispiel" / "Daten";
  EXPECT_TRUE(std::filesystem::exists(data / "Kundschaft.dat"));
  EXPECT_FALSE(std::filesystem::exists(data / "Kunden.dat"));
  EXPECT_EQ(frame_->Project()->Families(0).Name, "Kundschaft");
  EXPECT_TRUE(frame_->Tables()[0]->Active());
  // Compares with the text read before the rename, which shows that the new name was saved and not
  // merely changed in memory.
  EXPECT_NE(nvxtest::ReadText(NvxAnsiToUtf8(ProjectFile())), project) << "the project file is written";
  EXPECT_TRUE(frame_->ProjectWindow().FindNode("Kundschaft", 2));
}

// Choosing a form of a table in user mode closes the table's other forms
// first; other tables' forms stay.
TEST_F(FrameElementsTest, ChoosingAFormFromTheTableMenuClosesTheTablesOtherForms) {
  // A second form for the customers table, using the first form's file. The test needs two forms
  // of one table to see one close when the other is chosen.
  auto card = std::make_unique<TLmxProjectForm>(&frame_->Project()->Families(0));
  card->Name = "Kundenkarte";
  card->FileName = Form(kCustomers).FileName;
  // Clears the user mode bit and keeps the others. The form can still be opened by name, as the
  // call to OpenElement below shows.
  card->SetUsage(card->Usage() & ~fuUserMode);
  frame_->Project()->Families(0).AddElement(std::move(card));
  frame_->ProjectWindow().SetProject(frame_->Project());
  frame_->SetUserMode(2);
  ASSERT_NE(frame_->OpenElement("Kunden.Kundenkarte", 4, 0), nullptr) << ModalRecordsText(driver_);
  ASSERT_NE(frame_->OpenElement(kInvoices, 4, 0), nullptr);

  QAction* item = nullptr;
  // Looks through the top level of the menu without entering submenus; the item stays null when
  // the form is not listed there.
  for (QAction* action : frame_->UserModeTableMenu().actions())
    if (action->text() == "Kundenformular") item = action;
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(frame_->FindElementWindow("Kunden.Kundenkarte", 4, 0), nullptr);
  ASSERT_NE(frame_->FindElementWindow(kCustomers, 4, 0), nullptr);
  EXPECT_EQ(frame_->CurrentChild(), frame_->FindElementWindow(kCustomers, 4, 0));
  EXPECT_NE(frame_->FindElementWindow(kInvoices, 4, 0), nullptr);
  // The chosen form and the invoices form, which belongs to another table.
  EXPECT_EQ(frame_->ChildCount(), 2);

  // The "&" that marks a menu item's shortcut letter is not part of the form's name; the call must
  // still find "Kundenkarte" and close the form opened before.
  frame_->OpenTableMenuForm(0, "&Kundenkarte");
  EXPECT_EQ(frame_->FindElementWindow(kCustomers, 4, 0), nullptr);
  EXPECT_NE(frame_->FindElementWindow("Kunden.Kundenkarte", 4, 0), nullptr);
  // An unknown name gives a message and closes nothing, so the two windows from the step before
  // are still there.
  frame_->OpenTableMenuForm(0, "Fehlt");
  ASSERT_FALSE(driver_.Records().empty());
  EXPECT_EQ(driver_.Records().back().Text, QString::fromUtf8("Formular \"Fehlt\" nicht gefunden"));
  EXPECT_EQ(frame_->ChildCount(), 2);
}

} // namespace
} // namespace frameelementstest
